// Whole reports as the real program prints them, as the page printers' documents, written to
// files as brenk-printout writes them: one page a report page, on A4 and on Letter, every
// page's text the stream's lines, the title where the report puts it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <sstream>

#include "pages/output_files.hpp"
#include "pages/pages_support.hpp"
#include "pages/renderer.hpp"

namespace brenk::pages {
namespace {

using test::Bytes;

const DocumentInfo kInfo{
    "BRENK STUDENT REPORT", "brenk-report 1.0.0", {2026, 3, 1, 9, 5, 7, std::nullopt}};

Bytes students(int count) {
    Bytes file;
    for (int i = 1; i <= count; ++i) {
        std::vector<int> scores;
        scores.reserve(10);
        for (int j = 0; j < 10; ++j) scores.push_back((i * 37 + j * 11) % 101);
        const Bytes r =
            test::scoreRecord("STUDENT " + std::to_string(i), "GRADE " + std::to_string(9 + i % 4),
                              "ROOM " + std::to_string(i % 9), "PERIOD 1", scores);
        file.insert(file.end(), r.begin(), r.end());
    }
    return file;
}

class ReportPages : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string problem;
        font = PdfFont::find(problem);
        ASSERT_TRUE(font) << problem;
    }

    std::filesystem::path pdfOf(const Bytes& stream, Paper paper, const std::string& name,
                                const std::string& label = {}) {
        auto path = dir / name;
        FileReplacementSink out(path.string());
        std::string problem;
        const std::optional<PdfLabel> pdfLabel = PdfLabel::of(label, *font, problem);
        EXPECT_TRUE(pdfLabel) << problem;
        auto file =
            PageFile::pdf(out, geometryFor(paper), *font, kInfo, pdfLabel.value_or(PdfLabel()));
        // In pieces of an odd size, as a printer's buffer hands them on.
        for (std::size_t at = 0; at < stream.size(); at += 777) {
            const std::size_t n = std::min<std::size_t>(777, stream.size() - at);
            EXPECT_EQ(file->feed({stream.data() + at, n}), 0);
        }
        EXPECT_EQ(file->finish(), 0);
        EXPECT_EQ(out.commit(), 0);
        return path;
    }

    std::unique_ptr<PdfFont> font;
    brenk::test::TempDir dir{"pages-report"};
};

TEST_F(ReportPages, OnePageAReportPageWithTheStreamsLines) {
    for (const int records : {1, 17, 18, 35, 52}) {
        SCOPED_TRACE(records);
        const Bytes stream = test::printReport(dir, students(records));
        const auto expected = test::reportPages(stream);
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(1 + (records - 1) / 17));
        for (const Paper paper : {Paper::A4, Paper::Letter}) {
            SCOPED_TRACE(std::string(paperName(paper)));
            const auto pdf = pdfOf(stream, paper, "report.pdf");
            const auto info = test::pdfInfo(pdf);
            EXPECT_EQ(info.at("Pages"), std::to_string(1 + (records - 1) / 17));
            EXPECT_EQ(info.at("Page size"),
                      paper == Paper::A4 ? "595.276 x 841.89 pts (A4)" : "612 x 792 pts (letter)");
            const auto pages = test::pdfPages(pdf, geometryFor(paper).cellWidthPt);
            EXPECT_EQ(pages, expected);
            // The header's first line: the title in columns 30 to 49, the date in 55 to 64,
            // the time in 70 to 77 (counted from 1).
            for (const auto& page : pages) {
                ASSERT_FALSE(page.empty());
                EXPECT_EQ(page[0].find("BRENK STUDENT REPORT"), 29u);
                EXPECT_EQ(page[0].find("03-01-2026"), 54u);
                EXPECT_EQ(page[0].find("09:05:07"), 69u);
            }
        }
    }
}

TEST_F(ReportPages, TheSampleClass) {
    const test::Ran made = test::run(
        {BRENK_SCORES, "import", BRENK_SOURCE_DIR "/samples/class.csv", (dir / "S.DAT").string()});
    ASSERT_EQ(made.status, 0) << made.err;
    const Bytes stream = test::printReport(dir, test::readBytes(dir / "S.DAT"));
    const auto pdf = pdfOf(stream, Paper::A4, "sample.pdf");
    EXPECT_EQ(test::pdfInfo(pdf).at("Pages"), "2");
    const auto pages = test::pdfPages(pdf, geometryFor(Paper::A4).cellWidthPt);
    // The sample's accented names, their code page 437 codes worked out from the code chart.
    const std::map<std::uint8_t, std::string> letters = {
        {0x9A, "Ü"}, {0x90, "É"}, {0xA5, "Ñ"}, {0x8F, "Å"}, {0x99, "Ö"}};
    EXPECT_EQ(pages, test::reportPages(stream, letters));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0][7],
              "BAKER, ANN                       85  92   7 100   0  64  78  99  50   3");
    EXPECT_NE(std::find(pages[1].begin(), pages[1].end(),
                        "MÜLLER, JOSÉ                     82  79  88  85  90  77  84  81  86  80"),
              pages[1].end());
    EXPECT_EQ(pages[1].back(), "GRADE 12    ROOM 2   - PERIOD 3");
}

