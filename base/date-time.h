#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// A plain calendar date-time, read without any time-zone conversion.
struct DateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    friend bool operator==(DateTime const&, DateTime const&) = default;
};

// Whole seconds from 1970-01-01 08:00:00 to `when`, both plain calendar times.
std::int64_t SecondsFrom1970At8(DateTime const& when);

// The current local date-time.
DateTime LocalNow();

// The local or UTC calendar time of a moment; nothing when the C library
// cannot express it.
std::optional<DateTime> LocalDateTimeAt(std::time_t when);
std::optional<DateTime> UtcDateTimeAt(std::int64_t unixSeconds);

// How a date-time is written. The year takes at least four digits, every
// other field two.
enum class DateTimeForm {
    Full,   // "2020-01-31 08:05:09"
    Clock,  // "08:05:09"
    Stamp,  // "20200131-080509", for file names
};

std::string DateTimeText(DateTime const& when, DateTimeForm form = DateTimeForm::Full);

// How a "YYYY-MM-DD hh:mm:ss" text is read. Separators are exactly '-', ' '
// and ':' and nothing may follow the last field.
struct DateTimeReading {
    // As a person types it: every field exactly four or two digits, the
    // day real (leap years counted) and the time on the clock. Otherwise
    // each field is any whole number, a minus sign allowed, as stored texts
    // and the site's interface hold them.
    bool strict = false;
    // What a date without its time ("YYYY-MM-DD") stands for.
    enum class DateAlone { Refused, StartOfDay, EndOfDay };
    DateAlone dateAlone = DateAlone::Refused;
};

std::optional<DateTime> ParseDateTime(std::string_view text, DateTimeReading reading);

}  // namespace net
