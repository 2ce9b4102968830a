// What varies between terminals, read from terminfo: the one place that includes <term.h>,
// whose macros (columns, lines, ...) would otherwise alias names of our own. The rest of what
// the renderer writes is plain ECMA-48 (cursor position when terminfo has none, SGR, erase in
// display).
#pragma once

#include <string>

namespace brenk::platform::host {

struct TerminalCaps {
    std::string cursorAddress;                  // cup; empty: ESC [ row ; col H
    std::string cursorInvisible = "\x1b[?25l";  // civis
    std::string cursorNormal = "\x1b[?25h";     // cnorm
    std::string cursorStyle;                    // Ss (DECSCUSR with one parameter); empty: none
    // am without xenl: writing the bottom-right cell scrolls the terminal, so it is left out.
    bool lastCellScrolls = false;

    // An xterm-like terminal that also sets the cursor style (what the tests feed into a
    // terminal emulator).
    static TerminalCaps ecma48();
    // The terminal named by TERM, for output on fd; ecma48() without the cursor style when
    // terminfo does not know it or its library cannot be loaded.
    static TerminalCaps fromTerminfo(int fd);
};

// A parameterised capability string with its parameters put in (terminfo's own expansion);
// empty when terminfo's library cannot be loaded.
std::string withParams(const std::string& capability, int a, int b);
std::string withParam(const std::string& capability, int a);

}  // namespace brenk::platform::host
