// The login page's browser against a loopback site: where its profile lives,
// the address signal, new-window requests kept in the view.

#include <memory>
#include <string>

#include <QApplication>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include "gui/login-browser.h"
#include "shell/program-folder.h"
#include "tests/gui/browser-test-site.h"
#include "tests/gui/webengine-test-main.h"
#include "tests/support/sandbox.h"

namespace {

// Upper bound for a page load, for the site to record a request, and for the navigated signal to
// carry the expected address.
constexpr int LoadTimeoutMs = 30'000;

}  // namespace

class LoginBrowserTest : public QObject {
    Q_OBJECT

private slots:
    // The sandbox is made before the browser, whose profile is placed under the program folder.
    void init()
    {
        m_sandbox = std::make_unique<testing_support::Sandbox>();
        m_site = std::make_unique<browser_test::TestSite>();
        // Not shown: nothing here depends on painting, and a painted view
        // leaves allocations in the software GL stack whose origin the leak
        // checker cannot trace.
        m_browser = std::make_unique<app::qt::LoginBrowser>();
    }

    // Reverse order of init, so the browser is gone before the site it loaded from and before its
    // profile folder.
    void cleanup()
    {
        m_browser.reset();
        m_site.reset();
        m_sandbox.reset();
    }

    // A persistent profile under ProgramFolder()/browser that keeps cookies on disk; the saved
    // cookie file the cookie bridge reads at start-up is in that folder.
    void profileIsKeptInTheProgramFolder()
    {
        auto* const profile = m_browser->profile();
        QVERIFY(!profile->isOffTheRecord());
        QCOMPARE(profile->persistentStoragePath(), QString::fromStdString(app::ProgramFolder()) + "/browser");
        QCOMPARE(profile->persistentCookiesPolicy(), QWebEngineProfile::AllowPersistentCookies);
        QCOMPARE(m_browser->objectName(), QStringLiteral("超文本浏览框1"));
    }

    // The query is deliberately out of order. countFor compares the recorded target exactly, so a
    // reordered or re-encoded query would never reach a count of 1.
    void navigateOpensTheTextUnchanged()
    {
        QSignalSpy navigated(m_browser.get(), &app::qt::LoginBrowser::navigated);
        auto const address = m_site->url("/page/raw?b=2&a=1");
        m_browser->navigate(QString::fromStdString(address));
        QTRY_COMPARE_WITH_TIMEOUT(m_site->countFor("/page/raw?b=2&a=1"), 1, LoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(lastAddress(navigated) == QString::fromStdString(address), LoadTimeoutMs);
        QCOMPARE(m_browser->url(), QString::fromStdString(address));
    }

    void addressFollowsLinks()
    {
        QSignalSpy navigated(m_browser.get(), &app::qt::LoginBrowser::navigated);
        open("/page/first");
        QCOMPARE(lastAddress(navigated), QString::fromStdString(m_site->url("/page/first")));

        // The click runs in the page, and the resulting navigation is only seen through the
        // signal, so the new address is polled for.
        m_browser->view()->page()->runJavaScript(QStringLiteral("document.getElementById('next').click()"));
        auto const next = QString::fromStdString(m_site->url("/page/next"));
        QTRY_COMPARE_WITH_TIMEOUT(lastAddress(navigated), next, LoadTimeoutMs);
        QCOMPARE(m_browser->url(), next);
    }

    // A link with a target of its own, and a script's window.open: no second
    // window, the page opens in the view, and it is fetched once.
    void newWindowRequestsStayInTheView_data()
    {
        // Each row gives a script run on /page/start and the path that must then open in the same
        // view. The last row opens an empty window first and only then sends it to a page.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("path");
        QTest::newRow("target=_blank link") << "document.getElementById('blank').click()" << "/page/blank";
        QTest::newRow("window.open") << "window.open('/page/scripted')" << "/page/scripted";
        QTest::newRow("blank window sent on") << "window.open('').location = '/page/later'" << "/page/later";
    }

    void newWindowRequestsStayInTheView()
    {
        QFETCH(QString, script);
        QFETCH(QString, path);
        open("/page/start");
        // Counted before the script runs; an equal count afterwards shows that no second top-level
        // window was made.
        auto const windowsBefore = QApplication::topLevelWidgets().size();

        QSignalSpy navigated(m_browser.get(), &app::qt::LoginBrowser::navigated);
        m_browser->view()->page()->runJavaScript(script);
        auto const target = QString::fromStdString(m_site->url(path.toStdString()));
        QTRY_COMPARE_WITH_TIMEOUT(lastAddress(navigated), target, LoadTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_site->countFor(path.toStdString()), 1, LoadTimeoutMs);
        QCOMPARE(m_browser->url(), target);
        QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
        // Nothing else turns up late: the request was not loaded twice.
        QTest::qWait(300);
        QCOMPARE(m_site->countFor(path.toStdString()), 1);
    }

private:
    // Same wait as in the cookie tests: the first loadFinished must arrive within the limit and
    // report success.
    void open(std::string const& path)
    {
        QSignalSpy finished(m_browser.get(), &app::qt::LoginBrowser::loadFinished);
        m_browser->navigate(QString::fromStdString(m_site->url(path)));
        QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, LoadTimeoutMs));
        QVERIFY(finished.first().first().toBool());
    }

    // Gives an empty string before any emission, so a polling comparison simply keeps waiting
    // instead of reading past the end of the spy.
    static QString lastAddress(QSignalSpy const& navigated)
    {
        return navigated.isEmpty() ? QString() : navigated.last().first().toString();
    }

    std::unique_ptr<testing_support::Sandbox> m_sandbox;
    std::unique_ptr<browser_test::TestSite> m_site;
    std::unique_ptr<app::qt::LoginBrowser> m_browser;
};

TERVALA_WEBENGINE_TEST_MAIN(LoginBrowserTest)

#include "login-browser-test.moc"
