// brenk-scores summary: the figures against a small computation of their own here (a mean and
// a median worked in floating point from the scores, rounded to one decimal), of a score file
// and of a spreadsheet with empty cells, the table's lines, and the page as PDF (read back with
// pdfinfo and pdftotext, every word's box inside the margins) and PNG, on every paper it takes.
#include "scores/summary.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "scores/cli_fixture.hpp"
#include "scores/csv_import.hpp"
#include "scores/scores_fixture.hpp"
#include "scores/summary_page.hpp"

namespace brenk::scores {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Result;

// One decimal, half away from zero, from a double (the figures are exact enough: a mean of
// at most 32,767 whole numbers is a fraction whose halves a double holds exactly).
std::string oneDecimal(double value) {
    // Scaling before rounding matters: 74.25 becomes 742.5, which std::round takes to 743, printed
    // as 74.3. Printing 74.25 directly with %.1f would settle the exact half towards the even
    // digit and give 74.2.
    const double tenths = std::round(value * 10);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", tenths / 10);
    // A small negative mean such as -1/30 rounds to minus zero, which printf writes with its sign,
    // while tenths is expected to give "0.0".
    return std::string(text) == "-0.0" ? "0.0" : text;
}

// A record number as the student lines show it, right-aligned in six columns.
std::string padded(std::size_t n) {
    const std::string digits = std::to_string(n);
    return std::string(6 - digits.size(), ' ') + digits;
}

// The mean goes into tenths as a sum and a divisor, not as a quotient, so the rounding compared
// with oneDecimal is the one tenths does.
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
        const Summary summary = summarize(file, file.size(), 10);
        ASSERT_EQ(summary.students.size(), scores.size());
        ASSERT_EQ(summary.tests.size(), 10u);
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

// Exact halves are tried with both signs, then a negative value that rounds to zero and must lose
// its sign, and last the lowest score a record can hold.
TEST(Summary, TenthsRoundHalfAwayFromZero) {
    EXPECT_EQ(tenths(7425, 100), "74.3");  // 74.25
    EXPECT_EQ(tenths(-7425, 100), "-74.3");
    EXPECT_EQ(tenths(1, 20), "0.1");  // 0.05
    EXPECT_EQ(tenths(-1, 30), "0.0");
    EXPECT_EQ(tenths(151, 2), "75.5");
    EXPECT_EQ(tenths(-32768, 1), "-32768.0");
}

// The figures of one test or one student over the scores taken, worked in floating point.
struct Expected {
    std::size_t count = 0;
    std::string mean, median;
    int lowest = 0, highest = 0;
};

Expected expectedOf(std::vector<int> scores) {
    Expected e;
    e.count = scores.size();
    if (scores.empty()) return e;
    std::sort(scores.begin(), scores.end());
    double total = 0;
    for (const int v : scores) total += v;
    const std::size_t n = scores.size();
    e.mean = oneDecimal(total / static_cast<double>(n));
    e.median = oneDecimal(n % 2 == 1 ? scores[n / 2] : (scores[n / 2 - 1] + scores[n / 2]) / 2.0);
    e.lowest = scores.front();
    e.highest = scores.back();
    return e;
}

// A class as a spreadsheet has it: the headings of its tests and each student's cells, an empty
// cell a test not taken.
struct Sheet {
    std::vector<std::string> headings;
    std::vector<std::vector<std::optional<int>>> rows;
    std::vector<std::string> comments;  // a last column of words, when there are any

