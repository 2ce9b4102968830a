#include "input/line_input.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/sim/simulated_pc.hpp"
#include "input/context.hpp"
#include "io/display.hpp"
#include "io/sound.hpp"

namespace brenk::input {
namespace {

using platform::KeyCode;

// Keys as the keyboard service delivers them.
KeyCode ch(std::uint8_t c) {
    return KeyCode{c, 0};
}
// A character code of 0 marks a key that has no character; only the scan code tells it apart.
KeyCode ext(std::uint8_t scan) {
    return KeyCode{0, scan};
}
const KeyCode kLeft = ext(75), kRight = ext(77), kIns = ext(82), kDel = ext(83), kEnd = ext(79),
              kHome = ext(71), kUp = ext(72), kDown = ext(80), kF1 = ext(59), kPgUp = ext(73),
              kCtrlEnd = ext(117);
const KeyCode kBackspace{8, 14}, kTab{9, 15}, kEsc{27, 1}, kEnter{13, 28}, kCtrlE{5, 18},
    kCtrlG{7, 34};

std::vector<KeyCode> text(const std::string& s) {
    std::vector<KeyCode> keys;
    for (char c : s) keys.push_back(ch(static_cast<std::uint8_t>(c)));
    return keys;
}

std::vector<KeyCode> operator+(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Tone dividers of the two sounds: 1,193,180 / frequency.
constexpr std::uint16_t kDivider1000 = 1193;
constexpr std::uint16_t kDivider500 = 2386;
constexpr std::uint16_t kDivider800 = 1491;

class LineInput : public ::testing::Test {
  protected:
    LineInput() { reset(); }

    // A fresh machine and run, the display set up, the break key wired to the run.
    void reset(std::uint8_t videoMode = 3) {
        // The run was built on the old machine, so it goes before the machine is replaced. The
        // break handler set at the end looks up run when it is called and so finds the new one.
        run.reset();
        pcPtr = std::make_unique<platform::sim::SimulatedPc>(videoMode);
        run = std::make_unique<Context>(pcPtr->machine());
        io::initScreen(*run);
        pcPtr->system.setBreakHandler([this] { io::breakInterrupt(*run); });
    }

    // Feeds keys to the editor as the line input does: a refused key sounds the warning.
    EditResult feed(const std::vector<KeyCode>& keys) {
        EditResult last = EditResult::Ignored;
        for (KeyCode k : keys) {
            // A key without an editor code counts as refused, like one that editKey() turns down,
            // and both sound the warning. Only the result of the last key is returned; an empty
            // list gives Ignored.
            const auto code = editorCode(k);
            last = code ? editKey(*run, *code) : EditResult::Refused;
            if (last == EditResult::Refused) io::warningSound(*run);
        }
        return last;
    }

    void startAt(int row, int column) {
        io::setCursor(*run, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column));
        beginLine(*run);
    }

    std::string line() const {
        return std::string(run->editor.line.begin(), run->editor.line.begin() + run->editor.length);
    }
    io::CursorPosition cursor() const { return io::cursorPosition(*run); }
    // Cells of a row from a column (both from 1), n of them.
    std::string cells(int row, int column, int n) const {
        return pc().row(row).substr(static_cast<std::size_t>(column - 1),
                                    static_cast<std::size_t>(n));
    }
    std::vector<std::uint16_t> toneDividers() const {
        std::vector<std::uint16_t> d;
        for (const auto& t : pc().speaker.log()) d.push_back(t.divider);
        return d;
    }
    std::string item(const values::ByteString& s) const {
        const auto b = run->strings.bytes(s);
        return std::string(b.begin(), b.end());
    }

    std::unique_ptr<platform::sim::SimulatedPc> pcPtr;
    std::unique_ptr<Context> run;
    platform::sim::SimulatedPc& pc() const { return *pcPtr; }
};

struct EditCase {
    const char* name;
    int row, column;  // where the line starts
    std::vector<KeyCode> keys;
    std::string line;
    // The index counts characters from 0, the cursor is a row and column from 1. With ABCD typed
    // from column 36 and two Lefts, the index is 2 and the column 38. A bell in the line adds to
    // the index only: A, bell, B gives index 3, but also column 38.
    int cursorIndex;
    io::CursorPosition cursor;
    // Trailing blanks are part of the check, as they show that a deletion left nothing standing:
    // ABCD without its C is ABD followed by two blanks.
    std::string cellsAtStart;  // the cells from the start position on
    bool insertAfter;
    std::vector<std::uint16_t> tones;
};

const std::vector<std::uint16_t> kWarning{kDivider1000, kDivider500};
const std::vector<std::uint16_t> kSilent{};

// Left at the start, or Right and Del at the end, do nothing and stay silent, while Up, Down,
// Home, F1 and PgUp are refused with the warning and leave the line as it is. Tab goes to the next
// column that is a multiple of 8: from 36 four blanks to 40, from 40 eight blanks to 48.
TEST_F(LineInput, KeyTable) {
    // clang-format off
    const std::vector<EditCase> cases = {
        {"typing", 5, 36, text("ABC"), "ABC", 3, {5, 39}, "ABC ", false, kSilent},
        {"overwrite in the middle", 5, 36, text("ABCD") + std::vector{kLeft, kLeft} + text("x"), "ABxD", 3, {5, 39}, "ABxD ", false, kSilent},
        {"insert in the middle", 5, 36, text("ABCD") + std::vector{kLeft, kLeft, kIns} + text("x"), "ABxCD", 3, {5, 39}, "ABxCD ", true, kSilent},
        {"insert at the end appends", 5, 36, text("AB") + std::vector{kIns} + text("C"), "ABC", 3, {5, 39}, "ABC ", true, kSilent},
        {"ins twice is overwrite", 5, 36, text("ABC") + std::vector{kLeft, kIns, kIns} + text("x"), "ABx", 3, {5, 39}, "ABx ", false, kSilent},
        {"right clears insert", 5, 36, text("AB") + std::vector{kLeft, kIns, kRight}, "AB", 2, {5, 38}, "AB ", false, kSilent},
        {"left clears insert", 5, 36, text("AB") + std::vector{kIns, kLeft}, "AB", 1, {5, 37}, "AB ", false, kSilent},
        {"backspace keeps insert", 5, 36, text("AB") + std::vector{kIns, kBackspace}, "A", 1, {5, 37}, "A  ", true, kSilent},
        {"backspace at the start", 5, 36, std::vector{kBackspace}, "", 0, {5, 36}, " ", false, kSilent},
        {"left at the start", 5, 36, text("A") + std::vector{kLeft, kLeft}, "A", 0, {5, 36}, "A ", false, kSilent},
        {"right at the end", 5, 36, text("A") + std::vector{kRight}, "A", 1, {5, 37}, "A ", false, kSilent},
        {"del at the end", 5, 36, text("A") + std::vector{kDel}, "A", 1, {5, 37}, "A ", false, kSilent},
        {"backspace in the middle", 5, 36, text("ABCD") + std::vector{kLeft, kBackspace}, "ABD", 2, {5, 38}, "ABD  ", false, kSilent},
        {"del in the middle", 5, 36, text("ABCD") + std::vector{kLeft, kLeft, kDel}, "ABD", 2, {5, 38}, "ABD  ", false, kSilent},
        {"ctrl e erases to the end", 5, 36, text("ABCD") + std::vector{kLeft, kLeft, kCtrlE}, "AB", 2, {5, 38}, "AB   ", false, kSilent},
        {"ctrl end clears insert", 5, 36, text("ABCD") + std::vector{kLeft, kIns, kCtrlEnd}, "ABC", 3, {5, 39}, "ABC  ", false, kSilent},
        {"end", 5, 36, text("ABCD") + std::vector{kLeft, kLeft, kEnd}, "ABCD", 4, {5, 40}, "ABCD ", false, kSilent},
        {"esc erases the line", 5, 36, text("ABC") + std::vector{kLeft, kIns, kEsc}, "", 0, {5, 36}, "    ", false, kSilent},
        {"esc then typing", 5, 36, text("ABC") + std::vector{kEsc} + text("Z"), "Z", 1, {5, 37}, "Z   ", false, kSilent},
        {"tab from column 36", 5, 36, std::vector{kTab}, "    ", 4, {5, 40}, "    ", false, kSilent},
        {"tab from column 40", 5, 40, std::vector{kTab}, "        ", 8, {5, 48}, "        ", false, kSilent},
        // From column 37 the next stop is column 40: three blanks.
        {"tab inserts in insert mode", 5, 36, text("AB") + std::vector{kLeft, kIns, kTab}, "A   B", 4, {5, 40}, "A   B ", true, kSilent},
        {"up", 5, 36, text("A") + std::vector{kUp}, "A", 1, {5, 37}, "A ", false, kWarning},
        {"down", 5, 36, text("A") + std::vector{kDown}, "A", 1, {5, 37}, "A ", false, kWarning},
        {"home", 5, 36, text("A") + std::vector{kHome}, "A", 1, {5, 37}, "A ", false, kWarning},
        {"f1", 5, 36, text("A") + std::vector{kF1}, "A", 1, {5, 37}, "A ", false, kWarning},
        {"pgup", 5, 36, text("A") + std::vector{kPgUp}, "A", 1, {5, 37}, "A ", false, kWarning},
        // The bell does not move the display cursor: B is shown where the bell is held.
        {"bell lag", 5, 36, text("A") + std::vector{kCtrlG} + text("B"), "A\aB", 3, {5, 38}, "AB ", false, {kDivider800}},
        {"wrap onto the next row", 5, 78, text("ABCDE"), "ABCDE", 5, {6, 3}, "ABC", false, kSilent},
        {"left from column 1 goes to the row above", 5, 80, text("AB") + std::vector{kLeft, kLeft}, "AB", 0, {5, 80}, "A", false, kSilent},
    };
    // clang-format on
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        startAt(c.row, c.column);
        feed(c.keys);
        EXPECT_EQ(line(), c.line);
        EXPECT_EQ(run->editor.cursorIndex, c.cursorIndex);
        EXPECT_EQ(cursor(), c.cursor);
        EXPECT_EQ(cells(c.row, c.column, static_cast<int>(c.cellsAtStart.size())), c.cellsAtStart);
        EXPECT_EQ(run->editor.insertMode, c.insertAfter);
        EXPECT_EQ(toneDividers(), c.tones);
    }
}

// From column 78, A to C fill the row up to column 80, D and E go to columns 1 and 2 of row 6, and
// the cursor ends at column 3.
TEST_F(LineInput, LineWrapsOntoTheNextRow) {
    startAt(5, 78);
    feed(text("ABCDE"));
    EXPECT_EQ(cells(5, 78, 3), "ABC");
    EXPECT_EQ(cells(6, 1, 3), "DE ");
    EXPECT_EQ(cursor(), (io::CursorPosition{6, 3}));
    EXPECT_EQ(run->editor.end, (io::CursorPosition{6, 3}));
}

TEST_F(LineInput, TypingAtRow24ScrollsAndTheLineStartMovesWithTheText) {
    startAt(24, 78);
    feed(text("ABCDE"));
    EXPECT_EQ(cells(23, 78, 3), "ABC");
    EXPECT_EQ(cells(24, 1, 3), "DE ");
    EXPECT_EQ(cursor(), (io::CursorPosition{24, 3}));
    // Passing column 80 of row 24 moves the whole text up one row, so the stored start has to go
    // from row 24 to 23 with it. Otherwise Esc would erase from the wrong row.
    EXPECT_EQ(run->editor.start, (io::CursorPosition{23, 78}));
    // Esc finds the line where it now stands.
    feed({kEsc});
    EXPECT_EQ(cells(23, 78, 3), "   ");
    EXPECT_EQ(cells(24, 1, 2), "  ");
    EXPECT_EQ(cursor(), (io::CursorPosition{23, 78}));
}

TEST_F(LineInput, InsertionThatScrollsReturnsToTheMovedPosition) {
    startAt(24, 76);
    // ABCD stands in columns 76 to 79, and two Lefts put the cursor on C in 78. The inserted x
    // pushes D into column 80, and the filled row scrolls the screen. The cursor must then go back
    // to column 79, just after x, one row higher than before.
    feed(text("ABCD") + std::vector{kLeft, kLeft, kIns} + text("x"));
    EXPECT_EQ(line(), "ABxCD");
    EXPECT_EQ(cells(23, 76, 5), "ABxCD");
    EXPECT_EQ(cursor(), (io::CursorPosition{23, 79}));
    EXPECT_EQ(run->editor.start, (io::CursorPosition{23, 76}));
    feed({kEnd});
    EXPECT_EQ(cursor(), (io::CursorPosition{24, 1}));
}

// A typed character may bring the line to 255, a Tab may not: 254 + 1 is accepted, 247 + 8 is
// refused. A refused key changes neither the line nor its last row on the screen.
TEST_F(LineInput, LineHoldsAtMost255Characters) {
    struct LimitCase {
        const char* name;
        int typed;
        std::vector<KeyCode> then;
        int length;
        bool refused;
    };
    // clang-format off
    const std::vector<LimitCase> cases = {
        {"256th in overwrite mode", 255, text("b"), 255, true},
        {"256th in insert mode", 255, std::vector{kLeft, kIns} + text("b"), 255, true},
        {"255th inserted", 254, std::vector{kLeft, kIns} + text("b"), 255, false},
        // 246 characters from column 1 leave the cursor at column 7: a Tab of one blank.
        {"tab to 247", 246, std::vector{kTab}, 247, false},
        // From column 8 a Tab is 8 blanks, which would make 255.
        {"tab to 255 refused", 247, std::vector{kTab}, 247, true},
    };
    // clang-format on
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        startAt(1, 1);
        feed(text(std::string(static_cast<std::size_t>(c.typed), 'a')));
        // 255 characters from column 1 are three full rows of 80 and 15 on the fourth, so row 4 is
        // where a refused key could show.
        const std::string before = pc().row(4);
        feed(c.then);
        EXPECT_EQ(run->editor.length, c.length);
        EXPECT_EQ(toneDividers(), c.refused ? kWarning : kSilent);
        if (c.refused) {
            EXPECT_EQ(line(), std::string(static_cast<std::size_t>(c.typed), 'a'));
            EXPECT_EQ(pc().row(4), before);
        }
    }
}

