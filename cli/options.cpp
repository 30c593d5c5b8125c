/*
 * Turns the command-line words into Options and builds the usage text, both from the one Specs
 * table. ReadArguments walks the words: ReadOptionWord matches each to a spec by long or short
 * name and splits off an inline value, the value is otherwise taken from the next word, and the
 * spec's apply function stores it or returns a complaint. CheckTheWhole then judges the
 * combination and takes the single ADDRESS. Every step reports failure as a non-empty text, and
 * the first one ends the parse. The usage text is assembled once, on first use, and UsageText
 * points into that kept string.
 */
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "base/date-time.h"
#include "shell/settings-controls.h"

namespace app::console {

namespace {

// The whole text must be a number: from_chars stops at the first character that is not part of
// one, so the end check refuses "12x". A value too large for int sets an error and is refused. An
// empty text is no number.
bool readNumber(std::string_view text, int& value)
{
    if (text.empty())
        return false;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// A whole number from `least` to `most` into `field`; else the complaint
// "--NAME wants `wanted`, not 'VALUE'".
std::string ReadWholeNumber(std::optional<int>& field, std::string const& value, int least, int most,
                            std::string const& name, std::string const& wanted)
{
    // "--sleep 90000" reads fine but lies above 86400, so the result is "--sleep wants whole
    // seconds from 0 to 86400, not '90000'" and `field` keeps what it held.
    int number = 0;
    if (!readNumber(value, number) || number < least || number > most)
        return "--" + name + " wants " + wanted + ", not '" + value + "'";
    field = number;
    return {};
}

// The top of the ranges taken by --sleep and --refusal-wait.
constexpr int SecondsADay = 24 * 60 * 60;

// The --parallel help text spells out "1 to 8", so changing MostPhotosAtOnce stops the build until
// that text is changed too.
static_assert(MostPhotosAtOnce == 8, "the usage text of --parallel says 1 to 8");

// What an option does with its value: the Options it changes, or the
// complaint about a value it cannot take.
using Apply = std::string (*)(Options& options, std::string const& value);

// One option of the command line. The table below is all there is to
// each: parsing, short names and the usage text come from it.
struct OptionSpec {
    std::string_view name;       // the long name, without "--"
    // SpecOfShortName never matches an entry whose short name is '\0'.
    char shortName;              // '\0': none
    // When it is not empty, ReadArguments takes the value from the next word if the option's own
    // word holds none.
    std::string_view valueName;  // empty: the option takes no value
    // Its entry in the usage text, one line per '\n'; empty for an option
    // described together with the one before it (see label).
    std::string_view help;
    // Used as it stands in place of the generated left side, e.g. for a pair of options that share
    // one entry.
    std::string_view label;  // the entry's left side when not "-s, --name VALUE"
    // Called once per occurrence; options without a value get an empty string.
    Apply apply;
};

// Usage lists the entries in this order. Each apply overwrites its field, so for a repeated
// option, or a pair such as --record and --no-record, the last one on the command line wins.
constexpr OptionSpec Specs[] = {
    {"dest", 'd', "DIR",
     "the folder to save into (a folder per owner, in it one per album);\n"
     "default: the current folder",
     {},
     [](Options& options, std::string const& value) -> std::string {
         // "--dest=" and "-d ''" both give an empty value, which is refused.
         if (value.empty())
             return "--dest needs a folder";
         options.dest = value;
         return {};
     }},
    {"mode", 'm', "MODE",
     "how the photos are found: browse (read the album pages) or api (the\n"
     "site's album interface, for when browsing fails); default: saved choice",
     {},
     [](Options& options, std::string const& value) -> std::string {
         // Only these exact lowercase words are taken.
         if (value != "browse" && value != "api")
             return "--mode must be browse or api, not '" + value + "'";
         options.browseMode = value == "browse";
         return {};
     }},
    {"size", 's', "SIZE", "medium (faster) or full; default: saved choice", {},
     [](Options& options, std::string const& value) -> std::string {
         if (value != "medium" && value != "full")
             return "--size must be medium or full, not '" + value + "'";
         options.mediumSize = value == "medium";
         return {};
     }},
    {"record", '\0', {},
     "skip photos an earlier run already saved for this owner, or fetch\n"
     "them all again; default: saved choice",
     "--record / --no-record",
     [](Options& options, std::string const&) -> std::string {
         options.record = true;
         return {};
     }},
    {"no-record", '\0', {}, {}, {},
     [](Options& options, std::string const&) -> std::string {
         options.record = false;
         return {};
     }},
    {"from", '\0', "DATE",
     "only photos uploaded in this period (api mode),\n"
     "DATE as YYYY-MM-DD or YYYY-MM-DD HH:MM:SS",
     "--from DATE --to DATE",
     [](Options& options, std::string const& value) -> std::string {
         // A date alone means the start of its day here and the end of its day for --to, so
         // "--from 2020-01-01 --to 2020-01-31" covers all of both days. A value that fails to
         // parse leaves the field empty and yields the complaint.
         options.from = ParseDate(value, false);
         return options.from ? std::string() : "--from wants YYYY-MM-DD or YYYY-MM-DD HH:MM:SS, not '" + value + "'";
     }},
    {"to", '\0', "DATE", {}, {},
     [](Options& options, std::string const& value) -> std::string {
         options.to = ParseDate(value, true);
         return options.to ? std::string() : "--to wants YYYY-MM-DD or YYYY-MM-DD HH:MM:SS, not '" + value + "'";
     }},
    {"albums", '\0', "LIST",
     "which of the listed albums to download, by number, e.g. 1,3-5;\n"
     "default: all of them",
     {},
     [](Options& options, std::string const& value) -> std::string {
         // "1,3-5" becomes {1, 3, 4, 5}; a list that fails to parse leaves the field empty.
         options.albums = ParseRowList(value);
         return options.albums ? std::string() : "--albums wants row numbers such as 1,3-5, not '" + value + "'";
     }},
    {"only-new", '\0', {},
     "of those, only the albums with photos the record does not hold yet\n"
     "(and those it knows nothing of)",
     {},
     [](Options& options, std::string const&) -> std::string {
         options.onlyNew = true;
         return {};
     }},
    {"captions", '\0', {},
     "keep what the site says of each album and photo (captions, addresses)\n"
     "in album.json in the album's folder, or not; default: saved choice",
     "--captions / --no-captions",
     [](Options& options, std::string const&) -> std::string {
         options.captions = true;
         return {};
     }},
    {"no-captions", '\0', {}, {}, {},
     [](Options& options, std::string const&) -> std::string {
         options.captions = false;
         return {};
     }},
    {"sleep", '\0', "SECONDS",
     "wait at least this long between two requests to the site (0 to 86400);\n"
     "default: saved choice, else 0",
     {},
     [](Options& options, std::string const& value) {
         return ReadWholeNumber(options.sleepSeconds, value, 0, SecondsADay, "sleep", "whole seconds from 0 to 86400");
     }},
    {"refusal-wait", '\0', "SECONDS",
     "how long to wait the first time the site refuses a request\n"
     "(default 30); each further wait doubles",
     {},
     [](Options& options, std::string const& value) {
         return ReadWholeNumber(options.refusalWaitSeconds, value, 0, SecondsADay, "refusal-wait",
                                "whole seconds from 0 to 86400");
     }},
    {"refusal-tries", '\0', "N",
     "how many such waits one request gets before it counts as failed\n"
     "(default 4)",
     {},
     [](Options& options, std::string const& value) {
         // Zero is allowed: a request then gets no waits at all after a refusal.
         return ReadWholeNumber(options.refusalTries, value, 0, 100, "refusal-tries", "a whole number from 0 to 100");
     }},
    {"parallel", 'j', "N", "fetch N photos at once (1 to 8); default: saved choice, else 1", {},
     [](Options& options, std::string const& value) {
         return ReadWholeNumber(options.photosAtOnce, value, 1, MostPhotosAtOnce, "parallel",
                                "a whole number of photos from 1 to " + std::to_string(MostPhotosAtOnce));
     }},
    {"resume", '\0', {},
     "go on with the download that was interrupted (Ctrl-C, a kill, a closed\n"
     "window); options given with it replace the ones it ran with",
     {},
     [](Options& options, std::string const&) -> std::string {
         options.resume = true;
         return {};
     }},
    {"job", '\0', {}, "show the interrupted download: its albums and how far each got", {},
     [](Options& options, std::string const&) -> std::string {
         options.showJob = true;
         return {};
     }},
    {"list", '\0', {},
     "print the albums found (number, title, address, separated by tabs)\n"
     "and download nothing",
     {},
     [](Options& options, std::string const&) -> std::string {
         options.listOnly = true;
         return {};
     }},
    {"cookies", '\0', "FILE",
     "send the cookies of a Netscape cookies.txt file, e.g. exported from a\n"
     "browser where you are logged in; read after the window's login\n"
     "and wins where both hold the same cookie",
     {},
     [](Options& options, std::string const& value) -> std::string {
         options.cookiesFile = value;
         return {};
     }},
    {"no-window-login", '\0', {},
     "do not use the login made in the window's browser (by default its\n"
     "saved cookies go with every request)",
     {},
     [](Options& options, std::string const&) -> std::string {
         options.windowLogin = false;
         return {};
     }},
    {"login-status", '\0', {},
     "say whether a login for the site is at hand and when it expires,\n"
     "without asking the site; needs no ADDRESS",
     {},
     [](Options& options, std::string const&) -> std::string {
         options.loginStatus = true;
         return {};
     }},
    {"check-site", '\0', "ADDRESS",
     "see whether the program still reads the site: fetch the user's page\n"
     "(or the album's), the first list and album page and one picture,\n"
     "save nothing, and say for each what was found",
     {},
     [](Options& options, std::string const& value) -> std::string {
         // Only the check trims; the value is stored as given.
         if (net::Trim(value).empty())
             return "--check-site needs the address of a user's home page or of an album";
         options.checkSite = value;
         return {};
     }},
    {"site-root", '\0', "URL", "talk to another server instead of the site (for testing):", {},
     [](Options& options, std::string const& value) -> std::string {
         options.siteRoot = value;
         return {};
     }},
    {"site-domain", '\0', "NAME", "its web address, the domain that addresses must belong to,", {},
     [](Options& options, std::string const& value) -> std::string {
         options.siteDomain = value;
         return {};
     }},
    {"api-root", '\0', "URL", "and the address of its album interface", {},
     [](Options& options, std::string const& value) -> std::string {
         options.apiRoot = value;
         return {};
     }},
    {"quiet", 'q', {}, "no progress line and no waiting notices on stderr", {},
     [](Options& options, std::string const&) -> std::string {
         options.quiet = true;
         return {};
     }},
    {"json", '\0', {},
     "for scripts: one JSON object per line on stdout (rows, albums,\n"
     "photos, waits, the end) instead of the log",
     {},
     [](Options& options, std::string const&) -> std::string {
         options.json = true;
         return {};
     }},
    {"help", 'h', {}, "show this text", {},
     [](Options& options, std::string const&) -> std::string {
         options.help = true;
         return {};
     }},
    {"version", 'V', {}, "show the version", {},
     [](Options& options, std::string const&) -> std::string {
         options.version = true;
         return {};
     }},
};

// Exact match only, so no abbreviation of a long name is accepted.
OptionSpec const* SpecNamed(std::string_view name)
{
    for (OptionSpec const& spec : Specs) {
        if (spec.name == name)
            return &spec;
    }
    return nullptr;
}

OptionSpec const* SpecOfShortName(char shortName)
{
    for (OptionSpec const& spec : Specs) {
        if (spec.shortName != '\0' && spec.shortName == shortName)
            return &spec;
    }
    return nullptr;
}

constexpr std::string_view UsageHead =
    "Usage: tervala-cli [OPTIONS] ADDRESS\n"
    "       tervala-cli [OPTIONS] --resume\n"
    "       tervala-cli --job\n"
    "       tervala-cli [OPTIONS] --check-site ADDRESS\n"
    "Lists the photo albums of a user (or one album) and downloads their photos.\n"
    "\n"
    "  ADDRESS               a user's home page, or the page of one album\n";

constexpr std::string_view UsageTail =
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

// Help texts start in this column, or two further on when the left side
// reaches into it; their further lines start in it.
constexpr std::size_t HelpColumn = 24;

// For "  -d, --dest DIR" (15 characters), 15 + 2 fits within column 24, so 9 spaces follow. "
// --from DATE --to DATE" is 23 characters, and 23 + 2 exceeds 24, so its help starts at column 25.
// Continuation lines always start at HelpColumn.
std::string UsageEntry(OptionSpec const& spec)
{
    std::string label(spec.label);
    if (label.empty()) {
        if (spec.shortName != '\0')
            label = std::string("-") + spec.shortName + ", ";
        label += "--" + std::string(spec.name);
        if (!spec.valueName.empty())
            label += " " + std::string(spec.valueName);
    }
    std::string entry = "  " + label;
    std::size_t const column = entry.size() + 2 <= HelpColumn ? HelpColumn : std::max(HelpColumn, entry.size()) + 2;
    entry.append(column - entry.size(), ' ');
    std::string_view help = spec.help;
    // Each '\n' in the help closes one line. When find gives npos, substr takes the rest, so every
    // entry ends with exactly one '\n'.
    while (true) {
        std::size_t const end = help.find('\n');
        entry.append(help.substr(0, end));
        entry += '\n';
        if (end == std::string_view::npos)
            return entry;
        entry.append(HelpColumn, ' ');
        help.remove_prefix(end + 1);
    }
}

std::string const& Usage()
{
    // The function-local static is built once, on the first call, and lives until the program
    // ends.
    static std::string const usage = [] {
        std::string text(UsageHead);
        for (OptionSpec const& spec : Specs) {
            if (!spec.help.empty())
                text += UsageEntry(spec);
        }
        return text + std::string(UsageTail);
    }();
    return usage;
}

// One command-line word read as an option: its spec and its value when the
// word holds one ("--name=value", "-jN"); an error text when it is none.
struct OptionWord {
    OptionSpec const* spec = nullptr;
    std::optional<std::string> value;
    std::string error;
};

// Expects a word of at least two characters that starts with '-', as ReadArguments guarantees. The
// long form splits at the first '=', so "--dest=a=b" gives the value "a=b", and "--dest=" gives an
// empty value that is still present.
OptionWord ReadOptionWord(std::string const& argument)
{
    OptionWord word;
    if (argument.starts_with("--")) {
        std::string name = argument.substr(2);
        if (auto const equals = name.find('='); equals != std::string::npos) {
            word.value = name.substr(equals + 1);
            name.resize(equals);
        }
        word.spec = SpecNamed(name);
        if (word.spec == nullptr)
            word.error = "unknown option --" + name;
        return word;
    }
    // Short options are not bundled: "-qh" is refused whole, while "-j4" reads 4 as the value of
    // -j.
    word.spec = SpecOfShortName(argument[1]);
    if (word.spec == nullptr) {
        word.error = "unknown option " + argument.substr(0, 2);
    } else if (argument.size() > 2) {
        if (word.spec->valueName.empty())
            word.error = "unknown option " + argument;
        else
            word.value = argument.substr(2);
    }
    return word;
}

}  // namespace

// Points into the static string Usage keeps, which stays valid for the whole run.
char const* const UsageText = Usage().c_str();

std::optional<net::DateTime> ParseDate(std::string const& text, bool endOfDay)
{
    using DateAlone = net::DateTimeReading::DateAlone;
    // Strict parsing; `endOfDay` only picks the time a date without a time gets.
    return net::ParseDateTime(text, {.strict = true, .dateAlone = endOfDay ? DateAlone::EndOfDay : DateAlone::StartOfDay});
}

// The items between commas are single numbers or "first-last" ranges, merged into one sorted set,
// so "3,1-4" gives {1, 2, 3, 4}. An empty text, a trailing comma ("1,"), "3-", "-3", "0" and "5-3"
// all give an empty item or a bad number and are refused.
std::optional<std::set<int>> ParseRowList(std::string const& text)
{
    std::set<int> rows;
    size_t start = 0;
    // Using <= lets an empty last item after a final comma be read, and refused.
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
        // A range may span at most 100001 rows, e.g. "1-100001".
        for (int row = first; row <= last; ++row)
            rows.insert(row);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return rows;
}

namespace {

// Applies each option in turn and gathers the other words; the first
// complaint ends the reading.
std::string ReadArguments(std::vector<std::string> const& arguments, Options& options,
                          std::vector<std::string>& positional)
{
    // "--" ends the options, and every word after it is positional, even one that starts with '-'.
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string const& argument = arguments[i];
        if (argument == "--") {
            positional.insert(positional.end(), arguments.begin() + static_cast<long>(i) + 1, arguments.end());
            break;
        }
        // Positional means neither "--…" nor "-x…", so "-" alone is positional while "-5" is read
        // as a short option.
        if (!argument.starts_with("--") && (argument.size() < 2 || argument[0] != '-')) {
            positional.push_back(argument);
            continue;
        }
        OptionWord word = ReadOptionWord(argument);
        if (!word.error.empty())
            return word.error;
        OptionSpec const& spec = *word.spec;
        bool const takesValue = !spec.valueName.empty();
        // The next word is taken whatever it looks like: "--dest -q" sets the folder to "-q".
        if (takesValue && !word.value) {
            if (i + 1 >= arguments.size())
                return "option --" + std::string(spec.name) + " needs a value";
            word.value = arguments[++i];
        } else if (!takesValue && word.value) {
            return "option --" + std::string(spec.name) + " takes no value";
        }
        if (std::string error = spec.apply(options, word.value.value_or("")); !error.empty())
            return error;
    }
    return {};
}

bool EndsBeforeItStarts(Options const& options)
{
    // Equal times pass; only a --to strictly before --from fails. A single bound is never
    // compared.
    return options.from && options.to && net::SecondsFrom1970At8(*options.to) < net::SecondsFrom1970At8(*options.from);
}

// Whether the options and the other words make one thing to do; takes the
// address when there is one to take.
std::string CheckTheWhole(Options& options, std::vector<std::string> const& positional)
{
    // --help and --version skip every other check, whatever else was given.
    if (options.help || options.version)
        return {};
    if (!options.checkSite.empty()) {
        // The check reads its own address and downloads nothing.
        if (!positional.empty())
            return "--check-site takes no other ADDRESS";
        if (options.resume || options.showJob || options.listOnly || options.loginStatus || options.albums)
            return "--check-site cannot be used with --resume, --job, --list, --login-status or --albums";
        return {};
    }
    // With an ADDRESS, --login-status goes on through the usual checks and the address is taken.
    if (options.loginStatus && positional.empty())
        return {};
    if (options.resume || options.showJob) {
        // The saved job knows its address and albums.
        if (options.resume && options.showJob)
            return "--resume and --job cannot be used together";
        if (!positional.empty())
            return std::string(options.resume ? "--resume" : "--job") + " takes no ADDRESS";
        // Only the first of the three that is set is named in the message.
        if (options.listOnly || options.albums || options.onlyNew)
            return std::string(options.listOnly ? "--list" : options.albums ? "--albums" : "--only-new") +
                   " does not apply to the saved job";
        // The check of --from against --to applies to --job as well as to --resume.
        return EndsBeforeItStarts(options) ? "--to lies before --from" : "";
    }
    if (positional.size() != 1)
        return positional.empty() ? "no ADDRESS given" : "more than one ADDRESS given";
    // Stored only after every check has passed, and never for --check-site or the saved-job modes.
    options.address = positional.front();
    return EndsBeforeItStarts(options) ? "--to lies before --from" : "";
}

}  // namespace

// When `error` is set, `options` may be half filled, so it is meaningful only when `error` is
// empty.
ParseResult ParseOptions(std::vector<std::string> const& arguments)
{
    ParseResult result;
    std::vector<std::string> positional;
    result.error = ReadArguments(arguments, result.options, positional);
    if (result.error.empty())
        result.error = CheckTheWhole(result.options, positional);
    return result;
}

}  // namespace app::console
