// The page printers of the real program (--printer pdf:PATH and text:PATH): the whole report as
// sheets, checked with the PDF tools against the stream the raw printer gets for the same run;
// the same score file and clock give the same PDF; a run that prints nothing leaves no file; a
// destination that cannot be used ends the program before the title screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "base/version.hpp"
#include "page_printers/module_interface.h"
#include "pages/pages_support.hpp"
#include "pages/paper.hpp"
#include "pages/pdf_font.hpp"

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

// The sheets' streams are made on worker threads where the machine has cores: on one core
// (taskset) the program makes them itself, and the PDF is the same to the byte.
TEST_F(PagePrinters, TheSamePdfOnOneCoreAndOnMany) {
    test::writeBytes(dir / "SCORES.DAT", students(400));
    ASSERT_EQ(report({"--printer", "pdf:many.pdf", "--page-label", "Class \u2013 4B"}).status, 0);
    const Ran one =
        test::run({"taskset", "-c", "0", BRENK_BINARY, "--clock", "2026-03-01 09:05:07.49",
                   "--printer", "pdf:one.pdf", "--page-label", "Class \u2013 4B"},
                  "SCORES.DAT\r", {}, dir.path().string());
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(test::readBytes(dir / "one.pdf") == test::readBytes(dir / "many.pdf"));
    EXPECT_EQ(test::pdfInfo(dir / "many.pdf").at("Pages"), "24");
}

// A signal that ends the run while the workers make the streams ends it as on one thread: the
// process ends by the signal, its temporary file is gone, and a PDF left in place is whole.
// The signal is sent after a few delays; a run that ended before its signal came proves
// nothing, and at least one must have been ended by it.
TEST_F(PagePrinters, ASignalEndsAPdfRunWhileItsWorkersMakeStreams) {
    test::writeBytes(dir / "SCORES.DAT", students(32767));
    int ended = 0;
    for (const char* delay : {"0.005", "0.02", "0.05", "0.1"}) {
        SCOPED_TRACE(delay);
        std::filesystem::remove(dir / "r.pdf");
        const std::string script =
            "\"$0\" --printer pdf:r.pdf --clock '2026-03-01 09:05:07.49' SCORES.DAT </dev/null "
            "2>/dev/null & pid=$!; sleep $1; kill -TERM $pid 2>/dev/null; wait $pid; echo $?";
        const Ran r =
            test::run({"/bin/sh", "-c", script, BRENK_BINARY, delay}, "", {}, dir.path().string());
        if (r.out == "3\n") continue;  // the whole report, then the record number's end
        EXPECT_EQ(r.out, std::to_string(128 + SIGTERM) + "\n") << r.err;
        ++ended;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "SCORES.DAT" || name == "r.pdf") << name;
        }
        if (std::filesystem::exists(dir / "r.pdf")) {
            EXPECT_EQ(test::run({"qpdf", "--check", (dir / "r.pdf").string()}).status, 0);
        }
    }
    EXPECT_GT(ended, 0) << "every run ended before its signal came";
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

