/*
 * Reads the embedded browser's persistent cookies straight from its SQLite database in the
 * program's folder and picks out the site's login cookie. ReadSavedBrowserCookies opens the file
 * read-only, converts each row's time to Unix seconds and keeps only live rows. FindLoginCookie
 * then filters by name, domain (through belongsTo) and expiry, and prefers the longest-lasting
 * match.
 */
#include "shell/saved-browser-cookies.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <filesystem>

#include <sqlite3.h>

#include "shell/program-folder.h"

namespace app {

namespace {

std::string lowered(std::string text)
{
    // The cast to unsigned char keeps bytes above 127 out of tolower's undefined range.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool belongsTo(std::string const& cookieDomain, std::string const& siteDomain)
{
    std::string domain = lowered(cookieDomain);
    if (!domain.empty() && domain.front() == '.')
        domain.erase(0, 1);
    // Cookies do not tell ports apart: "host:8080" is "host".
    std::string site = lowered(siteDomain);
    // Only a single colon is cut, so "host:8080" becomes "host", while a text with several colons
    // stays whole.
    if (auto const colon = site.rfind(':'); colon != std::string::npos && site.find(':') == colon)
        site.resize(colon);
    // The dot in the suffix test keeps "badexample.org" from matching "example.org", while
    // "img.example.org" and ".example.org" both match.
    return !domain.empty() && (domain == site || domain.ends_with("." + site));
}

}  // namespace

std::string SavedBrowserCookiesFile()
{
    return ProgramFolder() + "/browser/Cookies";
}

std::vector<net::Cookie> ReadSavedBrowserCookies(std::string const& path)
{
    std::vector<net::Cookie> cookies;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return cookies;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // An open that fails can still leave a handle behind, so it is closed here too.
        sqlite3_close(database);
        return cookies;
    }
    // Waits up to 200 ms for a lock the browser may hold before a step gives up.
    sqlite3_busy_timeout(database, 200);
    // Times are microseconds since 1601-01-01 UTC. Session cookies are kept
    // there only for crash recovery and are not restored: left out.
    constexpr char const* Query =
        "SELECT host_key, name, value, path, expires_utc, is_secure, is_httponly FROM cookies "
        "WHERE is_persistent = 1 AND length(value) > 0";
    constexpr std::int64_t WindowsToUnixSeconds = 11'644'473'600;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, Query, -1, &statement, nullptr) == SQLITE_OK) {
        auto text = [statement](int column) {
            auto const* bytes = sqlite3_column_text(statement, column);
            return bytes == nullptr ? std::string() : std::string(reinterpret_cast<char const*>(bytes));
        };
        auto const now = static_cast<std::int64_t>(std::time(nullptr));
        while (sqlite3_step(statement) == SQLITE_ROW) {
            net::Cookie cookie;
            cookie.domain = text(0);
            cookie.includeSubdomains = !cookie.domain.empty() && cookie.domain.front() == '.';
            cookie.name = text(1);
            cookie.value = text(2);
            cookie.path = text(3).empty() ? std::string("/") : text(3);
            // Microseconds become seconds, then the 1601-to-1970 offset is taken off. For example,
            // 13'300'000'000'000'000 becomes 13'300'000'000, and then 1'655'526'400.
            cookie.expires = sqlite3_column_int64(statement, 4) / 1'000'000 - WindowsToUnixSeconds;
            cookie.secure = sqlite3_column_int(statement, 5) != 0;
            cookie.httpOnly = sqlite3_column_int(statement, 6) != 0;
            if (!cookie.domain.empty() && !cookie.name.empty() && cookie.expires > now)
                cookies.push_back(std::move(cookie));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return cookies;
}

std::optional<net::Cookie> FindLoginCookie(std::vector<net::Cookie> const& cookies, std::string const& siteDomain,
                                           long long now)
{
    std::optional<net::Cookie> found;
    // A session cookie (expiry 0) lasts as long as this run: longer than any date.
    auto const lasting = [](net::Cookie const& cookie) { return cookie.expires == 0 ? INT64_MAX : cookie.expires; };
    for (net::Cookie const& cookie : cookies) {
        if (cookie.name != LoginCookieName || cookie.value.empty() || !belongsTo(cookie.domain, siteDomain))
            continue;
        if (cookie.expires != 0 && cookie.expires <= now)
            continue;
        // The strict comparison keeps the first of two cookies that last equally long.
        if (!found || lasting(cookie) > lasting(*found))
            found = cookie;
    }
    return found;
}

}  // namespace app
