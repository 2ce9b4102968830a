/*
 * Holds what the code under test did against fixed rules. The void checks report through require,
 * which throws Violation at the first broken rule, while the two bool functions only answer and
 * leave the report to their caller. Nothing is kept between calls, so they can be used in any
 * order.
 */
#include "oracles.hpp"

#include "base/control_bytes.hpp"
#include "targets.hpp"

namespace brenk::fuzz {

void require(bool holds, const std::string& rule) {
    if (!holds) throw Violation(rule);
}

void checkPrinterStream(const std::vector<std::uint8_t>& stream, bool mayEndOnCarriageReturn) {
    int counted = 0;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const std::uint8_t b = stream[i];
        if (b == base::kCarriageReturn) {
            // The last byte is handled first because stream[i + 1] would lie past the end.
            if (i + 1 == stream.size())
                require(mayEndOnCarriageReturn, "the printer stream ends on 13 without 10");
            else
                require(stream[i + 1] == base::kLineFeed,
                        "13 not followed by 10 at printer byte " + std::to_string(i));
            // The count restarts at the carriage return, not at the line feed: 80 printable bytes
            // pass and the 81st before a 13 fails.
            counted = 0;
        } else if (b >= base::kFirstPrintable) {
            ++counted;
            require(counted <= 80,
                    "more than 80 counted bytes on a printer line at byte " + std::to_string(i));
        }
    }
}

bool onScreen(io::CursorPosition p, int width) {
    return p.row >= 1 && p.row <= io::kTextRows && p.column >= 1 && p.column <= width;
}

void checkHardwareCursor(const platform::sim::SimulatedPc& pc) {
    const platform::VideoMemory& m = pc.screen();
    require(m.cursorRow() >= 0 && m.cursorRow() < platform::kRows && m.cursorColumn() >= 0 &&
                m.cursorColumn() < m.width(),
            "the display cursor left the screen");
}

bool sameRendering(const std::string& got, const std::string& expected) {
    if (got.size() != expected.size()) return false;
    int significant = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const bool digit = expected[i] >= '0' && expected[i] <= '9';
        if (digit) ++significant;
        if (digit && significant > 8) {
            if (got[i] < '0' || got[i] > '9') return false;
        } else if (got[i] != expected[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace brenk::fuzz
