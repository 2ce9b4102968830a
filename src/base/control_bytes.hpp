// The byte values of code page 437 that the display, the printer, the line input and the key
// source give a meaning of their own, named once.
#pragma once

#include <cstdint>

namespace brenk::base {

inline constexpr std::uint8_t kNul = 0;
inline constexpr std::uint8_t kBreakCode = 3;  // Ctrl+C
inline constexpr std::uint8_t kBell = 7;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kLineFeed = 10;
inline constexpr std::uint8_t kFormFeed = 12;
inline constexpr std::uint8_t kCarriageReturn = 13;
inline constexpr std::uint8_t kCtrlZ = 26;
inline constexpr std::uint8_t kEscape = 27;
inline constexpr std::uint8_t kCursorRight = 28;
inline constexpr std::uint8_t kCursorLeft = 29;
inline constexpr std::uint8_t kBlank = 32;
inline constexpr std::uint8_t kQuote = 34;
inline constexpr std::uint8_t kComma = 44;
inline constexpr std::uint8_t kDelete = 127;
inline constexpr std::uint8_t kNoBreakSpace = 255;  // a blank that puts no ink on the paper

// Bytes from 32 up are printable: they take a column on the printer and in a line.
inline constexpr std::uint8_t kFirstPrintable = kBlank;

// A control byte: one below the printable bytes, or the delete byte. Texts that a person gives
// and that are shown again or passed on as words (a page label, a print option, a name in a
// message, a text field of a score file read as text) hold none.
constexpr bool isControlByte(std::uint8_t byte) {
    return byte < kFirstPrintable || byte == kDelete;
}
constexpr bool isControlByte(char c) {
    return isControlByte(static_cast<std::uint8_t>(c));
}

// The byte that opens every page of the report: the old printer's top-of-form code, a glyph of
// code page 437 (and a column of the line) for everything else.
inline constexpr std::uint8_t kPageStart = 140;

}  // namespace brenk::base
