// The title screen on 80 and 40 columns: its cells and where it leaves the cursor.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/sim/simulated_pc.hpp"
#include "io/display.hpp"
#include "report/context.hpp"
#include "report/program.hpp"

namespace brenk::report::test {
namespace {

struct Row {
    char left;
    std::string middle;
    char right;
};

// The seven rows as the box is drawn: corners, double lines, bordered texts of 39 bytes.
std::vector<Row> boxRows() {
    const std::string line(39, '\xCD');
    const std::string blank(39, ' ');
    return {
        {'\xC9', line, '\xBB'},
        {'\xBA', blank, '\xBA'},
        {'\xBA', "    BRENK STUDENT REPORT GENERATOR     ", '\xBA'},
        {'\xBA', "                 by                    ", '\xBA'},
        {'\xBA', "          Dorwen P. Halvick            ", '\xBA'},
        {'\xBA', blank, '\xBA'},
        {'\xC8', line, '\xBC'},
    };
}

struct Screen {
    explicit Screen(std::uint8_t mode) : pc(mode) {
        run = std::make_unique<Context>(pc.machine());
        io::initScreen(*run);
    }
    platform::sim::SimulatedPc pc;
    std::unique_ptr<Context> run;
};

TEST(TitleScreen, EightyColumnsBoxFromColumn20AndCursorOnRow13) {
    Screen s(3);
    printTitleScreen(*s.run);
    const std::vector<Row> rows = boxRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(s.pc.row(static_cast<int>(i) + 1),
                  std::string(19, ' ') + r.left + r.middle + r.right + std::string(20, ' '))
            << "row " << i + 1;
    }
    for (int row = 8; row <= 24; ++row) EXPECT_EQ(s.pc.trimmedRow(row), "") << row;
    EXPECT_EQ(io::cursorPosition(*s.run), (io::CursorPosition{13, 1}));
    EXPECT_EQ(s.pc.screen().cell(0, 19).attr, 7);
    EXPECT_EQ(s.run->strings.temporariesHeld(), 0);
}

TEST(TitleScreen, FortyColumnsEachRowTakesThreeRowsAndThePromptGoesToRow24) {
    Screen s(1);
    printTitleScreen(*s.run);
    // Seven rows of three display rows end at row 22; the five empty lines then scroll the
    // text area three times, so the first box row has gone and the second is at the top.
    const std::vector<Row> rows = boxRows();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const int top = 3 * static_cast<int>(i) - 2;
        EXPECT_EQ(s.pc.row(top), std::string(19, ' ') + r.left + std::string(20, ' '))
            << "box row " << i + 1;
        EXPECT_EQ(s.pc.row(top + 1), r.middle + r.right) << "box row " << i + 1;
        EXPECT_EQ(s.pc.trimmedRow(top + 2), "") << "box row " << i + 1;
    }
    for (int row = 19; row <= 24; ++row) EXPECT_EQ(s.pc.trimmedRow(row), "") << row;
    EXPECT_EQ(s.pc.trimmedRow(25), "");
    EXPECT_EQ(s.pc.screen().cell(24, 0).ch, 0);  // the scrolls leave row 25 alone
    EXPECT_EQ(io::cursorPosition(*s.run), (io::CursorPosition{24, 1}));
}

}  // namespace
}  // namespace brenk::report::test