    std::string csv() const {
        std::string text = "Name,Form,Room,Term";
        for (const std::string& h : headings) text += "," + h;
        if (!comments.empty()) text += ",Comments";
        text += "\r\n";
        for (std::size_t r = 0; r < rows.size(); ++r) {
            text += "STUDENT " + std::to_string(r + 1) + ",8A,R1,T1";
            for (const std::optional<int>& cell : rows[r])
                text += "," + (cell ? std::to_string(*cell) : std::string());
            if (!comments.empty()) text += "," + comments[r];
            text += "\r\n";
        }
        return text;
    }
};

Summary summaryOfSheet(const std::string& csv) {
    ImportOptions options;
    options.emptyScoresAbsent = true;
    TextConverter converter;
    const ImportResult imported = importCsv(csv, options, converter);
    EXPECT_TRUE(imported.ok());
    EXPECT_EQ(imported.diagnostics.warnings(), 0u) << "an empty cell is no problem here";
    return summarize(imported);
}

TEST(Summary, ASpreadsheetsEmptyCellsAreTestsNotTaken) {
    std::mt19937 rng(20270104);
    for (int round = 0; round < 40; ++round) {
        Sheet sheet;
        const int tests = 1 + static_cast<int>(rng() % 10);
        for (int t = 0; t < tests; ++t)
            sheet.headings.push_back(t == 2 ? "Essay" : "Test " + std::to_string(t + 1));
        const int students = 1 + static_cast<int>(rng() % 30);
        for (int r = 0; r < students; ++r) {
            std::vector<std::optional<int>> row;
            const bool absentThroughout = rng() % 10 == 0;
            for (int t = 0; t < tests; ++t) {
                if (absentThroughout || rng() % 5 == 0)
                    row.emplace_back();
                else
                    row.emplace_back(static_cast<int>(rng() % 101));
            }
            sheet.rows.push_back(row);
        }
        const Summary summary = summaryOfSheet(sheet.csv());
        ASSERT_EQ(summary.tests.size(), static_cast<std::size_t>(tests));
        ASSERT_EQ(summary.students.size(), static_cast<std::size_t>(students));
        for (int t = 0; t < tests; ++t) {
            std::vector<int> taken;
            for (const auto& row : sheet.rows)
                if (row[static_cast<std::size_t>(t)])
                    taken.push_back(*row[static_cast<std::size_t>(t)]);
            const Expected e = expectedOf(taken);
            const TestFigures& f = summary.tests[static_cast<std::size_t>(t)];
            SCOPED_TRACE("round " + std::to_string(round) + " test " + std::to_string(t));
            EXPECT_EQ(f.name, sheet.headings[static_cast<std::size_t>(t)]);
            EXPECT_EQ(f.count(), e.count);
            if (e.count == 0) continue;
            EXPECT_EQ(shownMean(f), e.mean);
            EXPECT_EQ(tenths(f.medianSum, f.medianCount), e.median);
            EXPECT_EQ(f.lowest(), e.lowest);
            EXPECT_EQ(f.highest(), e.highest);
        }
        for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
            std::vector<int> taken;
            for (const std::optional<int>& cell : sheet.rows[r])
                if (cell) taken.push_back(*cell);
            const StudentFigures& s = summary.students[r];
            EXPECT_EQ(static_cast<std::size_t>(s.taken), taken.size());
            const std::string line = studentLine(s);
            if (taken.empty())
                EXPECT_EQ(line, padded(r + 1) + "  STUDENT " + std::to_string(r + 1));
            else
                EXPECT_EQ(
                    line.substr(line.size() - 7),
                    std::string(7 - expectedOf(taken).mean.size(), ' ') + expectedOf(taken).mean);
        }
    }
}

