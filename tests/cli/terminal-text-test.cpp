// Text from pages printed on a terminal: nothing of it may act as a control.
#include <string>

#include <gtest/gtest.h>

#include "cli/terminal-text.h"

namespace {

TEST(TerminalTextTest, ControlsNeverReachTheTerminal)
{
    struct Case {
        std::string text;
        std::string line;
    };
    Case const cases[] = {
        {"旅行 2020", "旅行 2020"},
        {"a\tb", "a b"},
        {"a\r\nb", "a  b"},
        {"fake\rline", "fake line"},
        {"\x1b[2J\x1b[1;1Hcleared", "[2J[1;1Hcleared"},
        {"bell\a", "bell"},
        {std::string("nul\0byte", 8), "nulbyte"},
        {"del\x7f", "del"},
        // C1 controls as UTF-8 (CSI is U+009B); U+00A0 onwards stays.
        {"\xC2\x9B" "31mred\xC2\x85", "31mred"},
        {"\xC2\xA0\xC2\xA9", "\xC2\xA0\xC2\xA9"},
        // Bytes outside well-formed UTF-8, a raw C1 byte among them.
        {"\x9B" "31m", "\xEF\xBF\xBD" "31m"},
        {"\xE6\x97", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x93\xB7", "\xF0\x9F\x93\xB7"},
        // One mark per byte that starts no well-formed sequence: a lone
        // continuation byte, a cut-off sequence before good text, overlong
        // forms, a surrogate, values past U+10FFFF and bytes that never lead.
        {"a\x80" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE6\x97旅", "\xEF\xBF\xBD\xEF\xBF\xBD旅"},
        {"\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80" "x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "x"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF5\xFF\xC1\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        // A control right after an invalid byte is still dropped.
        {"\xE6\x1b[A", "\xEF\xBF\xBD[A"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(app::console::TerminalLine(c.text), c.line) << c.text;
}

// The live line's choice: a control leaves a space where it stood; line
// breaks, invalid bytes and everything else are handled as above.
TEST(TerminalTextTest, ControlsAsSpacesKeepTheirPlace)
{
    struct Case {
        std::string text;
        std::string line;
    };
    Case const cases[] = {
        {"a\x1b[2J\rb\nc\td\x7f\xC2\x9B" "e", "a [2J b c d  e"},
        {std::string("nul\0byte", 8), "nul byte"},
        {"\xE6\x1b[A", "\xEF\xBF\xBD [A"},
        {"旅行\xC2\xA0", "旅行\xC2\xA0"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(app::console::TerminalText(c.text, app::console::OtherControls::Spaces), c.line) << c.text;
}

TEST(TerminalTextTest, LinesKeepTheirLineFeeds)
{
    EXPECT_EQ(app::console::TerminalLines("开始下载\x1b[A\n\nend\rx\n"), "开始下载[A\n\nend x\n");
    EXPECT_EQ(app::console::TerminalLines(""), "");
}

}  // namespace