// cutItem() gives an offset and a length into the line. It does not accept a line in which a comma
// ends an unquoted item, or in which more than blanks and tabs follows a closing quote. The item
// is cut even then: A,B gives A, not accepted.
TEST_F(LineInput, CutsTheItemOutOfTheLine) {
    struct CutCase {
        std::string line;
        std::string item;
        bool accepted;
    };
    // clang-format off
    const std::vector<CutCase> cases = {
        {"", "", true},
        {"    ", "", true},
        {"  SCORES.DAT  ", "SCORES.DAT", true},
        {"\"  A B \"", "  A B ", true},
        {"\"ABC", "ABC", true},
        {"\"A,B\"", "A,B", true},
        {"A,B", "A", false},
        {"\"AB\"   ", "AB", true},
        {"\"AB\" \t", "AB", true},
        {"\"AB\"x", "AB", false},
        {"A\"B", "A\"B", true},
        {"\t A", "A", true},
        // Only blanks are taken off the end of an unquoted item.
        {"A\t", "A\t", true},
        {"A ,", "A", false},
        {",", "", false},
    };
    // clang-format on
    for (const CutCase& c : cases) {
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(c.line.data()), c.line.size());
        const CutItem cut = cutItem(bytes);
        EXPECT_EQ(c.line.substr(cut.offset, cut.length), c.item) << c.line;
        EXPECT_EQ(cut.accepted, c.accepted) << c.line;
    }
}

