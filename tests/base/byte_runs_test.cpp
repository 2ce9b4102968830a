// The scanner for printable bytes, against the plain rule: a byte is printable when it is 32 or
// more. Runs of every length up to eight words (four pieces of sixteen bytes), with a control
// byte (or none) at every place, among printable bytes at the edges of the range and of the
// words' bytes.
#include "base/byte_runs.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brenk::base {
namespace {

std::size_t byByte(const std::vector<std::uint8_t>& bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] >= 32) ++i;
    return i;
}

TEST(PrintableBytes, RunAndAllAgreeWithTheByteRule) {
    // Printable bytes whose word arithmetic borrows or carries at the edges: 32 itself right
    // above a control byte, 127/128 at the sign, 255.
    const std::vector<std::uint8_t> fills = {32, 33, 127, 128, 255, 'A'};
    const std::vector<std::uint8_t> controls = {0, 1, 10, 13, 31};
    for (std::size_t n = 0; n <= 64; ++n) {
        for (const std::uint8_t fill : fills) {
            // Each place in turn (and none, at n) gets a control byte; a second fill byte of 32
            // follows it, where a borrow out of the control byte would land.
            for (std::size_t at = 0; at <= n; ++at) {
                for (const std::uint8_t control : controls) {
                    std::vector<std::uint8_t> bytes(n + 8, fill);
                    if (at < n) bytes[at] = control;
                    if (at + 1 < n) bytes[at + 1] = 32;
                    // Bytes past n are never looked at: a control byte there changes nothing.
                    bytes[n] = 0;
                    std::vector<std::uint8_t> run(bytes.begin(), bytes.begin() + n);
                    SCOPED_TRACE("n " + std::to_string(n) + ", fill " + std::to_string(fill) +
                                 ", control " + std::to_string(control) + " at " +
                                 std::to_string(at));
                    EXPECT_EQ(printableRun(bytes.data(), n), byByte(run));
                    EXPECT_EQ(allPrintable(bytes.data(), n), byByte(run) == n);
                    if (at == n) break;  // no control byte: one case is enough
                }
            }
        }
    }
}

}  // namespace
}  // namespace brenk::base
