// The byte values of code page 437 that the display, the printer and the line input give a
// meaning of their own, named once.
#pragma once

#include <cstdint>

namespace brenk::values {

inline constexpr std::uint8_t kBell = 7;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kLineFeed = 10;
inline constexpr std::uint8_t kFormFeed = 12;
inline constexpr std::uint8_t kCarriageReturn = 13;
inline constexpr std::uint8_t kCursorRight = 28;
inline constexpr std::uint8_t kCursorLeft = 29;
inline constexpr std::uint8_t kBlank = 32;
inline constexpr std::uint8_t kQuote = 34;
inline constexpr std::uint8_t kComma = 44;

}  // namespace brenk::values
