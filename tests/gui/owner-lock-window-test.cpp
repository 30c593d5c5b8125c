// The window while another program (the console) downloads an owner's
// albums: no offer to resume that job at start-up, and a start click on that
// owner that says why it does not start.
#include <filesystem>
#include <memory>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "download/owner-lock.h"
#include "gui/main-window.h"
#include "shell/control-names.h"
#include "shell/job-file.h"
#include "tests/gui/test-main.h"
#include "tests/gui/window-test-support.h"
#include "tests/support/fake-site.h"
#include "tests/support/sandbox.h"

namespace controls = app::controls;

using namespace window_test;
using app::qt::MainWindow;
using download::OwnerLock;
namespace fs = std::filesystem;

// Holds the fake site, a fresh sandbox and the window; the owner lock for xiaoming stands in for
// the console running that owner's job.
class OwnerLockWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing_support::Sandbox> m_sandbox;
    std::unique_ptr<testing_support::FakeSite> m_site;
    RecordingDesktop m_desktop;
    std::unique_ptr<MainWindow> m_window;

    void openWindow()
    {
        m_window = std::make_unique<MainWindow>(m_desktop.desktop());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Queued after the window's own start-up step (the offer to resume).
        bool startedUp = false;
        // The zero-delay timer is queued on the window after its start-up work, so when it fires
        // any resume question has already been asked.
        QTimer::singleShot(0, m_window.get(), [&] { startedUp = true; });
        QTRY_VERIFY(startedUp);
    }

    void click(char const* name) { Control<QAbstractButton>(m_window.get(), name)->click(); }
    QString log() { return Control<QPlainTextEdit>(m_window.get(), controls::LogBox)->toPlainText(); }

    // Closes the modal box the window thread is showing, noting its text.
    void closeModalBox(QString& seen)
    {
        // Rather than block, it polls every 20 ms until a message box is the active modal widget,
        // then records its text and presses OK.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(20, this, [this, &seen] { closeModalBox(seen); });
            return;
        }
        seen = box->text();
        box->button(QMessageBox::Ok)->click();
    }

    // A saved job for owner xiaoming with one waiting album, 501, pointing at the given save
    // location.
    static app::SavedJob SavedJobOf(std::string const& saveLocation)
    {
        app::SavedJob job;
        job.catalogueAddress = "http://127.0.0.1:9/people/xiaoming/";
        job.ownerKey = "xiaoming";
        job.ownerName = "小明";
        job.albums.push_back({"1", "春天", "http://127.0.0.1:9/photos/album/501/", "0", app::AlbumState::Waiting, {}});
        job.saveLocation = saveLocation;
        return job;
    }

