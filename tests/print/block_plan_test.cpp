// A block of print statements printed by its plan: whatever the texts' bytes, the numbers, the
// channel, the column it starts at and the lane's size, blocks printed one after the other send
// what the same statements' items send on a printer without a lane, and leave the port's column,
// the statement and the string space as those do.
#include "print/block_plan.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "print_fixture.hpp"
#include "values/strings.hpp"

namespace brenk::print::test {
namespace {

using values::ByteString;

constexpr values::VariableId kName = 1;
constexpr values::VariableId kNote = 2;
constexpr ByteString kFormat = values::literal<"###">();
constexpr ByteString kGap = values::literal<" - ">();
constexpr ByteString kBlank = values::literal<" ">();

struct Block {
    std::string name;
    std::string note;
    double first = 0;
    double second = 0;
};

// The statements of the block, for either road: a variable, a tab, two numbers in "###" with a
// blank after each, a line end; then a variable, a constant and a variable that end the line.
template <class Road>
void block(Road& road, Context& run, const values::Single& first, const values::Single& second) {
    road.begin();
    road.text(1, run.strings.variable(kName), ItemEnding::Continue);
    road.tab(2, 14);
    road.begin(kFormat);
    road.number(3, first, ItemEnding::Continue);
    road.begin();
    road.text(4, kBlank, ItemEnding::Continue);
    road.begin(kFormat);
    road.number(5, second, ItemEnding::Continue);
    road.begin();
    road.text(6, kBlank, ItemEnding::NewLine);
    road.begin();
    road.text(7, run.strings.variable(kNote), ItemEnding::Continue);
    road.text(8, kGap, ItemEnding::Continue);
    road.text(9, run.strings.variable(kName), ItemEnding::NewLine);
}

// A block whose numbers are followed by no blank of its own: a number right before a variable,
// and one that ends the block.
template <class Road>
void tightBlock(Road& road, Context& run, const values::Single& first,
                const values::Single& second) {
    road.begin();
    road.text(1, run.strings.variable(kName), ItemEnding::Continue);
    road.begin(kFormat);
    road.number(2, first, ItemEnding::Continue);
    road.begin();
    road.text(3, run.strings.variable(kNote), ItemEnding::NewLine);
    road.begin(kFormat);
    road.number(4, second, ItemEnding::Continue);
}

// Three numbers of an array, as a record's scores are: with the same text between each two
// (evenly spaced), or with a text of another length before the third.
template <class Road>
void scoresBlock(Road& road, Context& run, const std::array<values::Single, 3>& scores, bool even) {
    road.begin();
    road.text(1, run.strings.variable(kName), ItemEnding::Continue);
    for (std::size_t i = 0; i < scores.size(); ++i) {
        road.begin(kFormat);
        road.number(static_cast<int>(2 + 2 * i), scores[i], ItemEnding::Continue);
        road.begin();
        road.text(static_cast<int>(3 + 2 * i), even || i != 1 ? kBlank : kGap,
                  ItemEnding::Continue);
    }
    road.begin();
    road.text(9, run.strings.variable(kNote), ItemEnding::NewLine);
}

enum class Shape : std::uint8_t { Usual, Tight, EvenScores, UnevenScores };

template <class Road>
void blockOf(Shape shape, Road& road, Context& run, const std::array<values::Single, 3>& values) {
    switch (shape) {
        case Shape::Tight:
            tightBlock(road, run, values[0], values[1]);
            break;
        case Shape::EvenScores:
        case Shape::UnevenScores:
            scoresBlock(road, run, values, shape == Shape::EvenScores);
            break;
        case Shape::Usual:
            block(road, run, values[0], values[1]);
            break;
    }
}

// The items themselves, noting the last mark as a caller notes its site.
struct Items {
    Context& run;
    int mark = 0;
    void begin() { beginPrint(run, print::Channel::Printer); }
    void begin(const ByteString& format) { beginPrint(run, print::Channel::Printer, format); }
    void text(int m, const ByteString& value, ItemEnding ending) {
        mark = m;
        textItem(run, value, ending);
    }
    void tab(int m, std::int16_t column) {
        mark = m;
        tabTo(run, column);
    }
    void number(int m, values::Single value, ItemEnding ending) {
        mark = m;
        numberItem(run, value, ending);
    }
};

struct Outcome {
    std::string sent;
    std::uint8_t column = 0;
    int mark = 0;
    bool format = false;
    std::uint16_t scanned = 0;
    int held = 0;
};

// The blocks printed one after the other on a channel of `width`, from `column`, with a lane
// of `lane` bytes (none for 0), by their plan when `planned`.
Outcome print(const std::vector<Block>& blocks, std::uint8_t width, int column, std::size_t lane,
              bool planned, Shape shape = Shape::Usual) {
    PrintFixture f;
    Context& run = *f.run;
    f.pc.printer.offerLane(lane);
    run.printers.channel.width = width;
    beginPrint(run, print::Channel::Printer);
    printText(run, ByteString::constant(std::string(static_cast<std::size_t>(column), 'x')),
              ItemEnding::Continue);
    const std::size_t before = f.printed().size();
    BlockPlan<int> plan;
    Outcome out;
    for (const Block& b : blocks) {
        values::assignText(run.strings, kName, ByteString::constant(b.name));
        values::assignText(run.strings, kNote, ByteString::constant(b.note));
        // The block's numbers, and a third: the first again.
        const std::array<values::Single, 3> numbers = {values::Single::constant(b.first),
                                                       values::Single::constant(b.second),
                                                       values::Single::constant(b.first)};
        Items items{run};
        const io::PrinterPort* port = io::lanePort(run.printers, run.printers.channel);
        if (planned && port != nullptr) {
            if (!plan.madeFor(run.printers.channel, port->column)) {
                PlanMaker<int> maker(run, plan);
                blockOf(shape, maker, run, numbers);
                maker.finish();
            }
            if (plan.print(run)) {
                out.mark = plan.lastMark();
                continue;
            }
        }
        blockOf(shape, items, run, numbers);
        out.mark = items.mark;
    }
    out.sent = f.printed().substr(before);
    out.column = run.printers.ports[0].column;
    out.format = run.print.statement.format.has_value();
    out.scanned = out.format ? run.print.statement.format->scanPosition : 0;
    out.held = run.strings.temporariesHeld();
    return out;
}

TEST(BlockPlan, BlocksPrintWhatTheirItemsPrintWithoutALane) {
    const Block usual{"ANN BAKER", "8A", 95, 7};
    // clang-format off
    const std::vector<std::vector<Block>> runs = {
        {usual, usual, usual},
        {usual, {"CARL", "ROOM 12", 0, 999}, {"", "", 999.49, 0.5}},
        // Not the lane's usual case somewhere: a control byte, a byte below 32 in a note,
        // numbers the format cannot hold or that round to 1000, a name that makes the line
        // too long for a narrow channel; each between usual blocks.
        {usual, {"AB\rCD", "8A", 1, 2}, usual},
        {usual, {"ANN", std::string("N\0TE", 4), 1, 2}, usual},
        {usual, {"ANN", "8A", 999.5, 2}, {"ANN", "8A", -1, 2}, {"ANN", "8A", 3, 1000}, usual},
        {usual, {std::string(40, 'W'), "8A", 1, 2}, usual},
        {usual, {"ANN", "\x7F\x80\xFF", 1, 2}, usual},
    };
    // clang-format on
    for (const std::uint8_t width : {std::uint8_t{80}, std::uint8_t{30}, std::uint8_t{20}}) {
        for (const int column : {0, 5, 13, 19}) {
            for (std::size_t r = 0; r < runs.size(); ++r) {
                const Outcome plain = print(runs[r], width, column, 0, false);
                for (const std::size_t lane : {0u, 20u, 29u, 30u, 31u, 60u, 256u}) {
                    SCOPED_TRACE("width " + std::to_string(width) + ", column " +
                                 std::to_string(column) + ", run " + std::to_string(r) + ", lane " +
                                 std::to_string(lane));
                    const Outcome planned = print(runs[r], width, column, lane, true);
                    EXPECT_EQ(planned.sent, plain.sent);
                    EXPECT_EQ(planned.column, plain.column);
                    EXPECT_EQ(planned.mark, plain.mark);
                    EXPECT_EQ(planned.format, plain.format);
                    EXPECT_EQ(planned.scanned, plain.scanned);
                    EXPECT_EQ(planned.held, plain.held);
                }
            }
        }
    }
}

// Numbers with no blank of the block after them: each hole holds the field's three bytes alone,
// and what follows is the next item's (a note) or the next block's.
TEST(BlockPlan, NumbersRightBeforeAVariableOrTheBlocksEnd) {
    const std::vector<Block> blocks = {
        {"ANN", "8A", 95, 7}, {"BO", "X", 999, 0}, {"C", "N", 5, 42}};
    for (const std::size_t lane : {0u, 7u, 30u, 256u}) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        const Outcome plain = print(blocks, 80, 0, 0, false, Shape::Tight);
        const Outcome planned = print(blocks, 80, 0, lane, true, Shape::Tight);
        EXPECT_EQ(planned.sent, plain.sent);
        EXPECT_EQ(planned.column, plain.column);
        EXPECT_EQ(planned.mark, plain.mark);
        EXPECT_EQ(planned.scanned, plain.scanned);
    }
    // By hand: the name, " 95", the note and its line end, "  7"; the next block goes on from
    // that column.
    EXPECT_EQ(print(blocks, 80, 0, 256, true, Shape::Tight).sent,
              "ANN 958A\r\n  7BO999X\r\n  0C  5N\r\n 42");
}

// Numbers of one array, evenly spaced or not, each the format's usual case or not: the plan
// prints what the items print.
TEST(BlockPlan, ScoresOfAnArrayEvenlySpacedOrNot) {
    const std::vector<std::vector<Block>> runs = {
        {{"ANN", "8A", 95, 7}, {"BO", "X", 999, 0}, {"CY", "N", 5, 42}},
        {{"ANN", "8A", 95, 7}, {"BO", "X", 3, 1000}, {"CY", "N", -1, 42}, {"DI", "M", 1, 2}},
    };
    for (const Shape shape : {Shape::EvenScores, Shape::UnevenScores}) {
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const Outcome plain = print(runs[r], 80, 0, 0, false, shape);
            for (const std::size_t lane : {0u, 9u, 40u, 256u}) {
                SCOPED_TRACE("run " + std::to_string(r) + ", lane " + std::to_string(lane) +
                             (shape == Shape::EvenScores ? ", even" : ", uneven"));
                const Outcome planned = print(runs[r], 80, 0, lane, true, shape);
                EXPECT_EQ(planned.sent, plain.sent);
                EXPECT_EQ(planned.column, plain.column);
                EXPECT_EQ(planned.mark, plain.mark);
                EXPECT_EQ(planned.scanned, plain.scanned);
            }
        }
    }
    // By hand, the first run evenly spaced: the name, each score and a blank, the note.
    EXPECT_EQ(print(runs[0], 80, 0, 256, true, Shape::EvenScores).sent,
              "ANN 95   7  95 8A\r\nBO999   0 999 X\r\nCY  5  42   5 N\r\n");
}

