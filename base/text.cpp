/*
 * Text helpers over UTF-8 byte strings: trimming and removing half-width spaces and U+3000,
 * 1-based search and replace with ASCII-only case folding, marker extraction, header splitting,
 * UTF-8 repair, file-name cleaning, folder creation, controlled waiting and leading-number
 * parsing. FindText, ReplaceText and TextBetween all search through findFrom, so they fold case
 * the same way and count in bytes. RemoveSpaces and SafeFileName both filter through removeAll,
 * which drops single bytes by a predicate and multi-byte pieces by testing the tail of its output.
 */
#include "base/text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <filesystem>
#include <iterator>
#include <span>
#include <thread>

#include <utf8.h>

#include "base/job-control.h"

namespace net {

namespace {

// Trim and isSpaceAt match it only as a whole three-byte run, never byte by byte.
constexpr std::string_view IdeographicSpace = "\xE3\x80\x80";  // U+3000
constexpr std::string_view QuotePlaceholder = "#引号";

char lowerAscii(char c)
{
    // Only A-Z is folded; every byte of a multi-byte UTF-8 character is 0x80 or above and passes
    // through unchanged, so a folded comparison never alters part of a character.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsAt(std::string_view text, std::size_t at, std::string_view needle, bool ignoreCase)
{
    // The size test is a subtraction, so at + needle.size() cannot overflow, and an `at` past the
    // end gives false instead of an out-of-range compare.
    if (at > text.size() || text.size() - at < needle.size())
        return false;
    if (!ignoreCase)
        return text.compare(at, needle.size(), needle) == 0;
    for (std::size_t i = 0; i < needle.size(); ++i) {
        if (lowerAscii(text[at + i]) != lowerAscii(needle[i]))
            return false;
    }
    return true;
}

// 0-based byte offset of `needle` at or after `from`, or npos. Valid UTF-8
// never has a character start inside another character, so a byte search
// for a whole UTF-8 needle can only land on a character boundary.
std::size_t findFrom(std::string_view text, std::string_view needle, std::size_t from, bool ignoreCase)
{
    if (from > text.size())
        return std::string_view::npos;
    if (!ignoreCase)
        return text.find(needle, from);
    if (needle.size() > text.size())
        return std::string_view::npos;
    // With text of 5 bytes and a needle of 2, a search from 0 tries offsets 0 to 3; the guard
    // above keeps the bound meaningful when the needle is longer than the text.
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
        if (equalsAt(text, at, needle, true))
            return at;
    }
    return std::string_view::npos;
}

// Needs at < text.size(); `width` is written only when the result is true.
bool isSpaceAt(std::string_view text, std::size_t at, std::size_t& width)
{
    if (text[at] == ' ') {
        width = 1;
        return true;
    }
    // substr stops at the end, so a cut-off U+3000 at the tail compares unequal instead of reading
    // past it.
    if (text.substr(at, IdeographicSpace.size()) == IdeographicSpace) {
        width = IdeographicSpace.size();
        return true;
    }
    return false;
}

std::string withQuotes(std::string_view marker)
{
    // Case-sensitive, so the placeholder must be written exactly to stand for '"'.
    return ReplaceText(marker, QuotePlaceholder, "\"");
}

// Removes every occurrence of each of `pieces` and every byte `dropByte`
// picks. Checking the tail of the output after each byte also removes a
// piece that only forms once the bytes between its parts are gone (possible
// in text that is not valid UTF-8), so the result never holds one.
template <typename DropByte>
std::string removeAll(std::string_view text, std::span<std::string_view const> pieces, DropByte dropByte)
{
    std::string out;
    out.reserve(text.size());
    for (char const c : text) {
        if (dropByte(c))
            continue;
        out += c;
        for (auto const piece : pieces) {
            if (out.ends_with(piece)) {
                // At most one piece is removed per appended byte: the first in the list that ends
                // the output.
                out.resize(out.size() - piece.size());
                break;
            }
        }
    }
    return out;
}

}  // namespace

std::string Trim(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t width = 0;
    // Spaces and U+3000 may mix: one space then one U+3000 moves `begin` by 1 + 3 = 4.
    while (begin < text.size() && isSpaceAt(text, begin, width))
        begin += width;
    std::size_t end = text.size();
    // The length check keeps the U+3000 test inside [begin, end), so bytes already skipped at the
    // front are never counted again; all-space text ends with begin == end and gives an empty
    // string.
    while (end > begin) {
        if (text[end - 1] == ' ') {
            --end;
        } else if (end - begin >= IdeographicSpace.size() &&
                   text.substr(end - IdeographicSpace.size(), IdeographicSpace.size()) == IdeographicSpace) {
            end -= IdeographicSpace.size();
        } else {
            break;
        }
    }
    return std::string(text.substr(begin, end - begin));
}

std::string RemoveSpaces(std::string_view text)
{
    static constexpr std::array<std::string_view, 1> Spaces{IdeographicSpace};
    // The half-width space is a single byte and goes through the predicate; U+3000 spans three
    // bytes, so it is a piece.
    return removeAll(text, Spaces, [](char c) { return c == ' '; });
}

long long FindText(std::string_view text, std::string_view needle, long long start, bool ignoreCase)
{
    // Start 0 and 1 both search from offset 0; start 3 searches from offset 2, and a hit at offset
    // 4 is returned as 5. A start past the end makes findFrom give npos, so -1.
    std::size_t const from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
    auto const at = findFrom(text, needle, from, ignoreCase);
    return at == std::string_view::npos ? -1 : static_cast<long long>(at) + 1;
}

std::string ReplaceText(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase)
{
    // An empty `from` would match at every offset without advancing `at`, so the text comes back
    // unchanged.
    if (from.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        auto const hit = findFrom(text, from, at, ignoreCase);
        if (hit == std::string_view::npos)
            break;
        out.append(text.substr(at, hit - at));
        out.append(to);
        // Resuming after the whole match keeps matches from overlapping: "aa" in "aaa" is replaced
        // once and the last 'a' stays.
        at = hit + from.size();
    }
    out.append(text.substr(at));
    return out;
}

std::string AsciiLower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

std::string TextBetween(std::string_view text, std::string_view left, std::string_view right, long long start,
                        bool ignoreCase)
{
    auto const leftMarker = withQuotes(left);
    auto const rightMarker = withQuotes(right);
    auto const leftAt = FindText(text, leftMarker, start, ignoreCase);
    if (leftAt < 0)
        return {};
    // Back to an offset, then past the left marker: a left "<b>" found at position 3 gives from =
    // 2 + 3 = 5, so the right marker cannot overlap it.
    auto const from = static_cast<std::size_t>(leftAt - 1) + leftMarker.size();
    auto const rightAt = findFrom(text, rightMarker, from, ignoreCase);
    if (rightAt == std::string_view::npos)
        return {};
    return std::string(text.substr(from, rightAt - from));
}

std::string HeaderName(std::string_view line)
{
    // Only the first colon splits: "Host: a:8080" gives the name "Host" and the value "a:8080".
    auto const colon = line.find(':');
    return colon == std::string_view::npos ? std::string() : Trim(line.substr(0, colon));
}

std::string HeaderValue(std::string_view line)
{
    auto const colon = line.find(':');
    return colon == std::string_view::npos ? std::string() : Trim(line.substr(colon + 1));
}

std::string Utf8ToText(std::string_view bytes)
{
    // Truncating at the first zero byte comes before the repair, so nothing after it reaches the
    // output.
    auto const zero = bytes.find('\0');
    if (zero != std::string_view::npos)
        bytes = bytes.substr(0, zero);
    std::string out;
    out.reserve(bytes.size());
    utf8::replace_invalid(bytes.begin(), bytes.end(), std::back_inserter(out), 0xFFFDu);
    return out;
}

std::string SafeFileName(std::string_view text)
{
    // Control characters are dropped too: a line break or tab copied from a
    // page title makes a folder name that other programs mishandle.
    static constexpr std::array<std::string_view, 9> FullWidth{
        "：", "、", "？", "。", "（", "）", "·", "！", "，",
    };
    // The predicate drops the listed ASCII bytes, 0x01 to 0x1F and 0x7F; the full-width marks are
    // multi-byte pieces removed by the tail test.
    return removeAll(text, FullWidth, [](char c) {
        return std::string_view(":\\/?*<>|.& ").find(c) != std::string_view::npos || (c >= '\x01' && c < ' ') ||
               c == '\x7F';
    });
}

bool IsDirectory(std::string const& path)
{
    std::error_code error;
    // The error_code overload turns a missing or unreadable path into false instead of throwing.
    return !path.empty() && std::filesystem::is_directory(path, error);
}

bool EnsureFolder(std::string& path)
{
    // An empty path becomes "/".
    if (path.empty() || path.back() != '/')
        path += '/';
    std::error_code error;
    // Its error is ignored; success is decided by the check that follows, so a folder that already
    // existed counts.
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

bool WaitUnderControl(std::chrono::milliseconds wait, JobControl* control)
{
    // Keeps the nanosecond clock arithmetic inside the waits clear of
    // overflow; a thousand days is "forever" for any caller.
    constexpr std::chrono::milliseconds Longest = std::chrono::hours(24 * 1000);
    // Negative waits become zero.
    wait = std::clamp(wait, std::chrono::milliseconds(0), Longest);
    if (control != nullptr)
        return control->waitFor(wait);
    std::this_thread::sleep_for(wait);
    return true;
}

long long LeadingNumber(std::string_view text)
{
    std::size_t at = 0;
    // Skips space and \t through \r, the C locale's white space.
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        int const digit = text[at] - '0';
        // Saturates instead of overflowing: for "9223372036854775808" the last step has value
        // 922337203685477580 against (LLONG_MAX - 8) / 10 = 922337203685477579, so it returns
        // LLONG_MAX, or LLONG_MIN with a leading '-'.
        if (value > (LLONG_MAX - digit) / 10)
            return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace net
