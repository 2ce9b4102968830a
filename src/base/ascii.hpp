// The one case rule the system and its host share: the letters a to z folded to A to Z, every
// other byte (code page 437 letters included) unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brenk::base {

constexpr std::uint8_t asciiUpper(std::uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - ('a' - 'A')) : c;
}

constexpr std::uint8_t asciiLower(std::uint8_t c) {
    return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + ('a' - 'A')) : c;
}

// Whether two texts are the same but for the case of the letters a to z.
constexpr bool asciiEqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(static_cast<std::uint8_t>(a[i])) !=
            asciiUpper(static_cast<std::uint8_t>(b[i])))
            return false;
    return true;
}

}  // namespace brenk::base