// The usual block, worked by hand, is printed by the plan itself: the lane takes its bytes.
TEST(BlockPlan, TheUsualBlockIsPrintedByThePlan) {
    const Outcome planned = print({{"ANN BAKER", "8A", 95, 7}}, 80, 0, 256, true);
    // Column 9 after the name, blanks to column 13, " 95", a blank, "  7", a blank, the line end.
    EXPECT_EQ(planned.sent, "ANN BAKER" + std::string(4, ' ') + " 95" + " " + "  7" + " \r\n" +
                                "8A - ANN BAKER\r\n");
    EXPECT_EQ(planned.column, 0);
    EXPECT_EQ(planned.mark, 9);
    PrintFixture f;
    f.pc.printer.offerLane(256);
    // The printer's lane opens after its first byte: a line end.
    beginPrint(*f.run, print::Channel::Printer);
    printText(*f.run, ByteString{}, ItemEnding::NewLine);
    values::assignText(f.run->strings, kName, ByteString::constant(std::string("ANN")));
    values::assignText(f.run->strings, kNote, ByteString::constant(std::string("8A")));
    const values::Single first = values::Single::constant(1);
    const values::Single second = values::Single::constant(2);
    BlockPlan<int> plan;
    PlanMaker<int> maker(*f.run, plan);
    block(maker, *f.run, first, second);
    maker.finish();
    ASSERT_TRUE(plan.print(*f.run));
    const std::string expected =
        "ANN" + std::string(10, ' ') + "  1" + " " + "  2" + " \r\n" + "8A - ANN\r\n";
    EXPECT_EQ(f.printed(), "\r\n" + expected);
    EXPECT_EQ(f.pc.printer.port(0).laneBytes, expected.size());
}

}  // namespace
}  // namespace brenk::print::test
