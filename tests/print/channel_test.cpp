// Print statements: the fit test of text items, tab items and line ends on both channels.
#include <gtest/gtest.h>

#include <string>

#include "print_fixture.hpp"
#include "values/strings.hpp"

namespace brenk::print::test {
namespace {

using values::ByteString;

// What the printer receives for a line end; the screen takes a single carriage return.
const std::string kCrLf = "\r\n";

// Runs through A to Z again and again, so a text split or shifted at the wrong place differs from
// the expected one: the 41st letter is O.
std::string letters(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('A' + i % 26));
    return s;
}

// Brings the channel to column `column` with letters and starts a plain statement on it.
void startAt(PrintFixture& f, Channel channel, int column) {
    // No format is given, so number items cannot follow. `column` must be below the channel's
    // width, because filling the line ends it and brings the column back to 0, which the assertion
    // would report.
    beginPrint(*f.run, channel, std::nullopt);
    for (int i = 0; i < column; ++i) putByte(*f.run, channel, 'x');
    ASSERT_EQ(currentColumn(*f.run, channel), column);
}

// One tab item: the column it starts from, its argument, whether a line end comes first, and how
// many blanks follow.
struct TabCase {
    int from;
    int argument;
    bool lineEnd;
    int blanks;
};

// Columns counted from 0; a tab argument counts from 1 and wraps modulo the width of 80.
// clang-format off
const TabCase kTabCases[] = {
    {1, 30, false, 28},
    {29, 30, false, 0},
    {40, 30, true, 29},
    {0, 1, false, 0},
    {5, 1, true, 0},
    {5, 0, true, 0},
    {5, -5, true, 0},
    {0, -5, false, 0},
    {5, 81, true, 0},
    {5, 100, false, 14},
    {79, 80, false, 0},
    {0, 80, false, 79},
};
// clang-format on

TEST(TabItem, OnThePrinter) {
    // The target is the argument minus 1, then modulo 80, so 80 gives column 79 and 81 gives
    // column 0. Arguments below 1 give column 0. A target left of the current column needs a line
    // end first: from 40, tab 30 ends the line and writes 29 blanks. From 5, tab 100 goes to
    // column 19 with 14 blanks.
    for (const TabCase& c : kTabCases) {
        SCOPED_TRACE(testing::Message() << "tab " << c.argument << " from " << c.from);
        PrintFixture f;
        startAt(f, Channel::Printer, c.from);
        tabTo(*f.run, static_cast<std::int16_t>(c.argument));
        const std::string expected = std::string(static_cast<std::size_t>(c.from), 'x') +
                                     (c.lineEnd ? kCrLf : "") +
                                     std::string(static_cast<std::size_t>(c.blanks), ' ');
        EXPECT_EQ(f.printed(), expected);
        EXPECT_EQ(currentColumn(*f.run, Channel::Printer), (c.lineEnd ? 0 : c.from) + c.blanks);
    }
}

TEST(TabItem, OnTheScreen) {
    for (const TabCase& c : kTabCases) {
        SCOPED_TRACE(testing::Message() << "tab " << c.argument << " from " << c.from);
        PrintFixture f;
        setCursor(*f.run, 3, 1);
        startAt(f, Channel::Screen, c.from);
        tabTo(*f.run, static_cast<std::int16_t>(c.argument));
        const int row = c.lineEnd ? 4 : 3;
        const int column = (c.lineEnd ? 0 : c.from) + c.blanks;
        // Cursor positions count from 1 while columns count from 0, hence the added 1.
        EXPECT_EQ(f.cursor(), (CursorPosition{static_cast<std::uint8_t>(row),
                                              static_cast<std::uint8_t>(column + 1)}));
        EXPECT_EQ(f.pc.trimmedRow(3), std::string(static_cast<std::size_t>(c.from), 'x'));
        EXPECT_EQ(f.pc.trimmedRow(4), "");
    }
}

TEST(TabItem, WrapsModuloTheFortyColumnScreen) {
    PrintFixture f(1);
    startAt(f, Channel::Screen, 10);
    // 45 minus 1 is 44, and 44 modulo 40 is 4. That is left of column 10, so the item moves to row
    // 2, where column 4 is cursor column 5.
    tabTo(*f.run, 45);  // column 4 of the next line
    EXPECT_EQ(f.cursor(), (CursorPosition{2, 5}));
}

struct FitCase {
    const char* what;
    int from;
    // A std::string, because some cases hold zero bytes that would end a C string early.
    std::string text;
    ItemEnding ending;
    std::string expected;  // printed after the `from` letters x
    int column;            // printer column afterwards
};

TEST(TextItem, FitTestAndLineEndsOnThePrinter) {
    // The lengths sit on the edges of the rule. At column 40, 41 bytes would reach 81 and go to a
    // new line; at column 39 they reach exactly 80 and stay. A 100-byte text fits nowhere, so at
    // column 0 it gets no line end in front and wraps after 80 bytes, leaving the column at 20.
    const std::string t41 = letters(41);
    const std::string t80 = letters(80);
    const std::string t100 = letters(100);
    // clang-format off
    const FitCase cases[] = {
        {"41 bytes at column 40 start a new line", 40, t41, ItemEnding::Continue, kCrLf + t41, 41},
        {"41 bytes at column 39 fill the line, which ends by itself", 39, t41, ItemEnding::Continue, t41 + kCrLf, 0},
        {"80 bytes and a line end give an empty line", 0, t80, ItemEnding::NewLine, t80 + kCrLf + kCrLf, 0},
        {"a text longer than a line starts at column 0 and wraps", 0, t100, ItemEnding::Continue, t100.substr(0, 80) + kCrLf + t100.substr(80), 20},
        {"a text longer than a line on a begun line", 5, t100, ItemEnding::Continue, kCrLf + t100.substr(0, 80) + kCrLf + t100.substr(80), 20},
        {"exactly the room left", 70, letters(10), ItemEnding::Continue, letters(10) + kCrLf, 0},
        {"the empty text never ends a line", 50, "", ItemEnding::Continue, "", 50},
        {"the empty text with a line end", 50, "", ItemEnding::NewLine, kCrLf, 0},
        {"byte 13 restarts the column inside the item", 0, "AB\rCD", ItemEnding::Continue, "AB\r\nCD", 2},
        {"bytes below 32 do not count", 0, std::string("ABCDE") + std::string(25, '\0'), ItemEnding::Continue, std::string("ABCDE") + std::string(25, '\0'), 5},
    };
    // clang-format on
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        PrintFixture f;
        startAt(f, Channel::Printer, c.from);
        printText(*f.run, ByteString::constant(c.text), c.ending);
        EXPECT_EQ(f.printed(), std::string(static_cast<std::size_t>(c.from), 'x') + c.expected);
        // A full line ends by itself and leaves column 0, so a requested line end after 80 bytes
        // produces an additional empty line.
        EXPECT_EQ(currentColumn(*f.run, Channel::Printer), c.column);
    }
}