const std::string kPrompt = "Enter name of Score file to print";

TEST_F(LineInput, PromptQuestionMarkAndItem) {
    pc().keyboard.pushText("  SCORES.DAT  \r");
    const values::ByteString got =
        inputLine(*run, values::ByteString::constant(kPrompt), true, true);
    EXPECT_EQ(item(got), "SCORES.DAT");
    EXPECT_TRUE(got.isTemporary());
    // Two of the three blanks after the question mark were typed, so the screen keeps what the
    // item loses.
    EXPECT_EQ(pc().trimmedRow(1), kPrompt + "?   SCORES.DAT");
    EXPECT_EQ(cursor(), (io::CursorPosition{2, 1}));
    EXPECT_TRUE(toneDividers().empty());
    EXPECT_FALSE(pc().screen().cursorVisible());
}

TEST_F(LineInput, EmptyLineGivesTheEmptyText) {
    pc().keyboard.pushText("\r");
    const values::ByteString got = inputLine(*run, values::ByteString::constant("P"), false, true);
    EXPECT_EQ(got.kind(), values::TextKind::Empty);
    EXPECT_EQ(pc().trimmedRow(1), "P");
}

TEST_F(LineInput, NoLineEndAfterLeavesTheCursorWhereEnterWasPressed) {
    pc().keyboard.pushText("ABCD");
    pc().keyboard.pushKey(kLeft);
    pc().keyboard.pushKey(kLeft);
    pc().keyboard.pushKey(kEnter);
    // The prompt takes columns 1 to 3 with its question mark and blank, ABCD 4 to 7, and two Lefts
    // from column 8 give 6. Enter takes the whole line, not just the part before the cursor.
    const values::ByteString got = inputLine(*run, values::ByteString::constant("P"), true, false);
    EXPECT_EQ(item(got), "ABCD");
    EXPECT_EQ(cursor(), (io::CursorPosition{1, 6}));
}

