// The printer byte stream to a document: the layout's sheets, those in the page range, to a
// writer. PageFile is the document of a page printer (`pdf:PATH`, `text:PATH`, `cups`).
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "pages/byte_sink.hpp"
#include "pages/layout.hpp"
#include "pages/paper.hpp"
#include "pages/pdf_writer.hpp"
#include "pages/text_writer.hpp"

namespace brenk::pages {

// Sheets counted from 1.
struct PageRange {
    int first = 1;
    int last = INT_MAX;
};

class Renderer final : private SheetConsumer {
  public:
    Renderer(const Geometry& geometry, SheetWriter& writer, PageRange pages = {});

    // Returns 0 or the first failure of the writer (an errno value), which every later call
    // returns too.
    int feed(std::span<const std::uint8_t> bytes);
    // The end of the stream: the last sheet, then the writer's finish.
    int finish();

    // The sheets laid out so far, and those handed to the writer.
    int sheetsLaidOut() const { return laidOut_; }
    int sheetsWritten() const { return written_; }
    // Shows the writer the sheet in progress when it holds text and lies in the range (see
    // SheetWriter::begin). Returns 0 or the first failure.
    int begin();
    // Whether every sheet of the range has been written, so the rest of the stream cannot add
    // to the document.
    bool pastLastPage() const { return laidOut_ >= pages_.last; }

  private:
    int sheet(const Sheet& sheet) override;

    SheetWriter& writer_;
    PageRange pages_;
    Layout layout_;
    int laidOut_ = 0;
    int written_ = 0;
    bool finished_ = false;
    int failure_ = 0;
};

// A page printer's document: the stream fed in, its sheets written to the sink as they are
// finished, the document completed by finish(); as a PDF or as text (a form feed between
// sheets). begin() writes what is certain of the document before the sheet in progress is
// finished (see SheetWriter::begin), so a sink that takes nothing shows early. A
// PageFile destroyed without finish() finishes first, so the pages printed before an error are
// kept. A failure of the sink (ENOSPC for a full disk) comes back from the call it happens in.
class PageFile {
  public:
    // label: the page label of every sheet (see PdfWriter and TextWriter; UTF-8 for the text),
    // none when empty.
    static std::unique_ptr<PageFile> pdf(ByteSink& sink, const Geometry& geometry,
                                         const PdfFont& font, DocumentInfo info,
                                         const PdfLabel& label = {});
    static std::unique_ptr<PageFile> text(ByteSink& sink, const Geometry& geometry,
                                          const std::string& label = {});
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    int feed(std::span<const std::uint8_t> bytes) { return renderer_->feed(bytes); }
    int begin();
    // Completes the document; returns 0 or the first failure. A second call returns the same.
    int finish();

    int sheetsWritten() const { return renderer_->sheetsWritten(); }

  private:
    PageFile() = default;

    std::unique_ptr<SheetWriter> writer_;
    std::unique_ptr<Renderer> renderer_;
    bool finished_ = false;
    int result_ = 0;
};

}  // namespace brenk::pages
