// Code page 437, the display's character set, as Unicode: what a cell's character code looks
// like on a terminal or in a screen dump.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brenk::base {

// The Unicode code point of each of the 256 character codes. Code 0 maps to U+0000; callers
// that draw cells show it as a blank.
const std::array<char32_t, 256>& cp437Table();

inline char32_t cp437ToUnicode(std::uint8_t code) {
    return cp437Table()[code];
}

// The character code 128 to 255 whose glyph is the code point, if there is one (what a key
// typed on a UTF-8 terminal stands for on this display).
std::optional<std::uint8_t> unicodeToCp437High(char32_t codePoint);

// The upper-case code of a letter, for names that are the same whatever the case: a to z, and
// the code page's own pairs of one letter in both cases (é and É, ü and Ü, ñ and Ñ, ...); every
// other code unchanged.
std::uint8_t cp437Upper(std::uint8_t code);

// The codes of a UTF-8 text whose every character the code page has (ASCII, or the glyph of a
// code 128 to 255); none for a text that is not such UTF-8.
std::optional<std::string> cp437FromUtf8(std::string_view text);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

// The UTF-8 text of one cell's character code, with code 0 as a blank.
std::string cp437CellUtf8(std::uint8_t code);

}  // namespace brenk::base
