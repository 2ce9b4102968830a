// The sheets as a PDF document: one page a sheet on the geometry's paper, each cell's glyph at
// the cell's place in the monospaced font (sized so that a glyph is exactly one column wide),
// text that text extraction gives back as the printed characters.
//
// Each sheet is written to the sink as soon as it is given: its content stream and its page
// object, the document's header before the first. The closing part (the font, embedded once
// as a subset of the glyphs the pages show; the page tree; the catalog and the document
// information; the cross-reference table and the trailer) goes out at finish(). The same sheets
// and the same document information give the same bytes.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pages/byte_sink.hpp"
#include "pages/paper.hpp"
#include "pages/pdf_font.hpp"
#include "pages/pdf_objects.hpp"
#include "pages/pdf_sheet_content.hpp"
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

// The date as the text of a PDF date: "20260301090507", with "Z" or "+01'00'" when the offset
// from UTC is known (the "D:" that may come first is left out, as the readers of these
// documents have always seen them).
std::string pdfDate(const DocumentDate& date);

class PdfWriter final : public SheetWriter {
  public:
    // pageLabel: codes printed small in the top margin of every sheet, with "Page N" at the
    // right; "" for none.
    PdfWriter(const Geometry& geometry, const PdfFont& font, DocumentInfo info, ByteSink& sink,
              std::string pageLabel = {});
    ~PdfWriter() override;
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Writes the document's header, which comes before the first sheet.
    int begin(const Sheet& inProgress, int line) override;
    int sheet(const Sheet& sheet) override;
    // Completes the document; with no sheet given there is no document and nothing more is
    // written. Returns 0 or the first failure.
    int finish() override;

    int sheetsWritten() const { return sheets_; }

    // The label's size: 8 points, smaller on narrow paper (0.7 of the sheet's glyphs), and its
    // baseline this many of its sizes above the first line.
    static constexpr double kLabelSizePt = 8;
    static constexpr double kLabelScale = 0.7;
    static constexpr double kLabelAboveFirstLine = 1.1;

  private:
    // The page label of page `page`, or nothing without a label.
    std::span<const MarginText> labelOf(int page);

    // The objects that are numbered before the first page and written at the end.
    struct Numbers {
        int catalog;
        int pages;
        int font;
        int info;
    };

    Geometry geometry_;
    const PdfFont& font_;
    DocumentInfo info_;
    ByteSink& sink_;
    std::string pageLabel_;
    SheetContent content_;
    std::unique_ptr<PdfObjects> objects_;  // from the first sheet
    Numbers numbers_{};
    std::vector<int> pages_;
    std::array<MarginText, 2> label_;
    int sheets_ = 0;
    int failure_ = 0;
    bool finished_ = false;
};

}  // namespace brenk::pages
