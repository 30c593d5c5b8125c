#include <sys/stat.h>

#include <atomic>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/cookie-store.h"
#include "net/page-request.h"
#include "tests/support/sandbox.h"
#include "tests/support/test-server.h"

namespace {

using testing_support::Reply;
using testing_support::TestServer;

class CookieStoreTest : public ::testing::Test {
protected:
    // Starting empty keeps cookies left by earlier tests in the same process from changing the
    // counts.
    void SetUp() override { store().clear(); }
    void TearDown() override
    {
        // Listeners capture locals of the test that set them. Resetting the listener here, before
        // those locals are gone, keeps later requests from calling into a finished test.
        store().setListener({});
        store().clear();
    }
    static net::CookieStore& store() { return net::CookieStore::shared(); }

    // Returns every stored cookie with this name, across all domains and paths. Tests use the size
    // of the result to check for duplicates or for absence.
    static std::vector<net::Cookie> named(std::string const& name)
    {
        std::vector<net::Cookie> found;
        for (auto const& cookie : store().list()) {
            if (cookie.name == name) {
                found.push_back(cookie);
            }
        }
        return found;
    }
};

// Without a Domain attribute, the cookie is host-only for the exact host. Its path defaults to the
// request path up to its last slash, so /people/abc/photos gives /people/abc and /x gives /. A
// Domain attribute, with or without a leading dot, is stored with a leading dot, covers subdomains
// and gets path / unless one is given. Attribute names are matched without regard to case, as
// domain= shows.
TEST_F(CookieStoreTest, SetCookieLinesAgainstTheirAddress)
{
    struct Case {
        std::string value;
        std::string url;
        bool stored;
        std::string domain;
        bool includeSubdomains;
        std::string path;
        bool secure;
        bool httpOnly;
    };
    std::vector<Case> const cases = {
        {"c1=v", "http://www.site.test/people/abc/photos", true, "www.site.test", false, "/people/abc", false, false},
        {"c2=v; Domain=.site.test; Path=/; Secure; HttpOnly", "https://www.site.test/", true, ".site.test", true, "/",
         true, true},
        {"c3=v; domain=site.test", "http://site.test/x", true, ".site.test", true, "/", false, false},
        // A server may not set a cookie for another site, nor for a longer name.
        {"c4=v; Domain=other.test", "http://www.site.test/", false, "", false, "", false, false},
        {"c5=v; Domain=a.www.site.test", "http://www.site.test/", false, "", false, "", false, false},
        {"no-equals-sign", "http://www.site.test/", false, "", false, "", false, false},
    };
    for (auto const& c : cases) {
        // Each row starts from an empty store, so the single stored cookie, if there is one,
        // belongs to that row. The ASSERT below stops the loop before front() is read on an empty
        // list.
        store().clear();
        store().addSetCookie(c.value, c.url);
        auto const cookies = store().list();
        ASSERT_EQ(cookies.size(), c.stored ? 1u : 0u) << c.value;
        if (!c.stored) {
            continue;
        }
        auto const& cookie = cookies.front();
        EXPECT_EQ(cookie.value, "v");
        EXPECT_EQ(cookie.domain, c.domain) << c.value;
        EXPECT_EQ(cookie.includeSubdomains, c.includeSubdomains) << c.value;
        EXPECT_EQ(cookie.path, c.path) << c.value;
        EXPECT_EQ(cookie.secure, c.secure) << c.value;
        EXPECT_EQ(cookie.httpOnly, c.httpOnly) << c.value;
    }
}

TEST_F(CookieStoreTest, DomainAttributeNeverReachesAPublicSuffix)
{
    struct Case {
        std::string value;
        std::string url;
        bool stored;
        std::string domain;
        bool includeSubdomains;
    };
    std::vector<Case> const cases = {
        {"s=v; Domain=com", "http://www.example.com/", false, "", false},
        {"s=v; Domain=.com", "http://www.example.com/", false, "", false},
        {"s=v; Domain=co.uk", "http://a.b.co.uk/", false, "", false},
        {"s=v; Domain=github.io", "https://someone.github.io/", false, "", false},
        {"s=v; Domain=example.com", "http://www.example.com/", true, ".example.com", true},
        {"s=v; Domain=.douban.com", "https://www.douban.com/people/x/", true, ".douban.com", true},
        {"s=v; Domain=b.co.uk", "http://a.b.co.uk/", true, ".b.co.uk", true},
        {"s=v; Domain=other.com", "http://www.example.com/", false, "", false},
        {"s=v; Domain=ample.com", "http://www.example.com/", false, "", false},
        // A host that is itself a public suffix keeps the cookie to itself.
        {"s=v; Domain=com", "http://com/", true, "com", false},
        // An IP address takes only itself, with or without a port.
        {"s=v; Domain=127.0.0.1", "http://127.0.0.1:8080/", true, ".127.0.0.1", true},
        {"s=v", "http://127.0.0.1:8080/", true, "127.0.0.1", false},
        {"s=v; Domain=0.0.1", "http://127.0.0.1/", false, "", false},
    };
    for (auto const& c : cases) {
        store().clear();
        store().addSetCookie(c.value, c.url);
        auto const cookies = store().list();
        ASSERT_EQ(cookies.size(), c.stored ? 1u : 0u) << c.value << " from " << c.url;
        if (c.stored) {
            EXPECT_EQ(cookies.front().domain, c.domain) << c.value << " from " << c.url;
            EXPECT_EQ(cookies.front().includeSubdomains, c.includeSubdomains) << c.value << " from " << c.url;
        }
    }
}

TEST_F(CookieStoreTest, CookieForAnIpAddressIsSentBack)
{
    TestServer server;
    server.serve("/page", Reply{.body = "page"});
    store().addSetCookie("named=1; Domain=127.0.0.1", server.url("/"));
    store().addSetCookie("plain=1", server.url("/"));
    net::PageRequest(server.url("/page"));
    auto const sent = server.lastRequest().header("Cookie");
    EXPECT_NE(sent.find("named=1"), std::string::npos) << sent;
    EXPECT_NE(sent.find("plain=1"), std::string::npos) << sent;
}

// Max-Age takes precedence over Expires, so a lives about an hour from now even though its Expires
// is past. The 60 s tolerance covers the time the test takes to run. Expires alone becomes seconds
// since the epoch, no attribute gives 0, and a past Expires drops the cookie at once.
TEST_F(CookieStoreTest, ExpiryFromMaxAgeAndExpires)
{
    auto const now = static_cast<std::int64_t>(std::time(nullptr));
    store().addSetCookie("a=1; Max-Age=3600; Expires=Wed, 01 Jan 2020 00:00:00 GMT", "http://site.test/");
    store().addSetCookie("b=1; Expires=Fri, 01 Jan 2100 00:00:00 GMT", "http://site.test/");
    store().addSetCookie("c=1", "http://site.test/");
    store().addSetCookie("d=1; Expires=Wed, 01 Jan 2020 00:00:00 GMT", "http://site.test/");
    ASSERT_EQ(named("a").size(), 1u);
    EXPECT_NEAR(static_cast<double>(named("a")[0].expires), static_cast<double>(now + 3600), 60.0);
    ASSERT_EQ(named("b").size(), 1u);
    EXPECT_EQ(named("b")[0].expires, 4102444800);
    ASSERT_EQ(named("c").size(), 1u);
    EXPECT_EQ(named("c")[0].expires, 0);  // a session cookie
    EXPECT_TRUE(named("d").empty());       // already expired
}

// addNetscapeLine reads the seven tab-separated cookies.txt fields: domain, subdomain flag, path,
// secure flag, expiry, name and value. A #HttpOnly_ prefix marks the cookie httpOnly and is
// stripped from the domain. Plain comment lines and lines with too few fields are skipped, so
// these four lines plus one add leave three cookies.
TEST_F(CookieStoreTest, AddRemoveListAndClear)
{
    store().addNetscapeLine(".site.test\tTRUE\t/\tFALSE\t0\tsid\tabc");
    store().addNetscapeLine("#HttpOnly_www.site.test\tFALSE\t/p\tTRUE\t4102444800\ttok\txyz");
    store().addNetscapeLine("# a comment");
    store().addNetscapeLine("too\tfew\tfields");
    store().add(net::Cookie{.domain = "img.site.test", .name = "k", .value = "v"});
    auto cookies = store().list();
    ASSERT_EQ(cookies.size(), 3u);
    auto const tok = named("tok");
    ASSERT_EQ(tok.size(), 1u);
    EXPECT_TRUE(tok[0].httpOnly);
    EXPECT_TRUE(tok[0].secure);
    EXPECT_EQ(tok[0].path, "/p");
    EXPECT_EQ(tok[0].expires, 4102444800);

    store().remove("site.test", "/", "sid");  // the leading dot does not matter
    EXPECT_TRUE(named("sid").empty());
    EXPECT_EQ(store().list().size(), 2u);
    store().remove("www.site.test", "/", "tok");  // wrong path: nothing happens
    EXPECT_EQ(named("tok").size(), 1u);

    store().clear();
    EXPECT_TRUE(store().list().empty());
}

TEST_F(CookieStoreTest, RemovedCookieIsNoLongerSent)
{
    TestServer server;
    server.serve("/page", Reply{.body = "page"});
    store().addSetCookie("sid=abc", server.url("/"));
    store().addSetCookie("keep=1", server.url("/"));
    store().remove("127.0.0.1", "/", "sid");
    net::PageRequest(server.url("/page"));
    EXPECT_EQ(server.lastRequest().header("Cookie"), "keep=1");
}

// save writes the same Netscape format that load reads back, so the cookies must return field for
// field. That includes a value containing an equals sign and a cookie that was first set from a
// Set-Cookie line.
TEST_F(CookieStoreTest, CookiesTxtRoundTrip)
{
    testing_support::Sandbox sandbox;
    auto const file = (sandbox.root() / "cookies.txt").string();
    store().addNetscapeLine(".site.test\tTRUE\t/\tFALSE\t0\tsid\tabc");
    store().addNetscapeLine("#HttpOnly_www.site.test\tFALSE\t/p\tTRUE\t4102444800\ttok\txyz=1");
    store().addSetCookie("lang=zh-CN; Path=/people", "http://www.site.test/people/x");
    auto const before = store().list();
    ASSERT_EQ(before.size(), 3u);
    ASSERT_TRUE(store().save(file));

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The file holds session values, so it must be readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Clearing before load shows that the cookies come from the file and not from what was left in
    // memory.
    store().clear();
    ASSERT_TRUE(store().load(file));
    auto const after = store().list();
    ASSERT_EQ(after.size(), before.size());
    for (auto const& cookie : before) {
        auto const again = named(cookie.name);
        ASSERT_EQ(again.size(), 1u) << cookie.name;
        EXPECT_EQ(again[0].domain, cookie.domain);
        EXPECT_EQ(again[0].includeSubdomains, cookie.includeSubdomains);
        EXPECT_EQ(again[0].path, cookie.path);
        EXPECT_EQ(again[0].secure, cookie.secure);
        EXPECT_EQ(again[0].httpOnly, cookie.httpOnly);
        EXPECT_EQ(again[0].expires, cookie.expires);
        EXPECT_EQ(again[0].value, cookie.value);
    }
    // load fails on a missing file and save fails when the target folder does not exist; both
    // report false.
    EXPECT_FALSE(store().load((sandbox.root() / "missing.txt").string()));
    EXPECT_FALSE(store().save((sandbox.root() / "no-such-folder" / "cookies.txt").string()));
}

// The listener is called once for each Set-Cookie header, in arrival order and across the
// redirect. That includes a Max-Age=0 header, which the listener still hears.
TEST_F(CookieStoreTest, ListenerHearsEveryCookieOfEveryAnswer)
{
    TestServer server;
    server.serve("/login", Reply{.status = 302,
                                 .headers = {{"Set-Cookie", "step=1; Path=/"}, {"Location", "/home"}}});
    server.serve("/home", Reply{.headers = {{"Set-Cookie", "sid=abc; Path=/; HttpOnly"},
                                            {"Set-Cookie", "old=x; Max-Age=0"}}});
    std::vector<net::Cookie> heard;
    store().setListener([&heard](net::Cookie const& cookie) { heard.push_back(cookie); });
    net::PageRequest(server.url("/login"));
    // Three calls: one from the 302 answer and two from the page it redirects to. This shows that
    // PageRequest follows the redirect and passes every answer's cookies to the store.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].name, "step");
    EXPECT_EQ(heard[1].name, "sid");
    EXPECT_TRUE(heard[1].httpOnly);
    EXPECT_EQ(heard[2].name, "old");
    EXPECT_EQ(heard[2].expires, 1);  // a deletion, for the browser to carry out
    EXPECT_EQ(named("sid").size(), 1u);
    EXPECT_EQ(named("step").size(), 1u);
}

// Two workers make forty requests between them while the test thread adds, removes and lists
// cookies, and the test checks that no update is lost or counted twice. Each answer sets one
// cookie, so the listener hears exactly forty of them. The window cookie keeps the same name and
// path each time, so forty replacements must leave one cookie holding the last value.
TEST_F(CookieStoreTest, SafeWhileRequestsRunOnOtherThreads)
{
    TestServer server;
    std::atomic<int> counter{0};
    server.on("/set", [&counter](testing_support::RecordedRequest const&) {
        return Reply{.headers = {{"Set-Cookie", "n" + std::to_string(counter++ % 5) + "=1; Path=/"}}};
    });
    std::atomic<int> heard{0};
    store().setListener([&heard](net::Cookie const&) { ++heard; });
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w) {
        workers.emplace_back([&server] {
            for (int i = 0; i < 20; ++i) {
                net::PageRequest(server.url("/set"));
            }
        });
    }
    for (int i = 0; i < 40; ++i) {
        store().addSetCookie("window=" + std::to_string(i), server.url("/"));
        // Removing n1 while the workers may be setting it again makes removal race with insertion;
        // nothing about n1 itself is asserted.
        store().remove("127.0.0.1", "/", "n1");
        (void)store().list();
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(heard, 40);
    EXPECT_EQ(named("window").size(), 1u);
    EXPECT_EQ(named("window")[0].value, "39");
}

}  // namespace