// A page label takes any character: the PDF forms those their font has (typographic dashes
// and quotes among them; the label's characters outside the code page in a font of their own),
// the text form every one, as UTF-8. A character the font lacks is refused at start-up, named
// with its code point, before anything is made.
TEST_F(PagePrinters, APageLabelTakesTheCharactersItsPrinterCanShow) {
    test::writeBytes(dir / "SCORES.DAT", students(20));
    struct Case {
        std::string printer;
        std::string label;
        std::string refusal;  // "" where the label is taken
    };
    // clang-format off
    const Case cases[] = {
        {"pdf:r.pdf", "Class 8A \u2013 History", ""},
        {"pdf:r.pdf", "\u201cClass 8A\u201d \u2018\u00e9t\u00e9\u2019 \u2014 4 January 2027", ""},
        {"text:r.txt", "Class 8A \u2013 \u65e5\u672c", ""},
        {"pdf:r.pdf", "Class \u65e5\u672c", "the font DejaVu Sans Mono has no glyph for \"\u65e5\" (U+65E5)"},
        {"pdf:r.pdf", "8A \U0001F600", "the font DejaVu Sans Mono has no glyph for \"\U0001F600\" (U+1F600)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer + " " + c.label);
        std::filesystem::remove(dir / "r.pdf");
        std::filesystem::remove(dir / "r.txt");
        std::filesystem::remove(dir / "screen.txt");
        const Ran r = report({"--printer", c.printer, "--page-label", c.label});
        if (!c.refusal.empty()) {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "brenk-report: page label \"" + c.label + "\": " + c.refusal + "\n");
            EXPECT_FALSE(std::filesystem::exists(dir / "r.pdf"));
            EXPECT_FALSE(std::filesystem::exists(dir / "screen.txt"));
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        std::string first;
        if (c.printer.rfind("pdf:", 0) == 0) {
            const auto pages =
                test::pdfPages(dir / "r.pdf", geometryFor(Paper::Letter).cellWidthPt);
            ASSERT_EQ(pages.size(), 2u);
            first = pages[0].front();
            EXPECT_EQ(test::run({"qpdf", "--check", (dir / "r.pdf").string()}).status, 0);
        } else {
            const std::string text = test::readText(dir / "r.txt");
            first = text.substr(0, text.find('\n'));
        }
        EXPECT_EQ(first.rfind(c.label, 0), 0u) << first;
        EXPECT_EQ(first.substr(first.size() - 6), "Page 1") << first;
    }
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

// Only what a run needs is loaded: a text run maps none of the PDF's libraries; an ordinary PDF
// (the packaged font, a label of code page characters) neither HarfBuzz nor the libraries it
// brings, as the build's code page subset stands in for HarfBuzz's subsetter, and libdeflate is
// in the module; a label with characters outside the code page loads HarfBuzz for them.
TEST_F(PagePrinters, ThePdfsLibrariesAreLoadedOnlyWhereTheRunNeedsThem) {
    std::string problem;
    if (!PdfFont::prebuilt(PdfFont::kPackagedFile, problem))
        GTEST_SKIP() << "the packaged font is not the file the build used";
    test::writeBytes(dir / "SCORES.DAT", students(2));
    const auto loaded = [&](const std::string& printer, const std::string& label) {
        const Ran r = test::run({BRENK_BINARY, "--printer", printer, "--page-label", label},
                                "SCORES.DAT\r", {"LD_DEBUG=files"}, dir.path().string());
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.err.find("brenk-page-printers.so"), std::string::npos) << r.err;
        return r.err;
    };
    const std::string text = loaded("text:r.txt", "Class \u2013 4B");
    const std::string pdf = loaded("pdf:r.pdf", "Class 4B \u00e9");
    const std::string labelled = loaded("pdf:l.pdf", "Class \u2013 4B");
    for (const char* library :
         {"libharfbuzz.so", "libharfbuzz-subset.so", "libfreetype.so", "libglib-2.0.so"}) {
        EXPECT_EQ(text.find(library), std::string::npos) << library;
        EXPECT_EQ(pdf.find(library), std::string::npos) << library;
        EXPECT_NE(labelled.find(library), std::string::npos) << library;
    }
    // libdeflate is linked into the module: the module does not name it, and no run loads it.
    EXPECT_EQ(text.find("libdeflate.so"), std::string::npos);
    EXPECT_EQ(pdf.find("libdeflate.so"), std::string::npos);
    const std::string needed = test::run({"readelf", "-d", BRENK_PAGE_PRINTERS_MODULE}).out;
    ASSERT_NE(needed.find("(NEEDED)"), std::string::npos) << needed;
    EXPECT_EQ(needed.find("libdeflate"), std::string::npos) << needed;
    // Nor the maths library, where the C++ runtime is linked in (the release build's way): the
    // shared runtime brings it anyway, and an unoptimised build calls it for std::floor.
    if (needed.find("libstdc++") == std::string::npos) {
        EXPECT_EQ(needed.find("libm.so"), std::string::npos) << needed;
    }
    for (const char* file : {"r.txt", "r.pdf", "l.pdf"}) {
        EXPECT_TRUE(std::filesystem::exists(dir / file)) << file;
    }
    EXPECT_EQ(test::run({"qpdf", "--check", (dir / "r.pdf").string()}).status, 0);
    EXPECT_EQ(test::run({"qpdf", "--check", (dir / "l.pdf").string()}).status, 0);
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
