// A whole run through the window against the loopback site: type a user's
// address, get the albums, download them with pause, continue and stop on
// the way, and close the window in the middle of a job.
#include <filesystem>
#include <memory>

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "download/download-record.h"
#include "gui/album-list-view.h"
#include "gui/main-window.h"
#include "gui/qt-window.h"
#include "shell/control-names.h"
#include "shell/job-file.h"
#include "shell/program-folder.h"
#include "shell/settings-file.h"
#include "shell/settings-keys.h"
#include "tests/gui/test-main.h"
#include "tests/gui/window-test-support.h"
#include "tests/support/fake-site.h"
#include "tests/support/sandbox.h"

namespace controls = app::controls;

using namespace window_test;
using app::qt::MainWindow;
namespace fs = std::filesystem;

namespace {

// The picture path the fake site serves for a photo id, such as "512" giving
// "/view/photo/photo/public/p512.jpg"; tests hold, release and count requests by this path.
std::string MediumPath(std::string const& id)
{
    return "/view/photo/photo/public/p" + id + ".jpg";
}

// Makes `widget` the active window, with or without a window manager.
bool MakeActive(QWidget* widget)
{
    widget->activateWindow();
    QApplication::setActiveWindow(widget);
    // Returns false if the widget is not active within QTest's default wait.
    return QTest::qWaitForWindowActive(widget);
}

// Counts .jpg files under the save folder at any depth, as a measure of downloaded photos.
int PhotoFilesUnder(fs::path const& folder)
{
    int count = 0;
    // A missing folder means nothing was saved; the check keeps the iterator from throwing on it.
    if (!fs::exists(folder)) return 0;
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".jpg") ++count;
    }
    return count;
}

}  // namespace

// Drives the real main window through whole jobs against a fake loopback site, with two albums of
// 3 and 2 photos owned by one user, and checks buttons, boxes, log, saved files and requests.
class WholeRunTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing_support::Sandbox> m_sandbox;
    std::unique_ptr<testing_support::FakeSite> m_site;
    RecordingDesktop m_desktop;
    std::unique_ptr<MainWindow> m_window;
    // Inside the sandbox, so each test starts with an empty save folder.
    fs::path m_saveFolder;

    void click(char const* name) { Control<QAbstractButton>(m_window.get(), name)->click(); }
    // isHidden rather than isVisible, so a button counts as shown even when its tab is not in
    // front.
    bool shown(char const* name) { return !Control<QWidget>(m_window.get(), name)->isHidden(); }
    // 按钮_下载选中, 按钮_暂停线程, 按钮_继续下载, 按钮_结束下载
    QString buttons()
    {
        // One digit per button in the order of the comment above: "1000" is only the start button
        // shown, "0101" is pause and stop shown while running.
        QString state;
        for (char const* name : {controls::StartButton, controls::PauseButton, controls::ContinueButton, controls::StopButton}) {
            state += shown(name) ? QLatin1Char('1') : QLatin1Char('0');
        }
        return state;
    }
    QString log() { return Control<QPlainTextEdit>(m_window.get(), controls::LogBox)->toPlainText(); }
    // A zero wait makes this a plain poll; the QTRY loops that call it do the retrying.
    bool held(std::string const& path) { return m_site->waitForHeld(path, std::chrono::milliseconds(0)); }

    void listAlbums()
    {
        Control<QLineEdit>(m_window.get(), controls::AddressBox)->setText(QString::fromStdString(m_site->userAddress("xiaoming")));
        m_window->tabs()->setCurrentIndex(1);
        click(controls::GetAlbumsButton);
        // Two rows are the two albums added in init; both must be listed and the worker ended
        // before the test goes on.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isIdle() && m_window->window().rowCount() == 2, 20000);
        QCOMPARE(m_window->window().rowCheckState(0), 1);
        QCOMPARE(m_window->window().rowCheckState(1), 1);
    }

    // Closes the modal box the window thread is showing, noting its text.
    void closeModalBox(QString& seen)
    {
        // The click that raised the box does not return while it is open, so this runs from the
        // box's own event loop, retrying every 20 ms until the box is the active modal widget.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(20, this, [this, &seen] { closeModalBox(seen); });
            return;
        }
        seen = box->text();
        box->button(QMessageBox::Ok)->click();
    }

