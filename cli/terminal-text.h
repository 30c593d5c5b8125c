#pragma once

#include <string>
#include <string_view>

namespace app::console {

// What becomes of a control character that is no line break or tab: the
// other C0 controls, DEL and the C1 range (U+0080-U+009F).
enum class OtherControls {
    Dropped,  // printed lines: nothing is left where a control stood
    Spaces,   // the live line's title: the words around a control stay apart
};

// Text that came from the site (titles, addresses, ids) made safe to print
// as part of one terminal line: no byte of it can move the cursor, clear the
// screen or start a line of its own. Tab, CR, LF, VT and FF become a space;
// the other controls are dropped or become a space, as `others` says; each
// byte that is not part of well-formed UTF-8 becomes U+FFFD.
std::string TerminalText(std::string_view text, OtherControls others);

// TerminalText for the lines the console prints: other controls dropped.
std::string TerminalLine(std::string_view text);

// The same for a block of lines: every line is made safe on its own and the
// line feeds between them are kept.
std::string TerminalLines(std::string_view text);

}  // namespace app::console
