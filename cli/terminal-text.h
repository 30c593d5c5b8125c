#pragma once

#include <string>
#include <string_view>

namespace app::console {

// Text that came from the site (titles, addresses, ids) made safe to print
// as part of one terminal line: no byte of it can move the cursor, clear the
// screen or start a line of its own. Tab, CR, LF, VT and FF become a space;
// the other C0 controls, DEL and the C1 range (U+0080-U+009F) are dropped;
// a byte that is not part of well-formed UTF-8 becomes U+FFFD.
std::string TerminalLine(std::string_view text);

// The same for a block of lines: every line is made safe on its own and the
// line feeds between them are kept.
std::string TerminalLines(std::string_view text);

}  // namespace app::console
