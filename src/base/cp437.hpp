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

// The code of a character in a text: ASCII (controls included) as it is, the glyph of a code
// 128 to 255 as that code; none for a character the code page lacks.
std::optional<std::uint8_t> cp437CodeOf(char32_t codePoint);

// The codes of a UTF-8 text whose every character the code page has (ASCII, or the glyph of a
// code 128 to 255); none for a text that is not such UTF-8.
std::optional<std::string> cp437FromUtf8(std::string_view text);

// A text of codes in UTF-8: codes below 128 as the ASCII characters they are (control codes
// included), 128 to 255 as the characters of their glyphs.
std::string cp437ToUtf8(std::string_view codes);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t cp);

// One character of a UTF-8 text: its code point and the bytes it takes.
struct Utf8Character {
    char32_t codePoint = 0;
    std::size_t length = 0;
};
// The character that begins at `at`; none where the bytes there are not well-formed UTF-8 (a
// stray continuation byte, a sequence cut short, an overlong form, a surrogate, a code point
// past U+10FFFF).
std::optional<Utf8Character> decodeUtf8(std::string_view text, std::size_t at);
// The offset of the first byte of the text that is not well-formed UTF-8; none when all is.
std::optional<std::size_t> firstNonUtf8(std::string_view text);
// How many bytes the first `characters` characters (code points) of a UTF-8 text take: all of
// it when it has no more; never half a character.
std::size_t utf8PrefixBytes(std::string_view text, std::size_t characters);

// The UTF-8 text of one cell's character code, with code 0 as a blank.
std::string cp437CellUtf8(std::uint8_t code);

}  // namespace brenk::base
