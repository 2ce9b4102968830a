#include "pages/renderer.hpp"

namespace brenk::pages {

Renderer::Renderer(const Geometry& geometry, SheetWriter& writer, PageRange pages)
    : writer_(writer), pages_(pages), layout_(geometry.lines, *this) {}

int Renderer::sheet(const Sheet& sheet) {
    ++laidOut_;
    // A skipped sheet reports success so that the layout carries on; with the range 2 to 3, sheet
    // 1 is counted but not written.
    if (laidOut_ < pages_.first || laidOut_ > pages_.last) return 0;
    const int result = writer_.sheet(sheet);
    if (result == 0) ++written_;
    return result;
}

int Renderer::feed(std::span<const std::uint8_t> bytes) {
    if (failure_ == 0) failure_ = layout_.feed(bytes);
    return failure_;
}

int Renderer::begin() {
    // The sheet in progress is not counted yet, so its number is one past laidOut_.
    const int next = laidOut_ + 1;
    if (failure_ != 0 || finished_ || !layout_.sheet().hasInk() || next < pages_.first ||
        next > pages_.last)
        return failure_;
    failure_ = writer_.begin(layout_.sheet(), layout_.line());
    return failure_;
}

int Renderer::finish() {
    if (finished_) return failure_;
    finished_ = true;
    if (failure_ == 0) failure_ = layout_.finish();
    // The writer is finished even after a failure, but an earlier failure is the one returned.
    const int closing = writer_.finish();
    if (failure_ == 0) failure_ = closing;
    return failure_;
}

std::unique_ptr<PageFile> PageFile::pdf(ByteSink& sink, const Geometry& geometry,
                                        const PdfFont& font, DocumentInfo info,
                                        const PdfLabel& label) {
    std::unique_ptr<PageFile> file(new PageFile());
    file->writer_ = std::make_unique<PdfWriter>(geometry, font, std::move(info), sink, label);
    file->renderer_ = std::make_unique<Renderer>(geometry, *file->writer_);
    return file;
}

std::unique_ptr<PageFile> PageFile::text(ByteSink& sink, const Geometry& geometry,
                                         const std::string& label) {
    std::unique_ptr<PageFile> file(new PageFile());
    file->writer_ = std::make_unique<TextWriter>(sink, label);
    file->renderer_ = std::make_unique<Renderer>(geometry, *file->writer_);
    return file;
}

PageFile::~PageFile() {
    finish();
}

int PageFile::begin() {
    if (finished_) return result_;
    return renderer_->begin();
}

int PageFile::finish() {
    if (finished_) return result_;
    finished_ = true;
    result_ = renderer_->finish();
    return result_;
}

}  // namespace brenk::pages
