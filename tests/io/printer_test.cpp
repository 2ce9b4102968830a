/*
 * Drives the printer channel one byte at a time and compares what port 0 received with the column
 * the run reports. The fixture-based cases write to the simulated PC, where a port can be removed
 * before set-up or given scripted statuses, so one test can cover a failure halfway through a
 * line. The flush test builds its own machine around a counting printer service, because it has to
 * see how often a flush is asked for and choose its answer.
 */
#include "io/printer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files_fixture.hpp"

namespace brenk::io {
namespace {

using testing::raised;
using Bytes = std::vector<std::uint8_t>;

class Printer : public testing::SimRunTest {
  protected:
    // Looked up on each call rather than kept, since restart() replaces the whole run and a stored
    // reference would dangle.
    const PrinterChannelState& channel() { return run().printers.channel; }
    void write(std::uint8_t b) { printerWrite(run(), channel(), b); }
    std::uint8_t column() { return printerColumn(run(), channel()); }
};

TEST_F(Printer, InitPrintersPreparesPresentPortsAndTheChannel) {
    // The port has to go inside the callback: restart() sets up the devices right after it, and
    // removing the port later would leave it marked available.
    restart([](platform::sim::SimulatedPc& pc) { pc.printer.port(2).present = false; });
    EXPECT_TRUE(run().printers.ports[0].available);
    EXPECT_TRUE(run().printers.ports[1].available);
    EXPECT_FALSE(run().printers.ports[2].available);
    EXPECT_EQ(pc().printer.port(0).initialisations, 1);
    EXPECT_EQ(pc().printer.port(1).initialisations, 1);
    EXPECT_EQ(pc().printer.port(2).initialisations, 0);
    EXPECT_EQ(channel().printer, 0);
    EXPECT_EQ(channel().mode, ChannelMode::Output);
    EXPECT_EQ(printerWidth(run(), channel()), 80);
    EXPECT_EQ(column(), 0);
}

TEST_F(Printer, MissingFirstPortRaisesDeviceUnavailableAndSendsNothing) {
    restart([](platform::sim::SimulatedPc& pc) { pc.printer.port(0).present = false; });
    // Read straight from the field, because printerWidth() raises 68 when the port is missing, as
    // checked below.
    EXPECT_EQ(channel().width, 80);  // the channel is set up all the same
    EXPECT_EQ(raised([&] { write('A'); }), 68);
    EXPECT_EQ(raised([&] { (void)column(); }), 68);
    EXPECT_EQ(raised([&] { (void)printerWidth(run(), channel()); }), 68);
    EXPECT_EQ(pc().printer.port(0).sends, 0u);
    EXPECT_EQ(pc().printer.port(0).initialisations, 0);
}

// The status of the firmware call decides: bits 5 and 3 Out of Paper, bit 3 Device Fault,
// bit 0 Device Timeout; bit 5 alone and the other bits are no failure.
struct StatusCase {
    std::uint8_t status;
    int error;  // 0: printed
};

class PrinterStatusTest : public Printer, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(PrinterStatusTest, RaisesByBitsInOrderBeforeTheColumnMoves) {
    const StatusCase& c = GetParam();
    // One status per send: 0x90 has none of bits 0, 3 and 5, so 'A' prints and the column is 1
    // before the status under test answers 'B'.
    pc().printer.port(0).statusScript = {0x90, c.status};
    write('A');
    EXPECT_EQ(raised([&] { write('B'); }).value_or(0), c.error);
    EXPECT_EQ(column(), c.error == 0 ? 2 : 1);
}

// Pairs of failing bits show the order of the tests: 0x29 has bits 5, 3 and 0 and gives 27, 0x09
// has bits 3 and 0 and gives 25, while 0x21 lacks bit 3 and gives 24.
INSTANTIATE_TEST_SUITE_P(Statuses, PrinterStatusTest,
                         ::testing::Values(StatusCase{0x20, 0}, StatusCase{0x28, 27},
                                           StatusCase{0x08, 25}, StatusCase{0x09, 25},
                                           StatusCase{0x01, 24}, StatusCase{0x21, 24},
                                           StatusCase{0x90, 0}, StatusCase{0x29, 27},
                                           StatusCase{0xD6, 0}));

TEST_F(Printer, FailedLineFeedAfterCarriageReturnLeavesTheColumn) {
    write('A');
    pc().printer.port(0).statusScript = {0x90, 0x90, 0x08};  // 'A', CR, then the LF fails
    EXPECT_EQ(raised([&] { write(13); }), 25);
    // The column goes back to 0 only once both bytes of the line end got through, so it still
    // counts the 'A'.
    EXPECT_EQ(column(), 1);
}

TEST_F(Printer, ByteRulesForTheColumn) {
    struct Case {
        Bytes in;
        Bytes sent;
        std::uint8_t column;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {{140}, {140}, 1},  // the page-start byte passes unchanged
        {{'A', 'B', 13}, {'A', 'B', 13, 10}, 0},
        {{'A', 10}, {'A', 10}, 1},  // a line feed alone
        {{'A', 12}, {'A', 12}, 1},  // a form feed alone
        {{'A', 0, 31}, {'A', 0, 31}, 1},
        {{255, 128, 32}, {255, 128, 32}, 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each case needs an empty printer and column 0, or the bytes of the previous case would
        // be counted too.
        restart();
        for (std::uint8_t b : c.in) write(b);
        EXPECT_EQ(pc().printed(0), c.sent);
        EXPECT_EQ(column(), c.column);
    }
}

TEST_F(Printer, LineEndsByItselfAtTheWidth) {
    for (int i = 0; i < 79; ++i) write('x');
    EXPECT_EQ(column(), 79);
    EXPECT_EQ(pc().printed(0).size(), 79u);
    // The 80th byte brings the column to the width, and the line ends at once instead of waiting
    // for an 81st.
    write('x');
    Bytes expected(80, 'x');
    expected.push_back(13);
    expected.push_back(10);
    EXPECT_EQ(pc().printed(0), expected);
    EXPECT_EQ(column(), 0);
    // A line end now prints an empty line.
    write(13);
    expected.push_back(13);
    expected.push_back(10);
    EXPECT_EQ(pc().printed(0), expected);
}

TEST_F(Printer, RandomChannelOfWidth255NeitherAddsLineFeedsNorEndsLines) {
    const PrinterChannelState endless{0, ChannelMode::Random, 255};
    // 300 bytes go past 255 as well, so this would show a line end if 255 were treated as an
    // ordinary width.
    for (int i = 0; i < 300; ++i) printerWrite(run(), endless, 'y');
    printerWrite(run(), endless, 13);
    Bytes expected(300, 'y');
    expected.push_back(13);
    EXPECT_EQ(pc().printed(0), expected);
    // A random channel of another width still gets the line feed.
    const PrinterChannelState random80{0, ChannelMode::Random, 80};
    // Both channels name printer 0, so these bytes follow the earlier 301 in the same output.
    printerWrite(run(), random80, 13);
    expected.push_back(13);
    expected.push_back(10);
    EXPECT_EQ(pc().printed(0), expected);
}

// A printer service that counts flushes and answers them with a scripted status.
class CountingPrinter final : public platform::PrinterService {
  public:
    // Address, initialise and send give fixed good answers, which leaves the flush as the sole
    // source of failures.
    std::uint16_t portAddress(std::uint8_t) override { return 0x378; }
    platform::PrinterStatus initialise(std::uint8_t) override { return {0x90}; }
    platform::PrinterStatus send(std::uint8_t, std::uint8_t) override { return {0x90}; }
    platform::PrinterStatus flush(std::uint8_t p) override {
        ++flushes[p];
        return {flushStatus};
    }
    int flushes[3] = {0, 0, 0};
    std::uint8_t flushStatus = 0x90;
};

TEST(PrinterSync, FlushesOnlyAfterBytesAndRaisesTheFlushFailure) {
    platform::sim::SimulatedPc pc;
    CountingPrinter printer;
    // The machine refers to the devices instead of copying them, so later changes to `printer`
    // reach the run; the devices are declared first and outlive it.
    platform::Machine machine{pc.video,  pc.keyboard, printer,  pc.speaker,
                              *pc.files, pc.clock,    pc.system};
    Context run(machine);
    initDevices(run);

    printerSync(run);
    EXPECT_EQ(printer.flushes[0], 0);  // nothing sent, nothing to push

    printerWrite(run, run.printers.channel, 'A');
    EXPECT_TRUE(run.printers.unflushed);
    printerSync(run);
    EXPECT_EQ(printer.flushes[0], 1);
    EXPECT_FALSE(run.printers.unflushed);
    // The flag was cleared by the previous sync, so this one makes no call and the count stays 1.
    printerSync(run);
    EXPECT_EQ(printer.flushes[0], 1);

    for (auto [status, error] : {std::pair{0x28, 27}, {0x08, 25}, {0x01, 24}}) {
        printer.flushStatus = static_cast<std::uint8_t>(status);
        // Each round needs a new byte: with the flag clear, printerSync() would skip the flush and
        // raise nothing.
        printerWrite(run, run.printers.channel, 'B');
        EXPECT_EQ(raised([&] { printerSync(run); }), error);
        EXPECT_FALSE(run.printers.unflushed);  // reported once, not at every screen write
    }
}

}  // namespace
}  // namespace brenk::io
