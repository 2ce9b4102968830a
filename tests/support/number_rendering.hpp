// How a number is rendered into a field of n positions by a digit format, by the rule written out
// plainly and apart from the formatter it checks: the value rounded half away from zero to a
// whole number; the sign "-" for a negative value (even one that rounds to 0); blanks, then the
// sign and the digits when they fit; "%", then the sign and the digits when they are 1 to 4
// positions too wide; the exponent form, which this rule does not work out, beyond that.
// Shared by the formatter's tests and the fuzz targets.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace brenk::test {

// The rendering of `value` into a field of `width` positions; none where the exponent form
// applies.
inline std::optional<std::string> renderingByTheRule(double value, int width) {
    const double magnitude = std::floor(std::fabs(value) + 0.5);
    const std::string sign = value < 0 ? "-" : "";
    const auto field = static_cast<std::size_t>(width);
    if (magnitude == 0) {
        if (sign.size() < field) return std::string(field - 1 - sign.size(), ' ') + sign + "0";
        return sign;
    }
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.0f", magnitude);
    const std::string text = sign + digits;
    if (text.size() <= field) return std::string(field - text.size(), ' ') + text;
    if (text.size() <= field + 4) return "%" + text;
    return std::nullopt;
}

}  // namespace brenk::test
