// The paper names and the sheet geometry, worked out from the paper sizes and the margins.
#include "pages/paper.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace brenk::pages {
namespace {

TEST(Paper, TheOptionTakesA4OrLetterInAnyCase) {
    struct Row {
        const char* text;
        std::optional<Paper> paper;
    };
    // clang-format off
    const Row rows[] = {
        {"a4", Paper::A4},         {"A4", Paper::A4},           {"letter", Paper::Letter},
        {"LETTER", Paper::Letter}, {"Letter", Paper::Letter},   {"", std::nullopt},
        {"a5", std::nullopt},      {"legal", std::nullopt},     {"a4 ", std::nullopt},
        {"lettera", std::nullopt},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parsePaperOption(row.text), row.paper);
    }
}

TEST(Paper, TheHostsPaperNameGivesA4OrLetter) {
    struct Row {
        const char* name;
        Paper paper;
        bool exact;
    };
    // clang-format off
    const Row rows[] = {
        {"a4", Paper::A4, true},            {"A4", Paper::A4, true},
        {"letter", Paper::Letter, true},    {"Letter", Paper::Letter, true},
        {"legal", Paper::Letter, false},    {"executive", Paper::Letter, false},
        {"halfletter", Paper::Letter, false}, {"tabloid", Paper::Letter, false},
        {"11x17", Paper::Letter, false},    {"archA", Paper::Letter, false},
        {"a5", Paper::A4, false},           {"a3", Paper::A4, false},
        {"b5", Paper::A4, false},           {"c5", Paper::A4, false},
        {"nonsense", Paper::A4, false},     {"", Paper::A4, false},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const PaperChoice choice = paperForHostName(row.name);
        EXPECT_EQ(choice.paper, row.paper);
        EXPECT_EQ(choice.exact, row.exact);
        EXPECT_EQ(choice.hostName, row.name);
    }
}

TEST(Paper, GeometryOfBothSizes) {
    struct Row {
        Paper paper;
        double width, height;  // points
        int lines;
        double charactersPerInch;
    };
    // A4 is 210 x 297 mm; Letter 8.5 x 11 in. 80 columns across the width less 2 x 0.3 in;
    // lines of 1/6 in in the height less 2 x 0.5 in: 10 in on Letter (60), 10.69 in on A4 (64).
    // clang-format off
    const Row rows[] = {
        {Paper::A4,     210 / 25.4 * 72, 297 / 25.4 * 72, 64, 80 / (210 / 25.4 - 0.6)},
        {Paper::Letter, 612,             792,             60, 80 / 7.9},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(paperName(row.paper)));
        const Geometry g = geometryFor(row.paper);
        EXPECT_EQ(g.paperName, paperSize(row.paper).name);
        EXPECT_NEAR(g.widthPt, row.width, 1e-9);
        EXPECT_NEAR(g.heightPt, row.height, 1e-9);
        EXPECT_DOUBLE_EQ(g.leftPt, 21.6);
        EXPECT_DOUBLE_EQ(g.topPt, 36);
        EXPECT_DOUBLE_EQ(g.lineHeightPt, 12);
        EXPECT_EQ(g.columns, 80);
        EXPECT_EQ(g.lines, row.lines);
        EXPECT_NEAR(72 / g.cellWidthPt, row.charactersPerInch, 1e-9);
        // The 80 columns end at the right margin; the lines fit inside the bottom margin.
        EXPECT_NEAR(g.leftPt + 80 * g.cellWidthPt, g.widthPt - 21.6, 1e-9);
        EXPECT_LE(g.topPt + g.lines * g.lineHeightPt, g.heightPt - 36 + 1e-9);
        EXPECT_GT(g.topPt + (g.lines + 1) * g.lineHeightPt, g.heightPt - 36);
    }
    EXPECT_NEAR(72 / geometryFor(Paper::Letter).cellWidthPt, 10.1, 0.05);
    EXPECT_NEAR(72 / geometryFor(Paper::A4).cellWidthPt, 10.4, 0.05);
}

// Every paper libpaper knows is there by its names, in any case.
TEST(Paper, TheKnownPapersAreLibpapersByName) {
    struct Row {
        const char* name;
        const char* known;
        double width, height;  // points
    };
    // clang-format off
    const Row rows[] = {
        {"a4", "a4", 210 / 25.4 * 72, 297 / 25.4 * 72},
        {"A4", "a4", 210 / 25.4 * 72, 297 / 25.4 * 72},
        {"Letter", "letter", 612, 792},
        {"LEGAL", "legal", 612, 1008},
        {"ledger", "ledger", 1224, 792},
        {"a5", "a5", 148 / 25.4 * 72, 210 / 25.4 * 72},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<PaperSize> paper = knownPaper(row.name);
        ASSERT_TRUE(paper);
        EXPECT_EQ(paper->name, row.known);
        EXPECT_NEAR(paper->widthPt, row.width, 0.01);
        EXPECT_NEAR(paper->heightPt, row.height, 0.01);
    }
    for (const char* unknown : {"", "legall", "a4 ", "8.5x11in"}) EXPECT_FALSE(knownPaper(unknown));
    EXPECT_GT(knownPapers().size(), 40u);
}

