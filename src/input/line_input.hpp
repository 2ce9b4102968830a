// One typed line from the keyboard, with its line editor, cut into one text item.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "io/display.hpp"
#include "platform/services.hpp"
#include "values/bytestring.hpp"

namespace brenk::input {
struct Context;
}

namespace brenk::input {

inline constexpr std::uint8_t kMaxLineLength = 255;

struct LineEditor {
    std::array<std::uint8_t, 256> line{};
    std::uint8_t length = 0;
    std::uint8_t cursorIndex = 0;
    io::CursorPosition start;
    io::CursorPosition end;
    io::CursorPosition saved;  // remembered while an insertion is echoed
    bool savedActive = false;
    bool insertMode = false;  // survives from line to line
    bool active = false;      // a line is being edited
};

// What one key did to the line.
enum class EditResult : std::uint8_t {
    Changed,   // the line, the cursor or the mode changed
    Ignored,   // nothing to do (Left at the start, Del at the end, ...), and no sound
    Refused,   // not allowed: the caller gives the warning sound
    Finished,  // Enter
    Break,     // the break code 3
};

// The editor's key code for a key from the keyboard service: its character code, or for an
// extended key (character code 0) the code its scan code stands for; none for an extended key
// the editor does not know.
std::optional<std::uint8_t> editorCode(platform::KeyCode key);

// Starts a new, empty line at the display cursor. Insert mode is kept.
void beginLine(Context& run);
// Feeds one key code to the editor of the run; echoes on the display. Never sounds itself.
EditResult editKey(Context& run, std::uint8_t code);

// A character of a line that cannot be typed at the prompt as itself: a control character (the
// editing keys have those codes) or 127 (the Del key's code); none when every one can be typed.
enum class UntypableCharacter : std::uint8_t { Control, Delete };
std::optional<UntypableCharacter> untypableCharacter(std::span<const std::uint8_t> line);

// Where the item lies in a finished line, and whether the rest of the line lets it be taken.
struct CutItem {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool accepted = false;  // only blanks, tabs and line feeds follow the item
};
CutItem cutItem(std::span<const std::uint8_t> line);

// Shows the prompt (and "? " when asked), lets the operator edit a line, and returns its item
// as a temporary (the empty text for an empty item). A rejected line and a failure while the
// item is made are answered on the display, and the line is asked for again. A temporary
// prompt is consumed.
values::ByteString inputLine(Context& run, const values::ByteString& prompt, bool questionMark,
                             bool lineEndAfter);

// The display scrolled its text area up one row: remembered rows move with the text.
void noticeScroll(Context& run);

}  // namespace brenk::input
