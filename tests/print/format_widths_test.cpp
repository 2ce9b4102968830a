// Whole-number renderings across every field width, against the rule written out plainly
// (support/number_rendering.hpp).
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "print/format.hpp"
#include "support/number_rendering.hpp"

namespace brenk::print::test {
namespace {

using brenk::test::renderingByTheRule;

// Calls renderNumber directly, with no format text or printer between, so a failure here lies in
// the layout of the number itself.
TEST(FormattedNumberWidths, WholeNumbersInEveryWidth) {
    // Besides plain numbers, these include halves of both signs, 99.5 which gains a digit by
    // rounding, and 4294967296 and larger, which do not fit in 32 bits.
    const double values[] = {0,         -0.4,       1,       9,        10,         99.5,
                             999,       -1,         -9.5,    -99,      32767,      -32768,
                             1234567,   -1234567,   9999999, 16777216, 4294967296, 1e10,
                             -12345678, 9876543210, 2.5,     -2.5,     0.5,        123456789};
    for (int width = 1; width <= kMaxFieldWidth; ++width) {
        for (const double v : values) {
            const std::optional<std::string> expected = renderingByTheRule(v, width);
            // The helper gives no expectation for some pairs of value and width; those go
            // unchecked here.
            if (!expected) continue;
            std::array<char, kMaxRendering> out{};
            const std::size_t n = renderNumber(v, width, out);
            EXPECT_EQ(std::string(out.data(), n), *expected) << v << " in width " << width;
        }
    }
}

}  // namespace
}  // namespace brenk::print::test
