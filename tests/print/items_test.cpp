// The text and number items with their usual case written into the printer's lane: whatever
// the lane's size, the channel's width and mode and the column an item starts at, they send
// what printText and printNumber send on a printer without a lane, and leave the statement's
// format and the port's column as those do.
#include "print/items.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print_fixture.hpp"
#include "values/strings.hpp"

namespace brenk::print::test {
namespace {

using values::ByteString;

ByteString constant(const std::string& s) {
    return ByteString::constant(std::string_view(s));
}

struct Channel {
    io::ChannelMode mode;
    std::uint8_t width;
};

// clang-format off
const Channel kChannels[] = {
    {io::ChannelMode::Output, 80},
    {io::ChannelMode::Output, 20},
    {io::ChannelMode::Random, 255},  // endless width: a line ends with 13 alone
    {io::ChannelMode::Random, 80},
};
// clang-format on

// A printer run whose port stands at `column` of a channel, with a lane of `lane` bytes.
struct PrinterAt {
    PrinterAt(std::size_t lane, const Channel& channel, int column) {
        f.pc.printer.offerLane(lane);
        f.run->printers.channel.mode = channel.mode;
        f.run->printers.channel.width = channel.width;
        beginPrint(*f.run, print::Channel::Printer);
        const std::string lead(static_cast<std::size_t>(column), 'x');
        printText(*f.run, constant(lead), ItemEnding::Continue);
        before = f.printed().size();
    }
    std::string sent() const { return f.printed().substr(before); }
    std::uint8_t column() const { return f.run->printers.ports[0].column; }

