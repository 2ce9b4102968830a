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
        EXPECT_EQ(g.paper, row.paper);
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

}  // namespace
}  // namespace brenk::pages
