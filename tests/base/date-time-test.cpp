/*
 * Tests the date-time helpers in base/date-time.h. Text is parsed under four reading settings,
 * written in three forms, and read back after being written, and the calendar conversions are
 * checked both ways: moments are turned into UTC fields, and fields are counted as seconds from
 * 1970 at eight o'clock. Most tests are tables: each case goes through one call, and the input is
 * streamed into the failure message so a failing row can be identified.
 */
#include <climits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/date-time.h"

namespace net {

// Lets gtest print a DateTime as its text when an expectation fails; gtest finds it by
// argument-dependent lookup, so it has to sit in namespace net beside DateTime.
void PrintTo(DateTime const& when, std::ostream* out)
{
    *out << DateTimeText(when);
}

}  // namespace net

namespace {

using net::DateTime;
using net::DateTimeReading;
using DateAlone = DateTimeReading::DateAlone;

// Default reading: any number of digits, a sign allowed on every field, and the time required.
DateTimeReading const Stored{};
// Accepts a date with no time and reads it as midnight of that day.
DateTimeReading const FromSite{.dateAlone = DateAlone::StartOfDay};
// Strict: fixed digit counts, a real calendar day and a time on the clock; a date alone still
// reads as midnight.
DateTimeReading const Typed{.strict = true, .dateAlone = DateAlone::StartOfDay};
// As Typed, but a date alone reads as the day's last second, 23:59:59.
DateTimeReading const TypedEnd{.strict = true, .dateAlone = DateAlone::EndOfDay};

// A nullopt in the expected column means the text must be rejected. Under Stored, "2019-02-30
// 25:00:00" reads as written because no calendar check is made. Under Typed, "2019-02-29" fails
// because 2019 has no leap day, and "1900-02-29" fails because 1900 is a century year not
// divisible by 400, while 2000 passes.
TEST(DateTime, ReadsEachFormItsCallersAccept)
{
    struct Case {
        char const* text;
        DateTimeReading reading;
        std::optional<DateTime> expected;
    };
    std::vector<Case> const cases{
        // Stored texts: whole numbers of any length, the time required.
        {"2019-01-02 03:04:05", Stored, DateTime{2019, 1, 2, 3, 4, 5}},
        {"2019-1-2 3:4:5", Stored, DateTime{2019, 1, 2, 3, 4, 5}},
        {"-001-00-00 00:00:-1", Stored, DateTime{-1, 0, 0, 0, 0, -1}},
        {"2019-02-30 25:00:00", Stored, DateTime{2019, 2, 30, 25, 0, 0}},  // not checked against the calendar
        {"2019-01-02", Stored, std::nullopt},
        {"2019-01-02 03:04:05 ", Stored, std::nullopt},
        {"2019-01-02 03:04:05x", Stored, std::nullopt},
        {" 2019-01-02 03:04:05", Stored, std::nullopt},
        {"2019/01/02 03:04:05", Stored, std::nullopt},
        {"2019-01-02T03:04:05", Stored, std::nullopt},
        {"+2019-01-02 03:04:05", Stored, std::nullopt},
        {"99999999999-01-02 03:04:05", Stored, std::nullopt},  // past int
        {"", Stored, std::nullopt},
        // The site's interface: the time may be left out.
        {"2015-10-03 08:09:10", FromSite, DateTime{2015, 10, 3, 8, 9, 10}},
        {"2015-10-03", FromSite, DateTime{2015, 10, 3, 0, 0, 0}},
        {"2015-10-03 ", FromSite, std::nullopt},
        {"2015-10-03 08:09", FromSite, std::nullopt},
        {"2015-10", FromSite, std::nullopt},
        {"2015-10-03x", FromSite, std::nullopt},
        // Typed: fixed digits, a real day, a time on the clock.
        {"2020-02-29", Typed, DateTime{2020, 2, 29, 0, 0, 0}},
        {"2000-02-29 12:00:00", Typed, DateTime{2000, 2, 29, 12, 0, 0}},
        {"2019-02-29", Typed, std::nullopt},
        {"1900-02-29", Typed, std::nullopt},
        {"2020-04-31", Typed, std::nullopt},
        {"2020-01-00", Typed, std::nullopt},
        {"2020-00-10", Typed, std::nullopt},
        {"2020-13-01", Typed, std::nullopt},
        {"2020-1-01", Typed, std::nullopt},
        {"20200101", Typed, std::nullopt},
        {"2020-01-01 23:59:59", Typed, DateTime{2020, 1, 1, 23, 59, 59}},
        {"2020-01-01 24:00:00", Typed, std::nullopt},
        {"2020-01-01 23:60:00", Typed, std::nullopt},
        {"2020-01-01 23:59:60", Typed, std::nullopt},
        {"2020-01-01 -1:00:00", Typed, std::nullopt},
        {"-001-01-01", Typed, std::nullopt},
        {"2020-01-01x", Typed, std::nullopt},
        {"2020-01-01 12:00:00 ", Typed, std::nullopt},
        {"2020-01-01 12:00", Typed, std::nullopt},
        {"2020-12-31", TypedEnd, DateTime{2020, 12, 31, 23, 59, 59}},
        {"2020-12-31 10:00:00", TypedEnd, DateTime{2020, 12, 31, 10, 0, 0}},
    };
    // The text is quoted in the message so that leading and trailing spaces show up in a failure.
    for (auto const& c : cases)
        EXPECT_EQ(net::ParseDateTime(c.text, c.reading), c.expected) << "'" << c.text << "'";
}

// Full pads the year to four digits ("0999") but never shortens a longer one ("12345"); Clock
// keeps only the time; Stamp drops the separators and puts a dash between date and time.
TEST(DateTime, WritesEachForm)
{
    struct Case {
        DateTime when;
        net::DateTimeForm form;
        std::string expected;
    };
    std::vector<Case> const cases{
        {{2019, 1, 2, 3, 4, 5}, net::DateTimeForm::Full, "2019-01-02 03:04:05"},
        {{2019, 1, 2, 3, 4, 5}, net::DateTimeForm::Clock, "03:04:05"},
        {{2019, 1, 2, 3, 4, 5}, net::DateTimeForm::Stamp, "20190102-030405"},
        {{999, 12, 31, 23, 59, 59}, net::DateTimeForm::Full, "0999-12-31 23:59:59"},
        {{12345, 1, 1, 0, 0, 0}, net::DateTimeForm::Full, "12345-01-01 00:00:00"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(net::DateTimeText(c.when, c.form), c.expected);
}

// Stored reading takes signed fields of any length, so even INT_MIN and INT_MAX in every field
// must survive a write followed by a read.
TEST(DateTime, StoredTextsReadBackWhateverTheyHold)
{
    // A job file stores what the window held; absurd fields must neither be
    // cut off nor come back different.
    std::vector<DateTime> const values{
        {2019, 1, 2, 3, 4, 5},
        {1970, 1, 1, 0, 0, 0},
        {9999, 12, 31, 23, 59, 59},
        {INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX},
        {-1, 0, -5, 99, 100, -60},
    };
    for (DateTime const& when : values)
        EXPECT_EQ(net::ParseDateTime(net::DateTimeText(when), Stored), when) << net::DateTimeText(when);
}

// For 2'000'000'000 seconds: that is 23148 whole days (1'999'987'200 s) plus 12'800 s, which gives
// 03:33:20 on 2033-05-18. For -1, the moment steps back across the epoch into 1969.
TEST(DateTime, UtcCalendarOfAMoment)
{
    EXPECT_EQ(net::UtcDateTimeAt(0), (DateTime{1970, 1, 1, 0, 0, 0}));
    EXPECT_EQ(net::UtcDateTimeAt(2'000'000'000), (DateTime{2033, 5, 18, 3, 33, 20}));
    EXPECT_EQ(net::UtcDateTimeAt(-1), (DateTime{1969, 12, 31, 23, 59, 59}));
}

// The count is zero at 1970-01-01 08:00:00, so midnight that day is -8 × 3600 = -28800. Month 13
// rolls into January 2016, giving 1451606400. 2147483648 does not fit in 32 bits, so the result
// needs int64.
TEST(DateTime, UnixSecondsCountsFromEightOClock)
{
    struct Case {
        net::DateTime when;
        std::int64_t expected;
    };
    std::vector<Case> const cases{
        {{1970, 1, 1, 8, 0, 1}, 1},
        {{1970, 1, 2, 8, 0, 0}, 86400},
        {{1970, 1, 1, 0, 0, 0}, -28800},
        {{2000, 3, 1, 8, 0, 0}, 951868800},  // after a leap day
        {{2015, 10, 1, 0, 0, 0}, 1443628800},
        {{2038, 1, 19, 11, 14, 8}, 2147483648LL},  // past 32 bits
        {{2015, 13, 1, 8, 0, 0}, 1451606400},  // month 13 is January of the next year
    };
    for (auto const& c : cases)
        EXPECT_EQ(net::SecondsFrom1970At8(c.when), c.expected)
            << c.when.year << "-" << c.when.month << "-" << c.when.day << " " << c.when.hour;
}

// The results are thrown away; the test only checks that no undefined arithmetic occurs, which a
// sanitizer build reports.
TEST(DateTime, UnixSecondsTakesAbsurdFieldsWithoutOverflow)
{
    // Date-times come from settings texts; nonsense there must not be
    // undefined arithmetic (the sanitizer build checks).
    net::DateTime const extreme{INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX};
    (void)net::SecondsFrom1970At8(extreme);
    net::DateTime const negative{INT_MIN, INT_MAX, INT_MIN, INT_MIN, INT_MAX, INT_MIN};
    (void)net::SecondsFrom1970At8(negative);
}

// Only bounds are checked, because the exact value depends on when the test runs.
TEST(DateTime, LocalNowIsAPlausibleDate)
{
    auto const now = net::LocalNow();
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(net::SecondsFrom1970At8(now), 1700000000);
}

}  // namespace