TEST_F(LineInput, RejectedLineIsAskedForAgain) {
    // Both answers are queued at once: the first is rejected for its comma, the second has the
    // comma inside quotes and is taken.
    pc().keyboard.pushText("A,B\r\"A,B\"\r");
    const values::ByteString got =
        inputLine(*run, values::ByteString::constant(kPrompt), true, true);
    EXPECT_EQ(item(got), "A,B");
    EXPECT_EQ(pc().trimmedRow(1), kPrompt + "? A,B");
    EXPECT_EQ(pc().trimmedRow(2), "?Redo from start");
    EXPECT_EQ(pc().trimmedRow(3), kPrompt + "? \"A,B\"");
    EXPECT_EQ(cursor(), (io::CursorPosition{4, 1}));
    // The rejected item did not stay behind.
    EXPECT_EQ(run->strings.temporariesHeld(), 1);
}

TEST_F(LineInput, SixteenRedosInARow) {
    for (int i = 0; i < 16; ++i) pc().keyboard.pushText("A,B\r");
    pc().keyboard.pushText("OK\r");
    // 16 rejected lines make 32 rows, the accepted one a 33rd, and its line end the 34th:
    // the screen scrolled 10 times, so rows 1 to 22 hold the last rejected lines.
    const values::ByteString got = inputLine(*run, values::ByteString::constant("P"), true, true);
    EXPECT_EQ(item(got), "OK");
    // Had the rejected items been kept, 17 would be held here.
    EXPECT_EQ(run->strings.temporariesHeld(), 1);
    // After a scroll of 10, an even number, the prompts are still on the odd rows and the messages
    // on the even ones.
    for (int r = 1; r <= 22; ++r) {
        EXPECT_EQ(pc().trimmedRow(r), r % 2 == 1 ? "P? A,B" : "?Redo from start") << r;
    }
    EXPECT_EQ(pc().trimmedRow(23), "P? OK");
    EXPECT_EQ(pc().trimmedRow(24), "");
    EXPECT_EQ(cursor(), (io::CursorPosition{24, 1}));
}

