#include "pages/paper.hpp"

#include <locale.h>
#include <paper.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/ascii.hpp"

namespace brenk::pages {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kPointsPerMillimetre = kPointsPerInch / 25.4;
constexpr double kSideMarginPt = 0.3 * kPointsPerInch;
constexpr double kTopBottomMarginPt = 0.5 * kPointsPerInch;
constexpr double kLinesPerInch = 6.0;
// The widest column: 10 characters an inch, the line printer's own pitch. A glyph as wide is as
// high as a line of 1/6 inch takes.
constexpr double kWidestColumnPt = kPointsPerInch / 10;
// The narrowest: 17 characters an inch, the condensed print of the PC's line printers.
constexpr double kNarrowestColumnPt = kPointsPerInch / 17;
// Two sizes are one paper to within this.
constexpr double kSameSizePt = 1.0;

// The cast to unsigned keeps bytes above 127 from reaching asciiLower() as negative values.
std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(base::asciiLower(static_cast<std::uint8_t>(c)));
    return lower;
}

// Expects a lower-case name, since the comparisons are exact; paperForHostName() lowers it first.
bool isNorthAmericanSize(const std::string& name) {
    // libpaper's names of the sizes measured in inches.
    constexpr std::array<std::string_view, 16> kNames = {
        "letter", "legal",  "executive", "halfletter", "halfexecutive", "statement",
        "note",   "ledger", "tabloid",   "11x17",      "10x14",         "folio",
        "quarto", "flsa",   "flse",      "csheet"};
    if (std::find(kNames.begin(), kNames.end(), name) != kNames.end()) return true;
    // rfind() with position 0 can match only at the start, so this accepts names beginning with
    // "arch".
    return name == "dsheet" || name == "esheet" || name.rfind("arch", 0) == 0;
}

// libpaper's table, read once for each question.
class PaperTable {
  public:
    // The lookups need paperinit() before them and paperdone() after the last one. Tying both to
    // an object's lifetime covers early returns as well.
    PaperTable() { paperinit(); }
    ~PaperTable() { paperdone(); }
    PaperTable(const PaperTable&) = delete;
    PaperTable& operator=(const PaperTable&) = delete;

    // The name is copied into the result's string, so a PaperSize stays valid after paperdone().
    static PaperSize sizeOf(const struct paper* p) {
        return PaperSize{papername(p), paperpswidth(p), paperpsheight(p)};
    }
};

// A decimal number ("8.5", "210", ".5"): digits with at most one decimal point, as a media name
// writes its sizes; none when the text is not one. Read by the C library in the "C" locale,
// correctly rounded, whatever the locale of the process (std::from_chars would bring the
// maths library into the module for its other number forms).
std::optional<double> number(std::string_view text) {
    bool digit = false;
    int points = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.')
            ++points;
        else
            return std::nullopt;
    }
    if (!digit || points > 1) return std::nullopt;
    const locale_t c = ::newlocale(LC_NUMERIC_MASK, "C", nullptr);
    if (c == nullptr) return std::nullopt;
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const double value = ::strtod_l(copy.c_str(), &end, c);
    const int error = errno;
    ::freelocale(c);
    if (error != 0 || end != copy.c_str() + copy.size() || !(value > 0)) return std::nullopt;
    return value;
}

// "WxHmm" or "WxHin" (what a self-describing media name ends with): the size in points.
std::optional<PaperSize> measuredSize(std::string_view text) {
    double unit = 0;
    if (text.size() > 2 && text.substr(text.size() - 2) == "mm") {
        unit = kPointsPerMillimetre;
    } else if (text.size() > 2 && text.substr(text.size() - 2) == "in") {
        unit = kPointsPerInch;
    } else {
        return std::nullopt;
    }
    const std::string_view measures = text.substr(0, text.size() - 2);
    const auto x = measures.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto width = number(measures.substr(0, x));
    const auto height = number(measures.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return PaperSize{"", *width * unit, *height * unit};
}

// One keyword of a media option as a paper.
std::optional<PaperSize> paperOfKeyword(std::string_view keyword) {
    while (!keyword.empty() && keyword.front() == ' ') keyword.remove_prefix(1);
    while (!keyword.empty() && keyword.back() == ' ') keyword.remove_suffix(1);
    if (keyword.empty()) return std::nullopt;
    // Asked before any parsing, so a name libpaper knows keeps libpaper's own size.
    if (std::optional<PaperSize> known = knownPaper(keyword)) return known;
    // A self-describing name, class_name_WxHunit (iso_a4_210x297mm), or Custom.WxHunit.
    std::optional<PaperSize> measured;
    const std::string lower = lowerCase(keyword);
    if (lower.rfind("custom.", 0) == 0) {
        measured = measuredSize(std::string_view(lower).substr(7));
    } else if (const auto last = lower.rfind('_');
               last != std::string::npos && std::count(lower.begin(), lower.end(), '_') >= 2) {
        measured = measuredSize(std::string_view(lower).substr(last + 1));
    }
    if (!measured) return std::nullopt;
    // Named as libpaper names the same size, where it knows one.
    for (const PaperSize& known : knownPapers())
        if (sameSize(known, *measured)) return known;
    // The keyword's original spelling is kept here, not the lowered copy used for parsing.
    measured->name = std::string(keyword);
    return measured;
}

std::string inches(double points) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", points / kPointsPerInch);
    return text;
}

}  // namespace

PaperSize paperSize(Paper paper) {
    if (paper == Paper::A4) return {"a4", 210 * kPointsPerMillimetre, 297 * kPointsPerMillimetre};
    return {"letter", 8.5 * kPointsPerInch, 11 * kPointsPerInch};
}