// A print job's media option names its paper by a keyword among others, by libpaper's name or
// by the size's measures.
TEST(Paper, TheMediaOptionsPaper) {
    struct Row {
        const char* value;
        const char* paper;  // nullptr: no paper named
    };
    // clang-format off
    const Row rows[] = {
        {"A4", "a4"},                       {"letter", "letter"},
        {"Legal,Tray1", "legal"},           {"tray1,A4", "a4"},
        {"na_legal_8.5x14in", "legal"},     {"iso_a3_297x420mm", "a3"},
        {"Custom.8.5x11in", "letter"},      {"custom.210x297mm", "a4"},
        {"na_odd_8x12in", "na_odd_8x12in"}, {"Tray1", nullptr},
        {"Plain", nullptr},                 {"", nullptr},
        {"iso_a4_210x297", nullptr},        {"na_x_0x11in", nullptr},
        {"custom.8.50x11.0in", "letter"},   {"custom.8.5.0x11in", nullptr},
        {"custom.+8.5x11in", nullptr},      {"custom. 8.5x11in", nullptr},
        {"custom.0x8.5x11in", nullptr},     {"custom..x11in", nullptr},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const std::optional<PaperSize> paper = paperOfMedia(row.value);
        ASSERT_EQ(paper.has_value(), row.paper != nullptr);
        if (paper) {
            EXPECT_EQ(paper->name, row.paper);
        }
    }
    const std::optional<PaperSize> odd = paperOfMedia("na_odd_8x12in");
    ASSERT_TRUE(odd);
    EXPECT_DOUBLE_EQ(odd->widthPt, 576);
    EXPECT_DOUBLE_EQ(odd->heightPt, 864);
}

// The report fits where 80 columns of at least 1/17 inch fit inside the side margins (4.71 in
// and 0.6 in: 5.31 in at least) and its longest page inside the top and bottom margins at 6
// lines an inch.
TEST(Paper, WhereTheReportDoesNotFit) {
    struct Row {
        PaperSize paper;
        int lines;
        const char* why;  // "" for a paper that fits
    };
    // clang-format off
    const Row rows[] = {
        {{"letter", 612, 792}, 58, ""},
        {{"quarto", 610, 780}, 58, ""},  // 59 lines
        {{"tall", 383, 768}, 58, ""},    // 5.32 in wide, 58 lines exactly
        {{"executive", 522, 756}, 58,
         "executive (7.25 x 10.50 in) is too short: the report's longest page takes 58 lines at 6 lines an inch, and the paper holds 57 inside its top and bottom margins of 0.5 in"},
        {{"narrow", 380, 792}, 58,
         "narrow (5.28 x 11.00 in) is too narrow: 80 columns of at least 1/17 inch take 4.71 in, and the paper has 4.68 in inside its side margins of 0.3 in"},
        {{"tiny", 20, 792}, 58,
         "tiny (0.28 x 11.00 in) is too narrow: 80 columns of at least 1/17 inch take 4.71 in, and the paper has 0.00 in inside its side margins of 0.3 in"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.paper.name);
        EXPECT_EQ(misfit(row.paper, 80, row.lines), row.why);
    }
}

// On paper wider than Letter the columns keep to 10 characters an inch, as wide as a line of
// 1/6 inch lets a glyph be, and the block of 80 columns (576 points) stands in the middle.
TEST(Paper, WidePaperKeepsTenCharactersAnInchInTheMiddle) {
    const Geometry ledger = geometryFor(PaperSize{"ledger", 1224, 792});
    EXPECT_DOUBLE_EQ(ledger.cellWidthPt, 7.2);
    EXPECT_DOUBLE_EQ(ledger.leftPt, (1224 - 576) / 2.0);
    EXPECT_EQ(ledger.lines, 60);
    // A3 (297 mm, 841.89 points): margins of 132.9 points each, no more 21.6 and 244.3.
    const Geometry a3 = geometryFor(*knownPaper("a3"));
    EXPECT_DOUBLE_EQ(a3.cellWidthPt, 7.2);
    EXPECT_NEAR(a3.leftPt, (297 / 25.4 * 72 - 576) / 2, 1e-3);
    // Every paper that takes the report: the side margins alike, at least 0.3 inch, and the
    // columns no wider than 1/10 inch; a paper up to 8.6 inches wide (Letter, A4, Legal) is
    // filled to margins of 0.3 inch.
    for (const PaperSize& paper : knownPapers()) {
        if (!misfit(paper, 80, 58).empty()) continue;
        SCOPED_TRACE(paper.name);
        const Geometry g = geometryFor(paper);
        const double right = g.widthPt - (g.leftPt + 80 * g.cellWidthPt);
        EXPECT_NEAR(g.leftPt, right, 1e-9);
        EXPECT_GE(g.leftPt, 21.6 - 1e-9);
        EXPECT_LE(g.cellWidthPt, 7.2);
        if (paper.widthPt <= 8.6 * 72) {
            EXPECT_DOUBLE_EQ(g.leftPt, 21.6);
        }
    }
    EXPECT_EQ(ledger.paperName, "ledger");
    const Geometry legal = geometryFor(PaperSize{"legal", 612, 1008});
    EXPECT_DOUBLE_EQ(legal.cellWidthPt, geometryFor(Paper::Letter).cellWidthPt);
    EXPECT_EQ(legal.lines, 78);
}

}  // namespace
}  // namespace brenk::pages