TEST_F(LineInput, FailureWhileTheItemIsMadeShowsOverflowThenRedo) {
    // Every temporary slot is held, so the item cannot be made.
    for (int i = 0; i < values::kTemporarySlots; ++i) {
        std::span<std::uint8_t> fill;
        run->strings.makeTemporary(1, fill);
        fill[0] = 'z';
    }
    pc().keyboard.pushText("AB\rCD\r");
    const values::ByteString got = inputLine(*run, values::ByteString::constant("P"), true, true);
    EXPECT_EQ(pc().trimmedRow(1), "P? AB");
    EXPECT_EQ(pc().trimmedRow(2), "Overflow");
    EXPECT_EQ(pc().trimmedRow(3), "?Redo from start");
    EXPECT_EQ(pc().trimmedRow(4), "P? CD");
    EXPECT_EQ(item(got), "CD");
    // Only CD is held at the end, so the failure must have let go of the slots filled above;
    // otherwise the second line would have failed too.
    EXPECT_EQ(run->strings.temporariesHeld(), 1);
}

TEST_F(LineInput, TwoRefusedKeysInQuickSuccession) {
    pc().keyboard.pushKey(kUp);
    pc().keyboard.pushKey(kUp);
    pc().keyboard.pushKey(kEnter);
    inputLine(*run, values::ByteString::constant("P"), false, true);
    // The call returns before the last tone ends at tick 4 * 32 = 128. Moving the clock on lets
    // that tone run out, so its end can be checked like the others.
    pc().speaker.advance(100);
    const auto& log = pc().speaker.log();
    ASSERT_EQ(log.size(), 4u);
    // 1000 Hz then 500 Hz, 32 ticks each, for each key; no tone is cut short and each starts
    // when the one before has run out.
    const std::uint16_t dividers[4] = {kDivider1000, kDivider500, kDivider1000, kDivider500};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].divider, dividers[i]);
        EXPECT_EQ(log[i].start_tick, 32 * i);
        EXPECT_EQ(log[i].end_tick, 32 * i + 32);
        EXPECT_FALSE(log[i].cutOff);
    }
}

