#pragma once

#include <cstdio>
#include <string>

namespace net {
class JobControl;
}

namespace app::console {

// --check-site ADDRESS, for when the site may have changed: reads the user's
// home page (or the album's page), the user's first album list page, the
// first album's page and one picture of it (with the image header block),
// once each, and says for each step which page shape it matched and what it
// read. The site's address options and the login must be in place. Saves and
// records nothing. One line per step on `out`, or with `json` one JSON object.
// Returns the exit status: 0 when every step was understood, 1 otherwise
// (a page not read, in no known shape, or a verification asked), 2 for an
// address that is neither a user's nor an album's (said on `err`). A stop of
// `control` ends the request in flight; nothing is printed then.
int CheckSite(std::string const& address, bool json, std::FILE* out, std::FILE* err,
              net::JobControl* control = nullptr);

}  // namespace app::console
