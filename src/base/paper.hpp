// The two papers the page printers lay their sheets out on, A4 and US Letter, and the names a
// command line gives them (`--paper a4|letter`). Here rather than with the renderer, so that a
// command line can read the names without linking it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/ascii.hpp"

namespace brenk::base {

enum class Paper { A4, Letter };

// "A4" or "Letter".
constexpr std::string_view paperName(Paper paper) {
    return paper == Paper::A4 ? "A4" : "Letter";
}

// The paper a `--paper` value names: "a4" or "letter", in any case.
constexpr std::optional<Paper> parsePaperOption(std::string_view text) {
    if (asciiEqualIgnoringCase(text, "a4")) return Paper::A4;
    if (asciiEqualIgnoringCase(text, "letter")) return Paper::Letter;
    return std::nullopt;
}

}  // namespace brenk::base
