#include "pages/paper.hpp"

#include <paper.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "base/ascii.hpp"

namespace brenk::pages {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kPointsPerMillimetre = kPointsPerInch / 25.4;
constexpr double kSideMarginPt = 0.3 * kPointsPerInch;
constexpr double kTopBottomMarginPt = 0.5 * kPointsPerInch;
constexpr double kLinesPerInch = 6.0;
constexpr int kColumns = 80;

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(base::asciiLower(static_cast<std::uint8_t>(c)));
    return lower;
}

bool isNorthAmericanSize(const std::string& name) {
    // libpaper's names of the sizes measured in inches.
    constexpr std::array<std::string_view, 16> kNames = {
        "letter", "legal",  "executive", "halfletter", "halfexecutive", "statement",
        "note",   "ledger", "tabloid",   "11x17",      "10x14",         "folio",
        "quarto", "flsa",   "flse",      "csheet"};
    if (std::find(kNames.begin(), kNames.end(), name) != kNames.end()) return true;
    return name == "dsheet" || name == "esheet" || name.rfind("arch", 0) == 0;
}

}  // namespace

PaperChoice paperForHostName(std::string_view name) {
    std::string lower = lowerCase(name);
    if (lower == "a4") return {Paper::A4, std::string(name), true};
    if (lower == "letter") return {Paper::Letter, std::string(name), true};
    return {isNorthAmericanSize(lower) ? Paper::Letter : Paper::A4, std::string(name), false};
}

PaperChoice hostPaper() {
    paperinit();
    std::string name;
    if (char* system = systempapername()) {
        name = system;
        std::free(system);
    } else if (const char* fallback = defaultpapername()) {
        name = fallback;
    }
    paperdone();
    return paperForHostName(name);
}

Geometry geometryFor(Paper paper) {
    Geometry g{};
    g.paper = paper;
    if (paper == Paper::A4) {
        g.widthPt = 210 * kPointsPerMillimetre;
        g.heightPt = 297 * kPointsPerMillimetre;
    } else {
        g.widthPt = 8.5 * kPointsPerInch;
        g.heightPt = 11 * kPointsPerInch;
    }
    g.leftPt = kSideMarginPt;
    g.topPt = kTopBottomMarginPt;
    g.columns = kColumns;
    g.cellWidthPt = (g.widthPt - 2 * kSideMarginPt) / kColumns;
    g.lineHeightPt = kPointsPerInch / kLinesPerInch;
    // The small allowance keeps a whole number of lines (60 on Letter) from rounding down.
    g.lines =
        static_cast<int>(std::floor((g.heightPt - 2 * kTopBottomMarginPt) / g.lineHeightPt + 1e-9));
    return g;
}

}  // namespace brenk::pages
