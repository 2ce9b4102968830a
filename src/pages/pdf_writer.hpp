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
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pages/byte_sink.hpp"
#include "pages/page_streams.hpp"
#include "pages/paper.hpp"
#include "pages/pdf_font.hpp"
#include "pages/pdf_font_embedding.hpp"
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

// A page label as the pages show it: in the sheets' own font when the code page has every
// character of it, else in a font of its own (LabelFont) made of the same font file.
class PdfLabel {
  public:
    PdfLabel() = default;  // no label
    // The label of a UTF-8 text; none, with `problem` set, when the font lacks a character of
    // it ("the font DejaVu Sans Mono has no glyph for ...") or its subset cannot be made.
    static std::optional<PdfLabel> of(std::string_view utf8, const PdfFont& font,
                                      std::string& problem);

    bool empty() const { return codes_.empty(); }
    // The label's codes: code page 437 in the sheets' font, else the label font's codes.
    const std::string& codes() const { return codes_; }
    // The label's own font; nullptr where it is shown in the sheets' font.
    const LabelFont* font() const { return font_.get(); }

  private:
    std::string codes_;
    std::shared_ptr<const LabelFont> font_;
};

class PdfWriter final : public SheetWriter {
  public:
    // pageLabel: printed small in the top margin of every sheet, with "Page N" at the right.
    // workers: the threads that make and compress the sheets' streams (PageStreams), the
    // machine's number by default; the bytes are the same whatever their number.
    PdfWriter(const Geometry& geometry, const PdfFont& font, DocumentInfo info, ByteSink& sink,
              PdfLabel pageLabel = {}, int workers = PageStreams::machineWorkers());
    ~PdfWriter() override;
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Writes the document's header, which comes before the first sheet, and every sheet given
    // whose stream is still being made.
    int begin(const Sheet& inProgress, int line) override;
    // Hands the sheet to the streams' makers; what was made of the sheets before it is
    // written, in their order.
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
    // Writes the oldest sheet in flight, waiting for its stream.
    void writeOldest();
    // Writes what is made, or with `all` every sheet in flight; then hands the bytes on.
    void writeMade(bool all);

    // The objects that are numbered before the first page and written at the end.
    struct Numbers {
        int catalog;
        int pages;
        int font;
        int info;
        int labelFont;  // only for a label with a font of its own
    };

    Geometry geometry_;
    const PdfFont& font_;
    DocumentInfo info_;
    ByteSink& sink_;
    PdfLabel pageLabel_;
    PageStreams streams_;
    std::unique_ptr<PdfObjects> objects_;  // from the first sheet
    Numbers numbers_{};
    struct Numbered {
        int contents;
        int page;
    };
    std::deque<Numbered> inFlight_;  // the numbers of the sheets given, not yet written
    std::vector<int> pages_;
    int given_ = 0;
    std::array<MarginText, 2> label_;
    int sheets_ = 0;
    int failure_ = 0;
    bool finished_ = false;
};

}  // namespace brenk::pages
