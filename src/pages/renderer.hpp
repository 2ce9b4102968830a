// The printer byte stream to a document: the layout's sheets, those in the page range, to a
// writer. PageFile is what the host printer opens for `pdf:PATH` and `text:PATH`.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "pages/layout.hpp"
#include "pages/output_files.hpp"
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

// A document file for the host printer: the stream fed in, its sheets written as they are
// finished, the file completed by finish(). The PDF form is a ReplacedFile, so PATH changes
// only at the end and a run that printed nothing leaves no file; the text form is an
// AppendedFile with a form feed before the first sheet when the file already holds text. A
// PageFile destroyed without finish() finishes first, so the pages printed before an error
// are kept. A write failure (ENOSPC for a full disk) comes back from the feed or finish where
// it happens; a PDF then never appears at PATH.
class PageFile {
  public:
    // label: the page label of every sheet (see PdfWriter and TextWriter), "" for none.
    static std::unique_ptr<PageFile> pdf(const std::string& path, const Geometry& geometry,
                                         const PdfFont& font, DocumentInfo info,
                                         const std::string& label = {});
    static std::unique_ptr<PageFile> text(const std::string& path, const Geometry& geometry,
                                          const std::string& label = {});
    // The PDF form written to a sink of the caller's (a print job, standard output), which
    // outlives the file.
    static std::unique_ptr<PageFile> pdfTo(ByteSink& sink, const Geometry& geometry,
                                           const PdfFont& font, DocumentInfo info,
                                           const std::string& label = {});
    // The text form written to a sink of the caller's (standard output), which outlives the
    // file; the first sheet has no form feed before it.
    static std::unique_ptr<PageFile> textTo(ByteSink& sink, const Geometry& geometry,
                                            const std::string& label = {});
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    int feed(std::span<const std::uint8_t> bytes) { return renderer_->feed(bytes); }
    // Completes the document; returns 0 or the first failure. A second call returns the same.
    int finish();

    int sheetsWritten() const { return renderer_->sheetsWritten(); }

  private:
    PageFile() = default;

    std::unique_ptr<ReplacedFile> replaced_;
    std::unique_ptr<AppendedFile> appended_;
    std::unique_ptr<SheetWriter> writer_;
    std::unique_ptr<Renderer> renderer_;
    bool finished_ = false;
    int result_ = 0;
};

}  // namespace brenk::pages
