#include "cli/progress-line.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include <utf8.h>

#include "cli/terminal-text.h"
#include "shell/progress-text.h"

namespace app::console {

namespace {

using Seconds = std::chrono::duration<double>;

// East Asian Width W and F (Unicode 15), merged where neighbours allow; the
// C library's wcwidth() depends on the locale and says -1 in the "C" locale.
struct Range {
    char32_t first;
    char32_t last;
};
constexpr Range WideRanges[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
    {0x1F260, 0x1F265}, {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393},
    {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E},
    {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567},
    {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5},
    {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF}, {0x1F6EB, 0x1F6EC},
    {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945},
    {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Marks drawn on the character before them.
constexpr Range ZeroWidthRanges[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x2060, 0x2064}, {0x20D0, 0x20FF},
    {0x302A, 0x302D}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
    {0xE0100, 0xE01EF},
};

template <std::size_t N>
bool InRanges(Range const (&ranges)[N], char32_t c)
{
    auto const it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                     [](char32_t value, Range const& range) { return value < range.first; });
    return it != std::begin(ranges) && c <= std::prev(it)->last;
}

int CharWidth(char32_t c)
{
    if (InRanges(ZeroWidthRanges, c)) return 0;
    return InRanges(WideRanges, c) ? 2 : 1;
}

// The title as code points, made safe as the console's printed lines are
// (a hostile title could carry escape sequences or line breaks that would
// tear the line), but with every control character as a space.
std::u32string PrintableTitle(std::string_view utf8)
{
    return utf8::utf8to32(TerminalText(utf8, OtherControls::Spaces));
}

int WidthOf(std::u32string const& text)
{
    int width = 0;
    for (char32_t c : text) width += CharWidth(c);
    return width;
}

// The longest prefix of `text` that fits in `columns`, with "…" in place of
// the rest when something had to go. Cuts between characters only.
std::string FitCodePoints(std::u32string const& text, int columns)
{
    if (columns <= 0) return {};
    std::u32string kept;
    if (WidthOf(text) <= columns) {
        kept = text;
    } else {
        int used = 0;
        int const room = columns - 1;  // the ellipsis takes one column
        for (char32_t c : text) {
            if (used + CharWidth(c) > room) break;
            kept += c;
            used += CharWidth(c);
        }
        kept += U'…';
    }
    return utf8::utf32to8(kept);
}

std::string Clock(long long seconds)
{
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%02lld:%02lld", seconds / 60, seconds % 60);
    }
    return text;
}

// Past this the estimate says nothing useful.
constexpr double LongestTimeLeft = 100.0 * 3600;

std::string TimeLeftText(long long done, long long stated, std::optional<RecentRate> const& rate)
{
    if (stated <= 0) return "剩余 --:--";
    long long const remaining = std::max(0LL, stated - std::max(0LL, done));
    if (remaining == 0) return "剩余 " + Clock(0);
    if (!rate || rate->photosPerSecond <= 0) return "剩余 --:--";
    double const seconds = static_cast<double>(remaining) / rate->photosPerSecond;
    if (seconds > LongestTimeLeft) return "剩余 --:--";
    return "剩余 " + Clock(static_cast<long long>(seconds + 0.999));
}

std::string RateText(std::optional<RecentRate> const& rate, bool bytesKnown)
{
    if (!rate) return bytesKnown ? "-- 张/秒 -- MB/s" : "-- 张/秒";
    char text[64];
    if (bytesKnown)
        std::snprintf(text, sizeof text, "%.1f 张/秒 %.2f MB/s", rate->photosPerSecond, rate->bytesPerSecond / 1e6);
    else
        std::snprintf(text, sizeof text, "%.1f 张/秒", rate->photosPerSecond);
    return text;
}

std::string Bar(long long done, long long stated, int columns)
{
    int const inner = std::max(0, columns - 2);
    // In long double, so a page's absurd count cannot overflow the product.
    long long const filled =
        stated > 0 ? static_cast<long long>(static_cast<long double>(std::clamp(done, 0LL, stated)) * inner / stated)
                   : 0;
    return "[" + std::string(static_cast<std::size_t>(filled), '#')
           + std::string(static_cast<std::size_t>(inner - filled), '.') + "]";
}

// A line that is still too wide once every optional field is gone: whole
// words that fit, never a piece of one, since "等待 00" for "等待 00:30"
// would show a wrong number.
std::string CutToWidth(std::string const& line, int width)
{
    if (DisplayWidth(line) <= width) return line;
    std::string kept;
    for (std::size_t space = line.find(' '); space != std::string::npos; space = line.find(' ', space + 1)) {
        if (DisplayWidth(line.substr(0, space)) > width) break;
        kept = line.substr(0, space);
    }
    return kept;
}

long long StepValue(std::vector<ProgressSample> const& samples, ProgressClock::time_point at, bool bytes)
{
    long long value = 0;
    bool found = false;
    for (ProgressSample const& sample : samples) {
        if (sample.at > at) break;
        value = bytes ? sample.bytes : sample.photos;
        found = true;
    }
    if (!found && !samples.empty()) value = bytes ? samples.front().bytes : samples.front().photos;
    return value;
}

constexpr int MinBar = 7;      // "[.....]"
constexpr int MaxBar = 50;
constexpr int MinTitle = 6;    // a few characters and the ellipsis
constexpr int TitleShare = 40;  // what a long title gets before the bar grows

}  // namespace

