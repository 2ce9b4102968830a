// One typed line from the keyboard, with its line editor, cut into one text item.
#pragma once

#include <array>
#include <cstdint>

#include "print/screen.hpp"
#include "values/bytestring.hpp"

namespace brenk {
struct Run;
}

namespace brenk::io {

struct LineEditor {
    std::array<std::uint8_t, 256> line{};
    std::uint8_t length = 0;
    std::uint8_t cursorIndex = 0;
    print::CursorPosition start;
    print::CursorPosition end;
    print::CursorPosition saved;  // remembered while an insertion is echoed
    bool savedActive = false;
    bool insertMode = false;  // survives from line to line
    bool active = false;      // a line is being edited
};

values::ByteString inputLine(Run& run, const values::ByteString& prompt, bool questionMark,
                             bool lineEndAfter);

// The display scrolled its text area up one row: remembered rows move with the text.
void noticeScroll(Run& run);

}  // namespace brenk::io
