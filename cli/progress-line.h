#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The console's one-line progress display, as pure functions of their
// inputs: every time is passed in, so the same input always draws the same
// line.
namespace app::console {

using ProgressClock = std::chrono::steady_clock;

// The running totals at one moment: bytes written and photos handled so far.
// Only differences between samples matter, so the totals may count from the
// start of the album or of the run.
struct ProgressSample {
    ProgressClock::time_point at;
    long long bytes = 0;
    long long photos = 0;
};

// How far back the rate looks: long enough to smooth single photos, short
// enough to follow a slowdown.
inline constexpr auto RateWindow = std::chrono::seconds(5);

struct RecentRate {
    double photosPerSecond = 0;
    double bytesPerSecond = 0;
};

// The rate over the `window` before `now` (or since the oldest sample when
// that is younger), taking the totals as steps that change at their samples.
// Samples are oldest first; those after `now` are ignored. Nothing when there
// is no sample yet or no time has passed since the first.
std::optional<RecentRate> RateOver(std::vector<ProgressSample> const& samples, ProgressClock::time_point now,
                                   ProgressClock::duration window = RateWindow);

// Drops the samples that RateOver(now) and any later call can no longer use:
// all older than the newest one at or before now - window.
void DropOldSamples(std::vector<ProgressSample>& samples, ProgressClock::time_point now,
                    ProgressClock::duration window = RateWindow);

struct ProgressLineInput {
    int album = 0;   // 1-based number of the album being downloaded
    int albums = 0;  // albums in the job
    std::string title;  // UTF-8, as the site gives it (may hold anything)
    long long done = 0;
    long long stated = 0;  // the photo count the album states; 0 when unknown
    std::vector<ProgressSample> samples;
    ProgressClock::time_point now;
    int width = 80;  // terminal columns
    // Seconds left of a wait the site imposes; shown instead of the rate and
    // the time left.
    std::optional<long long> countdown;
    // False when only photos are counted: the rate then leaves out MB/s.
    bool bytesKnown = true;
};

// One line of at most input.width display columns, without a line end:
// "相册 n/m", the title, a bar, done/stated, the percentage, photos a second
// ("张/秒") and MB/s over the last RateWindow, and the time left ("剩余 mm:ss",
// "--:--" when unknown), or "等待 mm:ss" while the site makes us wait. When
// the terminal is narrow the rate goes first, then the bar, then the title;
// what still does not fit is cut at the width, so the line never wraps.
std::string ProgressLine(ProgressLineInput const& input);

// A title for the line: control characters (escape sequences, line breaks)
// become spaces and invalid bytes U+FFFD; when it is wider than `columns`
// it is cut between characters and ends in "…", all within `columns`.
std::string FitTitle(std::string_view utf8, int columns);

// Terminal columns of a UTF-8 text: East Asian wide and fullwidth characters
// take two, combining marks none. Invalid bytes count as one column each
// (they are drawn as U+FFFD).
int DisplayWidth(std::string_view utf8);

// At most 10 redraws a second, but the end of an album is always drawn so
// its final count stays on screen. `lastDraw` is empty before the first.
inline constexpr auto MinRedrawGap = std::chrono::milliseconds(100);
bool ShouldRedraw(std::optional<ProgressClock::time_point> lastDraw, ProgressClock::time_point now,
                  bool albumEnded);

}  // namespace app::console