TEST(TextItem, ZeroBytesInAFieldLeaveMoreRoomForTheTab) {
    PrintFixture f;
    const std::string field = std::string("ABCDE") + std::string(25, '\0');
    beginPrint(*f.run, Channel::Printer, std::nullopt);
    printText(*f.run, ByteString::constant(field), ItemEnding::Continue);
    // Tab 32 means column 31. The 25 zero bytes are sent but not counted, so the column is 5 and
    // 26 blanks follow; counting all 30 bytes would give just one.
    tabTo(*f.run, 32);
    EXPECT_EQ(f.printed(), field + std::string(26, ' '));
}

TEST(TextItem, FitTestOnTheScreen) {
    PrintFixture f(1);
    setCursor(*f.run, 2, 1);
    // From column 21 of 40, 20 letters would need 41 columns, so they go to row 3. The next 20
    // fill that row exactly and the cursor moves to row 4 by itself. The empty item's line end
    // then leaves row 4 empty.
    startAt(f, Channel::Screen, 21);
    printText(*f.run, ByteString::constant(letters(20)), ItemEnding::Continue);  // does not fit
    EXPECT_EQ(f.pc.trimmedRow(3), letters(20));
    printText(*f.run, ByteString::constant(letters(20)), ItemEnding::Continue);  // fits exactly
    EXPECT_EQ(f.pc.row(3), letters(20) + letters(20));
    EXPECT_EQ(f.cursor(), (CursorPosition{4, 1}));
    printText(*f.run, ByteString{}, ItemEnding::NewLine);
    EXPECT_EQ(f.cursor(), (CursorPosition{5, 1}));
    EXPECT_EQ(f.pc.trimmedRow(4), "");
}

TEST(TextItem, TemporaryIsReleasedAfterItsBytesAreWritten) {
    PrintFixture f;
    beginPrint(*f.run, Channel::Screen, std::nullopt);
    const ByteString t = values::blanks(f.run->strings, 3);
    // The blanks are the one temporary held; printText has to give it back, or string space would
    // fill up as statements run.
    ASSERT_EQ(f.run->strings.temporariesHeld(), 1);
    printText(*f.run, t, ItemEnding::Continue);
    EXPECT_EQ(f.run->strings.temporariesHeld(), 0);
    EXPECT_EQ(f.cursor(), (CursorPosition{1, 4}));
}