    PrintFixture f;
    std::size_t before = 0;
};

TEST(PrinterItems, TextItemsSendWhatPrintTextSends) {
    const std::vector<std::string> texts = {
        "",
        " ",
        "AB",
        std::string(19, 'n'),
        std::string(30, 'N'),
        std::string(31, 'N'),
        std::string(32, 'N'),
        std::string(33, 'N'),
        "A\rB",
        "\x1F",
        std::string("AB\0CD", 5),
        "\x7F\x80\xFF",
    };
    for (const Channel& channel : kChannels) {
        for (const int column : {0, 1, 18, 19, 47, 48, 49, 50, 78, 79}) {
            if (column >= channel.width) continue;
            for (const std::string& text : texts) {
                for (const ItemEnding ending : {ItemEnding::Continue, ItemEnding::NewLine}) {
                    PrinterAt plain(0, channel, column);
                    printText(*plain.f.run, constant(text), ending);
                    for (const std::size_t lane : {1u, 2u, 3u, 4u, 33u, 34u, 35u, 256u}) {
                        SCOPED_TRACE("width " + std::to_string(channel.width) + ", column " +
                                     std::to_string(column) + ", " + std::to_string(text.size()) +
                                     " bytes, lane " + std::to_string(lane) +
                                     (ending == ItemEnding::NewLine ? ", line end" : ""));
                        PrinterAt laned(lane, channel, column);
                        textItem(*laned.f.run, constant(text), ending);
                        EXPECT_EQ(laned.sent(), plain.sent());
                        EXPECT_EQ(laned.column(), plain.column());
                    }
                }
            }
        }
    }
}

TEST(PrinterItems, ATemporaryTextIsReleasedAndAStaleOneSendsNoBytes) {
    for (const std::size_t lane : {0u, 256u}) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        PrinterAt p(lane, kChannels[0], 0);
        values::StringSpace& space = p.f.run->strings;
        const ByteString dashes = values::repeatChar(space, 5, '-');
        textItem(*p.f.run, dashes, ItemEnding::Continue);
        EXPECT_EQ(space.temporariesHeld(), 0);
        EXPECT_EQ(p.sent(), "-----");
        // The handle of the released text: five bytes long, none of them there. The item
        // still counts as five bytes for the room left on the line, but sends nothing.
        textItem(*p.f.run, dashes, ItemEnding::NewLine);
        EXPECT_EQ(p.sent(), "-----\r\n");
        EXPECT_EQ(space.temporariesHeld(), 0);
        EXPECT_EQ(space.checkConsistency(), values::StringSpace::kAreaBytes);
    }
}

TEST(PrinterItems, NumberItemsSendWhatPrintNumberSends) {
    struct Value {
        double v;
        const char* inThreePositions;  // worked by hand: rounded half away from zero
    };
    // clang-format off
    const std::vector<Value> values = {
        {0, "  0"},
        {0.25, "  0"},
        {0.49, "  0"},
        {0.5, "  1"},
        {7, "  7"},
        {99.5, "100"},
        {999, "999"},
        {999.4, "999"},
        {999.49, "999"},
        {999.5, "%1000"},
        {1000, "%1000"},
        {-0.0, "  0"},
        {-0.4, " -0"},
        {-1, " -1"},
        {-99, "-99"},
        {-100, "%-100"},
        {32767, "%32767"},
        {-32768, "%-32768"},
    };
    // clang-format on
    const std::vector<std::string> formats = {"###", "##", "####", "#", "###X", "A###", "### ###"};
    for (const Channel& channel : kChannels) {
        for (const int column : {0, 16, 17, 18, 19, 75, 76, 77, 78, 79}) {
            if (column >= channel.width) continue;
            for (const std::string& format : formats) {
                for (const Value& value : values) {
                    const values::Single single = values::Single::constant(value.v);
                    PrinterAt plain(0, channel, column);
                    beginPrint(*plain.f.run, print::Channel::Printer, constant(format));
                    printNumber(*plain.f.run, single, ItemEnding::Continue);
                    printNumber(*plain.f.run, single, ItemEnding::Continue);
                    const NumberFormat& plainFormat = *plain.f.run->print.statement.format;
                    if (format == "###" && column == 0 && channel.width == 80) {
                        // Twice the value, the second right after the first.
                        EXPECT_EQ(plain.sent(),
                                  std::string(value.inThreePositions) + value.inThreePositions)
                            << value.v;
                    }
                    for (const std::size_t lane : {1u, 2u, 3u, 4u, 256u}) {
                        SCOPED_TRACE("width " + std::to_string(channel.width) + ", column " +
                                     std::to_string(column) + ", format \"" + format +
                                     "\", value " + std::to_string(value.v) + ", lane " +
                                     std::to_string(lane));
                        PrinterAt laned(lane, channel, column);
                        beginPrint(*laned.f.run, print::Channel::Printer, constant(format));
                        numberItem(*laned.f.run, single, ItemEnding::Continue);
                        numberItem(*laned.f.run, single, ItemEnding::Continue);
                        EXPECT_EQ(laned.sent(), plain.sent());
                        EXPECT_EQ(laned.column(), plain.column());
                        const NumberFormat& lanedFormat = *laned.f.run->print.statement.format;
                        EXPECT_EQ(lanedFormat.scanPosition, plainFormat.scanPosition);
                        EXPECT_EQ(lanedFormat.pendingWidth, plainFormat.pendingWidth);
                    }
                }
            }
        }
    }
}

TEST(PrinterItems, ItemsOnTheDisplayAndWithoutAFormatTakeTheGeneralPath) {
    PrintFixture f;
    f.pc.printer.offerLane(256);
    beginPrint(*f.run, print::Channel::Screen);
    textItem(*f.run, constant("ON SCREEN"), ItemEnding::Continue);
    EXPECT_EQ(f.rowToCursor(1), "ON SCREEN");
    EXPECT_TRUE(f.printed().empty());
    beginPrint(*f.run, print::Channel::Printer);
    EXPECT_EQ(
        errorCodeOf([&] { numberItem(*f.run, values::Single::constant(5), ItemEnding::Continue); }),
        5);  // Illegal function call: a number item needs a format
    EXPECT_TRUE(f.printed().empty());
}

}  // namespace
}  // namespace brenk::print::test
