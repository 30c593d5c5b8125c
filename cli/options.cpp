#include "cli/options.h"

#include <charconv>
#include <chrono>
#include <string>

#include "shell/settings-controls.h"

namespace app::console {

char const* const UsageText =
    "Usage: tervala-cli [OPTIONS] ADDRESS\n"
    "       tervala-cli [OPTIONS] --resume\n"
    "       tervala-cli --job\n"
    "       tervala-cli [OPTIONS] --check-site ADDRESS\n"
    "Lists the photo albums of a user (or one album) and downloads their photos.\n"
    "\n"
    "  ADDRESS               a user's home page, or the page of one album\n"
    "  -d, --dest DIR        the folder to save into (a folder per owner, in it one per album);\n"
    "                        default: the current folder\n"
    "  -m, --mode MODE       how the photos are found: browse (read the album pages) or api (the\n"
    "                        site's album interface, for when browsing fails); default: saved choice\n"
    "  -s, --size SIZE       medium (faster) or full; default: saved choice\n"
    "  --record / --no-record  skip photos an earlier run already saved for this owner, or fetch\n"
    "                        them all again; default: saved choice\n"
    "  --from DATE --to DATE   only photos uploaded in this period (api mode),\n"
    "                        DATE as YYYY-MM-DD or YYYY-MM-DD HH:MM:SS\n"
    "  --albums LIST         which of the listed albums to download, by number, e.g. 1,3-5;\n"
    "                        default: all of them\n"
    "  --sleep SECONDS       wait at least this long between two requests to the site (0 to 86400);\n"
    "                        default: saved choice, else 0\n"
    "  --refusal-wait SECONDS  how long to wait the first time the site refuses a request\n"
    "                        (default 30); each further wait doubles\n"
    "  --refusal-tries N     how many such waits one request gets before it counts as failed\n"
    "                        (default 4)\n"
    "  -j, --parallel N      fetch N photos at once (1 to 8); default: saved choice, else 1\n"
    "  --resume              go on with the download that was interrupted (Ctrl-C, a kill, a closed\n"
    "                        window); options given with it replace the ones it ran with\n"
    "  --job                 show the interrupted download: its albums and how far each got\n"
    "  --list                print the albums found (number, title, address, separated by tabs)\n"
    "                        and download nothing\n"
    "  --cookies FILE        send the cookies of a Netscape cookies.txt file, e.g. exported from a\n"
    "                        browser where you are logged in; read after the window's login\n"
    "                        and wins where both hold the same cookie\n"
    "  --no-window-login     do not use the login made in the window's browser (by default its\n"
    "                        saved cookies go with every request)\n"
    "  --login-status        say whether a login for the site is at hand and when it expires,\n"
    "                        without asking the site; needs no ADDRESS\n"
    "  --check-site ADDRESS  see whether the program still reads the site: fetch the user's page\n"
    "                        (or the album's), the first list and album page and one picture,\n"
    "                        save nothing, and say for each what was found\n"
    "  --site-root URL       talk to another server instead of the site (for testing):\n"
    "  --site-domain NAME    its web address, the domain that addresses must belong to,\n"
    "  --api-root URL        and the address of its album interface\n"
    "  -q, --quiet           no progress line and no waiting notices on stderr\n"
    "  --json                for scripts: one JSON object per line on stdout (rows, albums,\n"
    "                        photos, waits, the end) instead of the log\n"
    "  -h, --help            show this text\n"
    "  -V, --version         show the version\n"
    "\n"
    "\"Saved choice\" is what the window's settings page last stored (peizi.ini in\n"
    "$XDG_DATA_HOME/tervala, by default ~/.local/share/tervala).\n"
    "When the site limits access the job waits as --refusal-wait says and goes on by itself;\n"
    "the countdown shows on stderr. A request still refused after its last wait counts as failed.\n"
    "\n"
    "Exit status: 0 done, 1 a photo or album failed (an album showing fewer photos than it states\n"
    "counts failed) or the listing did, 2 bad usage or a refused address, 130 interrupted by Ctrl-C,\n"
    "143 stopped by SIGTERM (e.g. kill); either signal stops the job the same way.\n"
    "With --check-site: 0 when every page was understood, 1 otherwise.\n";

namespace {

bool readNumber(std::string_view text, int& value)
{
    if (text.empty())
        return false;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Options that take a value, by their long name; short names map onto them.
bool takesValue(std::string const& name)
{
    static char const* const withValue[] = {"dest",    "mode",      "size",        "from",     "to",   "albums",
                                            "cookies", "site-root", "site-domain", "api-root", "sleep",
                                            "refusal-wait", "refusal-tries", "parallel", "check-site"};
    for (char const* option : withValue)
        if (name == option)
            return true;
    return false;
}

std::string longName(char shortName)
{
    switch (shortName) {
    case 'd': return "dest";
    case 'm': return "mode";
    case 's': return "size";
    case 'j': return "parallel";
    case 'q': return "quiet";
    case 'h': return "help";
    case 'V': return "version";
    default: return {};
    }
}

std::string apply(Options& options, std::string const& name, std::string const& value)
{
    if (name == "dest") {
        if (value.empty())
            return "--dest needs a folder";
        options.dest = value;
    } else if (name == "mode") {
        if (value != "browse" && value != "api")
            return "--mode must be browse or api, not '" + value + "'";
        options.browseMode = value == "browse";
    } else if (name == "size") {
        if (value != "medium" && value != "full")
            return "--size must be medium or full, not '" + value + "'";
        options.mediumSize = value == "medium";
    } else if (name == "record") {
        options.record = true;
    } else if (name == "no-record") {
        options.record = false;
    } else if (name == "from" || name == "to") {
        auto const date = ParseDate(value, name == "to");
        if (!date)
            return "--" + name + " wants YYYY-MM-DD or YYYY-MM-DD HH:MM:SS, not '" + value + "'";
        (name == "from" ? options.from : options.to) = date;
    } else if (name == "albums") {
        options.albums = ParseRowList(value);
        if (!options.albums)
            return "--albums wants row numbers such as 1,3-5, not '" + value + "'";
    } else if (name == "sleep") {
        int seconds = 0;
        if (!readNumber(value, seconds) || seconds < 0 || seconds > 24 * 60 * 60)
            return "--sleep wants whole seconds from 0 to 86400, not '" + value + "'";
        options.sleepSeconds = seconds;
    } else if (name == "refusal-wait") {
        int seconds = 0;
        if (!readNumber(value, seconds) || seconds < 0 || seconds > 24 * 60 * 60)
            return "--refusal-wait wants whole seconds from 0 to 86400, not '" + value + "'";
        options.refusalWaitSeconds = seconds;
    } else if (name == "refusal-tries") {
        int tries = 0;
        if (!readNumber(value, tries) || tries < 0 || tries > 100)
            return "--refusal-tries wants a whole number from 0 to 100, not '" + value + "'";
        options.refusalTries = tries;
    } else if (name == "parallel") {
        int photos = 0;
        if (!readNumber(value, photos) || photos < 1 || photos > MostPhotosAtOnce)
            return "--parallel wants a whole number of photos from 1 to " + std::to_string(MostPhotosAtOnce) +
                   ", not '" + value + "'";
        options.photosAtOnce = photos;
    } else if (name == "resume") {
        options.resume = true;
    } else if (name == "job") {
        options.showJob = true;
    } else if (name == "list") {
        options.listOnly = true;
    } else if (name == "cookies") {
        options.cookiesFile = value;
    } else if (name == "no-window-login") {
        options.windowLogin = false;
    } else if (name == "login-status") {
        options.loginStatus = true;
    } else if (name == "check-site") {
        if (net::Trim(value).empty())
            return "--check-site needs the address of a user's home page or of an album";
        options.checkSite = value;
    } else if (name == "site-root") {
        options.siteRoot = value;
    } else if (name == "site-domain") {
        options.siteDomain = value;
    } else if (name == "api-root") {
        options.apiRoot = value;
    } else if (name == "quiet") {
        options.quiet = true;
    } else if (name == "json") {
        options.json = true;
    } else if (name == "help") {
        options.help = true;
    } else if (name == "version") {
        options.version = true;
    } else {
        return "unknown option --" + name;
    }
    return {};
}

}  // namespace

std::optional<net::DateTime> ParseDate(std::string const& text, bool endOfDay)
{
    auto const field = [&](size_t at, size_t length, int& value) {
        return at + length <= text.size() && readNumber(std::string_view(text).substr(at, length), value);
    };
    net::DateTime when;
    bool const dateOnly = text.size() == 10;
    if ((!dateOnly && text.size() != 19) || text[4] != '-' || text[7] != '-' || !field(0, 4, when.year)
        || !field(5, 2, when.month) || !field(8, 2, when.day))
        return std::nullopt;
    std::chrono::year_month_day const day{std::chrono::year(when.year), std::chrono::month(unsigned(when.month)),
                                          std::chrono::day(unsigned(when.day))};
    if (!day.ok())
        return std::nullopt;
    if (dateOnly) {
        if (endOfDay) {
            when.hour = 23;
            when.minute = 59;
            when.second = 59;
        }
        return when;
    }
    if (text[10] != ' ' || text[13] != ':' || text[16] != ':' || !field(11, 2, when.hour) || !field(14, 2, when.minute)
        || !field(17, 2, when.second) || when.hour > 23 || when.minute > 59 || when.second > 59)
        return std::nullopt;
    return when;
}

std::optional<std::set<int>> ParseRowList(std::string const& text)
{
    std::set<int> rows;
    size_t start = 0;
    while (start <= text.size()) {
        size_t const comma = text.find(',', start);
        std::string_view const item =
            std::string_view(text).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t const dash = item.find('-');
        int first = 0;
        int last = 0;
        if (dash == std::string_view::npos) {
            if (!readNumber(item, first))
                return std::nullopt;
            last = first;
        } else if (!readNumber(item.substr(0, dash), first) || !readNumber(item.substr(dash + 1), last)) {
            return std::nullopt;
        }
        // Bounded, so "1-2000000000" cannot fill the memory.
        if (first < 1 || last < first || last - first > 100000)
            return std::nullopt;
        for (int row = first; row <= last; ++row)
            rows.insert(row);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return rows;
}

ParseResult ParseOptions(std::vector<std::string> const& arguments)
{
    ParseResult result;
    Options& options = result.options;
    std::vector<std::string> positional;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string const& argument = arguments[i];
        std::string name;
        std::optional<std::string> value;
        if (argument == "--") {
            positional.insert(positional.end(), arguments.begin() + static_cast<long>(i) + 1, arguments.end());
            break;
        }
        if (argument.starts_with("--")) {
            name = argument.substr(2);
            if (auto const equals = name.find('='); equals != std::string::npos) {
                value = name.substr(equals + 1);
                name.resize(equals);
            }
        } else if (argument.size() >= 2 && argument[0] == '-') {
            name = longName(argument[1]);
            if (name.empty()) {
                result.error = "unknown option " + argument.substr(0, 2);
                return result;
            }
            if (argument.size() > 2) {
                if (!takesValue(name)) {
                    result.error = "unknown option " + argument;
                    return result;
                }
                value = argument.substr(2);
            }
        } else {
            positional.push_back(argument);
            continue;
        }
        if (takesValue(name) && !value) {
            if (i + 1 >= arguments.size()) {
                result.error = "option --" + name + " needs a value";
                return result;
            }
            value = arguments[++i];
        } else if (!takesValue(name) && value) {
            result.error = "option --" + name + " takes no value";
            return result;
        }
        result.error = apply(options, name, value.value_or(""));
        if (!result.error.empty())
            return result;
    }
    if (options.help || options.version)
        return result;
    if (!options.checkSite.empty()) {
        // The check reads its own address and downloads nothing.
        if (!positional.empty())
            result.error = "--check-site takes no other ADDRESS";
        else if (options.resume || options.showJob || options.listOnly || options.loginStatus || options.albums)
            result.error = "--check-site cannot be used with --resume, --job, --list, --login-status or --albums";
        return result;
    }
    if (options.loginStatus && positional.empty())
        return result;
    if (options.resume || options.showJob) {
        // The saved job knows its address and albums.
        if (options.resume && options.showJob)
            result.error = "--resume and --job cannot be used together";
        else if (!positional.empty())
            result.error = std::string(options.resume ? "--resume" : "--job") + " takes no ADDRESS";
        else if (options.listOnly || options.albums)
            result.error = std::string(options.listOnly ? "--list" : "--albums") + " does not apply to the saved job";
        else if (options.from && options.to &&
                 net::SecondsFrom1970At8(*options.to) < net::SecondsFrom1970At8(*options.from))
            result.error = "--to lies before --from";
        return result;
    }
    if (positional.size() != 1) {
        result.error = positional.empty() ? "no ADDRESS given" : "more than one ADDRESS given";
        return result;
    }
    options.address = positional.front();
    if (options.from && options.to && net::SecondsFrom1970At8(*options.to) < net::SecondsFrom1970At8(*options.from))
        result.error = "--to lies before --from";
    return result;
}

}  // namespace app::console