TEST(ScreenChannel, TabByteWritesBlanksToTheNextMultipleOfEight) {
    struct Case {
        int from;
        int to;  // column from 0, or -1 for column 0 of the next row
    };
    // From 75 or 79 the next multiple of eight is 80, the width of the row, so the blanks fill the
    // row and the cursor goes to the start of row 2.
    const Case cases[] = {{0, 8}, {3, 8}, {7, 8}, {8, 16}, {75, -1}, {79, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        PrintFixture f;
        startAt(f, Channel::Screen, c.from);
        putByte(*f.run, Channel::Screen, 9);
        if (c.to < 0) {
            EXPECT_EQ(f.cursor(), (CursorPosition{2, 1}));
            EXPECT_EQ(f.pc.row(1), std::string(static_cast<std::size_t>(c.from), 'x') +
                                       std::string(static_cast<std::size_t>(80 - c.from), ' '));
        } else {
            EXPECT_EQ(f.cursor(), (CursorPosition{1, static_cast<std::uint8_t>(c.to + 1)}));
            EXPECT_NE(f.cell(1, c.to), 9);
        }
    }
}

// The one carriage return also moves down a row; a line feed sent after it would risk leaving an
// empty row.
TEST(ScreenChannel, LineEndIsOneCarriageReturn) {
    PrintFixture f;
    startAt(f, Channel::Screen, 12);
    lineEnd(*f.run, Channel::Screen);
    EXPECT_EQ(f.cursor(), (CursorPosition{2, 1}));
    EXPECT_EQ(currentColumn(*f.run, Channel::Screen), 0);
}

TEST(NumberItem, FormatThatIsNotAConstantIsCopiedForTheStatement) {
    PrintFixture f;
    values::StringSpace& space = f.run->strings;
    // An id next to kFormatCopy, so the test's own variable does not collide with the one that
    // holds the statement's copy.
    const values::VariableId var = kFormatCopy + 1;
    values::assignText(space, var, ByteString::constant("A##"));
    beginPrint(*f.run, Channel::Printer, space.variable(var));
    // Changes the variable while the statement is running. Both numbers must still use "A##",
    // which is applied afresh to each of them and gives "A 5" and "A 7".
    values::assignText(space, var, ByteString::constant("B###"));
    printNumber(*f.run, values::Single::constant(5), ItemEnding::Continue);
    printNumber(*f.run, values::Single::constant(7), ItemEnding::NewLine);
    EXPECT_EQ(f.printed(), "A 5A 7\r\n");

    // A temporary format is taken over by the statement's copy.
    const ByteString temporary = values::repeatChar(space, 3, '#');
    beginPrint(*f.run, Channel::Printer, temporary);
    // The temporary is already released when the statement begins, not after its first number.
    EXPECT_EQ(space.temporariesHeld(), 0);
    printNumber(*f.run, values::Single::constant(42), ItemEnding::Continue);
    // printed() gathers everything since the fixture was made, so the earlier line comes first;
    // "###" pads 42 to three places.
    EXPECT_EQ(f.printed(), "A 5A 7\r\n 42");
}

TEST(NumberItem, NeedsAFormat) {
    PrintFixture f;
    beginPrint(*f.run, Channel::Printer, std::nullopt);
    // The missing format is reported when the number is printed, not by beginPrint, and nothing
    // reaches the printer.
    EXPECT_EQ(errorCodeOf(
                  [&] { printNumber(*f.run, values::Single::constant(1), ItemEnding::Continue); }),
              5);
    EXPECT_EQ(f.printed(), "");
}

TEST(PrinterChannel, UnavailablePrinterFailsAtTheFirstItemThatNeedsIt) {
    platform::sim::SimulatedPc pc;
    // The port is switched off before the context and its printers are set up, which is why this
    // test builds them by hand and does not use the fixture.
    pc.printer.port(0).present = false;
    auto run = std::make_unique<Context>(pc.machine());
    io::initScreen(*run);
    io::initPrinters(*run);
    beginPrint(*run, Channel::Printer, std::nullopt);
    // 0 means that no error was raised: an empty text without a line end sends no byte, so it does
    // not need the printer. The text "X" and the blanks of tab 5 do, and both fail with 68.
    EXPECT_EQ(errorCodeOf([&] { printText(*run, ByteString{}, ItemEnding::Continue); }), 0);
    EXPECT_EQ(
        errorCodeOf([&] { printText(*run, ByteString::constant("X"), ItemEnding::Continue); }), 68);
    EXPECT_EQ(errorCodeOf([&] { tabTo(*run, 5); }), 68);
    EXPECT_TRUE(pc.printed().empty());
}

}  // namespace
}  // namespace brenk::print::test
