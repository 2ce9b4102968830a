// brenk-scores summary: the figures against a small computation of their own here (a mean and
// a median worked in floating point from the scores, rounded to one decimal), the table's lines,
// and the page as PDF (read back with pdfinfo and pdftotext) and PNG, on the paper the page
// printers take.
#include "scores/summary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "scores/cli_fixture.hpp"
#include "scores/scores_fixture.hpp"

namespace brenk::scores {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Result;

// One decimal, half away from zero, from a double (the figures are exact enough: a mean of
// at most 32,767 whole numbers is a fraction whose halves a double holds exactly).
std::string oneDecimal(double value) {
    const double tenths = std::round(value * 10);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", tenths / 10);
    return std::string(text) == "-0.0" ? "0.0" : text;
}

std::string shownMean(const TestFigures& t) {
    return tenths(t.sum, static_cast<std::int64_t>(t.count()));
}

TEST(Summary, TheFiguresOfEachTestAndEachStudent) {
    std::mt19937 rng(20260425);
    for (int round = 0; round < 40; ++round) {
        const int students = 1 + static_cast<int>(rng() % 40);
        std::vector<std::array<int, 10>> scores(static_cast<std::size_t>(students));
        Bytes file;
        for (auto& row : scores) {
            for (int& s : row) {
                // Mostly 0 to 100, now and then a score the report prints wide.
                s = rng() % 15 == 0 ? static_cast<int>(rng() % 65536) - 32768
                                    : static_cast<int>(rng() % 101);
            }
            const Bytes r =
                test::record("S" + std::to_string(&row - scores.data()), "", "", "", row);
            file.insert(file.end(), r.begin(), r.end());
        }
        const Summary summary = summarize(file, file.size());
        ASSERT_EQ(summary.students.size(), scores.size());
        std::size_t wide = 0;
        for (int t = 0; t < 10; ++t) {
            std::vector<double> column(scores.size());
            for (std::size_t i = 0; i < scores.size(); ++i)
                column[i] = scores[i][static_cast<std::size_t>(t)];
            std::sort(column.begin(), column.end());
            double total = 0;
            for (const double v : column) total += v;
            const std::size_t n = column.size();
            const double median =
                n % 2 == 1 ? column[n / 2] : (column[n / 2 - 1] + column[n / 2]) / 2;
            const TestFigures& f = summary.tests[static_cast<std::size_t>(t)];
            EXPECT_EQ(f.count(), n);
            EXPECT_EQ(shownMean(f), oneDecimal(total / static_cast<double>(n))) << t;
            EXPECT_EQ(tenths(f.medianSum, f.medianCount), oneDecimal(median)) << t;
            EXPECT_EQ(f.lowest(), column.front());
            EXPECT_EQ(f.highest(), column.back());
            for (const double v : column) wide += v < -99 || v > 999 ? 1 : 0;
        }
        for (std::size_t i = 0; i < scores.size(); ++i) {
            double total = 0;
            for (const int s : scores[i]) total += s;
            EXPECT_EQ(tenths(summary.students[i].sum, 10), oneDecimal(total / 10));
            EXPECT_EQ(summary.students[i].name, "S" + std::to_string(i));
        }
        EXPECT_EQ(summary.wide.size(), wide);
    }
}

TEST(Summary, TenthsRoundHalfAwayFromZero) {
    EXPECT_EQ(tenths(7425, 100), "74.3");  // 74.25
    EXPECT_EQ(tenths(-7425, 100), "-74.3");
    EXPECT_EQ(tenths(1, 20), "0.1");  // 0.05
    EXPECT_EQ(tenths(-1, 30), "0.0");
    EXPECT_EQ(tenths(151, 2), "75.5");
    EXPECT_EQ(tenths(-32768, 1), "-32768.0");
}

TEST(Summary, TheTableWorkedByHand) {
    // Three students; the third is a partial record of 60 bytes, which the report counts with
    // its missing bytes as zero: its scores 0 and 1 are 5 and 2 (bytes 56 to 59), the rest 0.
    const Bytes a =
        test::record("BAKER, ANN", "A", "B", "C", {85, 92, 7, 1000, 0, 64, 78, 99, 50, 3});
    const Bytes b =
        test::record("COLE, JAY", "A", "B", "C", {70, 60, 50, 40, 30, 20, 10, 0, -5, -100});
    const Bytes c = test::record("DEAN, EVE", "A", "B", "C", {5, 2, 9, 9, 9, 9, 9, 9, 9, 9});
    const Bytes file = test::concat({a, b, Bytes(c.begin(), c.begin() + 60)});
    const std::vector<std::string> lines = summaryTable(summarize(file, file.size()), "S.DAT");
    // Test 0: 85, 70, 5: mean 160/3 = 53.3, median 70. Test 3: 1000, 40, 0: mean 346.7.
    // Test 9: 3, -100, 0: mean -32.3, median 0. BAKER: 1478/10, COLE: 175/10, DEAN: 7/10.
    const std::vector<std::string> expected{
        "S.DAT: 3 students, the records the report prints.",
        "",
        "Test  Count    Mean  Median     Min     Max",
        "   0      3    53.3    70.0       5      85",
        "   1      3    51.3    60.0       2      92",
        "   2      3    19.0     7.0       0      50",
        "   3      3   346.7    40.0       0    1000",
        "   4      3    10.0     0.0       0      30",
        "   5      3    28.0    20.0       0      64",
        "   6      3    29.3    10.0       0      78",
        "   7      3    33.0     0.0       0      99",
        "   8      3    15.0     0.0      -5      50",
        "   9      3   -32.3     0.0    -100       3",
        "",
        "Record  Student                           Mean",
        "     1  BAKER, ANN                       147.8",
        "     2  COLE, JAY                         17.5",
        "     3  DEAN, EVE                          0.7",
        "",
        std::string("2 scores print wider than three columns, with \"%\" in front, and are ") +
            "counted like the others:",
        "  record 1 (BAKER, ANN): score 3 is 1000, printed as %1000",
        "  record 2 (COLE, JAY): score 9 is -100, printed as %-100",
    };
    EXPECT_EQ(lines, expected);
}

// The real program.
using SummaryCommand = test::ToolTest;

// What a command writes, each run of blanks as one blank.
std::string shell(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        ::pclose(p);
    }
    std::string single;
    for (const char c : out)
        if (c != ' ' || single.empty() || single.back() != ' ') single.push_back(c);
    return single;
}