TEST_F(ReportPages, TheInkOfAPageStaysInsideTheMargins) {
    // Page 1 of a full report drawn by pdftoppm at 72 dots an inch (a dot a point): the dark
    // dots lie inside 0.3 inch side margins and 0.5 inch top and bottom margins; the text
    // begins at the left margin, and its rightmost glyph, the last digit of the time in column
    // 77 (from 1), ends 77 cells to the right of it.
    const Bytes stream = test::printReport(dir, students(17));
    for (const Paper paper : {Paper::A4, Paper::Letter}) {
        SCOPED_TRACE(std::string(paperName(paper)));
        const Geometry g = geometryFor(paper);
        const auto pdf = pdfOf(stream, paper, "ink.pdf");
        const test::GrayPage page = test::grayPage(pdf, 72);
        const auto [left, top, right, bottom] = page.inkOfRows(0, page.height);
        EXPECT_GE(left, 21);
        EXPECT_LE(left, 24);
        EXPECT_LE(right, static_cast<int>(g.widthPt - 21.6));
        EXPECT_NEAR(right, 21.6 + 77 * g.cellWidthPt, 3);
        EXPECT_GE(top, 36);
        EXPECT_LE(bottom, static_cast<int>(g.heightPt - 36));
    }
}

// A page label: its line small in the top margin of every sheet, the page's text below it the
// stream's lines as without the label, and not a dot of the body moved; a label of code page
// characters in the sheets' font, one with typographic dashes and quotes in a font of its own.
TEST_F(ReportPages, ALabelGoesInTheTopMarginAndTheBodyStaysWhereItWas) {
    const Bytes stream = test::printReport(dir, students(20));
    for (const Paper paper : {Paper::A4, Paper::Letter})
        for (const char* label :
             {"Class 4B (autumn)", "Class 8A \u2013 \u201cHistory\u201d \u2018\u2026\u2019"}) {
            SCOPED_TRACE(std::string(paperName(paper)) + " " + label);
            const Geometry g = geometryFor(paper);
            const auto plain = pdfOf(stream, paper, "plain.pdf");
            const auto labelled = pdfOf(stream, paper, "labelled.pdf", label);

            // The text: the label's line first, then the page as it was.
            const auto plainPages = test::pdfPages(plain, g.cellWidthPt);
            const auto labelledPages = test::pdfPages(labelled, g.cellWidthPt);
            ASSERT_EQ(plainPages.size(), 2u);
            ASSERT_EQ(labelledPages.size(), 2u);
            for (std::size_t page = 0; page < 2; ++page) {
                std::vector<std::string> lines = labelledPages[page];
                ASSERT_FALSE(lines.empty());
                const std::string first = lines.front();
                EXPECT_EQ(first.rfind(label, 0), 0u) << first;
                const std::string number = "Page " + std::to_string(page + 1);
                EXPECT_EQ(first.substr(first.size() - number.size()), number) << first;
                lines.erase(lines.begin());
                while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
                std::vector<std::string> expected = plainPages[page];
                while (!expected.empty() && expected.front().empty())
                    expected.erase(expected.begin());
                EXPECT_EQ(lines, expected);
            }
            // The body alone, cut out below the top margin, is the plain page's text.
            const auto bodyOf = [&](const std::filesystem::path& pdf) {
                const test::Ran body = test::run({"pdftotext", "-layout", "-y", "36", "-H",
                                                  std::to_string(static_cast<int>(g.heightPt) - 72),
                                                  "-W", std::to_string(static_cast<int>(g.widthPt)),
                                                  "-f", "1", "-l", "1", pdf.string(), "-"});
                EXPECT_EQ(body.status, 0) << body.err;
                return body.out;
            };
            const std::string body = bodyOf(labelled);
            EXPECT_EQ(body, bodyOf(plain));
            EXPECT_EQ(body.find("Class "), std::string::npos);
            EXPECT_NE(body.find("BRENK STUDENT REPORT"), std::string::npos);

            // The first page drawn at 72 dots an inch (a dot a point): the same dots below the top
            // margin; above it, dots only in the labelled page, between 0.25 and 0.5 inch from the
            // top and inside the side margins.
            const test::GrayPage plainPage = test::grayPage(plain, 72);
            const test::GrayPage labelPage = test::grayPage(labelled, 72);
            ASSERT_EQ(plainPage.width, labelPage.width);
            ASSERT_EQ(plainPage.height, labelPage.height);
            const int w = plainPage.width;
            const std::size_t marginEnd = static_cast<std::size_t>(36) * w;
            EXPECT_EQ(plainPage.dots.substr(marginEnd), labelPage.dots.substr(marginEnd));
            EXPECT_LT(plainPage.inkOfRows(0, 36).right, 0) << "ink in the plain page's top margin";
            const auto [left, top, right, bottom] = labelPage.inkOfRows(0, 36);
            EXPECT_GE(top, 18);
            EXPECT_LT(bottom, 36);
            EXPECT_GE(left, 21);
            EXPECT_LE(right, static_cast<int>(21.6 + 80 * g.cellWidthPt) + 1);
            EXPECT_GT(right, static_cast<int>(21.6 + 75 * g.cellWidthPt));  // "Page 1" at the right
        }
}