TEST(Summary, AScoreFilesTestsThatAreZeroForEveryoneAreLeftOut) {
    struct Case {
        std::vector<std::array<int, 10>> scores;
        std::optional<int> tests;
        std::vector<std::string> names;
        std::vector<std::string> leftOut;
    };
    const std::string why =
        " 0 for every student and left out: a score file cannot tell a test not taken from a 0 "
        "(--tests N says how many tests the class had).";
    const std::vector<Case> cases{
        // Six tests: the other four are 0 for both students.
        {{{55, 60, 70, 45, 50, 68, 0, 0, 0, 0}, {80, 0, 75, 90, 85, 70, 0, 0, 0, 0}},
         std::nullopt,
         {"Score 0", "Score 1", "Score 2", "Score 3", "Score 4", "Score 5"},
         {"Score 6 to Score 9 are" + why}},
        // One test in the middle that nobody scored, and the last two.
        {{{1, 2, 0, 4, 5, 6, 7, 8, 0, 0}, {1, 2, 0, 4, 5, 6, 7, 8, 0, 0}},
         std::nullopt,
         {"Score 0", "Score 1", "Score 3", "Score 4", "Score 5", "Score 6", "Score 7"},
         {"Score 2, Score 8 and Score 9 are" + why}},
        {{{0, 0, 0, 0, 0, 0, 0, 0, 0, 9}},
         std::nullopt,
         {"Score 9"},
         {"Score 0 to Score 8 are" + why}},
        // --tests says how many there were: a 0 among them counts.
        {{{55, 0, 70, 0, 0, 0, 0, 0, 0, 0}, {80, 0, 75, 0, 0, 0, 0, 0, 0, 0}},
         4,
         {"Score 0", "Score 1", "Score 2", "Score 3"},
         {}},
        {{{55, 0, 70, 0, 0, 0, 3, 0, 0, 0}},
         2,
         {"Score 0", "Score 1"},
         {"Score 2 and Score 6 hold scores other than 0, but --tests 2 leaves them out."}},
        {{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
         std::nullopt,
         {"Score 0", "Score 1", "Score 2", "Score 3", "Score 4", "Score 5", "Score 6", "Score 7",
          "Score 8", "Score 9"},
         {}},
    };
    for (const Case& c : cases) {
        Bytes file;
        for (const auto& row : c.scores) {
            const Bytes r = test::record("S", "", "", "", row);
            file.insert(file.end(), r.begin(), r.end());
        }
        const Summary summary = summarize(file, file.size(), c.tests);
        std::vector<std::string> names;
        for (const TestFigures& t : summary.tests) names.push_back(t.name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(summary.leftOut, c.leftOut);
        // Each student's mean is over the class's tests alone.
        for (std::size_t r = 0; r < c.scores.size(); ++r) {
            double total = 0;
            for (const TestFigures& t : summary.tests)
                total += c.scores[r][static_cast<std::size_t>(t.score)];
            EXPECT_EQ(tenths(summary.students[r].sum, summary.students[r].taken),
                      oneDecimal(total / static_cast<double>(summary.tests.size())));
        }
    }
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
        "Test     Count    Mean  Median     Min     Max",
        "Score 0      3    53.3    70.0       5      85",
        "Score 1      3    51.3    60.0       2      92",
        "Score 2      3    19.0     7.0       0      50",
        "Score 3      3   346.7    40.0       0    1000",
        "Score 4      3    10.0     0.0       0      30",
        "Score 5      3    28.0    20.0       0      64",
        "Score 6      3    29.3    10.0       0      78",
        "Score 7      3    33.0     0.0       0      99",
        "Score 8      3    15.0     0.0      -5      50",
        "Score 9      3   -32.3     0.0    -100       3",
        "2 scores print wider, with \"%\" in front, and are counted like the others:",
        "  record 1 (BAKER, ANN): Score 3 is 1000, printed as %1000",
        "  record 2 (COLE, JAY): Score 9 is -100, printed as %-100",
        "",
        "Record  Student                           Mean",
        "     1  BAKER, ANN                       147.8",
        "     2  COLE, JAY                         17.5",
        "     3  DEAN, EVE                          0.7",
    };
    EXPECT_EQ(lines, expected);
}

// The real program.
using SummaryCommand = test::ToolTest;

// What a command writes, each run of blanks as one blank.
std::string shell(const std::string& command) {
    // Only standard output is collected, and the exit status is not looked at. A command that
    // cannot be started gives an empty string, which the callers notice when the text they search
    // for is not found.
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        ::pclose(p);
    }
    // Line ends are kept, so callers can match up to the end of a line, as in "Pages: 1\n",
    // however many blanks pad the value.
    std::string single;
    for (const char c : out)
        if (c != ' ' || single.empty() || single.back() != ' ') single.push_back(c);
    return single;
}

// A PNG's pixels as cairo reads them.
struct PngPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB

    std::size_t all() const { return rgb.size(); }
    std::size_t count(int r, int g, int b) const {
        const auto want = static_cast<std::uint32_t>((r << 16) | (g << 8) | b);
        return static_cast<std::size_t>(std::count(rgb.begin(), rgb.end(), want));
    }
};

PngPixels readPng(const Bytes& png) {
    struct Reader {
        const Bytes* bytes;
        std::size_t at = 0;
    } reader{&png};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            if (r->bytes->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
            std::memcpy(data, r->bytes->data() + r->at, length);
            r->at += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    PngPixels pixels;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        pixels.width = cairo_image_surface_get_width(surface);
        pixels.height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x) {
                std::uint32_t word = 0;
                std::memcpy(&word,
                            data + static_cast<std::ptrdiff_t>(y) * stride +
                                4 * static_cast<std::ptrdiff_t>(x),
                            4);
                pixels.rgb.push_back(word & 0xFFFFFFu);
            }
    }
    cairo_surface_destroy(surface);
    return pixels;
}

