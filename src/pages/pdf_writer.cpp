#include "pages/pdf_writer.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace brenk::pages {

struct PdfWriter::Cairo {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    std::vector<cairo_glyph_t> glyphs;  // one line's, kept between lines

    ~Cairo() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }
};

namespace {

constexpr std::uint8_t kBlank = 32;
constexpr std::size_t kLongestDrawnGap = 8;

int errorFor(cairo_status_t status) {
    return status == CAIRO_STATUS_NO_MEMORY ? ENOMEM : EIO;
}

}  // namespace

void keepHeapBetweenPages() {
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
}

std::string iso8601(const DocumentDate& d) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day,
                  d.hour, d.minute, d.second);
    std::string out = text;
    if (d.utcOffsetMinutes) {
        const int offset = *d.utcOffsetMinutes;
        if (offset == 0) {
            out += 'Z';
        } else {
            std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+',
                          std::abs(offset) / 60, std::abs(offset) % 60);
            out += text;
        }
    }
    return out;
}

PdfWriter::PdfWriter(const Geometry& geometry, const PdfFont& font, DocumentInfo info,
                     ByteSink& sink)
    : geometry_(geometry), font_(font), info_(std::move(info)), sink_(sink) {
    fontSize_ = geometry_.cellWidthPt / font_.advance();
    // The glyphs' ascent and descent centred on the line.
    const double height = (font_.ascent() + font_.descent()) * fontSize_;
    baseline_ = (geometry_.lineHeightPt - height) / 2 + font_.ascent() * fontSize_;
    columnX_.resize(Sheet::kMaxColumns);
    for (int c = 0; c < Sheet::kMaxColumns; ++c)
        columnX_[static_cast<std::size_t>(c)] = geometry_.leftPt + c * geometry_.cellWidthPt;
}

PdfWriter::~PdfWriter() {
    // A document not finished is dropped: nothing more goes to the sink.
    if (cairo_ && !finished_ && writeFailure_ == 0) writeFailure_ = ECANCELED;
    cairo_.reset();
}

int PdfWriter::failed() {
    if (failure_ == 0) {
        const cairo_status_t status = cairo_status(cairo_->cr);
        if (status != CAIRO_STATUS_SUCCESS)
            failure_ = writeFailure_ != 0 ? writeFailure_ : errorFor(status);
    }
    return failure_;
}

int PdfWriter::open() {
    cairo_ = std::make_unique<Cairo>();
    cairo_write_func_t write = [](void* closure, const unsigned char* data,
                                  unsigned int length) -> cairo_status_t {
        auto* self = static_cast<PdfWriter*>(closure);
        if (self->writeFailure_ == 0) self->writeFailure_ = self->sink_.write({data, length});
        return self->writeFailure_ == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    };
    cairo_->surface =
        cairo_pdf_surface_create_for_stream(write, this, geometry_.widthPt, geometry_.heightPt);
    cairo_pdf_surface_set_metadata(cairo_->surface, CAIRO_PDF_METADATA_TITLE, info_.title.c_str());
    cairo_pdf_surface_set_metadata(cairo_->surface, CAIRO_PDF_METADATA_CREATOR,
                                   info_.creator.c_str());
    cairo_pdf_surface_set_metadata(cairo_->surface, CAIRO_PDF_METADATA_CREATE_DATE,
                                   iso8601(info_.created).c_str());
    cairo_->cr = cairo_create(cairo_->surface);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cairo_->cr, options);
    cairo_font_options_destroy(options);
    cairo_set_font_face(cairo_->cr, font_.face());
    cairo_set_font_size(cairo_->cr, fontSize_);
    cairo_set_source_rgb(cairo_->cr, 0, 0, 0);
    return failed();
}

int PdfWriter::sheet(const Sheet& sheet) {
    if (failure_ != 0) return failure_;
    if (!cairo_ && open() != 0) return failure_;
    // The whole sheet in one call. Inside a line, a gap of a few empty cells is drawn as blank
    // glyphs, so the line stays one run of glyphs at their natural advance, which cairo writes
    // without a position for each word (a blank glyph costs less than a position; text copied
    // from the page keeps its columns); a longer gap is a jump to the next printed cell.
    auto& glyphs = cairo_->glyphs;
    const int lines = sheet.lineCount();
    glyphs.clear();
    for (int i = 0; i < lines; ++i) {
        const auto cells = sheet.line(i);
        std::size_t c = 0;
        while (c < cells.size() && cells[c] == 0) ++c;
        const double y = geometry_.topPt + i * geometry_.lineHeightPt + baseline_;
        while (c < cells.size()) {
            if (cells[c] != 0) {
                glyphs.push_back({font_.glyph(cells[c]), columnX_[c], y});
                ++c;
                continue;
            }
            std::size_t end = c;
            while (cells[end] == 0) ++end;
            if (end - c <= kLongestDrawnGap)
                for (; c < end; ++c) glyphs.push_back({font_.glyph(kBlank), columnX_[c], y});
            c = end;
        }
    }
    cairo_show_glyphs(cairo_->cr, glyphs.data(), static_cast<int>(glyphs.size()));
    if (!sheet.overstrikes().empty()) {
        glyphs.clear();
        for (const auto& o : sheet.overstrikes())
            glyphs.push_back({font_.glyph(o.code), columnX_[static_cast<std::size_t>(o.column)],
                              geometry_.topPt + o.line * geometry_.lineHeightPt + baseline_});
        cairo_show_glyphs(cairo_->cr, glyphs.data(), static_cast<int>(glyphs.size()));
    }
    cairo_show_page(cairo_->cr);
    if (failed() == 0) ++sheets_;
    return failure_;
}

int PdfWriter::finish() {
    if (finished_ || !cairo_) return failure_;
    finished_ = true;
    cairo_surface_finish(cairo_->surface);
    if (failure_ == 0) {
        const cairo_status_t status = cairo_surface_status(cairo_->surface);
        if (status != CAIRO_STATUS_SUCCESS)
            failure_ = writeFailure_ != 0 ? writeFailure_ : errorFor(status);
    }
    return failure_;
}

}  // namespace brenk::pages
