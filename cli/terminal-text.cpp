#include "cli/terminal-text.h"

#include <cstdint>

#include <utf8.h>

namespace app::console {

namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";

bool IsLineBreakLike(std::uint32_t c)
{
    return c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsControl(std::uint32_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

// Appends the well-formed UTF-8 in [from, to) with its controls handled.
void AppendWellFormed(std::string& line, std::string_view::const_iterator from, std::string_view::const_iterator to,
                      OtherControls others)
{
    while (from != to) {
        auto const start = from;
        std::uint32_t const c = utf8::next(from, to);
        if (IsLineBreakLike(c) || (IsControl(c) && others == OtherControls::Spaces))
            line += ' ';
        else if (!IsControl(c))
            line.append(start, from);
    }
}

}  // namespace

std::string TerminalText(std::string_view text, OtherControls others)
{
    std::string line;
    line.reserve(text.size());
    auto from = text.begin();
    while (from != text.end()) {
        // Each byte where no well-formed sequence starts becomes one U+FFFD
        // on its own, so a cut-off sequence shows as many marks as it has
        // bytes (utf8::replace_invalid would give one mark for them all).
        auto const invalid = utf8::find_invalid(from, text.end());
        AppendWellFormed(line, from, invalid, others);
        from = invalid;
        if (from != text.end()) {
            line += Replacement;
            ++from;
        }
    }
    return line;
}

std::string TerminalLine(std::string_view text)
{
    return TerminalText(text, OtherControls::Dropped);
}

std::string TerminalLines(std::string_view text)
{
    std::string lines;
    lines.reserve(text.size());
    while (true) {
        std::size_t const end = text.find('\n');
        lines += TerminalLine(text.substr(0, end));
        if (end == std::string_view::npos)
            return lines;
        lines += '\n';
        text.remove_prefix(end + 1);
    }
}

}  // namespace app::console
