// tervala-cli uses the login the window's browser saved in the program's
// folder, unless told not to; a --cookies file wins over it; --login-status
// reports it without a request.
#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/saved-browser-cookies.h"
#include "tests/cli/cli-process.h"
#include "tests/support/fake-site.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using console_test::CliResult;
using testing_support::FakeSite;
using testing_support::NumberedPhotos;

// The cookie database counts expiry in microseconds from 1601-01-01, which is this many seconds
// before the Unix epoch.
constexpr long long WindowsToUnixSeconds = 11'644'473'600LL;

// One row to write, with its expiry given in seconds since the Unix epoch.
struct SavedCookie {
    std::string host;
    std::string name;
    std::string value;
    long long expiresUnix;
};

// A cookie database as the window's browser leaves it (the columns read).
void WriteBrowserCookies(fs::path const& file, std::vector<SavedCookie> const& cookies)
{
    // A fresh sandbox has no browser folder in the program folder, so it is made first.
    fs::create_directories(file.parent_path());
    sqlite3* database = nullptr;
    // An ASSERT in this void helper ends only the helper, not the test that called it.
    ASSERT_EQ(sqlite3_open(file.c_str(), &database), SQLITE_OK);
    // One SQL script: the table, then one INSERT per cookie, run together below. Values are
    // spliced in between single quotes without escaping, so a host, name or value must not hold a
    // single quote.
    std::string sql = "CREATE TABLE cookies (creation_utc INTEGER, host_key TEXT, name TEXT, value TEXT, path TEXT, "
                      "expires_utc INTEGER, is_secure INTEGER, is_httponly INTEGER, is_persistent INTEGER);";
    for (SavedCookie const& cookie : cookies) {
        // For example, an expiry of 4102444800 becomes (4102444800 + 11644473600) × 1,000,000 =
        // 15,746,918,400,000,000.
        long long const expires = (cookie.expiresUnix + WindowsToUnixSeconds) * 1'000'000;
        // Each row has creation time 0, path "/", is not secure, and is marked http-only and
        // persistent.
        sql += "INSERT INTO cookies VALUES (0, '" + cookie.host + "', '" + cookie.name + "', '" + cookie.value
               + "', '/', " + std::to_string(expires) + ", 0, 1, 1);";
    }
    // An EXPECT rather than an ASSERT, so the database is still closed when a statement fails.
    EXPECT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(database);
    sqlite3_close(database);
}

// One user with one album of one photo: enough for a listing whose first page request carries the
// cookies.
class WindowLogin : public ::testing::Test {
protected:
    WindowLogin()
    {
        site.addAlbum({"501", "旅行", NumberedPhotos("90", 1), {}, {}});
        site.addUser({"xiaoming", "小明", {"501"}});
    }

    // Puts the site, domain and interface roots before the test's own arguments, all pointing at
    // the fake site, and runs the program piped from the sandbox root.
    CliResult cli(std::vector<std::string> arguments)
    {
        std::vector<std::string> const siteArgs = {"--site-root", site.root(), "--site-domain", site.host(),
                                                   "--api-root", site.root()};
        arguments.insert(arguments.begin(), siteArgs.begin(), siteArgs.end());
        return console_test::RunCliPiped(arguments, sandbox.root().string());
    }

    // The Cookie header the listing's first page was asked with.
    std::string listingCookieHeader()
    {
        // The headers of the latest request for the listing's first page. The result is empty when
        // that request had no Cookie header.
        auto const headers = site.lastHeaders("/people/xiaoming");
        auto const cookie = headers.find("Cookie");
        return cookie == headers.end() ? std::string() : cookie->second;
    }

    // The place where the program looks for the window's saved login inside its folder.
    fs::path browserCookies() const { return sandbox.programFolder() / "browser" / "Cookies"; }

    testing_support::Sandbox sandbox;
    FakeSite site;
    // A year from the fixture's start, so cookies written with it count as unexpired.
    long long const inAYear = static_cast<long long>(std::time(nullptr)) + 365LL * 24 * 3600;
};

