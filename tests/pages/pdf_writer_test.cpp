// The PDF writer, read back with the real PDF tools (poppler's pdfinfo and pdftotext): page
// size and count, document information, every glyph's text at its column, pages written as
// they are finished, the same bytes for the same input, and a sink's failure.
#include "pages/pdf_writer.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "base/cp437.hpp"
#include "pages/layout.hpp"
#include "pages/pages_support.hpp"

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

// The page objects a PDF's bytes hold so far.
std::size_t pageObjects(const Bytes& pdf) {
    const std::string text(pdf.begin(), pdf.end());
    std::size_t count = 0;
    for (auto at = text.find("/Type/Page/"); at != std::string::npos;
         at = text.find("/Type/Page/", at + 1))
        ++count;
    return count;
}

// A finished sheet reaches the sink as soon as its stream is made: at once on the calling
// thread, and with workers no later than the next begin(), which the page printers call before
// the display shows anything more.
TEST_F(PdfWriterTest, EachSheetIsWrittenWhenItIsFinished) {
    for (const int workers : {0, 1, 4}) {
        SCOPED_TRACE(workers);
        MemorySink sink;
        const Geometry geometry = geometryFor(Paper::A4);
        PdfWriter writer(geometry, *font, kInfo, sink, {}, workers);
        Layout layout(geometry.lines, writer);
        EXPECT_EQ(layout.feed(bytesOf("\x8cPAGE 1\r\n")), 0);
        EXPECT_TRUE(sink.data.empty());
        for (std::size_t page = 2; page <= 12; ++page) {
            EXPECT_EQ(layout.feed(bytesOf("\x8cPAGE " + std::to_string(page) + "\r\n")), 0);
            if (workers == 0) {
                EXPECT_EQ(pageObjects(sink.data), page - 1);
            }
            EXPECT_EQ(writer.begin(layout.sheet(), layout.line()), 0);
            EXPECT_EQ(pageObjects(sink.data), page - 1);
        }
        EXPECT_EQ(std::string(sink.data.begin(), sink.data.begin() + 5), "%PDF-");
        EXPECT_EQ(layout.finish(), 0);
        EXPECT_EQ(writer.finish(), 0);
        EXPECT_EQ(writer.sheetsWritten(), 12);
        const std::string tail(sink.data.end() - 6, sink.data.end());
        EXPECT_EQ(tail, "%%EOF\n");
    }
}

// The sheets' streams are made on as many threads as the machine gives, in any order, and
// written in the order of the sheets: the same bytes with none, one or four workers, for
// sheets with overstrikes, long gaps and both kinds of label; and a sink that fails after so
// many bytes has the same bytes and the same failure whatever their number.
TEST_F(PdfWriterTest, TheBytesAreTheSameWhateverTheNumberOfWorkers) {
    std::string stream;
    for (int page = 1; page <= 40; ++page) {
        stream += "\x8c  PAGE " + std::to_string(page) + "\r\n";
        for (int line = 0; line < 50; ++line)
            stream += "LINE " + std::to_string(line * page) + std::string(line % 20, ' ') +
                      "(\x9a\xc9\xcd\xbb)\\\r" +
                      std::string(static_cast<std::size_t>(page % 7), '_') + "\r\n";
    }
    const Geometry geometry = geometryFor(Paper::A4);
    for (const char* labelText : {"", "Class 4B", "Class 8A \u2013 \u201cHistory\u201d"}) {
        std::string problem;
        const std::optional<PdfLabel> label = PdfLabel::of(labelText, *font, problem);
        ASSERT_TRUE(label) << problem;
        const auto writeWith = [&](int workers, std::size_t limit, int& result) {
            MemorySink sink(limit, ENOSPC);
            PdfWriter writer(geometry, *font, kInfo, sink, *label, workers);
            Layout layout(geometry.lines, writer);
            result = layout.feed(bytesOf(stream));
            if (result == 0) result = layout.finish();
            if (result == 0) result = writer.finish();
            return sink.data;
        };
        int whole = -1;
        const std::size_t size = writeWith(0, SIZE_MAX, whole).size();
        ASSERT_EQ(whole, 0);
        for (const std::size_t limit : {SIZE_MAX, size / 2}) {
            SCOPED_TRACE(std::string(labelText) + " " + std::to_string(limit));
            std::vector<Bytes> made;
            std::vector<int> results;
            for (const int workers : {0, 1, 4}) {
                results.push_back(-1);
                made.push_back(writeWith(workers, limit, results.back()));
            }
            EXPECT_EQ(results[0], limit == SIZE_MAX ? 0 : ENOSPC);
            for (std::size_t i = 1; i < made.size(); ++i) {
                EXPECT_EQ(results[i], results[0]);
                EXPECT_TRUE(made[i] == made[0]) << "workers differ: " << i;
            }
            if (limit == SIZE_MAX) {
                const auto path = save(made[0]);
                EXPECT_EQ(test::run({"qpdf", "--check", path.string()}).status, 0);
                EXPECT_EQ(pageObjects(made[0]), 40u);
            }
        }
    }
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
        int workers;
    };
    // clang-format off
    const Row rows[] = {
        {0, ENOSPC, 0},     // the very first bytes
        {3000, ENOSPC, 0},  // after some pages
        {3000, EIO, 0},
        {0, ENOSPC, 4},     // the same with workers making the streams
        {3000, ENOSPC, 4},
        {3000, EIO, 4},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.limit);
        MemorySink sink(row.limit, row.error);
        const Geometry geometry = geometryFor(Paper::Letter);
        PdfWriter writer(geometry, *font, kInfo, sink, {}, row.workers);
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
