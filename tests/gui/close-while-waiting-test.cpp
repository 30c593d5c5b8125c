// Closing the window while its work waits on a name look-up that takes 30 s
// (the slow resolver, preloaded by the test's environment): a listing, a
// download job or an update check. The close ends within seconds and
// every thread has ended when it returns.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <memory>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include "gui/main-window.h"
#include "shell/control-names.h"
#include "shell/update-check.h"
#include "tests/gui/test-main.h"
#include "tests/gui/window-test-support.h"
#include "tests/support/fake-site.h"
#include "tests/support/sandbox.h"

namespace controls = app::controls;

using namespace window_test;
using app::qt::MainWindow;

namespace {

// How many slow look-ups have begun; -1 without the slow resolver.
int LookUpsBegun()
{
    using Count = int (*)();
    auto const count = reinterpret_cast<Count>(dlsym(RTLD_DEFAULT, "slow_resolver_lookups_begun"));
    return count != nullptr ? count() : -1;
}

}  // namespace

class CloseWhileWaitingTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing_support::Sandbox> m_sandbox;
    std::unique_ptr<testing_support::FakeSite> m_site;
    RecordingDesktop m_desktop;
    std::atomic<int> m_checksEnded{0};
    std::unique_ptr<MainWindow> m_window;

    void click(char const* name) { Control<QAbstractButton>(m_window.get(), name)->click(); }
    std::string port() const { return std::to_string(m_site->port()); }

    // The fake site's addresses; those asked for by a name that takes 30 s
    // to look up.
    void useSite(bool slowPages, bool slowInterface, bool slowUpdatePage)
    {
        app::SiteConfig site = m_site->siteConfig();
        if (slowPages) {
            site.siteWebRoot = "http://slow.test:" + port();
            site.siteDomain = "slow.test:" + port();
        }
        if (slowInterface) site.siteApiRoot = "http://slowapi.test:" + port();
        if (slowUpdatePage) site.updatePageUrl = "http://slowupdate.test:" + port() + "/update.txt";
        app::ProgramState::instance().setSite(site);
    }

    void typeUserAddress(std::string const& root)
    {
        auto* address = Control<QLineEdit>(m_window.get(), controls::AddressBox);
        address->setText(QString::fromStdString(root + "/people/xiaoming/"));
        m_window->tabs()->setCurrentIndex(1);
    }

    // Closes the window once a slow look-up has begun after `before`.
    void closeDuringLookUp(int before)
    {
        QTRY_VERIFY_WITH_TIMEOUT(LookUpsBegun() > before, 20000);
        auto const started = std::chrono::steady_clock::now();
        m_window->close();
        auto const took = std::chrono::steady_clock::now() - started;
        QVERIFY(m_window->isIdle());
        // The look-up itself still has most of its 30 s to go.
        QVERIFY2(took < std::chrono::seconds(5),
                 qPrintable(QString::number(std::chrono::duration<double>(took).count()) + QStringLiteral(" s")));
    }

private slots:
    void initTestCase()
    {
        if (LookUpsBegun() < 0) QFAIL("the slow resolver is not preloaded: run this test through ctest");
    }

    void init()
    {
        m_sandbox = std::make_unique<testing_support::Sandbox>();
        m_site = std::make_unique<testing_support::FakeSite>();
        m_site->addAlbum({"501", "春天", testing_support::NumberedPhotos("51", 3), {}, {}});
        m_site->addUser({"xiaoming", "小明", {"501"}});
        // The login browser opens the site's home page at start: by its
        // number, so only the program's own requests meet the slow names.
        useSite(false, false, false);
        m_checksEnded = 0;
        MainWindow::Desktop desktop = m_desktop.desktop();
        desktop.updateCheck = [this](app::Window& window, net::JobControl& closing) {
            app::UpdateCheck(window, &closing);
            ++m_checksEnded;
        };
        m_window = std::make_unique<MainWindow>(desktop);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        Control<QLineEdit>(m_window.get(), controls::SaveLocationBox)
            ->setText(QString::fromStdString((m_sandbox->root() / "相册").string()));
    }

    void cleanup()
    {
        m_window.reset();
        m_site.reset();
        m_sandbox.reset();
    }

    void aListingWaitingForTheNameEndsWithTheClose()
    {
        useSite(true, false, false);
        int const before = LookUpsBegun();
        typeUserAddress("http://slow.test:" + port());
        click(controls::GetAlbumsButton);
        closeDuringLookUp(before);
    }

    void aJobWaitingForTheNameEndsWithTheClose()
    {
        typeUserAddress(m_site->root());
        click(controls::GetAlbumsButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isIdle() && m_window->window().rowCount() == 1, 20000);
        // The album interface is the job's first request.
        m_window->window().setChecked(controls::BrowseModeBox, false);
        m_window->window().setChecked(controls::ApiModeBox, true);
        useSite(false, true, false);
        int const before = LookUpsBegun();
        click(controls::StartButton);
        closeDuringLookUp(before);
    }

    void anUpdateCheckWaitingForTheNameIsJoinedByTheClose()
    {
        useSite(false, false, true);
        int const before = LookUpsBegun();
        click(controls::UpdateCheckButton);
        closeDuringLookUp(before);
        QCOMPARE(m_checksEnded.load(), 1);
    }
};

TERVALA_QTEST_MAIN(CloseWhileWaitingTest)
#include "close-while-waiting-test.moc"
