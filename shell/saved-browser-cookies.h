#pragma once

#include <optional>
#include <string>
#include <vector>

#include "net/cookie-store.h"

namespace app {

// The cookie database the window's embedded browser keeps in the program's
// folder: what the user's login there left behind, for both front ends.
std::string SavedBrowserCookiesFile();

// The unexpired persistent cookies in the browser's cookie database `path`;
// none when it is missing, locked or not of the expected shape.
std::vector<net::Cookie> ReadSavedBrowserCookies(std::string const& path);

// The cookie the site keeps a login in.
inline constexpr char LoginCookieName[] = "dbcl2";

// The login cookie among `cookies` that requests to `siteDomain` carry (its
// domain is the site's or one of its subdomains), unexpired at `now` (Unix
// seconds); the one that lasts longest when there are several.
std::optional<net::Cookie> FindLoginCookie(std::vector<net::Cookie> const& cookies, std::string const& siteDomain,
                                           long long now);

}  // namespace app
