// The page printers of the real program (--printer pdf:PATH and text:PATH): the whole report as
// sheets, checked with the PDF tools against the stream the raw printer gets for the same run;
// the same score file and clock give the same PDF; a run that prints nothing leaves no file; a
// destination that cannot be used ends the program before the title screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/version.hpp"
#include "page_printers/module_interface.h"
#include "pages/paper.hpp"
#include "pages_support.hpp"

namespace brenk::pages {
namespace {

using test::Bytes;
using test::Ran;

Bytes students(int count) {
    Bytes file;
    for (int i = 1; i <= count; ++i) {
        std::vector<int> scores;
        scores.reserve(10);
        for (int j = 0; j < 10; ++j) scores.push_back((i * 37 + j * 11) % 1001);
        const Bytes r = test::scoreRecord("STUDENT " + std::to_string(i), "GRADE 9", "ROOM 1",
                                          "PERIOD 1", scores);
        file.insert(file.end(), r.begin(), r.end());
    }
    return file;
}

class PagePrinters : public ::testing::Test {
  protected:
    Ran report(const std::vector<std::string>& options, const std::string& typed = "SCORES.DAT") {
        std::vector<std::string> argv = {BRENK_BINARY, "--clock", "2026-03-01 09:05:07.49",
                                         "--screen-dump", (dir / "screen.txt").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        return test::run(argv, typed + "\r", {}, dir.path().string());
    }
    brenk::test::TempDir dir{"page-printers"};
};

// For report lengths around the page breaks, on both papers: the pages, their size, and every
// page's text, which is the raw stream's lines.
TEST_F(PagePrinters, AReportAsPdfHasTheStreamsPagesAndLines) {
    for (const int records : {1, 17, 18, 35}) {
        for (const Paper paper : {Paper::A4, Paper::Letter}) {
            SCOPED_TRACE(std::to_string(records) + " records on " + std::string(paperName(paper)));
            const Bytes stream = test::printReport(dir, students(records));
            const Ran r =
                report({"--printer", "pdf:r.pdf", "--paper", paper == Paper::A4 ? "a4" : "letter"});
            ASSERT_EQ(r.status, 0) << r.err;
            const auto info = test::pdfInfo(dir / "r.pdf");
            EXPECT_EQ(info.at("Pages"), std::to_string(1 + (records - 1) / 17));
            EXPECT_EQ(info.at("Title"), "BRENK STUDENT REPORT");
            EXPECT_EQ(info.at("Creator"), "brenk-report " BRENK_VERSION);
            EXPECT_NE(
                info.at("Page size").find(paper == Paper::A4 ? "595.276 x 841.89" : "612 x 792"),
                std::string::npos)
                << info.at("Page size");
            const auto pages = test::pdfPages(dir / "r.pdf", geometryFor(paper).cellWidthPt);
            EXPECT_EQ(pages, test::reportPages(stream));
            EXPECT_EQ(pages.front().front().find("BRENK STUDENT REPORT"), 29u);
        }
    }
}

TEST_F(PagePrinters, TheSameScoreFileAndClockGiveTheSamePdf) {
    test::writeBytes(dir / "SCORES.DAT", students(40));
    ASSERT_EQ(report({"--printer", "pdf:one.pdf"}).status, 0);
    ASSERT_EQ(report({"--printer", "pdf:two.pdf"}).status, 0);
    EXPECT_TRUE(test::readBytes(dir / "one.pdf") == test::readBytes(dir / "two.pdf"));
    // The document is dated with the run's clock (--clock 2026-03-01 09:05:07.49).
    const test::Ran raw = test::run({"pdfinfo", "-rawdates", (dir / "one.pdf").string()});
    EXPECT_NE(raw.out.find("CreationDate:    20260301090507\n"), std::string::npos) << raw.out;
}

TEST_F(PagePrinters, TextIsTheSheetsAppendedWithAFormFeedBetween) {
    const Bytes stream = test::printReport(dir, students(18));
    ASSERT_EQ(report({"--printer", "text:r.txt"}).status, 0);
    const auto pages = test::reportPages(stream);
    std::string expected;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (p > 0) expected += "\f";
        for (const std::string& line : pages[p]) expected += line + "\n";
    }
    EXPECT_EQ(test::readText(dir / "r.txt"), expected);
    // A second run is appended, a form feed before its first sheet.
    ASSERT_EQ(report({"--printer", "text:r.txt"}).status, 0);
    EXPECT_EQ(test::readText(dir / "r.txt"), expected + "\f" + expected);
}

TEST_F(PagePrinters, ARunThatPrintsNothingLeavesNoFile) {
    for (const char* printer : {"pdf:none.pdf", "text:none.txt"}) {
        EXPECT_EQ(report({"--printer", printer}, "EMPTY.DAT").status, 0);
        EXPECT_FALSE(std::filesystem::exists(dir / (std::string(printer).substr(4))));
    }
}

// Found before the title screen: status 2, one line naming the path and the reason, no screen.
TEST_F(PagePrinters, ADestinationThatCannotBeUsedEndsTheProgramAtStartUp) {
    std::filesystem::create_directory(dir / "adir");
    struct Case {
        std::string printer;
        std::string says;
    };
    // clang-format off
    const Case cases[] = {
        {"pdf:" + (dir / "missing/r.pdf").string(), (dir / "missing").string() + " does not exist"},
        {"pdf:" + (dir / "adir").string(), (dir / "adir").string() + " is a directory"},
        {"text:" + (dir / "adir").string(), (dir / "adir").string() + " is a directory"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        std::filesystem::remove(dir / "screen.txt");
        const Ran r = report({"--printer", c.printer});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "screen.txt"));
    }
    // The font: a configuration that knows no font directory.
    test::writeBytes(dir / "fonts.conf",
                     test::bytesOf("<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" +
                                   (dir / "cache").string() + "</cachedir></fontconfig>\n"));
    const Ran r =
        test::run({BRENK_BINARY, "--printer", "pdf:r.pdf"}, "SCORES.DAT\r",
                  {"FONTCONFIG_FILE=" + (dir / "fonts.conf").string()}, dir.path().string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("fonts-dejavu-core"), std::string::npos) << r.err;
}

// The page printers are a module the program loads only when one is named: a copy of the program
// without the module, or beside a module of another version, prints raw as ever, and refuses a
// page printer at start-up, naming the module. The program itself needs none of the page
// printers' libraries.
TEST_F(PagePrinters, TheModuleIsLoadedOnlyForAPagePrinter) {
    std::filesystem::create_directory(dir / "bin");
    const std::filesystem::path alone = dir / "bin" / "brenk-report";
    std::filesystem::copy_file(BRENK_BINARY, alone);
    test::writeBytes(dir / "SCORES.DAT", students(2));
    const std::vector<std::string> clock = {"--clock", "2026-03-01 09:05:07.49"};

    std::vector<std::string> raw = {alone.string(), "--printer", "raw.prn"};
    raw.insert(raw.end(), clock.begin(), clock.end());
    const Ran printed = test::run(raw, "SCORES.DAT\r", {}, dir.path().string());
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_TRUE(test::readBytes(dir / "raw.prn") == test::printReport(dir, students(2)));

    const Ran refused = test::run({alone.string(), "--printer", "pdf:r.pdf"}, "SCORES.DAT\r", {},
                                  dir.path().string());
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("the page printers cannot be loaded"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("brenk-page-printers.so"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "r.pdf"));

    // Beside a module of another interface version, the same: refused at start-up, one line
    // that names both versions; raw printing is untouched.
    std::filesystem::copy_file(BRENK_WRONG_VERSION_MODULE, dir / "bin" / "brenk-page-printers.so");
    const Ran other = test::run({alone.string(), "--printer", "pdf:r.pdf"}, "SCORES.DAT\r", {},
                                dir.path().string());
    EXPECT_EQ(other.status, 2);
    EXPECT_EQ(other.err, "brenk-report: the page printers cannot be loaded: " +
                             (dir / "bin" / "brenk-page-printers.so").string() +
                             " is a module of interface version " +
                             std::to_string(BRENK_PAGE_PRINTERS_VERSION - 1) +
                             ", and this program takes version " +
                             std::to_string(BRENK_PAGE_PRINTERS_VERSION) +
                             " (the program and the module come from different builds)\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "r.pdf"));
    EXPECT_EQ(test::run(raw, "SCORES.DAT\r", {}, dir.path().string()).status, 0);

    const std::string needed = test::run({"readelf", "-d", BRENK_BINARY}).out;
    ASSERT_NE(needed.find("(NEEDED)"), std::string::npos) << needed;
    for (const char* library : {"libcairo", "libcups", "libfontconfig", "libpaper"})
        EXPECT_EQ(needed.find(library), std::string::npos) << library << " in\n" << needed;
}

// libcups and its libraries are loaded only for a cups printer, from a module beside the page
// printers' own; without that module a cups printer is refused at start-up, naming it, and the
// other page printers print as ever.
TEST_F(PagePrinters, ThePrintSystemsClientIsLoadedOnlyForCups) {
    test::writeBytes(dir / "SCORES.DAT", students(2));
    // No print server answers here: the cups printer fails its start-up check.
    const std::vector<std::string> env = {"LD_DEBUG=files",
                                          "CUPS_SERVER=" + (dir / "no-server.sock").string()};
    auto loaded = [&](const std::string& binary, const std::string& printer) {
        return test::run({binary, "--printer", printer, "--clock", "2026-03-01 09:05:07.49"},
                         "SCORES.DAT\r", env, dir.path().string());
    };
    const Ran pdf = loaded(BRENK_BINARY, "pdf:r.pdf");
    EXPECT_EQ(pdf.status, 0);
    EXPECT_NE(pdf.err.find("brenk-page-printers.so"), std::string::npos) << pdf.err;
    EXPECT_EQ(pdf.err.find("libcups.so"), std::string::npos);
    EXPECT_EQ(pdf.err.find("brenk-print-system.so"), std::string::npos);
    const Ran cups = loaded(BRENK_BINARY, "cups");
    EXPECT_EQ(cups.status, 2);
    EXPECT_NE(cups.err.find("brenk-print-system.so"), std::string::npos);
    EXPECT_NE(cups.err.find("libcups.so"), std::string::npos);

    std::filesystem::create_directory(dir / "bin");
    const std::filesystem::path program = dir / "bin" / "brenk-report";
    std::filesystem::copy_file(BRENK_BINARY, program);
    const std::filesystem::path modules = std::filesystem::path(BRENK_BINARY).parent_path();
    std::filesystem::copy_file(modules / "brenk-page-printers.so",
                               dir / "bin" / "brenk-page-printers.so");
    const Ran refused =
        test::run({program.string(), "--printer", "cups"}, "SCORES.DAT\r", {}, dir.path().string());
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("the print system's client cannot be loaded"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("brenk-print-system.so"), std::string::npos) << refused.err;
    const Ran text = test::run({program.string(), "--printer", "text:r.txt"}, "SCORES.DAT\r", {},
                               dir.path().string());
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "r.txt"));
}

}  // namespace
}  // namespace brenk::pages