// On every paper the 80 columns stand in the middle of the sheet: a line of 80 full blocks drawn
// at 72 dots an inch leaves the same white on either side (0.3 inch on Letter and A4, which the
// columns fill; on A3, tabloid and ledger, at 10 characters an inch, the rest halved).
TEST_F(ReportPages, TheColumnsStandInTheMiddleOfEveryPaper) {
    const Bytes line = test::bytesOf(std::string(80, '\xdb') + "\r\n");
    for (const char* name : {"letter", "a4", "legal", "a3", "tabloid", "ledger", "b4"}) {
        SCOPED_TRACE(name);
        const std::optional<PaperSize> paper = knownPaper(name);
        ASSERT_TRUE(paper);
        const auto path = dir / (std::string(name) + ".pdf");
        {
            FileReplacementSink out(path.string());
            auto file = PageFile::pdf(out, geometryFor(*paper), *font, kInfo);
            EXPECT_EQ(file->feed(line), 0);
            EXPECT_EQ(file->finish(), 0);
            EXPECT_EQ(out.commit(), 0);
        }
        const test::GrayPage page = test::grayPage(path, 72);
        const auto ink = page.inkOfRows(0, page.height);
        ASSERT_GE(ink.right, ink.left);
        const int leftWhite = ink.left;
        const int rightWhite = page.width - 1 - ink.right;
        EXPECT_NEAR(leftWhite, rightWhite, 2) << ink.left << " " << ink.right << " " << page.width;
        EXPECT_NEAR(leftWhite, std::max(21.6, (paper->widthPt - 576) / 2), 2);
    }
}

TEST_F(ReportPages, ByteZeroInANameWideScoresAndCodePageLetters) {
    // A name with byte 0 in it, names with code page 437 letters, and scores printed wider
    // than -99 to 999 so that the line passes 80 printable bytes and the printer's automatic
    // line end breaks it.
    Bytes scores;
    for (const Bytes& r : {test::scoreRecord("M\x9aLLER, J\x94RG", "GRADE 9", "ROOM 1", "PERIOD 4",
                                             {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
                           test::scoreRecord(std::string("NUL\0NAME", 8), "GRADE 9", "ROOM 1",
                                             "PERIOD 4", std::vector<int>(10, 1000)),
                           test::scoreRecord("PE\xa5"
                                             "A, \x8e"
                                             "DA",
                                             "GRADE 10", "ROOM 2", "PERIOD 1",
                                             {1000, -1000, 5, 32767, -32768, 0, 0, 0, 0, 0})})
        scores.insert(scores.end(), r.begin(), r.end());
    const Bytes stream = test::printReport(dir, scores);
    // The stream itself: 80 printable bytes, then the printer's CR LF.
    const std::string text(stream.begin(), stream.end());
    EXPECT_NE(text.find("%1000 %1000 %1000 %1000 %1000 %1000 %1000 %1000 \r\n%1000 %1000  \r\n"),
              std::string::npos);
    EXPECT_NE(text.find(std::string("NUL\0NAME", 8)), std::string::npos);

    const std::map<std::uint8_t, std::string> letters = {
        {0x9A, "Ü"}, {0x94, "ö"}, {0xA5, "Ñ"}, {0x8E, "Ä"}};
    const auto expected = test::reportPages(stream, letters);
    const auto pdf = pdfOf(stream, Paper::Letter, "special.pdf");
    const auto pages = test::pdfPages(pdf, geometryFor(Paper::Letter).cellWidthPt);
    EXPECT_EQ(pages, expected);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0][7],
              "MÜLLER, JöRG                      1   2   3   4   5   6   7   8   9  10");
    // Byte 0 takes no column: the rest of the line moves one column left.
    EXPECT_EQ(pages[0][10],
              "NULNAME                         %1000 %1000 %1000 %1000 %1000 %1000 %1000 %1000");
    EXPECT_EQ(pages[0][11], "%1000 %1000");
    EXPECT_EQ(pages[0][14].rfind("PEÑA, ÄDA ", 0), 0u) << pages[0][14];
}

