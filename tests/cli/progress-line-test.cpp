// The console's progress line: fields and widths, title cutting by display
// columns, the rate over the last seconds, time left, the countdown and the
// redraw limiter, all from injected times.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "cli/progress-line.h"

namespace {

using namespace std::chrono_literals;
using app::console::DisplayWidth;
using app::console::FitTitle;
using app::console::ProgressClock;
using app::console::ProgressLine;
using app::console::ProgressLineInput;
using app::console::ProgressSample;

// A fixed time point, so every time these tests use comes from the test and none from a real
// clock.
ProgressClock::time_point const T0 = ProgressClock::time_point{} + 1000s;

// Album 2 of 5, 12 of 40 photos, 10 photos and 8 MB in the last 5 seconds.
ProgressLineInput Example(int width)
{
    ProgressLineInput input;
    input.album = 2;
    input.albums = 5;
    input.title = "夏天的旅行照片合集";  // 18 columns
    input.done = 12;
    input.stated = 40;
    // The rate is taken over the span up to now, not between the two samples. 10 photos and
    // 8,000,000 bytes over 5 s give 2.0 photos/s and 1.60 MB/s. With 28 photos left, that is 14 s,
    // shown as 00:14.
    input.samples = {{T0, 0, 0}, {T0 + 4s, 8'000'000, 10}};
    input.now = T0 + 5s;
    input.width = width;
    return input;
}

// This returns the last `length` bytes of the line, or the whole line if it is shorter. Byte
// lengths work here because the tails compared against are whole UTF-8 text.
std::string Ending(std::string const& line, std::size_t length)
{
    return line.size() < length ? line : line.substr(line.size() - length);
}

TEST(ProgressLine, NarrowTerminalsGiveUpRateThenBarThenTitle)
{
    struct Case {
        int width;
        std::string expected;
    };
    // Read from wide to narrow, the cases show the order in which fields go: first the bar
    // shrinks, then the rate goes (60), then the bar (40). After that the title is cut with "…"
    // and then dropped (30), then the time left (20), until only "相册" (5) and finally nothing (1
    // and 0) remain.
    Case const cases[] = {
        {200, "相册 2/5 夏天的旅行照片合集 [##############..................................] 12/40 30% "
              "2.0 张/秒 1.60 MB/s 剩余 00:14"},
        {80, "相册 2/5 夏天的旅行照片合集 [##.......] 12/40 30% 2.0 张/秒 1.60 MB/s 剩余 00:14"},
        {60, "相册 2/5 夏天的旅行照片合集 [##.......] 12/40 30% 剩余 00:14"},
        {40, "相册 2/5 夏天的旅… 12/40 30% 剩余 00:14"},
        {36, "相册 2/5 夏天… 12/40 30% 剩余 00:14"},
        {30, "相册 2/5 12/40 30% 剩余 00:14"},
        {20, "相册 2/5 12/40 30%"},
        {5, "相册"},
        {1, ""},
        {0, ""},
    };
    for (Case const& c : cases) {
        std::string const line = ProgressLine(Example(c.width));
        EXPECT_EQ(line, c.expected) << "width " << c.width;
        EXPECT_LE(DisplayWidth(line), c.width) << "width " << c.width;
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
}

// The titles cover empty, long ASCII, double-width CJK, mixed widths, emoji, combining marks and
// invalid UTF-8.
TEST(ProgressLine, NeverWiderThanTheTerminalWhateverTheTitle)
{
    std::string const titles[] = {
        "",
        "a",
        std::string(300, 'x'),
        "长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长",
        "x长x长x长x长x长x长x长x长x长x长x长x长x长x长x长x长x长x长",
        "📷📷📷📷📷📷📷📷📷📷📷📷📷📷📷📷📷📷📷📷📷📷📷📷📷",
        "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301",
        "bad \xff\xfe bytes \xe4\xb8",
    };
    for (std::string const& title : titles) {
        // Every width from 0 to 130 is tried. The large counts widen the number fields, so they
        // fight the title for room.
        for (int width = 0; width <= 130; ++width) {
            ProgressLineInput input = Example(width);
            input.title = title;
            input.album = 12;
            input.albums = 120;
            input.done = 1234;
            input.stated = 5678;
            std::string const line = ProgressLine(input);
            // ASSERT stops at the first line that is too wide instead of reporting every later
            // width as well.
            ASSERT_LE(DisplayWidth(line), width) << "width " << width << " title " << title;
        }
    }
}

TEST(ProgressLine, AHostileTitleCannotMoveTheCursorOrBreakTheLine)
{
    ProgressLineInput input = Example(120);
    // The string is split before "e" because e is a hex digit, and a "\x9b" directly followed by
    // "e" would be read as one longer escape.
    input.title = "a\x1b[2J\rb\nc\td\x7f\xc2\x9b" "e";
    std::string const line = ProgressLine(input);
    // Each control character becomes one space: ESC, CR, LF, tab, DEL and the two-byte U+009B.
    // That is why "d" and "e" end up two spaces apart.
    EXPECT_NE(line.find("a [2J b c d  e"), std::string::npos) << line;
    // Checks that no control byte is left anywhere in the line, whatever the title contained.
    for (char c : line) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << line;
}

TEST(ProgressLine, TitlesAreCutByDisplayColumnsOnCharacterBoundaries)
{
    struct Case {
        char const* title;
        int columns;
        char const* expected;
    };
    // The ellipsis takes one column. For example, "abcdef" in 5 columns keeps 4 letters and adds
    // "…". "a夏b" in 3 columns gives "a…", because a and 夏 would fill all 3 columns and leave no
    // room for it.
    Case const cases[] = {
        {"abc", 5, "abc"},
        {"abcdef", 5, "abcd…"},
        {"夏天的旅行", 10, "夏天的旅行"},
        {"夏天的旅行", 9, "夏天的旅…"},
        {"夏天的旅行", 8, "夏天的…"},  // 的 would straddle the edge: 7 columns in all
        {"a夏b", 3, "a…"},
        {"ＡＢＣ", 4, "Ａ…"},  // fullwidth forms
        {"한국어앨범", 6, "한국…"},
        {"📷📷", 3, "📷…"},
        {"e\u0301clair", 3, "e\u0301c…"},  // the mark stays with its letter
        {"abc", 1, "…"},
        {"abc", 0, ""},
        {"\xff" "abc", 4, "\uFFFD" "abc"},
    };
    for (Case const& c : cases) {
        std::string const fitted = FitTitle(c.title, c.columns);
        EXPECT_EQ(fitted, c.expected) << c.title << " in " << c.columns;
        EXPECT_LE(DisplayWidth(fitted), c.columns) << c.title;
    }
}

TEST(ProgressLine, DisplayWidthCountsWideCharactersTwice)
{
    struct Case {
        char const* text;
        int width;
    };
    Case const cases[] = {
        {"abc", 3},   {"夏天", 4},  {"ＡＢ", 4},      {"かなカナ", 8}, {"한국", 4}, {"📷", 2},
        {"e\u0301", 1}, {"…", 1}, {"《相册》，", 10}, {"\xff", 1},     {"", 0},
    };
    for (Case const& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

TEST(ProgressLine, RateCoversOnlyTheLastSecondsAndDroppedSamplesChangeNothing)
{
    std::vector<ProgressSample> samples{
        {T0, 0, 0}, {T0 + 1s, 1'000'000, 1}, {T0 + 6s, 3'000'000, 5}, {T0 + 8s, 4'000'000, 7},
        {T0 + 30s, 9'000'000, 9},  // after "now": not yet
    };
    auto const now = T0 + 10s;
    // The window runs from T0+5s to T0+10s. The baseline is the T0+1s sample (1 photo, 1 MB), the
    // last sample at or before the start of the window. The latest sample not after now is the one
    // at T0+8s (7 photos, 4 MB). That gives 6 photos and 3 MB divided by the full 5 s.
    auto const rate = app::console::RateOver(samples, now);
    ASSERT_TRUE(rate);
    // From T0+5s (totals of the T0+1s sample) to T0+10s.
    EXPECT_DOUBLE_EQ(rate->photosPerSecond, 6.0 / 5);
    EXPECT_DOUBLE_EQ(rate->bytesPerSecond, 3'000'000.0 / 5);

    // The T0 sample goes, but the T0+1s sample stays because it is still the baseline. That leaves
    // 4 samples, and the rate is unchanged.
    app::console::DropOldSamples(samples, now);
    EXPECT_EQ(samples.size(), 4U);
    EXPECT_EQ(samples.front().at, T0 + 1s);
    auto const after = app::console::RateOver(samples, now);
    ASSERT_TRUE(after);
    EXPECT_DOUBLE_EQ(after->photosPerSecond, rate->photosPerSecond);

    // A young job: the rate runs from its first sample, not over 5 s.
    std::vector<ProgressSample> const young{{T0, 0, 0}, {T0 + 1s, 500'000, 2}};
    // Here the window starts at the job's first sample, T0, so 2 photos over 2 s give 1.0.
    EXPECT_DOUBLE_EQ(app::console::RateOver(young, T0 + 2s)->photosPerSecond, 1.0);
    // A stall shows as a falling rate, down to nothing.
    EXPECT_DOUBLE_EQ(app::console::RateOver(young, T0 + 20s)->photosPerSecond, 0.0);

    // No rate can be given without samples, or from one sample taken at now, because that spans no
    // time at all.
    EXPECT_FALSE(app::console::RateOver({}, now));
    EXPECT_FALSE(app::console::RateOver({{now, 0, 0}}, now));
}

TEST(ProgressLine, TimeLeftFollowsTheRecentRate)
{
    struct Case {
        char const* name;
        long long done;
        long long stated;
        std::vector<ProgressSample> samples;  // "now" is T0 + 5s
        std::string tail;
    };
    // 10 photos in 5 s is 2 photos per second for every case that uses it.
    std::vector<ProgressSample> const twoPerSecond{{T0, 0, 0}, {T0 + 5s, 1'000, 10}};
    // 37 done leaves 3 photos, 1.5 s, which is shown as 00:02. 10,000 photos at 2/s take 5000 s,
    // shown as 1:23:20. 1 photo in 5 s for a million left would be 5,000,000 s, which is shown as
    // unknown. The huge case leaves 1 photo, 0.5 s, which rounds up to 00:01.
    Case const cases[] = {
        {"28 left at 2/s", 12, 40, twoPerSecond, "剩余 00:14"},
        {"a part second rounds up", 37, 40, twoPerSecond, "剩余 00:02"},
        {"hours", 0, 10'000, twoPerSecond, "剩余 1:23:20"},
        {"all done", 40, 40, twoPerSecond, "剩余 00:00"},
        {"more done than stated", 45, 40, twoPerSecond, "剩余 00:00"},
        {"no sample yet", 12, 40, {}, "剩余 --:--"},
        {"nothing done lately", 12, 40, {{T0, 0, 0}}, "剩余 --:--"},
        {"no stated count", 12, 0, twoPerSecond, "剩余 --:--"},
        {"too far to say", 0, 1'000'000, {{T0, 0, 0}, {T0 + 5s, 0, 1}}, "剩余 --:--"},
        {"huge counts", std::numeric_limits<long long>::max() - 1, std::numeric_limits<long long>::max(), twoPerSecond,
         "剩余 00:01"},
        {"absurd counts", -5, std::numeric_limits<long long>::max(), twoPerSecond, "剩余 --:--"},
        {"negative stated count", 5, std::numeric_limits<long long>::min(), twoPerSecond, "剩余 --:--"},
    };
    for (Case const& c : cases) {
        ProgressLineInput input = Example(120);
        input.done = c.done;
        input.stated = c.stated;
        input.samples = c.samples;
        input.now = T0 + 5s;
        std::string const line = ProgressLine(input);
        // The tail is compared with a leading space, so the check also proves it is a whole field.
        EXPECT_EQ(Ending(line, c.tail.size() + 1), " " + c.tail) << c.name << ": " << line;
    }
}

TEST(ProgressLine, ZeroStatedCountDrawsAnEmptyBarAndNoEstimate)
{
    ProgressLineInput input = Example(80);
    input.done = 0;
    input.stated = 0;
    input.samples.clear();
    // With nothing stated, the bar is all dots and reads 0%. The rate shows "--" without samples.
    EXPECT_EQ(ProgressLine(input), "相册 2/5 夏天的旅行照片合集 [...............] 0/0 0% -- 张/秒 -- MB/s 剩余 --:--");
    input.done = 3;  // photos found although none were stated
    // Photos done beyond a stated count of 0 still show 0%.
    EXPECT_EQ(ProgressLine(input), "相册 2/5 夏天的旅行照片合集 [...............] 3/0 0% -- 张/秒 -- MB/s 剩余 --:--");
}

TEST(ProgressLine, WithoutByteCountsTheRateIsPhotosOnly)
{
    ProgressLineInput input = Example(80);
    input.bytesKnown = false;
    // Without byte counts, the MB/s field goes. The bar gets the room that field freed.
    EXPECT_EQ(ProgressLine(input), "相册 2/5 夏天的旅行照片合集 [#####..............] 12/40 30% 2.0 张/秒 剩余 00:14");
    input.samples.clear();
    EXPECT_EQ(ProgressLine(input), "相册 2/5 夏天的旅行照片合集 [######..............] 12/40 30% -- 张/秒 剩余 --:--");
}

TEST(ProgressLine, ACountdownTakesThePlaceOfRateAndTimeLeft)
{
    struct Case {
        int width;
        long long seconds;
        std::string expected;
    };
    Case const cases[] = {
        {80, 30, "相册 2/5 夏天的旅行照片合集 [########.....................] 12/40 30% 等待 00:30"},
        {80, 600, "相册 2/5 夏天的旅行照片合集 [########.....................] 12/40 30% 等待 10:00"},
        {40, 0, "相册 2/5 夏天的旅… 12/40 30% 等待 00:00"},
        {40, -5, "相册 2/5 夏天的旅… 12/40 30% 等待 00:00"},
        {30, 30, "相册 2/5 12/40 30% 等待 00:30"},
        {25, 30, "相册 2/5 12/40 30% 等待"},
    };
    for (Case const& c : cases) {
        ProgressLineInput input = Example(c.width);
        input.countdown = c.seconds;
        std::string const line = ProgressLine(input);
        EXPECT_EQ(line, c.expected) << c.width << " " << c.seconds;
        EXPECT_LE(DisplayWidth(line), c.width);
    }
}

TEST(ProgressLine, RedrawsAtMostTenTimesASecondButAlwaysAtAlbumEnd)
{
    using app::console::ShouldRedraw;
    struct Case {
        std::optional<ProgressClock::time_point> last;
        ProgressClock::duration sinceT0;
        bool albumEnded;
        bool redraw;
    };
    Case const cases[] = {
        {std::nullopt, 0ms, false, true}, {T0, 0ms, false, false},  {T0, 99ms, false, false},
        {T0, 100ms, false, true},         {T0, 5s, false, true},    {T0, 1ms, true, true},
        {T0, 0ms, true, true},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(ShouldRedraw(c.last, T0 + c.sinceT0, c.albumEnded), c.redraw)
            << (c.sinceT0 / 1ms) << " ms, ended " << c.albumEnded;
    }

    // An update every millisecond for a second draws 10 times, plus the end.
    std::optional<ProgressClock::time_point> last;
    int draws = 0;
    // Draws happen at 0, 100, …, 1000 ms. 1000 ms is also the end of the album, so the count is
    // 11.
    for (int ms = 0; ms <= 1000; ++ms) {
        auto const now = T0 + std::chrono::milliseconds(ms);
        if (ShouldRedraw(last, now, ms == 1000)) {
            last = now;
            ++draws;
        }
    }
    EXPECT_EQ(draws, 11);
}

}  // namespace