private slots:
    void init()
    {
        m_sandbox = std::make_unique<testing_support::Sandbox>();
        m_site = std::make_unique<testing_support::FakeSite>();
        // The fake site serves album 501 with three numbered photos, owned by user xiaoming.
        m_site->addAlbum({"501", "春天", testing_support::NumberedPhotos("51", 3), {}, {}});
        m_site->addUser({"xiaoming", "小明", {"501"}});
        app::SiteConfig site = m_site->siteConfig();
        // The feedback, tools and contact links point at the fake site, so no test opens an
        // address outside it.
        site.feedbackPageUrl = site.otherToolsUrl = site.contactUrl = m_site->root() + "/elsewhere";
        app::ProgramState::instance().setSite(site);
        m_desktop.resumeQuestions.clear();
        m_desktop.notices.clear();
        // Every resume question recorded is answered no, so a job that is asked about is given up.
        m_desktop.answerResume = false;
    }

    void cleanup()
    {
        // Boxes still open are closed first, so no modal box outlives the window it belongs to.
        for (QMessageBox* box : OpenBoxes()) box->close();
        m_window.reset();
        m_site.reset();
        m_sandbox.reset();
    }

    // The job file of a job the console runs now is neither offered, nor
    // removed, nor set aside, even while its save location is not made yet.
    void theStartUpQuestionLeavesAJobAnotherProgramRunsAlone_data()
    {
        QTest::addColumn<bool>("saveLocationMade");
        QTest::newRow("save location made") << true;
        QTest::newRow("save location not made yet") << false;
    }

    void theStartUpQuestionLeavesAJobAnotherProgramRunsAlone()
    {
        QFETCH(bool, saveLocationMade);
        fs::path const saveLocation = m_sandbox->root() / "相册";
        if (saveLocationMade) fs::create_directories(saveLocation);
        std::string const jobFile = app::JobFilePath();
        QVERIFY(app::WriteJobFile(jobFile, SavedJobOf(saveLocation.string())));
        // The file's exact text is kept to prove the window leaves it untouched.
        std::string const text = testing_support::ReadFile(jobFile);
        // Taking the lock as the console keeps it until console.lock is reset.
        auto console = OwnerLock::take("xiaoming", "小明");
        QCOMPARE(console.outcome, OwnerLock::Outcome::Taken);

        openWindow();
        QVERIFY(m_desktop.resumeQuestions.isEmpty());
        QVERIFY(m_desktop.notices.isEmpty());
        // No question, no notice, and the job file is unchanged byte for byte while the console
        // holds the owner.
        QCOMPARE(testing_support::ReadFile(jobFile), text);
        m_window.reset();

        // Once the console has ended, the next start asks.
        console.lock.reset();
        fs::create_directories(saveLocation);
        openWindow();
        QCOMPARE(m_desktop.resumeQuestions.size(), 1);
        // With the lock released and the folder made, the next start asks once; the "no" answer
        // removes the job file.
        QVERIFY(!fs::exists(jobFile));  // answered 放弃
    }

    void aStartClickOnAnOwnerAnotherProgramDownloadsSaysSo()
    {
        openWindow();
        Control<QLineEdit>(m_window.get(), controls::AddressBox)->setText(QString::fromStdString(m_site->userAddress("xiaoming")));
        Control<QLineEdit>(m_window.get(), controls::SaveLocationBox)
            ->setText(QString::fromStdString((m_sandbox->root() / "相册").string()));
        m_window->tabs()->setCurrentIndex(1);
        click(controls::GetAlbumsButton);
        // Listing the owner's albums runs on the network, so up to 20 seconds are allowed for one
        // row and idle.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isIdle() && m_window->window().rowCount() == 1, 20000);

        auto console = OwnerLock::take("xiaoming", "小明");
        QCOMPARE(console.outcome, OwnerLock::Outcome::Taken);
        // The lock is taken after the listing; the request count is kept to show the start click
        // reaches nothing on the site.
        auto const requests = m_site->requests().size();
        QString seen;
        // Queued before the click, since click() only returns after the modal box has been closed.
        QTimer::singleShot(0, this, [&] { closeModalBox(seen); });
        click(controls::StartButton);  // returns once the box is closed
        QCOMPARE(seen, U("小明 的相册正在另一个窗口中下载"));
        QVERIFY(log().endsWith(U("小明 的相册正在另一个窗口中下载\n\n")));
        QVERIFY(!Control<QWidget>(m_window.get(), controls::StartButton)->isHidden());
        QVERIFY(Control<QWidget>(m_window.get(), controls::StopButton)->isHidden());
        QVERIFY(m_window->isIdle());
        // The refused start leaves the start button shown, the stop button hidden, makes no
        // request and writes no job file.
        QCOMPARE(m_site->requests().size(), requests);
        QVERIFY(!fs::exists(app::JobFilePath()));

        // The console has ended: the same click downloads.
        console.lock.reset();
        click(controls::StartButton);
        // Released, the same click downloads the album and ends with one completion box.
        QTRY_COMPARE_WITH_TIMEOUT(OpenBoxes().size(), 1, 30000);
        QCOMPARE(OpenBoxes().front()->text(), U("全部下载完毕"));
        OpenBoxes().front()->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(m_window->isIdle());
    }
};

TERVALA_QTEST_MAIN(OwnerLockWindowTest)
#include "owner-lock-window-test.moc"
