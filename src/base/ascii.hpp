// The one case rule the system and its host share: the letters a to z folded to A to Z, every
// other byte (code page 437 letters included) unchanged.
#pragma once

#include <cstdint>

namespace brenk::base {

constexpr std::uint8_t asciiUpper(std::uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - ('a' - 'A')) : c;
}

}  // namespace brenk::base
