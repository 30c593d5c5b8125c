/*
 * Fills the shared cookie store with the login cookies the console uses, and reports whether a
 * login cookie is there. Cookies saved by the window's login are added first, then the cookies
 * file if one is named, so both sources end up in the one store. PrintLoginStatus then reads that
 * store for the site's domain.
 */
#include "cli/login-cookies.h"

#include "base/date-time.h"
#include "net/cookie-store.h"
#include "shell/saved-browser-cookies.h"

namespace app::console {

namespace {

std::string utcText(std::int64_t unixSeconds)
{
    auto const when = net::UtcDateTimeAt(unixSeconds);
    // An expiry that UtcDateTimeAt cannot turn into a date is printed as words instead of failing
    // the report.
    return when ? net::DateTimeText(*when) + " UTC" : "an unreadable date";
}

}  // namespace

bool LoadLoginCookies(Options const& options, std::string& problem)
{
    auto& store = net::CookieStore::shared();
    if (options.windowLogin) {
        for (net::Cookie const& cookie : ReadSavedBrowserCookies(SavedBrowserCookiesFile()))
            store.add(cookie);
    }
    // An unreadable cookies file is a failure reported through `problem`. Cookies already added
    // from the window's login stay in the store.
    if (!options.cookiesFile.empty() && !store.load(options.cookiesFile)) {
        problem = "cannot read the cookies file '" + options.cookiesFile + "'";
        return false;
    }
    return true;
}

void PrintLoginStatus(std::FILE* out, std::string const& siteDomain)
{
    auto const login =
        FindLoginCookie(net::CookieStore::shared().list(), siteDomain, static_cast<long long>(std::time(nullptr)));
    if (!login) {
        std::fprintf(out, "not logged in: no %s cookie for %s\n", LoginCookieName, siteDomain.c_str());
    } else if (login->expires == 0) {
        std::fprintf(out, "logged in: %s cookie for %s, a session cookie (ends with this run)\n", LoginCookieName,
                     login->domain.c_str());
    } else {
        std::fprintf(out, "logged in: %s cookie for %s, expires %s\n", LoginCookieName, login->domain.c_str(),
                     utcText(login->expires).c_str());
    }
    std::fflush(out);
}

}  // namespace app::console
