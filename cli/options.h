#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/date-time.h"
#include "base/text.h"

namespace app::console {

// What the command line asks for. Unset optionals take the settings file's
// value (mode, size, record) or the built-in one.
struct Options {
    std::string address;
    std::string dest;                       // empty: the current folder
    std::optional<bool> browseMode;         // --mode browse | api
    std::optional<bool> mediumSize;         // --size medium | full
    std::optional<bool> record;             // --record / --no-record
    std::optional<net::DateTime> from, to;  // --from / --to
    std::optional<std::set<int>> albums;    // --albums, row numbers from 1
    bool onlyNew = false;                   // --only-new: only albums with new photos (or not known)
    std::optional<bool> captions;           // --captions / --no-captions: album.json in each album folder
    std::optional<int> sleepSeconds;        // --sleep: the polite delay between requests
    std::optional<int> refusalWaitSeconds;  // --refusal-wait: the first wait after a refusal
    std::optional<int> refusalTries;        // --refusal-tries: waits per refused request
    std::optional<int> photosAtOnce;        // -j / --parallel: photos fetched at once, 1 to 8
    bool resume = false;                    // --resume: go on with the saved job, no address
    bool showJob = false;                   // --job: print the saved job and exit
    bool listOnly = false;
    std::string cookiesFile;
    bool windowLogin = true;   // --no-window-login: leave the window's saved login out
    bool loginStatus = false;  // --login-status
    std::string checkSite;     // --check-site ADDRESS: read the site's first pages, download nothing
    std::optional<std::string> siteRoot, siteDomain, apiRoot;
    bool quiet = false;
    bool json = false;  // --json: events for scripts on stdout instead of the log
    bool help = false;
    bool version = false;
};

struct ParseResult {
    Options options;
    std::string error;  // empty when the command line is usable
};

ParseResult ParseOptions(std::vector<std::string> const& arguments);

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS", a real calendar date-time.
// A date alone is the day's start, or its end when `endOfDay`.
std::optional<net::DateTime> ParseDate(std::string const& text, bool endOfDay);

// "1,3-5" -> {1, 3, 4, 5}; nullopt for anything else.
std::optional<std::set<int>> ParseRowList(std::string const& text);

extern char const* const UsageText;

}  // namespace app::console