TEST_F(WindowLogin, TheWindowsSavedLoginTravelsUnlessLeftOut)
{
    // Two cookies for the fake site's host and one for another host. Only the first two may be
    // sent. The quoted value must arrive with its quotes.
    WriteBrowserCookies(browserCookies(), {{"127.0.0.1", "dbcl2", "\"window:login\"", inAYear},
                                           {"127.0.0.1", "bid", "browser", inAYear},
                                           {"other.test", "dbcl2", "elsewhere", inAYear}});
    CliResult const run = cli({"--list", site.userAddress("xiaoming")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string const sent = listingCookieHeader();
    EXPECT_NE(sent.find("dbcl2=\"window:login\""), std::string::npos) << sent;
    EXPECT_NE(sent.find("bid=browser"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("elsewhere"), std::string::npos) << sent;

    // The same database is still in place; only the option differs, and dbcl2 must then be absent.
    CliResult const without = cli({"--list", "--no-window-login", site.userAddress("xiaoming")});
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(listingCookieHeader().find("dbcl2"), std::string::npos) << listingCookieHeader();
}

TEST_F(WindowLogin, ACookiesFileWinsOverTheWindowsLogin)
{
    WriteBrowserCookies(browserCookies(), {{"127.0.0.1", "dbcl2", "from-window", inAYear},
                                           {"127.0.0.1", "bid", "browser", inAYear}});
    fs::path const file = sandbox.root() / "cookies.txt";
    // One Netscape-format line: host, subdomain flag, path, secure flag, expiry 0, name and value.
    // It names only dbcl2.
    testing_support::WriteFile(file, "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tdbcl2\tfrom-file\n");
    CliResult const run = cli({"--list", "--cookies", file.string(), site.userAddress("xiaoming")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string const sent = listingCookieHeader();
    EXPECT_NE(sent.find("dbcl2=from-file"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("from-window"), std::string::npos) << sent;
    // bid still comes from the window's login, since the file replaces only the cookie it names.
    EXPECT_NE(sent.find("bid=browser"), std::string::npos) << sent;
}

TEST_F(WindowLogin, LoginStatusSaysWhatIsAtHandWithoutARequest)
{
    struct Case {
        char const* what;
        std::vector<SavedCookie> saved;
        std::vector<std::string> options;
        std::string expected;
    };
    // A fixed expiry keeps the printed date stable across runs.
    long long const expires = 4102444800LL;  // 2100-01-01 00:00:00 UTC
    std::vector<Case> const cases = {
        {"no saved login", {}, {}, "not logged in: no dbcl2 cookie for " + site.host() + "\n"},
        {"the window's login",
         {{"127.0.0.1", "dbcl2", "token", expires}, {"127.0.0.1", "bid", "x", expires}},
         {},
         "logged in: dbcl2 cookie for 127.0.0.1, expires 2100-01-01 00:00:00 UTC\n"},
        {"left out", {{"127.0.0.1", "dbcl2", "token", expires}}, {"--no-window-login"},
         "not logged in: no dbcl2 cookie for " + site.host() + "\n"},
        {"another site's", {{"other.test", "dbcl2", "token", expires}}, {},
         "not logged in: no dbcl2 cookie for " + site.host() + "\n"},
        {"expired", {{"127.0.0.1", "dbcl2", "token", 1000000000LL}}, {},
         "not logged in: no dbcl2 cookie for " + site.host() + "\n"},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.what);
        // Removes the previous case's database. On the first case, or with nothing saved, there is
        // simply no file to remove.
        fs::remove(browserCookies());
        // With no saved cookies the case runs with no database at all.
        if (!test.saved.empty())
            WriteBrowserCookies(browserCookies(), test.saved);
        std::vector<std::string> arguments = test.options;
        arguments.push_back("--login-status");
        CliResult const run = cli(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, test.expected);
    }
    // Checked after all cases: the fake site saw no request, so each status came from local
    // cookies alone.
    EXPECT_TRUE(site.requests().empty());
}

}  // namespace
