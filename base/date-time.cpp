/*
 * Converts between `DateTime`, text and second counts. `FromParts` turns the C library's `std::tm`
 * offsets into calendar numbers for the local-time and UTC readers. `DateTimeText` formats with
 * `snprintf`. `ParseDateTime` walks a fixed table of six fields, each with the separator in front
 * of it, reading each through `ReadField` and, when strict, checking the result with
 * `OnTheCalendar`. `SecondsFrom1970At8` does plain calendar arithmetic with `std::chrono`, with no
 * time zone applied.
 */
#include "base/date-time.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <iterator>

namespace net {

namespace {

// `tm_year` counts from 1900 and `tm_mon` from 0, so 100 and 0 become year 2000, month 1.
DateTime FromParts(std::tm const& parts)
{
    return DateTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

// One field at `at`, moving `at` past it: exactly `width` digits when
// strict, else a whole number of any length with an optional minus sign.
bool ReadField(std::string_view text, std::size_t& at, std::size_t width, bool strict, int& value)
{
    char const* const from = text.data() + at;
    char const* end = text.data() + text.size();
    if (strict) {
        // Too few characters left for a strict field fails here, before any digit is read.
        if (text.size() - at < width)
            return false;
        // Limits the read to `width` characters, so in "20241" a four-digit year takes "2024" and
        // leaves "1"; checking digits first also stops `from_chars` from taking a minus sign.
        end = from + width;
        for (char const* c = from; c != end; ++c) {
            if (*c < '0' || *c > '9')
                return false;
        }
    }
    auto const [next, error] = std::from_chars(from, end, value);
    // Out-of-range numbers fail through `from_chars`'s error; when not strict, the read stops at
    // the first non-digit.
    if (error != std::errc() || (strict && next != end))
        return false;
    at = static_cast<std::size_t>(next - text.data());
    return true;
}

bool OnTheCalendar(DateTime const& when)
{
    std::chrono::year_month_day const day{std::chrono::year(when.year),
                                          std::chrono::month(static_cast<unsigned>(when.month)),
                                          std::chrono::day(static_cast<unsigned>(when.day))};
    // `ok()` checks a month of 1–12 and a day within that month, leap years included. Strict
    // fields hold only digits and so are never negative, which is why the time needs only upper
    // bounds.
    return day.ok() && when.hour <= 23 && when.minute <= 59 && when.second <= 59;
}

}  // namespace

std::int64_t SecondsFrom1970At8(DateTime const& when)
{
    using namespace std::chrono;
    // A month outside 1-12 carries into the year; a day past the month's end
    // counts on into the next month, as the calendar arithmetic does.
    long long const months = static_cast<long long>(when.year) * 12 + (static_cast<long long>(when.month) - 1);
    auto const year = static_cast<int>(months >= 0 ? months / 12 : (months - 11) / 12);
    auto const month = static_cast<unsigned>(months - static_cast<long long>(year) * 12 + 1);
    auto const firstOfMonth = sys_days{std::chrono::year{year} / std::chrono::month{month} / 1};
    // The day is added as a plain count, so day 32 of January lands on the first of February.
    auto const days = static_cast<std::int64_t>(firstOfMonth.time_since_epoch().count()) + when.day - 1;
    std::int64_t const seconds = days * 86400 + static_cast<std::int64_t>(when.hour) * 3600 +
                                 static_cast<std::int64_t>(when.minute) * 60 + when.second;
    // Shifts the origin so 1970-01-01 08:00:00 gives 0: that date has 0 days and 8 × 3600 seconds,
    // and subtracting 8 × 3600 leaves 0.
    return seconds - 8 * 3600;
}

DateTime LocalNow()
{
    auto const now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return FromParts(local);
}

std::optional<DateTime> LocalDateTimeAt(std::time_t when)
{
    std::tm local{};
    // A moment the C library cannot express yields nothing rather than a zeroed date.
    if (localtime_r(&when, &local) == nullptr)
        return std::nullopt;
    return FromParts(local);
}

std::optional<DateTime> UtcDateTimeAt(std::int64_t unixSeconds)
{
    auto const when = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    if (gmtime_r(&when, &parts) == nullptr)
        return std::nullopt;
    return FromParts(parts);
}

std::string DateTimeText(DateTime const& when, DateTimeForm form)
{
    // Room for every field at its widest, so nothing is ever cut off.
    char text[96];
    switch (form) {
    case DateTimeForm::Full:
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", when.year, when.month, when.day, when.hour,
                      when.minute, when.second);
        break;
    case DateTimeForm::Clock:
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", when.hour, when.minute, when.second);
        break;
    case DateTimeForm::Stamp:
        std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", when.year, when.month, when.day, when.hour,
                      when.minute, when.second);
        break;
    }
    return text;
}

std::optional<DateTime> ParseDateTime(std::string_view text, DateTimeReading reading)
{
    struct Field {
        int DateTime::*member;
        std::size_t width;  // when strict
        char before;        // the separator in front; none before the year
    };
    static constexpr Field Fields[] = {
        {&DateTime::year, 4, '\0'},  {&DateTime::month, 2, '-'},  {&DateTime::day, 2, '-'},
        {&DateTime::hour, 2, ' '},   {&DateTime::minute, 2, ':'}, {&DateTime::second, 2, ':'},
    };
    // Index of `hour` in `Fields`: a date may stop only right after the day.
    constexpr std::size_t FirstOfTheTime = 3;
    using DateAlone = DateTimeReading::DateAlone;

    DateTime when;
    std::size_t at = 0;
    for (std::size_t i = 0; i < std::size(Fields); ++i) {
        Field const& field = Fields[i];
        // Taken only when the text ends exactly after the day. `StartOfDay` keeps the default
        // 00:00:00, while `EndOfDay` turns "2020-01-31" into 23:59:59.
        if (i == FirstOfTheTime && at == text.size() && reading.dateAlone != DateAlone::Refused) {
            if (reading.dateAlone == DateAlone::EndOfDay) {
                when.hour = 23;
                when.minute = 59;
                when.second = 59;
            }
            break;
        }
        // Every field after the year needs its exact separator; a missing or different character
        // fails the whole text.
        if (field.before != '\0') {
            if (at == text.size() || text[at] != field.before)
                return std::nullopt;
            ++at;
        }
        if (!ReadField(text, at, field.width, reading.strict, when.*field.member))
            return std::nullopt;
    }
    // Trailing text after the last field read is refused. A non-strict read skips the calendar
    // check, so a month of 13 gets through and `SecondsFrom1970At8` carries it into the next year.
    if (at != text.size() || (reading.strict && !OnTheCalendar(when)))
        return std::nullopt;
    return when;
}

}  // namespace net