// The width and height a PNG's header gives.
std::pair<unsigned, unsigned> pngSize(const Bytes& png) {
    if (png.size() < 24) return {0, 0};
    const auto at = [&](std::size_t i) {
        return (unsigned{png[i]} << 24) | (unsigned{png[i + 1]} << 16) |
               (unsigned{png[i + 2]} << 8) | unsigned{png[i + 3]};
    };
    return {at(16), at(20)};
}

TEST_F(SummaryCommand, TheTableAndThePageOfTheSampleClass) {
    const fs::path sample = fs::path(BRENK_SOURCE_DIR) / "samples" / "class.csv";
    ASSERT_EQ(run({"import", sample.string(), "CLASS.DAT"}).status, 0);
    const Result table = run({"summary", "CLASS.DAT"});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out.substr(0, 51), "CLASS.DAT: 27 students, the records the report prin");
    EXPECT_NE(table.out.find("\n     1  BAKER, ANN                        57.8\n"),
              std::string::npos)
        << table.out;

    Result r = run({"summary", "--pdf", "class.pdf", "--paper", "a4", "CLASS.DAT"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, table.out);
    const std::string pdf = (dir_ / "class.pdf").string();
    const std::string info = shell("pdfinfo " + test::quoted(pdf));
    EXPECT_NE(info.find("Pages: 1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size: 595.276 x 841.89 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Title: CLASS.DAT\n"), std::string::npos) << info;
    const std::string words = shell("pdftotext -layout " + test::quoted(pdf) + " -");
    for (const std::string& line :
         {std::string("CLASS.DAT"), std::string("27 students"),
          std::string("Test Count Mean Median Min Max"), std::string("0 27 107.1 78.0 -5 1000"),
          std::string("BAKER, ANN"), std::string("Test 9")})
        EXPECT_NE(words.find(line), std::string::npos) << line << "\n" << words;

    r = run({"summary", "--png", "class.png", "--paper", "letter", "CLASS.DAT"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes png = dir_.read("class.png");
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(std::string(png.begin(), png.begin() + 8), "\x89PNG\r\n\x1A\n");
    EXPECT_EQ(pngSize(png), std::make_pair(1275u, 1650u));  // 8.5 by 11 inches at 150 dpi

    // An existing page is replaced only with --force, and the table still comes first.
    r = run({"summary", "--png", "class.png", "CLASS.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "brenk-scores: class.png exists (--force replaces it)\n");
    EXPECT_EQ(dir_.read("class.png"), png);
}

TEST_F(SummaryCommand, ThePaperIsTheHostsAsThePagePrintersTakeIt) {
    dir_.write("S.DAT", test::record("A", "B", "C", "D", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    struct Case {
        std::string environment;
        std::pair<unsigned, unsigned> size;
        std::string err;
    };
    const std::vector<Case> cases{
        {"PAPERSIZE=letter", {1275, 1650}, ""},
        {"PAPERSIZE=a4", {1240, 1754}, ""},
        {"PAPERSIZE=legal",
         {1275, 1650},
         "brenk-scores: the host's paper size 'legal' is neither A4 nor Letter; using Letter "
         "(choose with --paper)\n"},
        {"PAPERSIZE=a5",
         {1240, 1754},
         "brenk-scores: the host's paper size 'a5' is neither A4 nor Letter; using A4 (choose "
         "with --paper)\n"},
    };
    for (const Case& c : cases) {
        const Result r = run({"summary", "--force", "--png", "s.png", "S.DAT"}, "",
                             "export " + c.environment + ";");
        EXPECT_EQ(r.status, 0) << c.environment << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(pngSize(dir_.read("s.png")), c.size) << c.environment;
    }
}

TEST_F(SummaryCommand, FilesWithNothingToDraw) {
    dir_.write("EMPTY.DAT", {});
    Result r = run({"summary", "EMPTY.DAT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "EMPTY.DAT: 0 students, the records the report prints.\n");
    r = run({"summary", "--pdf", "e.pdf", "EMPTY.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "brenk-scores: e.pdf not written: there is no student to draw\n");
    EXPECT_FALSE(fs::exists(dir_ / "e.pdf"));

    dir_.write("BIG.DAT", Bytes(2'621'400, ' '));
    r = run({"summary", "BIG.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "brenk-scores: BIG.DAT: 2,621,400 bytes: the report prints nothing of a file of "
              "2,621,400 bytes or more (it ends with \"Overflow\")\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(names(), (std::vector<std::string>{"BIG.DAT", "EMPTY.DAT"}));
}

}  // namespace
}  // namespace brenk::scores