TEST_F(ReportPages, ARunThatPrintedNothingLeavesNoFile) {
    const Bytes stream = test::printReport(dir, {});
    EXPECT_TRUE(stream.empty());
    FileReplacementSink pdfFile((dir / "none.pdf").string());
    auto pdf = PageFile::pdf(pdfFile, geometryFor(Paper::A4), *font, kInfo);
    EXPECT_EQ(pdf->feed(stream), 0);
    EXPECT_EQ(pdf->begin(), 0);  // nothing holds text: nothing is certain
    EXPECT_EQ(pdf->finish(), 0);
    EXPECT_EQ(pdfFile.commit(), 0);
    FileReplacementSink textFile((dir / "none.txt").string());
    auto text = PageFile::text(textFile, geometryFor(Paper::A4));
    EXPECT_EQ(text->finish(), 0);
    EXPECT_EQ(textFile.commit(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.pdf"));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.txt"));
}

TEST_F(ReportPages, AnEndWithoutFinishKeepsThePagesPrinted) {
    const Bytes stream = test::printReport(dir, students(30));
    // The report up to some way into its second page; then the run ends (an error, and the
    // host's printer goes away).
    const auto secondPage = std::find(stream.begin() + 1, stream.end(), 140) - stream.begin();
    {
        FileReplacementSink out((dir / "kept.pdf").string());
        {
            auto pdf = PageFile::pdf(out, geometryFor(Paper::A4), *font, kInfo);
            EXPECT_EQ(pdf->feed({stream.data(), static_cast<std::size_t>(secondPage) + 700}), 0);
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "kept.pdf"));
        EXPECT_EQ(out.commit(), 0);
    }
    EXPECT_EQ(test::pdfInfo(dir / "kept.pdf").at("Pages"), "2");
    const auto pages = test::pdfPages(dir / "kept.pdf", geometryFor(Paper::A4).cellWidthPt);
    const auto whole = test::reportPages(stream);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], whole[0]);
    // The second page up to where the stream stopped.
    ASSERT_FALSE(pages[1].empty());
    for (std::size_t i = 0; i < pages[1].size(); ++i)
        EXPECT_EQ(whole[1][i].rfind(pages[1][i], 0), 0u) << i;
}

TEST_F(ReportPages, AFullDeviceIsReported) {
    const Bytes stream = test::printReport(dir, students(40));
    FileReplacementSink pdfFile("/dev/full");
    auto pdf = PageFile::pdf(pdfFile, geometryFor(Paper::A4), *font, kInfo);
    int result = pdf->feed(stream);
    if (result == 0) result = pdf->finish();
    if (result == 0) result = pdfFile.commit();
    EXPECT_EQ(result, ENOSPC);
    EXPECT_EQ(pdfFile.commit(), ENOSPC);
    FileReplacementSink textFile("/dev/full");
    auto text = PageFile::text(textFile, geometryFor(Paper::A4));
    result = text->feed(stream);
    if (result == 0) result = text->finish();
    if (result == 0) result = textFile.commit();
    EXPECT_EQ(result, ENOSPC);
}

TEST_F(ReportPages, AFileThatCannotGrowLeavesTheOldDocumentAsItWas) {
    // A file size limit makes the document's writes fail (EFBIG) part way through, as a full
    // disk would; that happens in a child process, so the limit stays there.
    const Bytes stream = test::printReport(dir, students(200));
    const auto path = dir / "report.pdf";
    test::writeBytes(path, test::bytesOf("OLD"));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
        FileReplacementSink out(path.string());
        auto pdf = PageFile::pdf(out, geometryFor(Paper::A4), *font, kInfo);
        int result = pdf->feed(stream);
        if (result == 0) result = pdf->finish();
        if (result == 0) result = out.commit();
        ::_exit(result == EFBIG ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(test::readText(path), "OLD");
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"LPT1.PRN", "SCORES.DAT", "report.pdf"}));
}

}  // namespace
}  // namespace brenk::pages
