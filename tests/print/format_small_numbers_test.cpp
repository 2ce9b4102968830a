// Every whole number up to 1000, and the halves between, in the narrow fields a report uses,
// against the rule written out plainly: blanks then the digits when they fit, "%" then the
// digits when they do not.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "print/format.hpp"

namespace brenk::print::test {
namespace {

std::string byTheRule(long long magnitude, int width) {
    const std::string digits = std::to_string(magnitude);
    const int length = static_cast<int>(digits.size());
    if (length <= width) return std::string(static_cast<std::size_t>(width - length), ' ') + digits;
    return "%" + digits;
}

TEST(FormattedSmallNumbers, EveryValueUpToAThousandInFieldsOfOneToSixteen) {
    for (int width = 1; width <= 16; ++width) {
        for (int twice = 2; twice <= 2000; ++twice) {
            const double v = twice / 2.0;  // 1, 1.5, 2, ... 1000: halves round up
            const auto magnitude = static_cast<long long>(std::floor(v + 0.5));
            std::array<char, kMaxRendering> out{};
            const std::size_t n = renderNumber(v, width, out);
            ASSERT_EQ(std::string(out.data(), n), byTheRule(magnitude, width))
                << v << " in width " << width;
        }
    }
}

}  // namespace
}  // namespace brenk::print::test
