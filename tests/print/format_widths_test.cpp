// Whole-number renderings across every field width, against the rule written out plainly:
// round halves away from zero; the sign "-" for a negative value; blanks then sign and digits
// when they fit; "%" then sign and digits when they are 1 to 4 positions too wide.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "print/format.hpp"

namespace brenk::print::test {
namespace {

// The rendering the rule gives, or none where it calls for the exponent form.
std::optional<std::string> byTheRule(double value, int width) {
    const bool negative = value < 0;
    const auto magnitude = static_cast<long long>(std::floor(std::fabs(value) + 0.5));
    const std::string sign = negative ? "-" : "";
    if (magnitude == 0) {
        if (static_cast<int>(sign.size()) < width)
            return std::string(static_cast<std::size_t>(width) - 1 - sign.size(), ' ') + sign + "0";
        return sign;
    }
    const std::string text = sign + std::to_string(magnitude);
    const int length = static_cast<int>(text.size());
    if (length <= width) return std::string(static_cast<std::size_t>(width - length), ' ') + text;
    if (length - width <= 4) return "%" + text;
    return std::nullopt;
}

TEST(FormattedNumberWidths, WholeNumbersInEveryWidth) {
    const double values[] = {0,         -0.4,       1,       9,        10,         99.5,
                             999,       -1,         -9.5,    -99,      32767,      -32768,
                             1234567,   -1234567,   9999999, 16777216, 4294967296, 1e10,
                             -12345678, 9876543210, 2.5,     -2.5,     0.5,        123456789};
    for (int width = 1; width <= kMaxFieldWidth; ++width) {
        for (const double v : values) {
            const std::optional<std::string> expected = byTheRule(v, width);
            if (!expected) continue;
            std::array<char, kMaxRendering> out{};
            const std::size_t n = renderNumber(v, width, out);
            EXPECT_EQ(std::string(out.data(), n), *expected) << v << " in width " << width;
        }
    }
}

}  // namespace
}  // namespace brenk::print::test
