// Numbers rendered through a digit format such as "###".
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "print/channel.hpp"

namespace brenk::print {

// The byte that marks a digit position of a field.
inline constexpr std::uint8_t kDigitMark = '#';
// The widest digit field a format may hold; a longer run of "#" is refused.
inline constexpr int kMaxFieldWidth = 24;

// Writes the literal bytes of the format up to its next field, the value rendered into that
// field, and the literal bytes after it, all through putByte on the channel. A format with no
// field, or a field of more than 24 "#", raises "Illegal function call" when it is scanned.
void formatNumber(Context& run, NumberFormat& format, values::Single value, Channel channel);

// The bytes of `value` rendered into a field of `width` (1..24) positions: rounded to a whole
// number, halves away from zero, right-justified, "%" in front when it does not fit, and the
// exponent form when it is far too wide. Returns the number of bytes written into `buffer`, which
// must hold at least kMaxRendering bytes.
inline constexpr std::size_t kMaxRendering = 64;

// 0 to 999 rendered into a field of three positions, then one blank: four bytes each.
inline constexpr std::array<char, 4000> kThreeDigitFields = [] {
    std::array<char, 4000> fields{};
    for (std::size_t v = 0; v < 1000; ++v) {
        char* field = &fields[4 * v];
        field[0] = v >= 100 ? static_cast<char>('0' + v / 100) : ' ';
        field[1] = v >= 10 ? static_cast<char>('0' + v / 10 % 10) : ' ';
        field[2] = static_cast<char>('0' + v % 10);
        field[3] = ' ';
    }
    return fields;
}();
std::size_t renderNumber(double value, int width, std::span<char, kMaxRendering> buffer);

}  // namespace brenk::print