// A line with each run of blanks as one blank, as shell() gives it.
std::string squeezed(const std::string& line) {
    std::string single;
    for (const char c : line)
        if (c != ' ' || single.empty() || single.back() != ' ') single.push_back(c);
    return single;
}

// The width and height a PNG's header gives.
std::pair<unsigned, unsigned> pngSize(const Bytes& png) {
    // The signature takes 8 bytes, the first chunk's length and type 8 more, and the width and
    // height 4 each: 24 in all. Shorter data gives 0 by 0, which matches no expected page.
    if (png.size() < 24) return {0, 0};
    const auto at = [&](std::size_t i) {
        // The bytes come high byte first: 0, 0, 4, 251 is 4 * 256 + 251 = 1275. Each is made
        // unsigned before the shift, since a byte of 128 or more moved up 24 places would not fit
        // an int.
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
          std::string("BAKER, ANN"), std::string("Score 9")})
        EXPECT_NE(words.find(line), std::string::npos) << line << "\n" << words;

    r = run({"summary", "--png", "class.png", "--paper", "letter", "CLASS.DAT"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes png = dir_.read("class.png");
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(std::string(png.begin(), png.begin() + 8), "\x89PNG\r\n\x1A\n");
    EXPECT_EQ(pngSize(png), std::make_pair(1275u, 1650u));  // 8.5 by 11 inches at 150 dpi
    // Read back by cairo's own PNG reader: white paper, the boxes' light blue (204, 222, 245)
    // in its channels' order, dark ink.
    const PngPixels pixels = readPng(png);
    ASSERT_EQ(pixels.width, 1275);
    ASSERT_EQ(pixels.height, 1650);
    EXPECT_EQ(pixels.count(255, 255, 255) * 2 > pixels.all(), true);
    EXPECT_GT(pixels.count(204, 222, 245), 1000u);
    EXPECT_EQ(pixels.count(245, 222, 204), 0u);
    EXPECT_GT(pixels.count(26, 26, 26), 100u);  // the ink, 0.1 of full, where no edge blurs it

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
    // At 150 dots to the inch: Letter 8.5 x 11 in, A4 210 x 297 mm, legal 8.5 x 14 in, A5
    // 148 x 210 mm. A paper libpaper does not know, or one smaller than 5 x 8 in, gives A4 or
    // Letter as the page printers choose them.
    const std::vector<Case> cases{
        {"PAPERSIZE=letter", {1275, 1650}, ""},
        {"PAPERSIZE=a4", {1240, 1754}, ""},
        {"PAPERSIZE=legal", {1275, 2100}, ""},
        {"PAPERSIZE=a5", {874, 1240}, ""},
        {"PAPERSIZE=a6",
         {1240, 1754},
         "brenk-scores: the host's paper size 'a6' does not take the summary's page; using A4 "
         "(choose with --paper)\n"},
        {"PAPERSIZE=halfexecutive",
         {1275, 1650},
         "brenk-scores: the host's paper size 'halfexecutive' does not take the summary's page; "
         "using Letter (choose with --paper)\n"},
        {"PAPERSIZE=foolscap",
         {1240, 1754},
         "brenk-scores: the host's paper size 'foolscap' is not a paper libpaper knows; using A4 "
         "(choose with --paper)\n"},
    };
    for (const Case& c : cases) {
        const Result r = run({"summary", "--force", "--png", "s.png", "S.DAT"}, "",
                             "export " + c.environment + ";");
        EXPECT_EQ(r.status, 0) << c.environment << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(pngSize(dir_.read("s.png")), c.size) << c.environment;
    }
    const Result named = run({"summary", "--force", "--png", "s.png", "--paper", "A5", "S.DAT"}, "",
                             "export PAPERSIZE=a4;");
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(pngSize(dir_.read("s.png")), std::make_pair(874u, 1240u));
}

TEST_F(SummaryCommand, FilesWithNothingToDraw) {
    dir_.write("EMPTY.DAT", {});
    Result r = run({"summary", "EMPTY.DAT"});
    // An empty file is no error for the table, which is then its first line alone; only the
    // request for a page fails.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "EMPTY.DAT: 0 students, the records the report prints.\n");
    r = run({"summary", "--pdf", "e.pdf", "EMPTY.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "brenk-scores: e.pdf not written: there is no student to draw\n");
    EXPECT_FALSE(fs::exists(dir_ / "e.pdf"));

    // The smallest size that is refused: 32,767 whole records of 80 bytes are 2,621,360 bytes, and
    // 40 more make 2,621,400.
    dir_.write("BIG.DAT", Bytes(2'621'400, ' '));
    r = run({"summary", "BIG.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "brenk-scores: BIG.DAT: 2,621,400 bytes: the report prints nothing of a file of "
              "2,621,400 bytes or more (it ends with \"Overflow\")\n");
    EXPECT_EQ(r.out, "");
    // The directory holds just the two inputs, so the failed runs left no page and no other file
    // behind.
    EXPECT_EQ(names(), (std::vector<std::string>{"BIG.DAT", "EMPTY.DAT"}));
}

// A class as a spreadsheet program saves it as UTF-8 CSV: a header, six tests, one empty cell,
// a comments column, a name with letters beyond ASCII, line feeds.
const Sheet kSixTests{{"Test 1", "Test 2", "Essay", "Test 4", "Test 5", "Project"},
                      {{55, 60, 70, 45, 50, 68},
                       {80, std::nullopt, 75, 90, 85, 70},
                       {62, 71, 58, 66, 49, 90},
                       {91, 88, 95, 79, 84, 97}},
                      {"steady", "missed test 2 (ill)", "\"good, keeps trying\"", "excellent"}};

TEST_F(SummaryCommand, ASpreadsheetOfSixTestsByTheirHeadingsWithTrueMeans) {
    std::string csv = kSixTests.csv();
    // The last student as the spreadsheet names her, and LF line ends.
    csv.replace(csv.find("STUDENT 4"), 9, "\"M\xC3\x9CLLER, JOS\xC3\x89\"");
    std::string lf;
    for (const char c : csv)
        if (c != '\r') lf.push_back(c);
    write("class.csv", lf);
    const Result r = run({"summary", "class.csv", "--pdf", "class.pdf", "--title", "8A maths"}, "",
                         "export SOURCE_DATE_EPOCH=1799000000;");
    ASSERT_EQ(r.status, 0) << r.err;
    // The comments are the import's to leave out, with its one warning.
    EXPECT_EQ(r.err,
              "class.csv:1:11: warning: column K 'Comments' holds words, not scores (a comment, a "
              "remark): left out\n");
    // The figures worked here from the cells themselves.
    std::vector<std::string> lines;
    for (std::size_t t = 0; t < kSixTests.headings.size(); ++t) {
        std::vector<int> taken;
        for (const auto& row : kSixTests.rows)
            if (row[t]) taken.push_back(*row[t]);
        const Expected e = expectedOf(taken);
        char line[128];
        std::snprintf(line, sizeof line, "%-7s %6zu %7s %7s %7d %7d", kSixTests.headings[t].c_str(),
                      e.count, e.mean.c_str(), e.median.c_str(), e.lowest, e.highest);
        lines.emplace_back(line);
    }
    for (std::size_t s = 0; s < kSixTests.rows.size(); ++s) {
        std::vector<int> taken;
        for (const auto& cell : kSixTests.rows[s])
            if (cell) taken.push_back(*cell);
        lines.push_back(
            padded(s + 1) + "  " +
            (s == 3 ? std::string("M\xC3\x9CLLER, JOS\xC3\x89") + std::string(30 - 12, ' ')
                    : "STUDENT " + std::to_string(s + 1) + std::string(21, ' ')) +
            " " + std::string(7 - expectedOf(taken).mean.size(), ' ') + expectedOf(taken).mean);
    }
    // COLE's row: 80, 75, 90, 85, 70 over five tests is 80.0, not 400 / 6.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        padded(2) + "  STUDENT 2" + std::string(21, ' ') + "    80.0"),
              lines.end());
    for (const std::string& line : lines)
        EXPECT_NE(r.out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(r.out.find("Score"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("An empty cell is a test not taken"), std::string::npos);

    // The page: the title, the date, the headings under the chart's boxes.
    const std::string words =
        shell("pdftotext -layout " + test::quoted((dir_ / "class.pdf").string()) + " -");
    for (const std::string& word :
         {std::string("8A maths"), std::string("3 January 2027"), std::string("Essay"),
          std::string("Project"), squeezed(lines[1]),
          std::string("An empty cell is a test not taken"),
          std::string("M\xC3\x9CLLER, JOS\xC3\x89")})
        EXPECT_NE(words.find(word), std::string::npos) << word << "\n" << words;
    EXPECT_EQ(words.find("Score"), std::string::npos) << words;
    EXPECT_NE(
        shell("pdfinfo " + test::quoted((dir_ / "class.pdf").string())).find("Title: 8A maths\n"),
        std::string::npos);
}

TEST_F(SummaryCommand, ASpreadsheetNamedAsAScoreFileIsSummarizedAsTheSpreadsheet) {
    // The report refuses it; read as records its text would give nonsense figures.
    write("CLASS8A.DAT", kSixTests.csv());
    write("class8a.csv", kSixTests.csv());
    const Result asSheet = run({"summary", "class8a.csv"});
    ASSERT_EQ(asSheet.status, 0) << asSheet.err;
    const Result r = run({"summary", "CLASS8A.DAT"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("brenk-scores: CLASS8A.DAT is a spreadsheet saved as text, not a score "
                         "file: summarized as a spreadsheet\n"),
              std::string::npos)
        << r.err;
    // The same table but for the name in its first line.
    EXPECT_EQ(r.out.substr(r.out.find('\n')), asSheet.out.substr(asSheet.out.find('\n')));
    const Result tests = run({"summary", "--tests", "6", "CLASS8A.DAT"});
    EXPECT_EQ(tests.status, 2);
    EXPECT_EQ(tests.out, "");
}

TEST_F(SummaryCommand, ASpreadsheetWithErrorsGivesNoSummary) {
    write("bad.csv", "Name,Form,Room,Term,Test 1,Test 2\r\nA,B,C,D,12,x\r\nE,F,G,H,13,14\r\n");
    const Result r = run({"summary", "bad.csv", "--png", "bad.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("bad.csv:2:6: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("brenk-scores: no summary: 1 error in bad.csv\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(names(), std::vector<std::string>{"bad.csv"});
}

// Every word pdftotext finds on the page, with its box.
struct Word {
    double xMin, yMin, xMax, yMax;
    std::string text;
};

std::vector<Word> wordsOf(const std::string& pdf, double& width, double& height) {
    const std::string xml = shell("pdftotext -bbox " + test::quoted(pdf) + " -");
    std::vector<Word> words;
    const auto number = [&](std::size_t from, const char* name) {
        const std::size_t at = xml.find(std::string(name) + "=\"", from);
        return at == std::string::npos ? -1.0 : std::stod(xml.substr(at + std::strlen(name) + 2));
    };
    const std::size_t page = xml.find("<page ");
    width = number(page, "width");
    height = number(page, "height");
    for (std::size_t at = xml.find("<word "); at != std::string::npos;
         at = xml.find("<word ", at + 1)) {
        const std::size_t open = xml.find('>', at);
        const std::size_t close = xml.find("</word>", open);
        words.push_back({number(at, "xMin"), number(at, "yMin"), number(at, "xMax"),
                         number(at, "yMax"), xml.substr(open + 1, close - open - 1)});
    }
    return words;
}

TEST(SummaryPage, NoTextRunsPastTheMarginsOnAnyPaper) {
    // A hard class for the page: long headings and a long title, wide scores, a student with
    // no score, a line on tests left out.
    Sheet sheet;
    for (int t = 0; t < 10; ++t)
        sheet.headings.push_back("Assessment number " + std::to_string(t + 1) + " of the term");
    for (int r = 0; r < 60; ++r) {
        std::vector<std::optional<int>> row(10);
        for (int t = 0; t < 10; ++t)
            if (r != 7)
                row[static_cast<std::size_t>(t)] =
                    r % 9 == 0 ? -32768 + r : (r * 37 + t * 11) % 101;
        sheet.rows.push_back(row);
    }
    Summary summary = summaryOfSheet(sheet.csv());
    summary.leftOut.push_back(
        "Score 2, Score 8 and Score 9 are 0 for every student and left out: a score file cannot "
        "tell a test not taken from a 0 (--tests N says how many tests the class had).");
    const PageHeading heading{"The summer term's assessments of form 8A, mathematics, set 3",
                              "30 September 2027"};
    std::vector<std::string> papers;
    brenk::test::TempDir dir("brenk-summary-papers");
    for (const pages::PaperSize& paper : pages::knownPapers()) {
        if (!summaryMisfit(paper).empty()) continue;
        papers.push_back(paper.name);
        SCOPED_TRACE(paper.name);
        const fs::path pdf = dir / (paper.name + ".pdf");
        Bytes bytes;
        const std::string drawn = drawSummaryPage(summary, heading, paper, PageFormat::Pdf,
                                                  [&](std::span<const std::uint8_t> b) {
                                                      bytes.insert(bytes.end(), b.begin(), b.end());
                                                      return true;
                                                  });
        ASSERT_EQ(drawn, "");
        dir.write(paper.name + ".pdf", bytes);
        double width = 0;
        double height = 0;
        const std::vector<Word> words = wordsOf(pdf.string(), width, height);
        EXPECT_NEAR(width, paper.widthPt, 0.5);
        EXPECT_NEAR(height, paper.heightPt, 0.5);
        ASSERT_GT(words.size(), 100u);
        // The margins, with half a point for the measuring.
        for (const Word& w : words) {
            EXPECT_GE(w.xMin, kPageMarginPt - 0.5) << w.text;
            EXPECT_LE(w.xMax, width - kPageMarginPt + 0.5) << w.text;
            EXPECT_LE(w.yMax, height - kPageMarginPt + 3) << w.text;  // a descender below
            // A count of scores past the chart's axis is said whole ("7 below") or as the
            // number alone, not cut to "7 bel…" at the margin.
            const bool cutCount = (w.text.starts_with("bel") || w.text.starts_with("abo")) &&
                                  w.text.ends_with("\u2026");
            EXPECT_FALSE(cutCount) << w.text;
        }
    }
    releaseDrawingCaches();
    // The usual papers are among them, and the small ones are not.
    for (const char* name : {"a4", "letter", "legal", "a5", "halfletter", "ledger", "a3"})
        EXPECT_NE(std::find(papers.begin(), papers.end(), name), papers.end()) << name;
    for (const char* name : {"a6", "halfexecutive", "DL", "b6"})
        EXPECT_EQ(std::find(papers.begin(), papers.end(), name), papers.end()) << name;
}

TEST_F(SummaryCommand, ALargeClassIsDrawnAsAStripNotADotForEachScore) {
    // 32,767 students and 200: the page of the large one is not much larger.
    for (const int n : {200, 32767}) {
        Bytes file;
        file.reserve(static_cast<std::size_t>(n) * 80);
        for (int i = 0; i < n; ++i) {
            std::array<int, 10> scores{};
            for (int t = 0; t < 10; ++t)
                scores[static_cast<std::size_t>(t)] = (i * 37 + t * 11) % 101;
            const Bytes r = test::record("STUDENT " + std::to_string(i + 1), "", "", "", scores);
            file.insert(file.end(), r.begin(), r.end());
        }
        dir_.write("C" + std::to_string(n) + ".DAT", file);
        const Result r = run({"summary", "C" + std::to_string(n) + ".DAT", "--pdf",
                              "c" + std::to_string(n) + ".pdf"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::size_t small = dir_.read("c200.pdf").size();
    const std::size_t large = dir_.read("c32767.pdf").size();
    EXPECT_LT(large, 2 * small) << small << " " << large;
    const std::string words =
        shell("pdftotext " + test::quoted((dir_ / "c32767.pdf").string()) + " -");
    EXPECT_NE(words.find("a strip as wide as the scores"), std::string::npos) << words;
    EXPECT_NE(words.find("32,767 students"), std::string::npos);
    const std::string few = shell("pdftotext " + test::quoted((dir_ / "c200.pdf").string()) + " -");
    EXPECT_NE(few.find("a dot for each score"), std::string::npos) << few;
}

}  // namespace
}  // namespace brenk::scores
