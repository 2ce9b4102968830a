// The PDF writer, read back with the real PDF tools (poppler's pdfinfo and pdftotext): page
// size and count, document information, every glyph's text at its column, pages written as
// they are finished, the same bytes for the same input, and a sink's failure.
#include "pages/pdf_writer.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "base/cp437.hpp"
#include "pages/layout.hpp"
#include "pages_support.hpp"

namespace brenk::pages {
namespace {

using test::Bytes;
using test::bytesOf;
using test::MemorySink;

const DocumentInfo kInfo{
    "BRENK STUDENT REPORT", "brenk-report 9.8.7", {2026, 3, 1, 9, 5, 7, std::nullopt}};

class PdfWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string problem;
        font = PdfFont::find(problem);
        ASSERT_TRUE(font) << problem;
    }

    // The stream as a PDF, into memory.
    Bytes render(const std::string& stream, Paper paper = Paper::Letter,
                 const DocumentInfo& info = kInfo) {
        return test::renderPdf(stream, paper, *font, info);
    }

    std::filesystem::path save(const Bytes& pdf, const std::string& name = "out.pdf") {
        auto path = dir / name;
        test::writeBytes(path, pdf);
        return path;
    }

    std::unique_ptr<PdfFont> font;
    brenk::test::TempDir dir{"pages-pdf"};
};

TEST_F(PdfWriterTest, OnePageASheetOnTheChosenPaper) {
    struct Row {
        Paper paper;
        const char* pageSize;
    };
    // clang-format off
    const Row rows[] = {
        {Paper::Letter, "612 x 792 pts (letter)"},
        {Paper::A4,     "595.276 x 841.89 pts (A4)"},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(paperName(row.paper)));
        const auto path = save(render("\x8cONE\r\n\x8cTWO\r\n\x8cTHREE\r\n", row.paper));
        const auto info = test::pdfInfo(path);
        EXPECT_EQ(info.at("Pages"), "3");
        EXPECT_EQ(info.at("Page size"), row.pageSize);
        const auto pages = test::pdfPages(path, geometryFor(row.paper).cellWidthPt);
        using Lines = std::vector<std::string>;
        EXPECT_EQ(pages, (std::vector<Lines>{{" ONE"}, {" TWO"}, {" THREE"}}));
    }
}

TEST_F(PdfWriterTest, TheDocumentInformation) {
    const auto path = save(render("X"));
    const auto info = test::pdfInfo(path);
    EXPECT_EQ(info.at("Title"), "BRENK STUDENT REPORT");
    EXPECT_EQ(info.at("Creator"), "brenk-report 9.8.7");
    const test::Ran raw = test::run({"pdfinfo", "-rawdates", path.string()});
    EXPECT_NE(raw.out.find("CreationDate:    20260301090507\n"), std::string::npos) << raw.out;
}

TEST_F(PdfWriterTest, TheCreationDateWithAnOffsetFromUtc) {
    struct Row {
        std::optional<int> offset;
        const char* written;    // the PDF date's text: the offset as +HH'MM'
        const char* seenInUtc;  // as pdfinfo shows it with TZ=UTC
    };
    // clang-format off
    const Row rows[] = {
        {0,    "20260301090507Z",       "Sun Mar  1 09:05:07 2026 UTC"},
        {60,   "20260301090507+01'00'", "Sun Mar  1 08:05:07 2026 UTC"},
        {-330, "20260301090507-05'30'", "Sun Mar  1 14:35:07 2026 UTC"},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.written);
        DocumentInfo info = kInfo;
        info.created.utcOffsetMinutes = row.offset;
        EXPECT_EQ(pdfDate(info.created), row.written);
        const auto path = save(render("X", Paper::Letter, info));
        const test::Ran r = test::run({"pdfinfo", path.string()}, "", {"TZ=UTC"});
        EXPECT_NE(r.out.find(std::string("CreationDate:    ") + row.seenInUtc), std::string::npos)
            << r.out;
    }
}

TEST_F(PdfWriterTest, EveryGlyphReadsBackAsItsCharacterInItsColumn) {
    // Codes 32 to 255, 16 a line, each code in its own column; 140 is the page-start byte, so
    // a blank stands in its place. pdftotext must read each code's character from the code
    // page 437 table, the blanks (32 and 255) as blanks.
    std::string stream;
    std::vector<std::string> expected;
    for (int row = 2; row < 16; ++row) {
        std::string line;
        for (int i = 0; i < 16; ++i) {
            const int code = row * 16 + i;
            stream += code == 140 ? ' ' : static_cast<char>(code);
            if (code == 32 || code == 140 || code == 255)
                line += ' ';
            else
                base::appendUtf8(line, base::cp437ToUnicode(static_cast<std::uint8_t>(code)));
        }
        stream += "\r\n";
        expected.push_back(test::trimRight(line));
    }
    // Some lines by hand, so that a wrong table shows too.
    EXPECT_EQ(expected[0x4 - 2], "@ABCDEFGHIJKLMNO");
    EXPECT_EQ(expected[0x8 - 2], "Çüéâäàåçêëèï ìÄÅ");
    EXPECT_EQ(expected[0xC - 2], "└┴┬├─┼╞╟╚╔╩╦╠═╬╧");
    EXPECT_EQ(expected[0xF - 2], "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■");
    const auto path = save(render(stream));
    const auto pages = test::pdfPages(path, geometryFor(Paper::Letter).cellWidthPt);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], expected);
}

