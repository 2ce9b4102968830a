// The paper the sheets are laid out on (A4 or US Letter) and the sheet's geometry: 80
// columns across the width inside side margins of 0.3 inch, 6 lines to the inch inside top
// and bottom margins of 0.5 inch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.hpp"

namespace brenk::pages {

enum class Paper { A4, Letter };

// "A4" or "Letter".
constexpr std::string_view paperName(Paper paper) {
    return paper == Paper::A4 ? "A4" : "Letter";
}

// The paper a `--paper` value names: "a4" or "letter", in any case. (Inline: the command line of
// the report program reads it without linking the renderer.)
constexpr std::optional<Paper> parsePaperOption(std::string_view text) {
    auto is = [text](std::string_view name) {
        if (text.size() != name.size()) return false;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (base::asciiUpper(static_cast<std::uint8_t>(text[i])) !=
                base::asciiUpper(static_cast<std::uint8_t>(name[i])))
                return false;
        return true;
    };
    if (is("a4")) return Paper::A4;
    if (is("letter")) return Paper::Letter;
    return std::nullopt;
}

// The paper for a name from the host's paper setting (libpaper's names, in any case). Names
// of the North American sizes (letter, legal, executive, ledger, tabloid, ...) give Letter;
// every other name (the ISO sizes a5, b5, ... and names libpaper does not know) gives A4.
// `exact` says whether the name was a4 or letter itself.
struct PaperChoice {
    Paper paper;
    std::string hostName;
    bool exact;
};
PaperChoice paperForHostName(std::string_view name);

// The host's paper setting as Debian programs find it through libpaper: the PAPERSIZE
// variable, then the file PAPERCONF names, then /etc/papersize, then libpaper's default.
PaperChoice hostPaper();

struct Geometry {
    Paper paper;
    double widthPt;  // the paper, in PostScript points (1/72 inch)
    double heightPt;
    double leftPt;        // where column 0 begins
    double topPt;         // where line 0 begins
    double cellWidthPt;   // one column
    double lineHeightPt;  // one line
    int columns;          // the columns the text area holds
    int lines;            // the lines a sheet holds
};

Geometry geometryFor(Paper paper);

}  // namespace brenk::pages
