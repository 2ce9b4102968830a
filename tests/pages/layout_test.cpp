// The layout's rules on small streams: each row a stream and the sheets it must give, written
// out by hand (a sheet as its lines, a blank for an empty cell, and the overstrikes).
#include "pages/layout.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace brenk::pages {
namespace {

// A copy of one sheet in a form that a table row can spell out, kept after the layout has gone on
// to the next sheet.
struct SheetSeen {
    std::vector<std::string> lines;  // codes as bytes, ' ' for an empty cell; no trailing empty
    std::vector<Sheet::Overstrike> overstrikes;
    // Compares the overstrikes in order too, so a row must list them in the order the layout
    // reports them.
    bool operator==(const SheetSeen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show sheets in failure
// messages. The overstrike's code goes through int because a std::uint8_t would print as a
// character.
void PrintTo(const SheetSeen& s, std::ostream* os) {
    *os << "{";
    for (const auto& l : s.lines) *os << "\"" << l << "\" ";
    for (const auto& o : s.overstrikes)
        *os << "[" << o.line << "," << o.column << "," << int(o.code) << "] ";
    *os << "}";
}

class Collector final : public SheetConsumer {
  public:
    // Copies what it needs from the sheet during the call and answers as a consumer does: 0 to go
    // on, an errno value to stop.
    int sheet(const Sheet& sheet) override {
        SheetSeen seen;
        for (int i = 0; i < sheet.lineCount(); ++i) {
            std::string line;
            // An empty cell holds 0 and is written as a blank, so the row "AB\nC" expects "  C" on
            // its second line.
            for (const auto code : sheet.line(i)) line += code == 0 ? ' ' : static_cast<char>(code);
            // Empty lines are kept here and only the trailing ones are popped after the loop, so
            // an inner empty line still holds its place, as in {"", "B"}.
            seen.lines.push_back(line);
        }
        while (!seen.lines.empty() && seen.lines.back().empty()) seen.lines.pop_back();
        seen.overstrikes.assign(sheet.overstrikes().begin(), sheet.overstrikes().end());
        sheets.push_back(seen);
        // The sheet is counted before the comparison, so failAt 2 fails the second sheet, which is
        // itself kept. The default 0 never matches, as the size is at least 1 here.
        return sheets.size() == failAt ? ENOSPC : 0;
    }
    std::vector<SheetSeen> sheets;
    std::size_t failAt = 0;
};

// Takes the string's own length, so a NUL byte inside a stream is passed on like the others.
std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

struct Case {
    const char* what;
    std::string stream;
    int lines;  // a sheet's lines
    std::vector<SheetSeen> sheets;
};

// Kept apart and joined with +, because a hex escape takes in every hex digit after it: "\x8cB" in
// one literal would be read as a single escape, not as code 140 and a B.
const std::string k140 = "\x8c";

// clang-format off
const std::vector<Case> kCases = {
    {"glyphs in the next columns", "AB", 64, {{{"AB"}, {}}}},
    {"CR LF: the next line from column 0", "AB\r\n CD", 64, {{{"AB", " CD"}, {}}}},
    {"LF alone keeps the column", "AB\nC", 64, {{{"AB", "  C"}, {}}}},
    {"CR overprints: both glyphs kept", "A\rB", 64, {{{"A"}, {{0, 0, 'B'}}}}},
    {"underlining a word", "AB\r__", 64, {{{"AB"}, {{0, 0, '_'}, {0, 1, '_'}}}}},
    {"the same glyph twice is one glyph", "A\rA", 64, {{{"A"}, {}}}},
    {"a blank struck over puts no ink", "A\r ", 64, {{{"A"}, {}}}},
    {"BS moves one column left", "ABC\bD", 64, {{{"ABC"}, {{0, 2, 'D'}}}}},
    {"BS stops at column 0", "\b\bA", 64, {{{"A"}, {}}}},
    {"HT to the next multiple of 8", "A\tB", 64, {{{"A       B"}, {}}}},
    {"HT from a tab stop goes a whole stop", "ABCDEFGH\tI\t\tJ", 64,
     {{{"ABCDEFGH        I               J"}, {}}}},
    {"other control bytes take no column", std::string("A\0\x01\x07\x0b\x1b\x1f" "B", 8), 64,
     {{{"AB"}, {}}}},
    {"a column past the 80th still prints", std::string(85, 'x'), 64,
     {{{std::string(85, 'x')}, {}}}},
    {"columns past the 256th are dropped", std::string(300, 'x') + "\r\ny", 64,
     {{{std::string(256, 'x'), "y"}, {}}}},
    {"codes 128 to 255 are kept as codes", "\x9a\xc9\xcd", 64, {{{"\x9a\xc9\xcd"}, {}}}},
    {"255 is a blank", "A\xff" "B", 64, {{{"A B"}, {}}}},
    {"140 takes one blank column", k140 + "TITLE", 64, {{{" TITLE"}, {}}}},
    {"140 begins a new sheet after printed text", "A\r\n" + k140 + "B", 64,
     {{{"A"}, {}}, {{" B"}, {}}}},
    {"140 on an empty sheet goes to its top", "\r\n\r\n" + k140 + "B", 64, {{{" B"}, {}}}},
    {"140 after blanks only goes to the top", "   \r\n" + k140 + "B", 64, {{{" B"}, {}}}},
    {"140 in mid-line keeps the columns", "AB" + k140 + "C", 64,
     {{{"AB"}, {}}, {{"   C"}, {}}}},
    {"140 at the end leaves no empty sheet", "A\r\n" + k140, 64, {{{"A"}, {}}}},
    {"FF begins a new sheet, keeping the column", "A\fB", 64, {{{"A"}, {}}, {{" B"}, {}}}},
    {"FF at the top of an empty sheet makes no page", "\f\fA\f\f", 64, {{{"A"}, {}}}},
    {"a stream of blanks makes no page", "    \r\n  \r\n", 64, {}},
    {"a line below the last continues on a new sheet", "1\r\n2\r\n3\r\n4", 3,
     {{{"1", "2", "3"}, {}}, {{"4"}, {}}}},
    {"blank lines past the end count on the new sheet", "A\r\n\r\n\r\n\r\nB", 3,
     {{{"A"}, {}}, {{"", "B"}, {}}}},
    {"a full sheet, then 140: no empty page between", "1\r\n2\r\n3\r\n" + k140 + "4", 3,
     {{{"1", "2", "3"}, {}}, {{" 4"}, {}}}},
    {"overprints are per sheet", "A\rB\r\n" + k140 + "C\bC", 64,
     {{{"A"}, {{0, 0, 'B'}}}, {{" C"}, {}}}},
};
// clang-format on

std::vector<SheetSeen> layOut(const Case& c, bool byteByByte) {
    // Declared before the layout, which hands its sheets to it until finish returns.
    Collector collector;
    Layout layout(c.lines, collector);
    const auto stream = bytes(c.stream);
    if (byteByByte) {
        // A feed of one byte each makes the layout carry its whole state, such as the column and
        // the unfinished sheet, from call to call.
        for (const auto b : stream) EXPECT_EQ(layout.feed({&b, 1}), 0);
    } else {
        EXPECT_EQ(layout.feed(stream), 0);
    }
    // Hands on the last sheet if it has ink; without this call a row such as "AB" would give no
    // sheet.
    EXPECT_EQ(layout.finish(), 0);
    return collector.sheets;
}

TEST(Layout, RulesOnSmallStreams) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The same sheets must come out whole or byte by byte, so the result cannot depend on
        // where a stream is cut, for example between CR and LF.
        EXPECT_EQ(layOut(c, false), c.sheets);
        EXPECT_EQ(layOut(c, true), c.sheets);
    }
}

TEST(Layout, ASheetIsHandedOnAsSoonAsItIsFinished) {
    Collector collector;
    Layout layout(64, collector);
    EXPECT_EQ(layout.feed(bytes(k140 + "PAGE 1\r\n")), 0);
    // The line is complete but the sheet is not: later bytes could still print on it, so nothing
    // is handed on until the next code 140.
    EXPECT_TRUE(collector.sheets.empty());
    EXPECT_EQ(layout.feed(bytes(k140)), 0);
    ASSERT_EQ(collector.sheets.size(), 1u);
    EXPECT_EQ(collector.sheets[0].lines, std::vector<std::string>{" PAGE 1"});
    EXPECT_EQ(layout.feed(bytes("PAGE 2")), 0);
    EXPECT_EQ(collector.sheets.size(), 1u);
    EXPECT_EQ(layout.finish(), 0);
    ASSERT_EQ(collector.sheets.size(), 2u);
    EXPECT_EQ(collector.sheets[1].lines, std::vector<std::string>{" PAGE 2"});
    // A second finish adds nothing.
    EXPECT_EQ(layout.finish(), 0);
    EXPECT_EQ(collector.sheets.size(), 2u);
}

TEST(Layout, TheConsumersFailureStopsTheLayoutAndIsKept) {
    Collector collector;
    collector.failAt = 2;
    Layout layout(64, collector);
    // The first FF hands on sheet 1 and the second hands on sheet 2, which fails; the 3 and the 4
    // never reach the consumer.
    EXPECT_EQ(layout.feed(bytes("1\f2\f3\f4")), ENOSPC);
    EXPECT_EQ(collector.sheets.size(), 2u);
    // The error is kept: further bytes are answered with ENOSPC and give no sheet, and finish
    // answers the same.
    EXPECT_EQ(layout.feed(bytes("\f5\f")), ENOSPC);
    EXPECT_EQ(layout.finish(), ENOSPC);
    EXPECT_EQ(collector.sheets.size(), 2u);
}

TEST(Layout, OverstrikesOfOneCellAreBoundedAndKeepEveryDifferentGlyph) {
    Collector collector;
    Layout layout(64, collector);
    std::string stream;
    // Each CR returns to column 0, so all 26,000 glyphs strike one cell.
    for (int round = 0; round < 1000; ++round)
        for (char c = 'A'; c <= 'Z'; ++c) stream += std::string(1, c) + "\r";
    EXPECT_EQ(layout.feed(bytes(stream)), 0);
    EXPECT_EQ(layout.finish(), 0);
    ASSERT_EQ(collector.sheets.size(), 1u);
    std::vector<Sheet::Overstrike> expected;
    // The A is the cell's own glyph, so B to Z remain: 25 overstrikes in the order first struck,
    // with the other 999 rounds adding none.
    for (char c = 'B'; c <= 'Z'; ++c) expected.push_back({0, 0, static_cast<std::uint8_t>(c)});
    EXPECT_EQ(collector.sheets[0].overstrikes, expected);
}

// A run of glyphs ends at the first byte below 32 or the page-start byte wherever it stands in
// the run, eight bytes being looked at in one step: every position from 0 to 17, each kind of
// end (a control byte that takes no column, and 140), among codes from 127 to 255 that do not
// end it (139 and 141 beside 140, 255 the blank).
TEST(Layout, ARunEndsAtItsFirstControlByteOrPageStartWhereverItIs) {
    const std::string codes = "\x7f\x80\x8b\x8d\xfe\xdb\x41\x9f\xff\x20\x21\x3f";
    for (std::size_t before = 0; before <= 17; ++before) {
        std::string run;
        for (std::size_t k = 0; k < before; ++k) run += codes[k % codes.size()];
        std::string ink = run;  // the blanks 255 and 32 leave empty cells
        for (char& c : ink)
            if (c == '\xff') c = ' ';
        while (!ink.empty() && ink.back() == ' ') ink.pop_back();
        for (const char end : {'\0', '\x07', '\x1b', '\x1f', '\x8c'}) {
            SCOPED_TRACE(std::to_string(before) + " " +
                         std::to_string(static_cast<unsigned char>(end)));
            Collector collector;
            Layout layout(64, collector);
            const std::string stream = run + end + "XY" + std::string(9, 'z');
            EXPECT_EQ(layout.feed(bytes(stream)), 0);
            EXPECT_EQ(layout.finish(), 0);
            std::vector<SheetSeen> expected;
            if (end != '\x8c') {
                expected.push_back(
                    {{ink + std::string(before - ink.size(), ' ') + "XY" + std::string(9, 'z')},
                     {}});
            } else {
                if (!ink.empty()) expected.push_back({{ink}, {}});
                expected.push_back(
                    {{std::string(before + 1, ' ') + "XY" + std::string(9, 'z')}, {}});
            }
            EXPECT_EQ(collector.sheets, expected);
        }
    }
}

}  // namespace
}  // namespace brenk::pages
