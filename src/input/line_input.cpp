#include "input/line_input.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/control_bytes.hpp"
#include "base/error.hpp"
#include "input/context.hpp"
#include "io/display.hpp"
#include "io/sound.hpp"
#include "print/channel.hpp"
#include "values/string_space.hpp"

namespace brenk::input {

namespace {

using base::kBlank;
using base::kBreakCode;
using base::kComma;
using base::kLineFeed;
using base::kQuote;
using base::kTab;

// Extended keys (character code 0): scan code and the editor code it stands for.
struct ExtendedKey {
    std::uint8_t scan;
    std::uint8_t code;
};
constexpr std::array<ExtendedKey, 14> kExtendedKeys{{
    {75, 29},   // Left arrow
    {77, 28},   // Right arrow
    {28, 10},   // no character, scan code 28
    {116, 6},   // Ctrl+Right arrow
    {115, 2},   // Ctrl+Left arrow
    {118, 1},   // Ctrl+PgDn
    {82, 18},   // Ins
    {83, 127},  // Del
    {79, 14},   // End
    {117, 5},   // Ctrl+End
    {71, 11},   // Home
    {119, 12},  // Ctrl+Home
    {72, 30},   // Up arrow
    {80, 31},   // Down arrow
}};

// What a key does to the line. Warn changes nothing: it is refused, and editLine() answers with
// the warning sound.
enum class Action : std::uint8_t {
    EraseToEnd,
    CursorToEnd,
    EraseLine,
    CursorRight,
    CursorLeft,
    Finish,
    Break,
    ToggleInsert,
    DeleteLeft,
    DeleteUnder,
    Warn,
    Tab,
    EnterCharacter,
};

// clearsInsert switches insert mode off before the action runs, even if the action then does
// nothing: Left arrow at index 0 is ignored but still ends insert mode.
struct KeyRow {
    std::uint8_t code;
    Action action;
    bool clearsInsert;
};
constexpr std::array<KeyRow, 18> kKeyTable{{
    {5, Action::EraseToEnd, true},
    {14, Action::CursorToEnd, true},
    {27, Action::EraseLine, true},
    {28, Action::CursorRight, true},
    {29, Action::CursorLeft, true},
    {13, Action::Finish, true},
    {kBreakCode, Action::Break, true},
    {18, Action::ToggleInsert, false},
    {8, Action::DeleteLeft, false},
    {127, Action::DeleteUnder, false},
    {6, Action::Warn, false},
    {2, Action::Warn, false},
    {30, Action::Warn, false},
    {31, Action::Warn, false},
    {11, Action::Warn, false},
    {12, Action::Warn, false},
    {10, Action::Warn, false},
    {kTab, Action::Tab, false},
}};

// A code without a row is typed as a character, and that includes control codes: code 1 from
// Ctrl+PgDn goes into the line as a byte.
KeyRow rowFor(std::uint8_t code) {
    for (const KeyRow& r : kKeyTable)
        if (r.code == code) return r;
    return KeyRow{code, Action::EnterCharacter, false};
}

// Every byte the editor shows goes through here: a byte that made the display scroll moves the
// remembered rows with the text.
void echo(Context& run, std::uint8_t byte) {
    const std::uint32_t scrolls = run.display.scrolls;
    io::putScreenByte(run, byte);
    if (run.display.scrolls != scrolls) noticeScroll(run);
}

// Writes bytes from the display cursor on and puts the cursor back where it was; the place is
// remembered where a scroll notice can move it.
template <typename WriteAll>
void echoAndReturn(Context& run, WriteAll writeAll) {
    LineEditor& e = run.editor;
    e.saved = io::cursorPosition(run);
    e.savedActive = true;
    writeAll();
    e.savedActive = false;
    io::setCursor(run, e.saved.row, e.saved.column);
}

// Steps back one cell, from the first column to the last one of the row above: at width 80, row 5
// column 1 becomes row 4 column 80. Row 1 column 1 stays where it is.
io::CursorPosition oneLeft(io::CursorPosition p, std::uint8_t width) {
    if (p.column > 1) {
        --p.column;
    } else if (p.row > 1) {
        --p.row;
        p.column = width;
    }
    return p;
}

EditResult enterCharacter(Context& run, std::uint8_t c) {
    LineEditor& e = run.editor;
    // Insert mode matters only inside the line; at its end a character is appended in either mode.
    if (e.insertMode && e.cursorIndex < e.length) {
        if (e.length == kMaxLineLength) return EditResult::Refused;
        auto* line = e.line.data();
        // The ranges overlap, so the tail is copied from its back. With "ABC", the cursor at index
        // 1 and X typed, B and C move to 2 and 3 and the line becomes "AXBC".
        std::copy_backward(line + e.cursorIndex, line + e.length, line + e.length + 1);
        line[e.cursorIndex] = c;
        const std::uint8_t newLength = static_cast<std::uint8_t>(e.length + 1);
        echoAndReturn(run, [&] {
            for (std::size_t i = e.cursorIndex; i < newLength; ++i) echo(run, line[i]);
            e.length = newLength;
            // Taken before echoAndReturn() moves the cursor back, while it still stands behind the
            // last character.
            e.end = io::cursorPosition(run);
        });
        // The character is shown a second time to carry the display cursor one cell on, in step
        // with cursorIndex.
        echo(run, c);
        ++e.cursorIndex;
        return EditResult::Changed;
    }
    if (e.cursorIndex == kMaxLineLength) return EditResult::Refused;
    e.line[e.cursorIndex] = c;
    echo(run, c);
    ++e.cursorIndex;
    // Overwriting inside the line leaves length and end alone; only a character typed at the end
    // extends them.
    if (e.cursorIndex > e.length) {
        e.length = e.cursorIndex;
        e.end = io::cursorPosition(run);
    }
    return EditResult::Changed;
}

EditResult cursorLeft(Context& run) {
    LineEditor& e = run.editor;
    if (e.cursorIndex == 0) return EditResult::Ignored;
    --e.cursorIndex;
    echo(run, base::kCursorLeft);
    return EditResult::Changed;
}

// Closes the gap under the cursor and redraws the tail with one blank behind it: "ABCD" at index 1
// becomes "ACD", shown as C, D and a blank from the cursor on. The cursor itself does not move.
EditResult deleteUnder(Context& run) {
    LineEditor& e = run.editor;
    if (e.cursorIndex == e.length) return EditResult::Ignored;
    auto* line = e.line.data();
    std::copy(line + e.cursorIndex + 1, line + e.length, line + e.cursorIndex);
    const std::uint8_t newLength = static_cast<std::uint8_t>(e.length - 1);
    echoAndReturn(run, [&] {
        for (std::size_t i = e.cursorIndex; i < newLength; ++i) echo(run, line[i]);
        echo(run, kBlank);  // wipes the old last character
    });
    e.length = newLength;
    e.end = oneLeft(e.end, io::screenWidth(run));
    return EditResult::Changed;
}

EditResult runAction(Context& run, Action action, std::uint8_t code) {
    LineEditor& e = run.editor;
    switch (action) {
        case Action::EraseToEnd: {
            const std::size_t n = e.length - e.cursorIndex;
            echoAndReturn(run, [&] {
                for (std::size_t i = 0; i < n; ++i) echo(run, kBlank);
            });
            e.length = e.cursorIndex;
            // The cursor is back where the erasing began, which is now the end of the line.
            e.end = io::cursorPosition(run);
            return EditResult::Changed;
        }
        case Action::CursorToEnd:
            io::setCursor(run, e.end.row, e.end.column);
            e.cursorIndex = e.length;
            return EditResult::Changed;
        case Action::EraseLine: {
            io::setCursor(run, e.start.row, e.start.column);
            for (std::size_t i = 0; i < e.length; ++i) echo(run, kBlank);
            // start is read anew, because the blanks may have scrolled the display and moved it up
            // a row.
            io::setCursor(run, e.start.row, e.start.column);
            e.length = 0;
            e.cursorIndex = 0;
            e.end = e.start;
            return EditResult::Changed;
        }
        case Action::CursorRight:
            if (e.cursorIndex >= e.length) return EditResult::Ignored;
            ++e.cursorIndex;
            echo(run, base::kCursorRight);
            return EditResult::Changed;
        case Action::CursorLeft:
            return cursorLeft(run);
        case Action::Finish:
            // length can be kMaxLineLength here, so the buffer needs one byte more than that for
            // this 0.
            e.line[e.length] = 0;
            return EditResult::Finished;
        case Action::Break:
            return EditResult::Break;
        case Action::ToggleInsert:
            e.insertMode = !e.insertMode;
            return EditResult::Changed;
        case Action::DeleteLeft:
            if (e.cursorIndex == 0) return EditResult::Ignored;
            // Backspace is a step left and a delete there: in "AB" at index 2 the cursor goes to 1
            // and B is removed.
            cursorLeft(run);
            return deleteUnder(run);
        case Action::DeleteUnder:
            return deleteUnder(run);
        case Action::Warn:
            return EditResult::Refused;
        case Action::Tab: {
            // Tab stops at columns 8, 16, 24, ... counted from 1.
            const int n = 8 - io::cursorPosition(run).column % 8;
            // Checked before the first blank, so a tab is entered whole or not at all. Column 5
            // takes 8 - 5 = 3 blanks to reach column 8, and column 8 takes 8 to reach 16.
            if (e.length + n >= kMaxLineLength) return EditResult::Refused;
            for (int i = 0; i < n; ++i) enterCharacter(run, kBlank);
            return EditResult::Changed;
        }
        case Action::EnterCharacter:
            return enterCharacter(run, code);
    }
    return EditResult::Ignored;
}

// Waits for one key with the cursor shown. A pending break comes as the code 3.
platform::KeyCode waitForKey(Context& run) {
    platform::KeyboardService& keyboard = run.pc.keyboard;
    io::showCursor(run, run.editor.insertMode);
    platform::KeyCode key{};
    for (;;) {
        // Asked in each round before the keyboard, so a break ends the wait even when no key is
        // there.
        if (io::takePendingBreak(run)) {
            key = platform::KeyCode{kBreakCode, 0};
            break;
        }
        if (keyboard.keyWaiting()) {
            // A break that came while the keyboard was asked goes before the key behind it.
            key = io::takePendingBreak(run) ? platform::KeyCode{kBreakCode, 0} : keyboard.readKey();
            break;
        }
        keyboard.waitForEvent();
    }
    io::hideCursor(run);
    return key;
}

// Runs the editor from an empty line until Enter. The break code ends the run.
void editLine(Context& run) {
    beginLine(run);
    for (;;) {
        const std::optional<std::uint8_t> code = editorCode(waitForKey(run));
        const EditResult result = code ? editKey(run, *code) : EditResult::Refused;
        switch (result) {
            case EditResult::Refused:
                io::warningSound(run);
                break;
            case EditResult::Finished:
                // From here on a scroll must not move the remembered rows, as the line is no
                // longer being edited; the break path clears the flag for the same reason before
                // it throws.
                run.editor.active = false;
                return;
            case EditResult::Break:
                run.editor.active = false;
                throw base::BreakEnd{};
            case EditResult::Changed:
            case EditResult::Ignored:
                break;
        }
    }
}

void writeScreenText(Context& run, std::string_view text) {
    for (char c : text) print::putByte(run, print::Channel::Screen, static_cast<std::uint8_t>(c));
}

// An empty item takes no string space. For others makeTemporary() may throw a RuntimeError, which
// inputLine() turns into another round.
values::ByteString makeItem(Context& run, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return values::ByteString{};
    std::span<std::uint8_t> fill;
    values::ByteString item =
        run.strings.makeTemporary(static_cast<std::int16_t>(bytes.size()), fill);
    std::copy(bytes.begin(), bytes.end(), fill.begin());
    return item;
}

bool skippable(std::uint8_t b) {
    return b == kBlank || b == kTab || b == kLineFeed;
}

}  // namespace

// The scan code counts only when the character code is 0: scan code 75 then gives 29. An extended
// key outside the table has no editor code and is refused by editLine().
std::optional<std::uint8_t> editorCode(platform::KeyCode key) {
    if (key.charCode != 0) return key.charCode;
    for (const ExtendedKey& k : kExtendedKeys)
        if (k.scan == key.scanCode) return k.code;
    return std::nullopt;
}

// insertMode is not reset here; Enter and break, which end a line, clear it through their rows in
// the key table.
void beginLine(Context& run) {
    LineEditor& e = run.editor;
    e.start = io::cursorPosition(run);
    e.end = e.start;
    e.length = 0;
    e.cursorIndex = 0;
    e.savedActive = false;
    e.active = true;
}

EditResult editKey(Context& run, std::uint8_t code) {
    const KeyRow row = rowFor(code);
    if (row.clearsInsert) run.editor.insertMode = false;
    return runAction(run, row.action, code);
}

std::optional<UntypableCharacter> untypableCharacter(std::span<const std::uint8_t> line) {
    for (const std::uint8_t code : line) {
        if (code < base::kFirstPrintable) return UntypableCharacter::Control;
        if (code == base::kDelete) return UntypableCharacter::Delete;
    }
    return std::nullopt;
}

// Takes one item, quoted or plain, and accepts the line only if nothing but skippable bytes
// follows. A,B stops at the comma with offset 0 and length 1 and is not accepted, whereas "A,B" in
// quotes gives offset 1 and length 3 and is. An empty line is accepted as an empty item.
CutItem cutItem(std::span<const std::uint8_t> line) {
    std::size_t p = 0;
    while (p < line.size() && skippable(line[p])) ++p;
    CutItem item;
    if (p < line.size() && line[p] == kQuote) {
        item.offset = ++p;
        while (p < line.size() && line[p] != kQuote) ++p;
        item.length = p - item.offset;
        // Without a closing quote the item runs to the end of the line and is still accepted.
        if (p < line.size()) ++p;  // the closing quote
    } else {
        item.offset = p;
        while (p < line.size() && line[p] != kComma) ++p;
        // Only blanks are trimmed from the end of a plain item; a tab or line feed there stays
        // part of it.
        std::size_t endOfItem = p;
        while (endOfItem > item.offset && line[endOfItem - 1] == kBlank) --endOfItem;
        item.length = endOfItem - item.offset;
    }
    while (p < line.size() && skippable(line[p])) ++p;
    item.accepted = p == line.size();
    return item;
}

// Takes over the prompt, which is released once copied, so the caller must not use it afterwards.
// The call returns only with an accepted item; a break leaves it through the exception from
// editLine().
values::ByteString inputLine(Context& run, const values::ByteString& prompt, bool questionMark,
                             bool lineEndAfter) {
    // The prompt is shown again after every Redo, and the string space may move or release
    // its bytes meanwhile: keep a copy.
    const std::span<const std::uint8_t> promptView = run.strings.bytes(prompt);
    const std::vector<std::uint8_t> promptBytes(promptView.begin(), promptView.end());
    run.strings.release(prompt);

    run.print.statement.channel = print::Channel::Screen;
    for (;;) {
        for (std::uint8_t b : promptBytes) print::putByte(run, print::Channel::Screen, b);
        if (questionMark) writeScreenText(run, "? ");

        editLine(run);
        if (lineEndAfter) print::lineEnd(run, print::Channel::Screen);

        const LineEditor& e = run.editor;
        const std::span<const std::uint8_t> line(e.line.data(), e.length);
        const CutItem cut = cutItem(line);
        try {
            // Made before accepted is looked at, so a line that is going to be refused can also
            // end in the Overflow message; the item of a refused line has to be released again.
            values::ByteString item = makeItem(run, line.subspan(cut.offset, cut.length));
            if (cut.accepted) return item;
            run.strings.release(item);
        } catch (const base::RuntimeError&) {
            // The item could not be made; its own message is not shown.
            run.strings.releaseAllTemporaries();
            writeScreenText(run, "Overflow");
            print::lineEnd(run, print::Channel::Screen);
        }
        writeScreenText(run, "?Redo from start");
        print::lineEnd(run, print::Channel::Screen);
    }
}

// The text moved up one row, so start on row 24 is now on row 23; otherwise EraseLine would blank
// the wrong cells. saved follows only while echoAndReturn() relies on it.
void noticeScroll(Context& run) {
    LineEditor& e = run.editor;
    if (!e.active || e.start.row < 2) return;
    --e.start.row;
    if (e.savedActive && e.saved.row > 1) --e.saved.row;
}

}  // namespace brenk::input
