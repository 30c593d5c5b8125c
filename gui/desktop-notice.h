#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QString>

namespace app::qt {

// Where the window's desktop notices go. A notice is sent and forgotten:
// nothing waits for the service, and without one nothing is shown.
class NoticeService {
public:
    virtual ~NoticeService() = default;
    // `onClick` runs on the window's thread when the notice is clicked.
    virtual void show(QString const& title, QString const& body, std::function<void()> onClick) = 0;
};

// The freedesktop notification service on the session bus
// (org.freedesktop.Notifications).
class FreedesktopNotices : public QObject, public NoticeService {
    Q_OBJECT
public:
    explicit FreedesktopNotices(QObject* parent = nullptr);
    void show(QString const& title, QString const& body, std::function<void()> onClick) override;

private slots:
    void onActionInvoked(uint id, QString const& action);

private:
    std::function<void()> m_onClick;
    uint m_shownId = 0;  // the last notice the service took; 0 while none
    bool m_listening = false;  // clicks on notices reach onActionInvoked
};

}  // namespace app::qt
