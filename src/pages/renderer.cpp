#include "pages/renderer.hpp"

namespace brenk::pages {

Renderer::Renderer(const Geometry& geometry, SheetWriter& writer, PageRange pages)
    : writer_(writer), pages_(pages), layout_(geometry.lines, *this) {}

int Renderer::sheet(const Sheet& sheet) {
    ++laidOut_;
    if (laidOut_ < pages_.first || laidOut_ > pages_.last) return 0;
    const int result = writer_.sheet(sheet);
    if (result == 0) ++written_;
    return result;
}

int Renderer::feed(std::span<const std::uint8_t> bytes) {
    if (failure_ == 0) failure_ = layout_.feed(bytes);
    return failure_;
}

int Renderer::finish() {
    if (finished_) return failure_;
    finished_ = true;
    if (failure_ == 0) failure_ = layout_.finish();
    const int closing = writer_.finish();
    if (failure_ == 0) failure_ = closing;
    return failure_;
}

std::unique_ptr<PageFile> PageFile::pdf(const std::string& path, const Geometry& geometry,
                                        const PdfFont& font, DocumentInfo info,
                                        const std::string& label) {
    std::unique_ptr<PageFile> file(new PageFile());
    file->replaced_ = std::make_unique<ReplacedFile>(path);
    file->writer_ =
        std::make_unique<PdfWriter>(geometry, font, std::move(info), *file->replaced_, label);
    file->renderer_ = std::make_unique<Renderer>(geometry, *file->writer_);
    return file;
}

std::unique_ptr<PageFile> PageFile::text(const std::string& path, const Geometry& geometry,
                                         const std::string& label) {
    std::unique_ptr<PageFile> file(new PageFile());
    file->appended_ = std::make_unique<AppendedFile>(path, "\f");
    file->writer_ = std::make_unique<TextWriter>(*file->appended_, label);
    file->renderer_ = std::make_unique<Renderer>(geometry, *file->writer_);
    return file;
}

std::unique_ptr<PageFile> PageFile::pdfTo(ByteSink& sink, const Geometry& geometry,
                                          const PdfFont& font, DocumentInfo info,
                                          const std::string& label) {
    std::unique_ptr<PageFile> file(new PageFile());
    file->writer_ = std::make_unique<PdfWriter>(geometry, font, std::move(info), sink, label);
    file->renderer_ = std::make_unique<Renderer>(geometry, *file->writer_);
    return file;
}

std::unique_ptr<PageFile> PageFile::textTo(ByteSink& sink, const Geometry& geometry,
                                           const std::string& label) {
    std::unique_ptr<PageFile> file(new PageFile());
    file->writer_ = std::make_unique<TextWriter>(sink, label);
    file->renderer_ = std::make_unique<Renderer>(geometry, *file->writer_);
    return file;
}

PageFile::~PageFile() {
    finish();
}

int PageFile::finish() {
    if (finished_) return result_;
    finished_ = true;
    result_ = renderer_->finish();
    if (replaced_) {
        if (result_ == 0)
            result_ = replaced_->commit();
        else
            replaced_->abandon();
    }
    if (appended_) {
        const int closing = appended_->close();
        if (result_ == 0) result_ = closing;
    }
    return result_;
}

}  // namespace brenk::pages
