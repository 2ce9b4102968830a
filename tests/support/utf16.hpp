// Text as a spreadsheet saves it as "Unicode text": UTF-16 little-endian after its byte-order
// mark (characters of the basic plane only, one code unit each).
#pragma once

#include <string>

namespace brenk::test {

inline std::string utf16le(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

}  // namespace brenk::test