TEST_F(LineInput, TheWarningReturnsWhileItsSecondToneSounds) {
    pc().keyboard.pushKey(kF1);
    pc().keyboard.pushKey(kEnter);
    inputLine(*run, values::ByteString::constant("P"), false, true);
    // The warning waits out its first tone, 32 ticks, then starts the second and returns, so
    // typing is not held up for the full 64.
    EXPECT_EQ(pc().speaker.now_ticks(), 32u);
    EXPECT_TRUE(pc().speaker.sounding());
}

// The break key ends the line and the run: the run's top carries the break end out.
TEST_F(LineInput, BreakKeyEndsTheRun) {
    struct BreakCase {
        const char* name;
        bool asCtrlC;
    };
    for (const BreakCase c : {BreakCase{"break key", false}, BreakCase{"ctrl c", true}}) {
        SCOPED_TRACE(c.name);
        reset();
        pc().keyboard.pushText("AB");
        if (c.asCtrlC) {
            // Ctrl+C comes as a key with the character code 3 and must end the run just as the
            // break key does.
            pc().keyboard.pushKey(KeyCode{3, 46});
        } else {
            pc().keyboard.pushBreak();
        }
        pc().keyboard.pushText("C\r");
        EXPECT_THROW(inputLine(*run, values::ByteString::constant("P"), true, true),
                     base::BreakEnd);
        EXPECT_EQ(pc().trimmedRow(1), "P? AB");  // the key after the break is not taken
        EXPECT_EQ(pc().keyboard.pending(), 2u);
        // The editor has to be switched off on the way out through the exception too.
        EXPECT_FALSE(run->editor.active);
    }
}

TEST_F(LineInput, EnterEndsInsertModeForTheNextLine) {
    pc().keyboard.pushText("AB");
    pc().keyboard.pushKey(kIns);
    pc().keyboard.pushKey(kEnter);
    inputLine(*run, values::ByteString::constant("P"), false, true);
    // Ins switched insert mode on, and no key but Enter came after it. A mode left on would carry
    // over into the next prompt.
    EXPECT_FALSE(run->editor.insertMode);
    EXPECT_FALSE(run->editor.active);
}

}  // namespace
}  // namespace brenk::input
