// The console's command line, read in-process: what each option sets, and
// the exact complaint for each way of getting one wrong.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/options.h"

namespace {

using app::console::Options;
using app::console::ParseOptions;
using Arguments = std::vector<std::string>;

// Brackets each argument so that empty arguments and spaces show in a failure message.
std::string Joined(Arguments const& arguments)
{
    std::string joined;
    for (auto const& argument : arguments)
        joined += "[" + argument + "]";
    return joined;
}

Options Parsed(Arguments const& arguments)
{
    // Expects no error, yet returns the options either way, so later checks still run.
    auto const result = ParseOptions(arguments);
    EXPECT_EQ(result.error, "") << Joined(arguments);
    return result.options;
}

TEST(Options, EachOptionSetsItsField)
{
    // "-j3" takes its value attached. "--size=full" and "--mode api" leave mediumSize and
    // browseMode false.
    Options const all = Parsed({"-d", "out", "--mode", "api", "--size=full", "--no-record", "--from", "2020-01-02",
                                "--to", "2020-03-04", "--albums", "1,3-4", "--sleep", "5", "--refusal-wait", "60",
                                "--refusal-tries", "0", "-j3", "--cookies", "c.txt", "--no-window-login",
                                "--site-root", "http://127.0.0.1:1", "--site-domain", "127.0.0.1", "--api-root",
                                "http://127.0.0.1:2", "-q", "--json", "http://x/people/a/"});
    EXPECT_EQ(all.address, "http://x/people/a/");
    EXPECT_EQ(all.dest, "out");
    EXPECT_EQ(all.browseMode, false);
    EXPECT_EQ(all.mediumSize, false);
    EXPECT_EQ(all.record, false);
    ASSERT_TRUE(all.from && all.to);
    EXPECT_EQ(*all.from, (net::DateTime{2020, 1, 2, 0, 0, 0}));
    // A date alone spans whole days: --from starts at 00:00:00 and --to ends at 23:59:59.
    EXPECT_EQ(*all.to, (net::DateTime{2020, 3, 4, 23, 59, 59}));
    // "1,3-4" expands its range, giving rows 1, 3 and 4.
    EXPECT_EQ(all.albums, (std::set<int>{1, 3, 4}));
    EXPECT_EQ(all.sleepSeconds, 5);
    EXPECT_EQ(all.refusalWaitSeconds, 60);
    EXPECT_EQ(all.refusalTries, 0);
    EXPECT_EQ(all.photosAtOnce, 3);
    EXPECT_EQ(all.cookiesFile, "c.txt");
    EXPECT_FALSE(all.windowLogin);
    EXPECT_EQ(all.siteRoot, "http://127.0.0.1:1");
    EXPECT_EQ(all.siteDomain, "127.0.0.1");
    EXPECT_EQ(all.apiRoot, "http://127.0.0.1:2");
    EXPECT_TRUE(all.quiet);
    EXPECT_TRUE(all.json);

    Options const none = Parsed({"addr"});
    EXPECT_EQ(none.dest, "");
    EXPECT_FALSE(none.browseMode || none.mediumSize || none.record || none.from || none.to || none.albums);
    EXPECT_FALSE(none.sleepSeconds || none.refusalWaitSeconds || none.refusalTries || none.photosAtOnce);
    // With only an address given, windowLogin is the one option on by default; everything else is
    // off, zero or empty.
    EXPECT_TRUE(none.windowLogin);
    EXPECT_FALSE(none.quiet || none.json || none.resume || none.showJob || none.listOnly || none.loginStatus);

    // "-smedium" takes its value attached. "--" ends the options, so "-addr" is read as the
    // address.
    Options const other = Parsed({"--mode=browse", "-smedium", "--record", "--list", "--parallel", "8", "--", "-addr"});
    EXPECT_EQ(other.address, "-addr");
    EXPECT_EQ(other.browseMode, true);
    EXPECT_EQ(other.mediumSize, true);
    EXPECT_EQ(other.record, true);
    EXPECT_TRUE(other.listOnly);
    EXPECT_EQ(other.photosAtOnce, 8);

    // These options parse without an address and give no error.
    EXPECT_TRUE(Parsed({"--resume"}).resume);
    EXPECT_TRUE(Parsed({"--job"}).showJob);
    EXPECT_TRUE(Parsed({"--login-status"}).loginStatus);
    EXPECT_EQ(Parsed({"--check-site", "http://x/"}).checkSite, "http://x/");
    EXPECT_TRUE(Parsed({"-h"}).help);
    // -V gives no error even with two addresses, which would otherwise be "more than one ADDRESS
    // given".
    EXPECT_TRUE(Parsed({"-V", "a", "b"}).version);
}

TEST(Options, EachMistakeHasItsOwnWords)
{
    struct Case {
        Arguments arguments;
        std::string error;
    };
    // Each case must produce exactly its error. "--help --bogus" shows that an unknown option is
    // reported even alongside --help. "-d" with no value is reported under its long name. Dates
    // are checked against the calendar, so month 13 and February 30 are refused. The ranges are 0
    // to 86400 seconds, 0 to 100 tries and 1 to 8 photos at once.
    std::vector<Case> const cases{
        {{}, "no ADDRESS given"},
        {{"a", "b"}, "more than one ADDRESS given"},
        {{"--bogus", "a"}, "unknown option --bogus"},
        {{"--bogus=1", "a"}, "unknown option --bogus"},
        {{"-x", "a"}, "unknown option -x"},
        {{"-qx", "a"}, "unknown option -qx"},
        {{"--help", "--bogus"}, "unknown option --bogus"},
        {{"--list=yes", "a"}, "option --list takes no value"},
        {{"a", "--dest"}, "option --dest needs a value"},
        {{"a", "-d"}, "option --dest needs a value"},
        {{"--dest=", "a"}, "--dest needs a folder"},
        {{"--mode", "fast", "a"}, "--mode must be browse or api, not 'fast'"},
        {{"--size", "huge", "a"}, "--size must be medium or full, not 'huge'"},
        {{"--from", "2020-13-01", "a"}, "--from wants YYYY-MM-DD or YYYY-MM-DD HH:MM:SS, not '2020-13-01'"},
        {{"--to", "2020-02-30", "a"}, "--to wants YYYY-MM-DD or YYYY-MM-DD HH:MM:SS, not '2020-02-30'"},
        {{"--from", "2021-01-01", "--to", "2020-01-01", "a"}, "--to lies before --from"},
        {{"--albums", "1,,2", "a"}, "--albums wants row numbers such as 1,3-5, not '1,,2'"},
        {{"--sleep", "86401", "a"}, "--sleep wants whole seconds from 0 to 86400, not '86401'"},
        {{"--refusal-wait", "soon", "a"}, "--refusal-wait wants whole seconds from 0 to 86400, not 'soon'"},
        {{"--refusal-tries", "101", "a"}, "--refusal-tries wants a whole number from 0 to 100, not '101'"},
        {{"-j", "9", "a"}, "--parallel wants a whole number of photos from 1 to 8, not '9'"},
        {{"--parallel=0", "a"}, "--parallel wants a whole number of photos from 1 to 8, not '0'"},
        {{"--check-site", " "}, "--check-site needs the address of a user's home page or of an album"},
        {{"--check-site", "x", "a"}, "--check-site takes no other ADDRESS"},
        {{"--check-site", "x", "--list"},
         "--check-site cannot be used with --resume, --job, --list, --login-status or --albums"},
        {{"--resume", "--job"}, "--resume and --job cannot be used together"},
        {{"--resume", "a"}, "--resume takes no ADDRESS"},
        {{"--job", "a"}, "--job takes no ADDRESS"},
        {{"--resume", "--list"}, "--list does not apply to the saved job"},
        {{"--job", "--albums", "1"}, "--albums does not apply to the saved job"},
        {{"--resume", "--from", "2021-01-01", "--to", "2020-01-01"}, "--to lies before --from"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ParseOptions(c.arguments).error, c.error) << Joined(c.arguments);
}

// The usage text and the parser come from one table: every option the
// text names is one the parser knows.
TEST(Options, EveryOptionTheUsageNamesIsKnown)
{
    std::string const usage = app::console::UsageText;
    // Matches a long name or a one-letter short name that follows a space, a parenthesis or the
    // start, and is followed by a space, comma, "=" or newline. The lookahead leaves that
    // following character unconsumed.
    std::regex const option("(^|[ (])(--[a-z-]+|-[a-zA-Z])(?=[ ,=\n])");
    int named = 0;
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option); it != std::sregex_iterator(); ++it) {
        std::string const name = (*it)[2];
        ++named;
        // Each name is parsed alone: any error but "unknown option", such as a missing value or
        // address, still shows the parser knows the name.
        EXPECT_FALSE(ParseOptions({name}).error.starts_with("unknown option")) << name;
    }
    EXPECT_GE(named, 26 + 7);  // each long name, the short ones, and the mentions in the text
}

}  // namespace
