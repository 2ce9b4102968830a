// Runs of bytes on a printer channel, of every length up to 40 and with a control byte at
// each position, against a small model of the byte rules: a counted byte (32 and above) moves
// the column and ends the line when the column reaches the width; a carriage return is
// followed by a line feed and sets the column to 0; other control bytes pass and leave the
// column alone.
#include <gtest/gtest.h>

#include <vector>

#include "files_fixture.hpp"
#include "io/printer.hpp"

namespace brenk::io {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Model {
    int width = 80;
    int column = 0;
    Bytes printed;

    void lineEnd() {
        printed.push_back(13);
        printed.push_back(10);
        column = 0;
    }
    void write(std::uint8_t b) {
        if (b == 13) return lineEnd();
        printed.push_back(b);
        if (b < 32) return;
        if (++column >= width) lineEnd();
    }
    // A text item: one that does not fit in the rest of a begun line starts a new line.
    void text(const Bytes& bytes) {
        if (static_cast<int>(bytes.size()) > width - column && column != 0) lineEnd();
        for (const std::uint8_t b : bytes) write(b);
    }
};

// Bytes of the run: counted bytes from 32 to 255, with `control` at `at` when at < n.
Bytes runOf(std::size_t n, std::size_t at, std::uint8_t control, std::size_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(32 + (seed + i * 7) % 224);
    if (at < n) b[at] = control;
    return b;
}

class PrinterRuns : public testing::SimRunTest {};

TEST_F(PrinterRuns, EveryShortLengthWithAControlByteAnywhereFollowsTheByteRules) {
    const PrinterChannelState& channel = run().printers.channel;
    Model model;
    std::size_t seed = 0;
    for (const std::uint8_t control :
         {std::uint8_t{13}, std::uint8_t{10}, std::uint8_t{0}, std::uint8_t{31}}) {
        for (std::size_t n = 1; n <= 40; ++n) {
            for (std::size_t at = 0; at <= n; ++at) {
                const Bytes bytes = runOf(n, at, control, seed++);
                if (seed % 2 == 0) {
                    printerWriteBytes(run(), channel, bytes);
                    for (const std::uint8_t b : bytes) model.write(b);
                } else {
                    printerWriteText(run(), channel, static_cast<int>(n), bytes);
                    model.text(bytes);
                }
                ASSERT_EQ(printerColumn(run(), channel), model.column)
                    << "length " << n << ", control " << int(control) << " at " << at;
            }
        }
    }
    EXPECT_EQ(pc().printed(0), model.printed);
}

// Bytes 32 and 127..255 are counted bytes; 31 and 0 are not, wherever they stand in a run.
TEST_F(PrinterRuns, TheEdgesOfTheCountedBytes) {
    const PrinterChannelState& channel = run().printers.channel;
    Model model;
    for (const std::uint8_t edge : {std::uint8_t{32}, std::uint8_t{127}, std::uint8_t{128},
                                    std::uint8_t{255}, std::uint8_t{31}, std::uint8_t{0}}) {
        for (std::size_t n = 1; n <= 33; ++n) {
            for (std::size_t at = 0; at < n; ++at) {
                Bytes bytes(n, 'a');
                bytes[at] = edge;
                printerWriteBytes(run(), channel, bytes);
                for (const std::uint8_t b : bytes) model.write(b);
            }
        }
    }
    EXPECT_EQ(printerColumn(run(), channel), model.column);
    EXPECT_EQ(pc().printed(0), model.printed);
}

}  // namespace
}  // namespace brenk::io
