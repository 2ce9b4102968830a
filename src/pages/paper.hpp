// The paper the sheets are laid out on and the sheet's geometry: 80 columns across the width
// inside side margins of 0.3 inch (no wider than 10 characters an inch, so on wide paper the
// glyphs keep to their lines, and the block is centred between wider margins), 6 lines to the
// inch inside top and bottom margins of 0.5 inch.
// The papers are libpaper's: every size it knows, by its names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/paper.hpp"

namespace brenk::pages {

// The two papers of the command lines that name only A4 and US Letter (see base/paper.hpp).
using base::Paper;
using base::paperName;
using base::parsePaperOption;

// The columns across a sheet, the printer's line: the PDF sheet's text area, the text sheet's
// label line with its page number in the last of them.
inline constexpr int kSheetColumns = 80;

// A paper: a name and a size in PostScript points (1/72 inch).
struct PaperSize {
    std::string name;  // libpaper's ("a4", "legal"), or the name it was given by
    double widthPt = 0;
    double heightPt = 0;
};

// A4 or US Letter as a size.
PaperSize paperSize(Paper paper);

// The paper libpaper knows by this name, in any case; none for a name it does not know.
std::optional<PaperSize> knownPaper(std::string_view name);
// Every paper libpaper knows, in its order.
std::vector<PaperSize> knownPapers();

// The paper that the value of a print job's media option (or PageSize) names: the first of its
// comma-separated keywords that is a paper libpaper knows ("A4", "legal") or a size named by its
// measures ("iso_a4_210x297mm", "na_letter_8.5x11in", "Custom.8.5x14in"); none when no keyword
// names a paper (a tray, a kind of paper).
std::optional<PaperSize> paperOfMedia(std::string_view value);

// Whether two papers are the same size (to within a point).
bool sameSize(const PaperSize& a, const PaperSize& b);

// Why `columns` columns of at least 1/17 inch (condensed print) or `lines` lines at 6 lines an
// inch do not fit inside the paper's margins, or "" when they fit.
std::string misfit(const PaperSize& paper, int columns, int lines);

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

// Why a paper does not take what a program lays out on it, or "" when it does (see misfit).
using PaperFit = std::function<std::string(const PaperSize&)>;

// The paper a command line's --paper NAME asks for: the paper libpaper knows by the name (in
// any case) when it takes what is laid out on it; else none, and `problem` says why: no paper
// is known by the name (the papers that take `what`, "the report", are listed), or what `fit`
// says of it.
std::optional<PaperSize> namedPaper(std::string_view name, const PaperFit& fit,
                                    std::string_view what, std::string& problem);

// The paper without a --paper: the host's paper setting when libpaper knows it and it takes
// what is laid out, else A4 or Letter as paperForHostName chooses for the name (`exact` is then
// false and `hostName` is the setting).
struct HostPaperFit {
    PaperSize paper;
    std::string hostName;
    bool exact;
};
HostPaperFit hostPaperThatFits(const PaperFit& fit);

// The name of the host's paper setting as Debian programs find it through libpaper: the
// PAPERSIZE variable, then the file PAPERCONF names, then /etc/papersize, then libpaper's
// default.
std::string hostPaperName();

struct Geometry {
    std::string paperName;
    double widthPt;  // the paper, in PostScript points (1/72 inch)
    double heightPt;
    double leftPt;        // where column 0 begins
    double topPt;         // where line 0 begins
    double cellWidthPt;   // one column
    double lineHeightPt;  // one line
    int columns;          // the columns the text area holds
    int lines;            // the lines a sheet holds
};

Geometry geometryFor(const PaperSize& paper);
Geometry geometryFor(Paper paper);

}  // namespace brenk::pages
