// The sheets as a PDF document drawn by cairo: one page a sheet on the geometry's paper, each
// cell's glyphs at the cell's place in the monospaced font (sized so that a glyph is exactly
// one column wide), text that text extraction gives back as the printed characters. Each sheet
// is written to the sink as soon as it is given; the document's header goes out with the
// first sheet, and its closing part (fonts, page tree, trailer) at finish(). The same sheets
// and the same document information give the same bytes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pages/byte_sink.hpp"
#include "pages/paper.hpp"
#include "pages/pdf_font.hpp"
#include "pages/sheet.hpp"

namespace brenk::pages {

// A date and time of day, as the document's creation date; without an offset from UTC it is
// written without one (a local time).
struct DocumentDate {
    int year = 1980;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::optional<int> utcOffsetMinutes;
};

struct DocumentInfo {
    std::string title;
    std::string creator;
    DocumentDate created;
};

// "2026-03-01T09:05:07", with "Z" or "+01:00" when the offset is known.
std::string iso8601(const DocumentDate& date);

// For a process that writes PDF documents, called once before the first: cairo and zlib take
// and free a few hundred KiB for every page, and without a higher trim threshold the top of the
// heap goes back to the kernel after each page and is faulted in again for the next, which costs
// more than drawing the page. The heap then keeps up to 16 MiB it no longer uses.
void keepHeapBetweenPages();

class PdfWriter final : public SheetWriter {
  public:
    PdfWriter(const Geometry& geometry, const PdfFont& font, DocumentInfo info, ByteSink& sink);
    ~PdfWriter() override;
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    int sheet(const Sheet& sheet) override;
    // Completes the document; with no sheet written there is no document and nothing is
    // written. Returns 0 or the first failure.
    int finish() override;

    int sheetsWritten() const { return sheets_; }

  private:
    struct Cairo;
    int open();
    int failed();

    Geometry geometry_;
    const PdfFont& font_;
    DocumentInfo info_;
    ByteSink& sink_;
    std::unique_ptr<Cairo> cairo_;
    double fontSize_;
    double baseline_;              // from the top of a line
    std::vector<double> columnX_;  // where each column begins
    int sheets_ = 0;
    int writeFailure_ = 0;
    int failure_ = 0;
    bool finished_ = false;
};

}  // namespace brenk::pages
