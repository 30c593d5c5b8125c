#pragma once

#include <cstdio>
#include <string>

#include "cli/options.h"

namespace app::console {

// Fills the shared cookie store with the login the window's browser saved
// (unless the options leave it out), then with the --cookies file, whose
// cookies win where both name the same one. False, with `problem` set, when
// the --cookies file cannot be read.
bool LoadLoginCookies(Options const& options, std::string& problem);

// For --login-status: one line on `out` saying whether the store holds a
// login for `siteDomain` and until when. Asks the site nothing.
void PrintLoginStatus(std::FILE* out, std::string const& siteDomain);

}  // namespace app::console
