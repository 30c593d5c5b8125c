// The cookie bridge between the embedded browser and the shared curl store,
// against a loopback site: a login in the view reaches PageRequest, a cookie
// a PageRequest answer sets reaches the view, deletions travel too.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QDateTime>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QtTest>

#include "gui/cookie-bridge.h"
#include "gui/login-browser.h"
#include "net/cookie-store.h"
#include "net/page-request.h"
#include "tests/gui/browser-test-site.h"
#include "tests/gui/webengine-test-main.h"
#include "tests/support/sandbox.h"

// Registers the store's cookie type with Qt's meta-type system, so the data table of
// convertsBothWays can hold it in a column and QFETCH can read it back.
Q_DECLARE_METATYPE(net::Cookie)

namespace {

// Upper bound for a page load and for a cookie change to cross between the browser and the store;
// both happen asynchronously, so every wait below polls up to this limit.
constexpr int LoadTimeoutMs = 30'000;

// Takes the first cookie in the shared store's list with this name, whatever its domain or path.
// An empty optional means none, which the deletion tests use to prove a cookie is gone.
std::optional<net::Cookie> storeCookie(std::string const& name)
{
    for (auto const& cookie : net::CookieStore::shared().list()) {
        if (cookie.name == name)
            return cookie;
    }
    return std::nullopt;
}

// False both when the cookie is missing and when it holds another value, so it can serve as a
// polling condition while a cookie is still on its way.
bool storeHolds(std::string const& name, std::string const& value)
{
    auto const cookie = storeCookie(name);
    return cookie && cookie->value == value;
}

// Plain substring search on a recorded Cookie header, which can carry several name=value pairs.
bool contains(std::string const& text, std::string const& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

class CookieBridgeTest : public QObject {
    Q_OBJECT

private slots:
    // The sandbox comes first because the browser's profile lives under the sandbox's program
    // folder. The store is cleared before the browser starts, so no cookie from an earlier test is
    // there to be bridged.
    void init()
    {
        m_sandbox = std::make_unique<testing_support::Sandbox>();
        net::CookieStore::shared().clear();
        m_site = std::make_unique<browser_test::TestSite>();
        m_browser = std::make_unique<app::qt::LoginBrowser>();
    }

    // Tears down in the reverse order of init: the browser goes before the site it talks to and
    // before the sandbox that holds its profile folder.
    void cleanup()
    {
        m_browser.reset();
        m_site.reset();
        net::CookieStore::shared().clear();
        m_sandbox.reset();
    }

    // Each row pairs a browser cookie with the store cookie it must convert to, plus the origin
    // cookieOrigin must give. A domain with a leading dot maps to includeSubdomains true; a bare
    // host or address maps to false.
    void convertsBothWays_data()
    {
        QTest::addColumn<QNetworkCookie>("browser");
        QTest::addColumn<net::Cookie>("store");
        QTest::addColumn<QString>("origin");

        // The same moment in both forms: 2'000'000'000 seconds since the epoch in UTC here, and
        // the same number in the store's expires field.
        auto const expiry = QDateTime::fromSecsSinceEpoch(2'000'000'000, Qt::UTC);
        auto browserCookie = [](QByteArray const& name, QString const& domain, QString const& path) {
            QNetworkCookie cookie(name, "v=1");
            cookie.setDomain(domain);
            cookie.setPath(path);
            return cookie;
        };
        auto storeCookieOf = [](std::string const& name, std::string const& domain, bool subdomains, std::string const& path) {
            net::Cookie cookie;
            cookie.name = name;
            cookie.value = "v=1";
            cookie.domain = domain;
            cookie.includeSubdomains = subdomains;
            cookie.path = path;
            return cookie;
        };

        QTest::newRow("domain session cookie")
            << browserCookie("dbcl2", ".example.test", "/") << storeCookieOf("dbcl2", ".example.test", true, "/")
            << "http://example.test/";
        QTest::newRow("host-only cookie with a path")
            << browserCookie("ck", "www.example.test", "/people") << storeCookieOf("ck", "www.example.test", false, "/people")
            << "http://www.example.test/people";

        auto secure = browserCookie("s", ".example.test", "/");
        secure.setSecure(true);
        secure.setHttpOnly(true);
        secure.setExpirationDate(expiry);
        auto secureStore = storeCookieOf("s", ".example.test", true, "/");
        secureStore.secure = true;
        secureStore.httpOnly = true;
        secureStore.expires = 2'000'000'000;
        QTest::newRow("secure, httpOnly, expiring") << secure << secureStore << "https://example.test/";

        auto loopback = browserCookie("bid", "127.0.0.1", "/");
        loopback.setExpirationDate(expiry);
        auto loopbackStore = storeCookieOf("bid", "127.0.0.1", false, "/");
        loopbackStore.expires = 2'000'000'000;
        QTest::newRow("host-only on an address") << loopback << loopbackStore << "http://127.0.0.1/";
    }

    // Converts each way separately and compares field by field, so a failure names the field that
    // differs.
    void convertsBothWays()
    {
        QFETCH(QNetworkCookie, browser);
        QFETCH(net::Cookie, store);
        QFETCH(QString, origin);

        auto const toStore = app::qt::toStoreCookie(browser);
        QCOMPARE(toStore.domain, store.domain);
        QCOMPARE(toStore.includeSubdomains, store.includeSubdomains);
        QCOMPARE(toStore.path, store.path);
        QCOMPARE(toStore.secure, store.secure);
        QCOMPARE(toStore.httpOnly, store.httpOnly);
        QCOMPARE(toStore.expires, store.expires);
        QCOMPARE(toStore.name, store.name);
        QCOMPARE(toStore.value, store.value);

        auto const toBrowser = app::qt::toBrowserCookie(store);
        QCOMPARE(toBrowser.name(), browser.name());
        QCOMPARE(toBrowser.value(), browser.value());
        // A host-only cookie names no domain; its origin carries the host.
        QCOMPARE(toBrowser.domain(), store.includeSubdomains ? browser.domain() : QString());
        QCOMPARE(toBrowser.path(), browser.path());
        QCOMPARE(toBrowser.isSecure(), browser.isSecure());
        QCOMPARE(toBrowser.isHttpOnly(), browser.isHttpOnly());
        // Rows without an expiry are session cookies on both sides; in the store that shows as
        // expires 0, as loginInTheViewIsSentByPageRequest also checks.
        QCOMPARE(toBrowser.isSessionCookie(), browser.isSessionCookie());
        QCOMPARE(toBrowser.expirationDate(), browser.expirationDate());
        QCOMPARE(app::qt::cookieOrigin(store).toString(), origin);
    }

    // /login sets an HttpOnly session cookie with no Max-Age. The bridge copies it into the store
    // after the load, hence the polling wait.
    void loginInTheViewIsSentByPageRequest()
    {
        loadInView("/login");
        QTRY_VERIFY_WITH_TIMEOUT(storeHolds("session", "logged-in"), LoadTimeoutMs);
        auto const session = storeCookie("session");
        QVERIFY(session->httpOnly);
        QCOMPARE(session->expires, std::int64_t{0});

        // The site records each request before it answers, so the Cookie header this curl request
        // carried can be read as soon as the call returns.
        net::PageRequest(m_site->url("/page/albums"));
        QVERIFY(contains(m_site->lastCookieFor("/page/albums"), "session=logged-in"));
    }

    void cookieFromPageRequestIsSentByTheView()
    {
        // The spy exists before the request, so an addition the browser reports while the request
        // is still running is not missed.
        QSignalSpy added(m_browser->profile()->cookieStore(), &QWebEngineCookieStore::cookieAdded);
        net::PageRequest(m_site->url("/give?given=by-request"));
        // The store holds the cookie as soon as PageRequest returns; only the view's copy arrives
        // later.
        QVERIFY(storeHolds("given", "by-request"));
        QTRY_VERIFY_WITH_TIMEOUT(browserGot(added, "given", "by-request"), LoadTimeoutMs);

        loadInView("/page/view");
        QVERIFY(contains(m_site->lastCookieFor("/page/view"), "given=by-request"));
    }

    void cookieThePageDeletesIsNoLongerSent()
    {
        loadInView("/login");
        QTRY_VERIFY_WITH_TIMEOUT(storeHolds("session", "logged-in"), LoadTimeoutMs);

        // /logout answers with Max-Age=0, so the bridge must remove the session cookie from the
        // store as well as from the view.
        loadInView("/logout");
        QTRY_VERIFY_WITH_TIMEOUT(!storeCookie("session"), LoadTimeoutMs);
        net::PageRequest(m_site->url("/page/after"));
        QVERIFY(!contains(m_site->lastCookieFor("/page/after"), "session="));
    }

    void cookieAnAnswerDeletesLeavesTheView()
    {
        loadInView("/login");
        QTRY_VERIFY_WITH_TIMEOUT(storeHolds("session", "logged-in"), LoadTimeoutMs);

        QSignalSpy removed(m_browser->profile()->cookieStore(), &QWebEngineCookieStore::cookieRemoved);
        net::PageRequest(m_site->url("/logout"));
        QVERIFY(!storeCookie("session"));
        // The view reports the removed cookie with the value it held, "logged-in", not the empty
        // value of the deleting answer.
        QTRY_VERIFY_WITH_TIMEOUT(browserGot(removed, "session", "logged-in"), LoadTimeoutMs);

        loadInView("/page/after");
        QVERIFY(!contains(m_site->lastCookieFor("/page/after"), "session="));
    }

    // The browser reports an overwrite as "old one removed, new one added";
    // when the new value came from the store, both sides must end up with it.
    void storeOverwriteOfABrowserCookieHoldsOnBothSides()
    {
        // The first value comes from the view, so the browser holds a cookie that the later store
        // write overwrites.
        loadInView("/give?flavour=browser");
        QTRY_VERIFY_WITH_TIMEOUT(storeHolds("flavour", "browser"), LoadTimeoutMs);

        QSignalSpy added(m_browser->profile()->cookieStore(), &QWebEngineCookieStore::cookieAdded);
        QSignalSpy removed(m_browser->profile()->cookieStore(), &QWebEngineCookieStore::cookieRemoved);
        net::PageRequest(m_site->url("/give?flavour=store"));
        QTRY_VERIFY_WITH_TIMEOUT(browserGot(added, "flavour", "store"), LoadTimeoutMs);
        QVERIFY(browserGot(removed, "flavour", "browser"));
        // Lets the bridge's queued handling of the removal and addition run before the store is
        // checked. That way the checks below see both sides after the overwrite has fully settled.
        QCoreApplication::processEvents();

        QVERIFY(storeHolds("flavour", "store"));
        net::PageRequest(m_site->url("/page/request"));
        QVERIFY(contains(m_site->lastCookieFor("/page/request"), "flavour=store"));
        loadInView("/page/view");
        QVERIFY(contains(m_site->lastCookieFor("/page/view"), "flavour=store"));
    }

    // What the profile kept from an earlier run is in the store at start-up.
    void savedLoginReachesTheStoreAfterARestart()
    {
        // /remember sets Max-Age of a year, so the profile keeps the cookie on disk rather than
        // only for the session.
        loadInView("/remember");
        QTRY_VERIFY_WITH_TIMEOUT(storeHolds("kept", "for-a-year"), LoadTimeoutMs);

        m_browser.reset();
        // The engine writes its jar in the background after the profile goes
        // (at exit, in a real restart): wait until the cookie is on disk.
        auto const saved = QString::fromStdString(m_sandbox->programFolder().string()) + "/browser/Cookies";
        QTRY_VERIFY_WITH_TIMEOUT(!app::qt::readSavedBrowserCookies(saved).empty(), LoadTimeoutMs);
        // Empties the store so that the only way the cookie can come back is the new browser
        // reading the saved jar at start-up.
        net::CookieStore::shared().clear();
        QVERIFY(!storeCookie("kept"));

        m_browser = std::make_unique<app::qt::LoginBrowser>();
        QTRY_VERIFY_WITH_TIMEOUT(storeHolds("kept", "for-a-year"), LoadTimeoutMs);
        // The expiry read back from disk must still lie ahead of now, so the cookie did not come
        // back as a session cookie.
        QVERIFY(storeCookie("kept")->expires > QDateTime::currentSecsSinceEpoch());
        net::PageRequest(m_site->url("/page/next-run"));
        QVERIFY(contains(m_site->lastCookieFor("/page/next-run"), "kept=for-a-year"));
    }

    // A database that is missing or not the engine's gives nothing, quietly.
    void unreadableSavedCookiesGiveNone()
    {
        auto const folder = m_sandbox->root() / "saved";
        testing_support::WriteFile(folder / "not-a-database", "SQLite format 3? no: plain text\n");
        // One path that does not exist and one plain-text file in place of a database; both must
        // give an empty list rather than an error.
        QVERIFY(app::qt::readSavedBrowserCookies(QString::fromStdString((folder / "missing").string())).empty());
        QVERIFY(app::qt::readSavedBrowserCookies(QString::fromStdString((folder / "not-a-database").string())).empty());
    }

private:
    // Waits for the first loadFinished and requires it to report success. The count check proves
    // the site saw exactly one new request for this path (query included, as recorded), so the
    // Cookie header read afterwards belongs to this load.
    void loadInView(std::string const& path)
    {
        QSignalSpy finished(m_browser.get(), &app::qt::LoginBrowser::loadFinished);
        int const before = m_site->countFor(path);
        m_browser->navigate(QString::fromStdString(m_site->url(path)));
        QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, LoadTimeoutMs));
        QVERIFY(finished.first().first().toBool());
        QCOMPARE(m_site->countFor(path), before + 1);
    }

    // Scans every emission the spy recorded; the first argument of each is the cookie. Only the
    // name and value are matched, not the domain or path.
    static bool browserGot(QSignalSpy const& spy, QByteArray const& name, QByteArray const& value)
    {
        for (auto const& arguments : spy) {
            auto const cookie = arguments.first().value<QNetworkCookie>();
            if (cookie.name() == name && cookie.value() == value)
                return true;
        }
        return false;
    }

    std::unique_ptr<testing_support::Sandbox> m_sandbox;
    std::unique_ptr<browser_test::TestSite> m_site;
    std::unique_ptr<app::qt::LoginBrowser> m_browser;
};

TERVALA_WEBENGINE_TEST_MAIN(CookieBridgeTest)

#include "cookie-bridge-test.moc"