TEST_F(PdfWriterTest, ColumnsPastThe80thPrintInTheMargin) {
    // Column 82 (from 0) still lies on the paper, in the right margin.
    const std::string line = "A" + std::string(79, '.') + "BCD";
    const auto path = save(render(line));
    const auto pages = test::pdfPages(path, geometryFor(Paper::Letter).cellWidthPt);
    EXPECT_EQ(pages, (std::vector<std::vector<std::string>>{{line}}));
}

TEST_F(PdfWriterTest, AnOverprintedCellHoldsBothGlyphs) {
    // pdftotext's word boxes: the underscores drawn over "AB" stand at the same places.
    const auto path = save(render("AB\r__"));
    const test::Ran r = test::run({"pdftotext", "-bbox", path.string(), "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto xMinOf = [&](const std::string& word) {
        const auto at = r.out.find(">" + word + "</word>");
        if (at == std::string::npos) return std::string("missing");
        const auto start = r.out.rfind("xMin=\"", at);
        return r.out.substr(start, r.out.find('"', start + 6) - start);
    };
    EXPECT_NE(xMinOf("AB"), "missing") << r.out;
    EXPECT_EQ(xMinOf("AB"), xMinOf("__")) << r.out;
}

TEST_F(PdfWriterTest, EachSheetIsWrittenWhenItIsFinished) {
    MemorySink sink;
    const Geometry geometry = geometryFor(Paper::A4);
    PdfWriter writer(geometry, *font, kInfo, sink);
    Layout layout(geometry.lines, writer);
    EXPECT_EQ(layout.feed(bytesOf("\x8cPAGE 1\r\n")), 0);
    EXPECT_TRUE(sink.data.empty());
    std::vector<std::size_t> sizes;
    for (int page = 2; page <= 5; ++page) {
        EXPECT_EQ(layout.feed(bytesOf("\x8cPAGE " + std::to_string(page) + "\r\n")), 0);
        sizes.push_back(sink.data.size());
    }
    // Every finished sheet has added to what the sink holds.
    for (std::size_t i = 1; i < sizes.size(); ++i) EXPECT_GT(sizes[i], sizes[i - 1]);
    EXPECT_EQ(std::string(sink.data.begin(), sink.data.begin() + 5), "%PDF-");
    EXPECT_EQ(layout.finish(), 0);
    EXPECT_EQ(writer.finish(), 0);
    EXPECT_EQ(writer.sheetsWritten(), 5);
    const std::string tail(sink.data.end() - 6, sink.data.end());
    EXPECT_EQ(tail, "%%EOF\n");
}

TEST_F(PdfWriterTest, NoSheetNoDocument) {
    EXPECT_TRUE(render("").empty());
    EXPECT_TRUE(render("   \r\n\x8c\r\n\f").empty());
}

TEST_F(PdfWriterTest, TheSameSheetsAndInformationGiveTheSameBytes) {
    std::string stream;
    for (int page = 1; page <= 3; ++page) {
        stream += "\x8c  PAGE " + std::to_string(page) + "\r\n";
        for (int line = 0; line < 50; ++line)
            stream += "LINE \x9a\xc9\xcd\xbb " + std::to_string(line) + "\r\n";
    }
    const Bytes first = render(stream);
    // A second later, so that a clock reading inside the library would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const Bytes second = render(stream);
    EXPECT_EQ(first, second);
    DocumentInfo later = kInfo;
    later.created.second = 8;
    EXPECT_NE(render(stream, Paper::Letter, later), first);
}

TEST_F(PdfWriterTest, ASinkFailureReachesTheCaller) {
    struct Row {
        std::size_t limit;
        int error;
    };
    // clang-format off
    const Row rows[] = {
        {0, ENOSPC},     // the very first bytes
        {3000, ENOSPC},  // after some pages
        {3000, EIO},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.limit);
        MemorySink sink(row.limit, row.error);
        const Geometry geometry = geometryFor(Paper::Letter);
        PdfWriter writer(geometry, *font, kInfo, sink);
        Layout layout(geometry.lines, writer);
        int result = 0;
        for (int page = 0; page < 40 && result == 0; ++page)
            result = layout.feed(bytesOf("\x8cPAGE " + std::to_string(page) + "\r\n"));
        if (result == 0) result = layout.finish();
        if (result == 0) result = writer.finish();
        EXPECT_EQ(result, row.error);
        EXPECT_EQ(writer.finish(), row.error);
        EXPECT_LE(sink.data.size(), row.limit);
    }
}

}  // namespace
}  // namespace brenk::pages