std::optional<PaperSize> knownPaper(std::string_view name) {
    if (name.empty()) return std::nullopt;
    const PaperTable table;
    const struct paper* p = paperinfo(std::string(name).c_str());
    if (p == nullptr) return std::nullopt;
    return PaperTable::sizeOf(p);
}

std::vector<PaperSize> knownPapers() {
    const PaperTable table;
    std::vector<PaperSize> papers;
    for (const struct paper* p = paperfirst(); p != nullptr; p = papernext(p))
        papers.push_back(PaperTable::sizeOf(p));
    return papers;
}

// Tries the keywords from left to right and stops at the first that gives a paper. Empty keywords,
// as in "a,,b", are passed over, and an empty value gives none.
std::optional<PaperSize> paperOfMedia(std::string_view value) {
    while (!value.empty()) {
        const auto comma = value.find(',');
        if (std::optional<PaperSize> paper = paperOfKeyword(value.substr(0, comma))) return paper;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return std::nullopt;
}

// Width and height are compared separately, so a sheet turned on its side counts as another size.
// A difference of exactly one point is already too much.
bool sameSize(const PaperSize& a, const PaperSize& b) {
    return std::abs(a.widthPt - b.widthPt) < kSameSizePt &&
           std::abs(a.heightPt - b.heightPt) < kSameSizePt;
}

// Width is checked first, so paper that fails both ways is reported as too narrow. 80 columns need
// 80 * 72 / 17 = 338.8 points, plus 43.2 for the side margins, or about 5.31 inches of paper.
// Where the margins exceed the paper, the message shows 0 instead of a negative figure.
std::string misfit(const PaperSize& paper, int columns, int lines) {
    const Geometry g = geometryFor(paper);
    const std::string size = inches(paper.widthPt) + " x " + inches(paper.heightPt) + " in";
    const double across = paper.widthPt - 2 * kSideMarginPt;
    if (across < columns * kNarrowestColumnPt)
        return paper.name + " (" + size + ") is too narrow: " + std::to_string(columns) +
               " columns of at least 1/17 inch take " + inches(columns * kNarrowestColumnPt) +
               " in, and the paper has " + inches(std::max(across, 0.0)) +
               " in inside its side margins of 0.3 in";
    if (g.lines < lines)
        return paper.name + " (" + size + ") is too short: the report's longest page takes " +
               std::to_string(lines) + " lines at 6 lines an inch, and the paper holds " +
               std::to_string(std::max(g.lines, 0)) +
               " inside its top and bottom margins of 0.5 in";
    return "";
}

std::optional<PaperSize> namedPaper(std::string_view name, const PaperFit& fit,
                                    std::string_view what, std::string& problem) {
    std::optional<PaperSize> paper = knownPaper(name);
    if (!paper) {
        std::string names;
        for (const PaperSize& known : knownPapers())
            if (fit(known).empty()) names += (names.empty() ? "" : ", ") + known.name;
        problem = "no paper of that name is known (the papers that take " + std::string(what) +
                  ": " + names + ")";
        return std::nullopt;
    }
    if (std::string why = fit(*paper); !why.empty()) {
        problem = std::move(why);
        return std::nullopt;
    }
    return paper;
}

HostPaperFit hostPaperThatFits(const PaperFit& fit) {
    const std::string host = hostPaperName();
    if (std::optional<PaperSize> paper = knownPaper(host); paper && fit(*paper).empty())
        return {*paper, host, true};
    return {paperSize(paperForHostName(host).paper), host, false};
}

// hostName keeps the caller's spelling even though matching ignores case, so "Legal" gives Letter
// with hostName "Legal" and exact false.
PaperChoice paperForHostName(std::string_view name) {
    std::string lower = lowerCase(name);
    if (lower == "a4") return {Paper::A4, std::string(name), true};
    if (lower == "letter") return {Paper::Letter, std::string(name), true};
    return {isNorthAmericanSize(lower) ? Paper::Letter : Paper::A4, std::string(name), false};
}

std::string hostPaperName() {
    const PaperTable table;
    std::string name;
    // systempapername() returns allocated memory that the caller must free, hence the copy into
    // name first. The string from defaultpapername() belongs to libpaper and must not be freed.
    if (char* system = systempapername()) {
        name = system;
        std::free(system);
    } else if (const char* fallback = defaultpapername()) {
        name = fallback;
    }
    return name;
}

Geometry geometryFor(const PaperSize& paper) {
    Geometry g{};
    g.paperName = paper.name;
    g.widthPt = paper.widthPt;
    g.heightPt = paper.heightPt;
    g.leftPt = kSideMarginPt;
    g.topPt = kTopBottomMarginPt;
    g.columns = kSheetColumns;
    const double filling = (g.widthPt - 2 * kSideMarginPt) / kSheetColumns;
    g.cellWidthPt = std::min(filling, kWidestColumnPt);
    // Paper wider than 80 columns at the widest pitch takes the block in its middle: the side
    // margins alike, wider than 0.3 inch.
    if (filling > kWidestColumnPt) g.leftPt = (g.widthPt - kSheetColumns * g.cellWidthPt) / 2;
    g.lineHeightPt = kPointsPerInch / kLinesPerInch;
    // The small allowance keeps a whole number of lines (60 on Letter) from rounding down.
    g.lines =
        static_cast<int>(std::floor((g.heightPt - 2 * kTopBottomMarginPt) / g.lineHeightPt + 1e-9));
    return g;
}

Geometry geometryFor(Paper paper) {
    return geometryFor(paperSize(paper));
}

}  // namespace brenk::pages
