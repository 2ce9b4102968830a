// The paper the sheets are laid out on (A4 or US Letter) and the sheet's geometry: 80
// columns across the width inside side margins of 0.3 inch, 6 lines to the inch inside top
// and bottom margins of 0.5 inch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/paper.hpp"

namespace brenk::pages {

// The papers and their command-line names are the base's (see base/paper.hpp).
using base::Paper;
using base::paperName;
using base::parsePaperOption;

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
