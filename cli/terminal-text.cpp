#include "cli/terminal-text.h"

namespace app::console {

namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at the start of `text`
// (overlong forms, surrogates and values past U+10FFFF rejected), 0 when
// there is none.
std::size_t SequenceLength(std::string_view text)
{
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char const lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

bool IsLineBreakLike(char c)
{
    return c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

std::string TerminalLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    while (!text.empty()) {
        std::size_t const length = SequenceLength(text);
        if (length == 0) {
            line += Replacement;
            text.remove_prefix(1);
            continue;
        }
        unsigned char const lead = static_cast<unsigned char>(text[0]);
        bool const c0 = length == 1 && (lead < 0x20 || lead == 0x7F);
        bool const c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
        if (c0 && IsLineBreakLike(text[0]))
            line += ' ';
        else if (!c0 && !c1)
            line.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return line;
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
