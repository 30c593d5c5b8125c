#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include "gui/desktop-notice.h"
#include "gui/main-window.h"
#include "shell/program-state.h"
#include "shell/window.h"

namespace window_test {

inline QString U(char const* text)
{
    return QString::fromUtf8(text);
}

// Addresses that go nowhere: the browser and the update check fail at once.
inline app::SiteConfig NowhereSite()
{
    app::SiteConfig site;
    std::string const nowhere = "http://127.0.0.1:9";
    site.siteWebRoot = nowhere;
    site.siteDomain = "127.0.0.1";
    site.siteApiRoot = nowhere;
    site.updatePageUrl = nowhere + "/update.txt";
    site.feedbackPageUrl = nowhere + "/feedback";
    site.otherToolsUrl = nowhere + "/tools";
    site.contactUrl = nowhere + "/contact";
    return site;
}

// A desktop notice, kept instead of shown.
struct SentNotice {
    QString title;
    QString body;
    std::function<void()> onClick;
};

class RecordingNotices : public app::qt::NoticeService {
public:
    explicit RecordingNotices(std::shared_ptr<std::vector<SentNotice>> sent) : m_sent(std::move(sent)) {}
    void show(QString const& title, QString const& body, std::function<void()> onClick) override
    {
        m_sent->push_back({title, body, std::move(onClick)});
    }

private:
    std::shared_ptr<std::vector<SentNotice>> m_sent;
};

// What the desktop was asked to do, instead of doing it.
struct RecordingDesktop {
    QStringList openedAddresses;
    QStringList openedFolders;
    QString folderToChoose;  // what the folder picker "returns"
    QString pickerTitle;
    QString pickerInitial;
    std::atomic<int> updateChecks{0};  // bumped on the check's own thread
    QStringList resumeQuestions;
    bool answerResume = false;  // 继续 when true, else 放弃
    QStringList notices;
    std::shared_ptr<std::vector<SentNotice>> desktopNotices = std::make_shared<std::vector<SentNotice>>();

    app::qt::MainWindow::Desktop desktop()
    {
        return {
            [this](QString const& address) { openedAddresses << address; },
            [this](QString const& folder) { openedFolders << folder; },
            [this](QString const& title, QString const& initial) {
                pickerTitle = title;
                pickerInitial = initial;
                return folderToChoose;
            },
            [this](app::Window&, net::JobControl&) { ++updateChecks; },  // counted on the window side below
            [this](QString const& question) {
                resumeQuestions << question;
                return answerResume;
            },
            [this](QString const& text) { notices << text; },
            std::make_shared<RecordingNotices>(desktopNotices),
        };
    }
};

template <typename Widget>
Widget* Control(QWidget* window, char const* name)
{
    return window->findChild<Widget*>(U(name));
}

// The message boxes open at the moment (worker boxes are top-level dialogs).
inline QList<QMessageBox*> OpenBoxes()
{
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) boxes << box;
    }
    return boxes;
}

}  // namespace window_test