private slots:
    void init()
    {
        m_sandbox = std::make_unique<testing_support::Sandbox>();
        m_site = std::make_unique<testing_support::FakeSite>();
        m_site->addAlbum({"501", "春天", testing_support::NumberedPhotos("51", 3), {}, {}});
        m_site->addAlbum({"502", "夏天", testing_support::NumberedPhotos("52", 2), {}, {}});
        m_site->addUser({"xiaoming", "小明", {"501", "502"}});
        app::SiteConfig site = m_site->siteConfig();
        // The three outside pages point into the fake site as well, so no link in the window leads
        // off this machine.
        site.feedbackPageUrl = site.otherToolsUrl = site.contactUrl = m_site->root() + "/elsewhere";
        app::ProgramState::instance().setSite(site);
        // The site is set on the program state before the window is built, since the window reads
        // it.
        m_window = std::make_unique<MainWindow>(m_desktop.desktop());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_saveFolder = m_sandbox->root() / "相册";
        Control<QLineEdit>(m_window.get(), controls::SaveLocationBox)->setText(QString::fromStdString(m_saveFolder.string()));
    }

    void cleanup()
    {
        // Boxes left open by a failed test are closed before the window they belong to is
        // destroyed.
        for (QMessageBox* box : OpenBoxes()) box->close();
        m_window.reset();
        m_site.reset();
        m_sandbox.reset();
    }

    void anEmptyAddressGetsAModalBoxAndNoListing()
    {
        QString seen;
        QTimer::singleShot(0, this, [&] { closeModalBox(seen); });
        // No timer would fire while the click blocks, so the closing call is queued first.
        click(controls::GetAlbumsButton);  // returns once the box is closed
        QCOMPARE(seen, U("请输入网址"));
        QCOMPARE(m_window->window().rowCount(), 0);
        QVERIFY(m_window->isIdle());
    }

    void aClickStopsAListingThatCountsDownARefusal()
    {
        // Refused for good, and waited out 30 s at first: the button is the
        // only way out short of quitting.
        m_site->failWith("/people/xiaoming/photos", 403);
        Control<QLineEdit>(m_window.get(), controls::AddressBox)->setText(QString::fromStdString(m_site->userAddress("xiaoming")));
        m_window->tabs()->setCurrentIndex(1);
        click(controls::GetAlbumsButton);
        auto* status = Control<QLabel>(m_window.get(), controls::StatusLabel);
        // The status prefix shows the refusal countdown is running, while the button is still in
        // its stop form.
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(U("网站限制访问，")), 20000);
        auto* button = Control<QAbstractButton>(m_window.get(), controls::GetAlbumsButton);
        QCOMPARE(button->text(), U("停止获取"));
        QVERIFY(button->isEnabled());

        click(controls::GetAlbumsButton);
        // Text and status change at once in the click handler, before the worker has ended.
        QCOMPARE(button->text(), U("2：获取相册"));
        QCOMPARE(status->text(), U("相册列表获取已停止,共计0个"));
        // Well under the 30 s wait, so the stop cut the countdown short.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isIdle(), 5000);
        QVERIFY(button->isEnabled());
        QCOMPARE(status->text(), U("相册列表获取已停止,共计0个"));
        QVERIFY(log().endsWith(U("-----获取已停止,共计0个\n\n")));
    }

    void aWholeRunWithPauseAndContinue()
    {
        listAlbums();
        QCOMPARE(m_window->window().cellText(0, 2), "春天");
        QCOMPARE(buttons(), QStringLiteral("1000"));

        // 512 is the second photo of the first album, so the job is mid-album when paused.
        m_site->hold(MediumPath("512"));
        click(controls::StartButton);
        QCOMPARE(buttons(), QStringLiteral("0101"));  // running
        QTRY_VERIFY_WITH_TIMEOUT(held(MediumPath("512")), 20000);
        click(controls::PauseButton);
        QCOMPARE(buttons(), QStringLiteral("0011"));  // paused
        m_site->release(MediumPath("512"));
        // The held photo is released while paused; 200 ms with no box shows the job did not run on
        // to its end.
        QTest::qWait(200);
        QVERIFY(OpenBoxes().isEmpty());
        click(controls::ContinueButton);
        QCOMPARE(buttons(), QStringLiteral("0101"));

        QTRY_COMPARE_WITH_TIMEOUT(OpenBoxes().size(), 1, 30000);
        QCOMPARE(OpenBoxes().front()->text(), U("全部下载完毕"));
        QVERIFY(log().contains(U("-------全部下载完毕--------\n\n")));
        QCOMPARE(buttons(), QStringLiteral("1000"));
        // All 3 + 2 photos of both albums saved.
        QCOMPARE(PhotoFilesUnder(m_saveFolder), 5);
        OpenBoxes().front()->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(m_window->isIdle());
    }

    // The job's end is noticed on the desktop while the user looks at
    // another window, and a click on the notice brings the window back; a
    // user looking at the window gets its box alone.
    void aJobThatEndsBehindAnotherWindowSendsANotice_data()
    {
        QTest::addColumn<bool>("behind");
        QTest::newRow("behind another window") << true;
        QTest::newRow("in front") << false;
    }

    void aJobThatEndsBehindAnotherWindowSendsANotice()
    {
        QFETCH(bool, behind);
        // A shared list the recording desktop fills; it is cleared here because earlier data rows
        // may have added to it.
        auto const& sent = m_desktop.desktopNotices;
        sent->clear();
        listAlbums();
        QWidget other;
        other.setWindowTitle(QStringLiteral("another program"));
        other.resize(300, 200);
        if (behind) {
            other.show();
            QVERIFY(QTest::qWaitForWindowExposed(&other));
        }
        QVERIFY(MakeActive(behind ? &other : static_cast<QWidget*>(m_window.get())));

        click(controls::StartButton);
        QTRY_COMPARE_WITH_TIMEOUT(OpenBoxes().size(), 1, 30000);
        QCOMPARE(OpenBoxes().front()->text(), U("全部下载完毕"));
        // The notice is decided before the box shows: no later one comes.
        QCoreApplication::processEvents();
        QCOMPARE(sent->size(), behind ? 1u : 0u);
        OpenBoxes().front()->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(m_window->isIdle());
        if (!behind) return;
        QCOMPARE(sent->front().title, QStringLiteral("Tervala"));
        QCOMPARE(sent->front().body, U("全部下载完毕"));
        QVERIFY(!m_window->isActiveWindow());

        // Hidden first so the click on the notice has to show the window again, not only raise it.
        m_window->hide();
        sent->front().onClick();
        QVERIFY(m_window->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QCOMPARE(sent->size(), 1u);
    }

    void stopEndsTheJobWithoutItsEndStep()
    {
        listAlbums();
        m_site->hold(MediumPath("512"));
        click(controls::StartButton);
        QTRY_VERIFY_WITH_TIMEOUT(held(MediumPath("512")), 20000);
        click(controls::StopButton);
        // The buttons return to idle at once on the click, before the held request is released.
        QCOMPARE(buttons(), QStringLiteral("1000"));
        m_site->release(MediumPath("512"));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isIdle(), 20000);
        QVERIFY(OpenBoxes().isEmpty());
        QVERIFY(!log().contains(U("全部下载完毕")));
        // The held photo and those after it are never saved.
        QVERIFY(PhotoFilesUnder(m_saveFolder) < 5);
    }

    void closingInTheMiddleOfAJob()
    {
        listAlbums();
        m_site->hold(MediumPath("512"));
        click(controls::StartButton);
        QTRY_VERIFY_WITH_TIMEOUT(held(MediumPath("512")), 20000);
        auto const started = std::chrono::steady_clock::now();
        m_window->close();
        // close has already waited for the job's worker to end.
        QVERIFY(m_window->isIdle());
        QVERIFY(std::chrono::steady_clock::now() - started < std::chrono::seconds(15));
        m_site->release(MediumPath("512"));
        QVERIFY(OpenBoxes().isEmpty());
        // Once closing has begun, no handler starts new work.
        auto const requests = m_site->requests().size();
        click(controls::GetAlbumsButton);
        click(controls::StartButton);
        QVERIFY(m_window->isIdle());
        QTest::qWait(100);
        // Same request count after both clicks and 100 ms: neither handler reached the site.
        QCOMPARE(m_site->requests().size(), requests);
        m_window.reset();
    }

    // A job cut short by closing the window goes on at the next start, when
    // the user answers 继续: the albums not done, and no photo fetched twice.
    void aClosedJobResumesAtTheNextStart()
    {
        listAlbums();
        m_site->hold(MediumPath("512"));
        click(controls::StartButton);
        QTRY_VERIFY_WITH_TIMEOUT(held(MediumPath("512")), 20000);
        m_window->close();
        m_site->release(MediumPath("512"));
        m_window.reset();
        // The unfinished job is written out by closing; its file is what the next window offers to
        // resume.
        auto const jobFile = fs::path(app::JobFilePath());
        QVERIFY(fs::exists(jobFile));
        auto const before = m_site->requests();
        auto fetched = [](std::vector<std::string> const& requests, std::string const& path) {
            return std::count(requests.begin(), requests.end(), path);
        };
        // The first photo was fetched once before closing.
        QCOMPARE(fetched(before, MediumPath("511")), 1);

        // The next resume question is answered yes by the recording desktop.
        m_desktop.answerResume = true;
        m_window = std::make_unique<MainWindow>(m_desktop.desktop());
        m_window->show();
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop.resumeQuestions.size(), 1, 10000);
        QCOMPARE(m_desktop.resumeQuestions.front(), U("上次的下载没有完成（小明，0/2个相册已完成），是否继续？"));
        // As if the owner had been listed here.
        QCOMPARE(Control<QLineEdit>(m_window.get(), controls::AddressBox)->text(),
                 QString::fromStdString(m_site->userAddress("xiaoming")));
        auto* list = m_window->albumList();
        // A resumed job lists its albums with the cover column hidden and the photo-count column
        // at its set width.
        QVERIFY(list->isColumnHidden(controls::CoverColumn));
        QVERIFY(!list->isColumnHidden(controls::PhotoCountColumn));
        QCOMPARE(list->header()->sectionSize(controls::PhotoCountColumn), controls::PhotoCountWidth);
        QTRY_COMPARE_WITH_TIMEOUT(OpenBoxes().size(), 1, 30000);
        QCOMPARE(OpenBoxes().front()->text(), U("全部下载完毕"));
        QCOMPARE(m_window->window().rowCount(), 2);
        QCOMPARE(PhotoFilesUnder(m_saveFolder), 5);
        auto const after = m_site->requests();
        // 512 was in transfer when the window closed: asked once more.
        for (std::string const id : {"511", "513", "521", "522"}) {
            QCOMPARE(fetched(after, MediumPath(id)), 1);
        }
        // The resumed run skips 511 but fetches 512 again, giving 2 requests in all for it.
        QCOMPARE(fetched(after, MediumPath("512")), 2);
        // A finished job removes its job file.
        QVERIFY(!fs::exists(jobFile));
        OpenBoxes().front()->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(m_window->isIdle());
    }

    // Closing in each state of a busy job: the window must not wait on a
    // worker that is itself waiting on a window call.
    void closingInEveryStateOfAJobEndsPromptly_data()
    {
        QTest::addColumn<QString>("state");
        for (char const* state :
             {"skipping recorded photos", "fast photos", "countdown", "paused", "transfer", "four at once"}) {
            QTest::newRow(state) << QString::fromUtf8(state);
        }
    }

    void closingInEveryStateOfAJobEndsPromptly()
    {
        QFETCH(QString, state);
        // 400 photos make the album long enough that closing finds the worker still busy in each
        // state.
        auto const photos = testing_support::NumberedPhotos("53", 400, 16);
        m_site->addAlbum({"503", "秋天", photos, {}, {}});
        m_site->addUser({"dawang", "大王", {"503", "501"}});
        if (state == U("skipping recorded photos")) {
            // With recording on and every photo of 503 recorded, the worker spends its time
            // skipping them.
            app::ProgramSettings().Write(app::keys::GlobalSection, app::keys::RecordKey, "1");
            download::DownloadRecord record(app::ProgramFolder());
            record.ensure("dawang");
            record.open("dawang");
            for (auto const& photo : photos) record.add(photo.id);
            record.close();
        }
        // Refusing the album's first page sends the job into its wait-and-retry countdown.
        if (state == U("countdown")) m_site->failWith("/photos/album/503/?start=0", 403);
        if (state == U("four at once")) {
            // Four photos at once, each picture delayed 20 ms, so several transfers are in flight
            // when the window closes.
            app::ProgramSettings().Write(app::keys::GlobalSection, app::keys::PhotosAtOnceKey, "4");
            m_site->delayPictures(std::chrono::milliseconds(20));
        }
        // photos[5] is the sixth photo; the job stops on it, paused or mid-transfer.
        if (state == U("paused") || state == U("transfer")) m_site->hold(MediumPath(photos[5].id));

        Control<QLineEdit>(m_window.get(), controls::AddressBox)->setText(QString::fromStdString(m_site->userAddress("dawang")));
        m_window->tabs()->setCurrentIndex(1);
        click(controls::GetAlbumsButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isIdle() && m_window->window().rowCount() == 2, 20000);
        click(controls::StartButton);
        if (state == U("countdown")) {
            // starts_with is on the std::string the window returns.
            QTRY_VERIFY_WITH_TIMEOUT(m_window->window().text(controls::StatusLabel).starts_with("网站限制访问，"), 20000);
        } else if (state == U("paused") || state == U("transfer")) {
            QTRY_VERIFY_WITH_TIMEOUT(held(MediumPath(photos[5].id)), 20000);
            if (state == U("paused")) click(controls::PauseButton);
        } else {
            QTest::qWait(300);  // the worker is busy with window calls
        }

        auto const started = std::chrono::steady_clock::now();
        m_window->close();
        auto const took = std::chrono::steady_clock::now() - started;
        QVERIFY(m_window->isIdle());
        // Released only after close has returned, so close had to end without the held transfer
        // finishing.
        m_site->release(MediumPath(photos[5].id));
        // Within a second on an ordinary build; the sanitizers slow it.
        QVERIFY2(took < std::chrono::seconds(3),
                 qPrintable(QStringLiteral("closing took %1 ms")
                                .arg(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())));
        m_window.reset();
        // Both keys go back to 0 and 1 after the window is destroyed.
        app::ProgramSettings().Write(app::keys::GlobalSection, app::keys::RecordKey, "0");
        app::ProgramSettings().Write(app::keys::GlobalSection, app::keys::PhotosAtOnceKey, "1");
    }
};

// Sets shared GL contexts, then runs every slot of WholeRunTest, passing the command line through.
TERVALA_QTEST_MAIN(WholeRunTest)
#include "whole-run-test.moc"