std::optional<RecentRate> RateOver(std::vector<ProgressSample> const& samples, ProgressClock::time_point now,
                                   ProgressClock::duration window)
{
    if (samples.empty() || samples.front().at >= now) return std::nullopt;
    auto const start = std::max(samples.front().at, now - window);
    double const seconds = std::chrono::duration_cast<Seconds>(now - start).count();
    if (seconds <= 0) return std::nullopt;
    RecentRate rate;
    rate.photosPerSecond = static_cast<double>(StepValue(samples, now, false) - StepValue(samples, start, false)) / seconds;
    rate.bytesPerSecond = static_cast<double>(StepValue(samples, now, true) - StepValue(samples, start, true)) / seconds;
    rate.photosPerSecond = std::max(0.0, rate.photosPerSecond);
    rate.bytesPerSecond = std::max(0.0, rate.bytesPerSecond);
    return rate;
}

void DropOldSamples(std::vector<ProgressSample>& samples, ProgressClock::time_point now,
                    ProgressClock::duration window)
{
    auto const start = now - window;
    // Keep the newest sample at or before the start: it holds the totals there.
    auto keepFrom = samples.begin();
    for (auto it = samples.begin(); it != samples.end() && it->at <= start; ++it) keepFrom = it;
    samples.erase(samples.begin(), keepFrom);
}

std::string FitTitle(std::string_view utf8, int columns)
{
    return FitCodePoints(PrintableTitle(utf8), columns);
}

int DisplayWidth(std::string_view utf8)
{
    std::string valid;
    utf8::replace_invalid(utf8.begin(), utf8.end(), std::back_inserter(valid), 0xFFFDu);
    return WidthOf(utf8::utf8to32(valid));
}

std::string ProgressLine(ProgressLineInput const& input)
{
    if (input.width <= 0) return {};
    std::string const album = "相册 " + std::to_string(input.album) + "/" + std::to_string(input.albums);
    std::string const counts = std::to_string(input.done) + "/" + std::to_string(input.stated);
    std::string const percent = PercentText(input.done, input.stated);
    std::optional<RecentRate> const rate = RateOver(input.samples, input.now);
    std::string const tail = input.countdown ? "等待 " + Clock(std::max(0LL, *input.countdown))
                                             : TimeLeftText(input.done, input.stated, rate);
    std::string const rateText = input.countdown ? std::string() : RateText(rate, input.bytesKnown);
    std::u32string const title = PrintableTitle(input.title);
    int const titleWidth = WidthOf(title);

    // Fields in the order they are given up when the line is too narrow.
    struct Level {
        bool rate;
        bool bar;
        bool title;
    };
    constexpr Level Levels[] = {{true, true, true}, {false, true, true}, {false, false, true}, {false, false, false}};
    for (Level const& level : Levels) {
        bool const showRate = level.rate && !rateText.empty();
        bool const showTitle = level.title && titleWidth > 0;
        // Fixed fields and the single spaces between all shown fields.
        int fixed = DisplayWidth(album) + DisplayWidth(counts) + DisplayWidth(percent) + DisplayWidth(tail) + 3;
        if (showRate) fixed += DisplayWidth(rateText) + 1;
        if (showTitle) fixed += 1;
        if (level.bar) fixed += 1;
        int const titleMin = showTitle ? std::min(titleWidth, MinTitle) : 0;
        int const barMin = level.bar ? MinBar : 0;
        if (fixed + titleMin + barMin > input.width && &level != &Levels[std::size(Levels) - 1]) continue;

        int spare = std::max(0, input.width - fixed - titleMin - barMin);
        int bar = barMin;
        int titleColumns = titleMin;
        auto grow = [&spare](int& field, int upTo) {
            int const more = std::clamp(upTo - field, 0, spare);
            field += more;
            spare -= more;
        };
        // The title outranks the bar (it is given up later), but a long one
        // must not squeeze the bar to its least on a wide terminal.
        if (showTitle) grow(titleColumns, std::min(titleWidth, TitleShare));
        if (level.bar) grow(bar, MaxBar);
        if (showTitle) grow(titleColumns, titleWidth);

        std::string line = album;
        if (showTitle) line += " " + FitCodePoints(title, titleColumns);
        if (level.bar) line += " " + Bar(input.done, input.stated, bar);
        line += " " + counts + " " + percent;
        if (showRate) line += " " + rateText;
        line += " " + tail;
        return DisplayWidth(line) > input.width ? CutToWidth(line, input.width) : line;
    }
    return {};
}

bool ShouldRedraw(std::optional<ProgressClock::time_point> lastDraw, ProgressClock::time_point now, bool albumEnded)
{
    return albumEnded || !lastDraw || now - *lastDraw >= MinRedrawGap || now < *lastDraw;
}

}  // namespace app::console
