// The display: set-up and mode choice, clearing, the control bytes, wrap and scroll, cursor.
#include <gtest/gtest.h>

#include <string>

#include "io/context.hpp"
#include "support/screen_fixture.hpp"

namespace brenk::io {
namespace {

using DisplayFixture = brenk::test::ScreenFixture<io::Context>;

// Text is written first so that the clear has something to remove. Simulated cells count from 0
// and cursor positions from 1, so row 25 is cell row 24. That row is filled with character 0
// instead of blanks, which lets later tests tell it from the text area.
TEST(ScreenSetUp, ClearedScreenHasBlankTextAreaZeroFunctionKeyRowAndHomeCursor) {
    DisplayFixture f;
    f.writeScreen("SOME TEXT\rMORE");
    clearScreen(*f.run);
    for (int row = 1; row <= 24; ++row) {
        for (int col = 1; col <= 80; ++col) {
            ASSERT_EQ(f.pc.screen().cell(row - 1, col - 1), (platform::Cell{32, 7}))
                << row << "," << col;
        }
    }
    for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(f.pc.screen().cell(24, col - 1), (platform::Cell{0, 7})) << col;
    }
    EXPECT_EQ(f.cursor(), (CursorPosition{1, 1}));
    EXPECT_EQ(f.pc.screen().cursorRow(), 0);
    EXPECT_EQ(f.pc.screen().cursorColumn(), 0);
    EXPECT_FALSE(f.pc.screen().cursorVisible());
}

struct ModeCase {
    // The video mode the machine is in before set-up.
    int found;
    int mode;
    int width;
    // First and last scan line of the normal cursor shape.
    int top;
    int bottom;
};

TEST(ScreenSetUp, ModeFoundAtStartUpChoosesTextModeWidthAndCursorShape) {
    // clang-format off
    const ModeCase cases[] = {
        {0, 0, 40, 6, 7},
        {1, 1, 40, 6, 7},
        {2, 2, 80, 6, 7},
        {3, 3, 80, 6, 7},
        {4, 0, 40, 6, 7},
        {5, 0, 40, 6, 7},
        {6, 2, 80, 6, 7},
        {7, 7, 80, 11, 12},
        {8, 3, 80, 6, 7},
        {19, 3, 80, 6, 7},
        {255, 3, 80, 6, 7},
    };
    // clang-format on
    for (const ModeCase& c : cases) {
        DisplayFixture f(static_cast<std::uint8_t>(c.found));
        SCOPED_TRACE(c.found);
        EXPECT_EQ(f.pc.screen().mode(), c.mode);
        EXPECT_EQ(f.pc.screen().width(), c.width);
        EXPECT_EQ(screenWidth(*f.run), c.width);
        // Hidden after set-up: the shape with the hide bit.
        EXPECT_EQ(f.pc.screen().cursorShape(),
                  (platform::CursorShape{static_cast<std::uint8_t>(c.top | 0x20),
                                         static_cast<std::uint8_t>(c.bottom)}));
        // Showing the cursor takes the hide bit off the start line: 6 | 0x20 is 38 while hidden,
        // and 6 again here.
        showCursor(*f.run, false);
        EXPECT_EQ(f.pc.screen().cursorShape(),
                  (platform::CursorShape{static_cast<std::uint8_t>(c.top),
                                         static_cast<std::uint8_t>(c.bottom)}));
        showCursor(*f.run, true);
        EXPECT_EQ(f.pc.screen().cursorShape(),
                  (platform::CursorShape{4, static_cast<std::uint8_t>(c.bottom)}));
        EXPECT_TRUE(f.pc.screen().cursorVisible());
        hideCursor(*f.run);
        EXPECT_FALSE(f.pc.screen().cursorVisible());
        // Row 25 is filled across the width only.
        EXPECT_EQ(f.cell(25, c.width), 0);
        // Cell 40 is the first one past a 40-column row. A fill of 80 cells would have left 0
        // there.
        if (c.width == 40) {
            EXPECT_EQ(f.pc.screen().cell(24, 40).ch, 32);
        }
    }
}

// Builds the machine and context by hand, because the fixture has already set the screen up by the
// time a test gets it.
TEST(ScreenSetUp, HookRunsAfterTheModeIsSetAndBeforeTheClear) {
    platform::sim::SimulatedPc pc(3);
    auto run = std::make_unique<io::Context>(pc.machine());
    // Both flags start at the value the test rejects, so a hook that is never called fails too.
    bool hidden = false;
    bool rowZeroFilled = true;
    initScreen(*run, [&] {
        // The hidden cursor shows that the mode and cursor are done, and the unfilled row 25 that
        // the clear is still to come.
        hidden = !pc.screen().cursorVisible();
        rowZeroFilled = pc.screen().cell(24, 0).ch == 0;
    });
    EXPECT_TRUE(hidden);
    EXPECT_FALSE(rowZeroFilled);
    EXPECT_EQ(pc.screen().cell(24, 0).ch, 0);
}

TEST(ScreenOutput, LetterInLastColumnWrapsAndLineEndThenLeavesAnEmptyRow) {
    DisplayFixture f;
    setCursor(*f.run, 3, 1);
    const std::string letters(80, 'X');
    // Exactly one full row. The cursor wraps at once with the 80th letter, not on the next one, so
    // the carriage return acts on row 4 and leaves it empty.
    f.writeScreen(letters);
    EXPECT_EQ(f.pc.row(3), letters);
    EXPECT_EQ(f.cursor(), (CursorPosition{4, 1}));
    f.writeScreen("\r");
    EXPECT_EQ(f.pc.trimmedRow(4), "");
    EXPECT_EQ(f.cursor(), (CursorPosition{5, 1}));
    // The firmware cursor follows.
    EXPECT_EQ(f.pc.screen().cursorRow(), 4);
    EXPECT_EQ(f.pc.screen().cursorColumn(), 0);
}

TEST(ScreenOutput, FortyColumnsWrapAtColumnForty) {
    DisplayFixture f(1);
    f.writeScreen(std::string(40, 'A') + "B");
    EXPECT_EQ(f.pc.row(1), std::string(40, 'A'));
    EXPECT_EQ(f.cell(2, 1), 'B');
    EXPECT_EQ(f.cursor(), (CursorPosition{2, 2}));
}

// Fills rows 1 to 24 with a letter each ('a' on row 1 ...), then moves the cursor to row 24.
void fillTextArea(DisplayFixture& f, int lastColumn) {
    // One letter at the start of each row, 'a' on row 1 to 'x' on row 24. Nothing here passes the
    // last row, so the fill itself doesn't scroll.
    for (int row = 1; row <= 24; ++row) {
        setCursor(*f.run, static_cast<std::uint8_t>(row), 1);
        f.writeScreen(std::string(1, static_cast<char>('a' + row - 1)));
    }
    // The column decides whether the byte under test scrolls: a letter or a cursor right does so
    // only from the last one.
    setCursor(*f.run, 24, static_cast<std::uint8_t>(lastColumn));
}

TEST(ScreenOutput, BytesThatPassRowTwentyFourScrollTheTextAreaOnly) {
    struct Case {
        const char* what;
        int column;
        std::string bytes;
    };
    // clang-format off
    const Case cases[] = {
        {"carriage return", 1, "\r"},
        {"line feed", 1, "\n"},
        {"letter in the last column", 80, "Z"},
        {"cursor right in the last column", 80, "\x1c"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DisplayFixture f;
        fillTextArea(f, c.column);
        // Both values are taken after the fill and before the bytes, so the later comparisons see
        // just the effect of the case.
        const std::uint32_t scrolls = f.run->display.scrolls;
        const std::string row25 = f.pc.row(25);
        f.writeScreen(c.bytes);
        EXPECT_EQ(f.cell(1, 1), 'b');   // the former row 2
        EXPECT_EQ(f.cell(23, 1), 'x');  // the former row 24
        // Z lands in column 80 of row 24 before the scroll lifts that row: "x", 78 blanks and "Z"
        // make the 80 columns of row 23.
        const std::string former24 = c.bytes == "Z" ? "x" + std::string(78, ' ') + "Z" : "x";
        EXPECT_EQ(f.pc.trimmedRow(23), former24);
        EXPECT_EQ(f.pc.trimmedRow(24), "");
        EXPECT_EQ(f.pc.row(25), row25);
        EXPECT_EQ(f.cursor(), (CursorPosition{24, 1}));
        // The scroll is counted, for whoever remembers rows on the text area.
        EXPECT_EQ(f.run->display.scrolls, scrolls + 1);
    }
}

// Byte 29 steps left and 28 right. At a row's edge they go on to the neighbouring row, so left
// from (5, 1) ends at (4, 80) or (4, 40). In the top left corner the cursor stays put.
TEST(ScreenOutput, CursorLeftAndRightBytes) {
    struct Case {
        int width;
        CursorPosition from;
        std::uint8_t byte;
        CursorPosition to;
    };
    // clang-format off
    const Case cases[] = {
        {80, {5, 1}, 29, {4, 80}},
        {40, {5, 1}, 29, {4, 40}},
        {80, {1, 1}, 29, {1, 1}},
        {80, {5, 10}, 29, {5, 9}},
        {80, {5, 10}, 28, {5, 11}},
        {80, {5, 80}, 28, {6, 1}},
        {40, {5, 40}, 28, {6, 1}},
    };
    // clang-format on
    for (const Case& c : cases) {
        DisplayFixture f(c.width == 40 ? 0 : 3);
        // The casts to int matter, since a stream would print these 8-bit values as characters.
        SCOPED_TRACE(testing::Message() << c.width << " " << int(c.from.row) << ","
                                        << int(c.from.column) << " byte " << int(c.byte));
        setCursor(*f.run, c.from.row, c.from.column);
        putScreenByte(*f.run, c.byte);
        EXPECT_EQ(f.cursor(), c.to);
        EXPECT_EQ(f.pc.screen().cursorRow(), c.to.row - 1);
        EXPECT_EQ(f.pc.screen().cursorColumn(), c.to.column - 1);
        EXPECT_EQ(f.pc.trimmedRow(c.from.row), "");  // nothing written
    }
}

// Backspace, tab and escape (8, 9 and 27) have no action of their own at this level. Nine bytes
// from column 5 fill cells 4 to 12 and leave the cursor in column 14.
TEST(ScreenOutput, OtherControlBytesAreShownAsGlyphsAndAdvance) {
    DisplayFixture f;
    setCursor(*f.run, 2, 5);
    const std::uint8_t glyphs[] = {0, 8, 9, 11, 27, 30, 31, 140, 255};
    for (std::uint8_t b : glyphs) putScreenByte(*f.run, b);
    for (std::size_t i = 0; i < std::size(glyphs); ++i) {
        EXPECT_EQ(f.pc.screen().cell(1, static_cast<int>(4 + i)), (platform::Cell{glyphs[i], 7}));
    }
    EXPECT_EQ(f.cursor(), (CursorPosition{2, static_cast<std::uint8_t>(5 + std::size(glyphs))}));
}

// The form feed does the whole clear, including the zero fill of row 25 and the cursor's return to
// the top left.
TEST(ScreenOutput, FormFeedClearsTheScreen) {
    DisplayFixture f;
    setCursor(*f.run, 10, 10);
    f.writeScreen("HELLO\x0c");
    EXPECT_EQ(f.pc.trimmedRow(10), "");
    EXPECT_EQ(f.cell(25, 1), 0);
    EXPECT_EQ(f.cursor(), (CursorPosition{1, 1}));
}

TEST(ScreenOutput, BellSoundsWithoutMovingTheCursor) {
    DisplayFixture f;
    setCursor(*f.run, 3, 7);
    putScreenByte(*f.run, 7);
    EXPECT_EQ(f.cursor(), (CursorPosition{3, 7}));
    EXPECT_EQ(f.pc.trimmedRow(3), "");
    // back() on an empty log would be undefined, so the test stops here if nothing sounded.
    ASSERT_FALSE(f.pc.speaker.log().empty());
    EXPECT_NEAR(f.pc.speaker.log().back().frequency_hz(), 800.0, 1.0);
}

TEST(ScreenOutput, PrinterOutputIsPushedOutBeforeTheDisplayShowsMore) {
    DisplayFixture f;
    // Set by hand to stand for waiting printer output; the flag going off is the sign that it was
    // pushed out.
    f.run->printers.unflushed = true;
    putScreenByte(*f.run, 'A');
    EXPECT_FALSE(f.run->printers.unflushed);

    // While the run is ending, the display no longer waits for the printer.
    f.run->printers.unflushed = true;
    // From here on the same call leaves the flag on but still shows its letter, so both A and B
    // are on row 1.
    f.run->ending = true;
    putScreenByte(*f.run, 'B');
    EXPECT_TRUE(f.run->printers.unflushed);
    EXPECT_EQ(f.pc.trimmedRow(1), "AB");
}

// Values outside the area are moved to the nearest edge: (25, 41) on a 40-column screen becomes
// (24, 40), and (0, 0) becomes (1, 1). Row 25 can't be reached this way.
TEST(ScreenOutput, SetCursorKeepsTheCursorInsideTheTextArea) {
    DisplayFixture f(1);
    setCursor(*f.run, 25, 41);
    EXPECT_EQ(f.cursor(), (CursorPosition{24, 40}));
    setCursor(*f.run, 0, 0);
    EXPECT_EQ(f.cursor(), (CursorPosition{1, 1}));
}

}  // namespace
}  // namespace brenk::io
