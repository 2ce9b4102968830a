#include "pages/pdf_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/cp437.hpp"
#include "pages/pdf_font_embedding.hpp"

namespace brenk::pages {

namespace {

TextGrid textGrid(const Geometry& geometry, const PdfFont& font) {
    // The baseline starts at 0 because it depends on the font size, which the grid works out from
    // the cell width and advance alone.
    TextGrid grid{geometry, font.advance(), 0};
    const double size = grid.fontSizePt();
    // The glyphs' ascent and descent centred on the line.
    const double height = (font.ascent() + font.descent()) * size;
    // Half the spare height goes above the glyphs, then the ascent leads down to the baseline.
    // With a 12 pt line, size 10, ascent 0.8 and descent 0.2, that is (12 - 10) / 2 + 8 = 9 pt.
    // The descent counts as a positive length here.
    grid.baselinePt = (geometry.lineHeightPt - height) / 2 + font.ascent() * size;
    return grid;
}

}  // namespace

std::string pdfDate(const DocumentDate& d) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", d.year, d.month, d.day, d.hour,
                  d.minute, d.second);
    std::string out = text;
    if (d.utcOffsetMinutes) {
        const int offset = *d.utcOffsetMinutes;
        if (offset == 0) {
            out += 'Z';
        } else {
            // The sign is taken from the whole offset, since an offset of -30 has 0 hours, which
            // could not carry it. An offset of -90 gives "-01'30'".
            std::snprintf(text, sizeof text, "%c%02d'%02d'", offset < 0 ? '-' : '+',
                          std::abs(offset) / 60, std::abs(offset) % 60);
            out += text;
        }
    }
    return out;
}

std::optional<PdfLabel> PdfLabel::of(std::string_view utf8, const PdfFont& font,
                                     std::string& problem) {
    PdfLabel label;
    if (std::optional<std::string> codes = base::cp437FromUtf8(utf8)) {
        label.codes_ = *std::move(codes);
        return label;
    }
    if (font.harfBuzz(problem) == nullptr) {
        problem = "its characters outside the code page cannot be shown: " + problem;
        return std::nullopt;
    }
    if (const std::string missing = font.missingCharacter(utf8); !missing.empty()) {
        problem = std::string("the font ") + PdfFont::kFamily + " has no glyph for " + missing;
        return std::nullopt;
    }
    std::shared_ptr<const LabelFont> own = LabelFont::make(font, utf8);
    if (!own) {
        problem = "the font of its characters could not be made";
        return std::nullopt;
    }
    label.codes_ = own->codes();
    label.font_ = std::move(own);
    return label;
}

PdfWriter::PdfWriter(const Geometry& geometry, const PdfFont& font, DocumentInfo info,
                     ByteSink& sink, PdfLabel pageLabel, int workers)
    : geometry_(geometry),
      font_(font),
      info_(std::move(info)),
      sink_(sink),
      pageLabel_(std::move(pageLabel)),
      streams_(textGrid(geometry, font), font.deflate(), PdfObjects::kCompressionLevel, workers) {}

// A document not finished is dropped: nothing more goes to the sink.
PdfWriter::~PdfWriter() = default;

std::span<const MarginText> PdfWriter::labelOf(int page) {
    if (pageLabel_.empty()) return {};
    // Small in the top margin, clear of the sheet's first line: the label from the first column,
    // the page number ending with the last.
    const Geometry& g = geometry_;
    const double size = std::min(kLabelSizePt, kLabelScale * g.cellWidthPt / font_.advance());
    const double baseline = g.topPt - kLabelAboveFirstLine * size;
    const std::string number = pageNumberText(page);
    const double numberWidth = static_cast<double>(number.size()) * font_.advance() * size;
    label_[0] =
        MarginText{pageLabel_.codes(), g.leftPt, baseline, size, pageLabel_.font() != nullptr};
    label_[1] =
        MarginText{number, g.leftPt + g.columns * g.cellWidthPt - numberWidth, baseline, size};
    return label_;
}

int PdfWriter::begin(const Sheet&, int) {
    if (failure_ != 0 || finished_) return failure_;
    if (objects_) {
        writeMade(true);
        return failure_;
    }
    objects_ = std::make_unique<PdfObjects>(sink_, font_.deflate());
    numbers_ = {objects_->reserve(), objects_->reserve(), objects_->reserve(), objects_->reserve(),
                0};
    if (pageLabel_.font() != nullptr) numbers_.labelFont = objects_->reserve();
    failure_ = objects_->flush();
    return failure_;
}

void PdfWriter::writeOldest() {
    const Numbered numbers = inFlight_.front();
    inFlight_.pop_front();
    const PageStreams::Stream stream = streams_.take();
    if (failure_ != 0) return;
    if (stream.error != 0) {
        failure_ = stream.error;
        return;
    }
    PdfObjects& objects = *objects_;
    objects.deflatedStream(numbers.contents, "", stream.deflated);
    std::string& out = objects.begin(numbers.page);
    out += "<</Type/Page/Parent ";
    appendReference(out, numbers_.pages);
    out += "/Contents ";
    appendReference(out, numbers.contents);
    out += ">>";
    objects.end();
    pages_.push_back(numbers.page);
    failure_ = objects.flush();
    if (failure_ == 0) ++sheets_;
}

void PdfWriter::writeMade(bool all) {
    while (!inFlight_.empty() && (all || streams_.ready())) writeOldest();
}

int PdfWriter::sheet(const Sheet& sheet) {
    if (failure_ != 0 || finished_) return failure_;
    if (!objects_ && begin(sheet, 0) != 0) return failure_;
    // With every slot taken, half of them are written before more are given: the thread waits
    // once for several sheets (a sleep and a wake-up cost more than a sheet's stream).
    if (streams_.inFlight() == streams_.capacity())
        while (failure_ == 0 && streams_.inFlight() > streams_.capacity() / 2) writeOldest();
    if (failure_ != 0) return failure_;
    // The numbers in the order of the sheets, whenever their objects are written.
    inFlight_.push_back({objects_->reserve(), objects_->reserve()});
    ++given_;
    streams_.put(sheet, labelOf(given_));
    writeMade(false);
    return failure_;
}

int PdfWriter::finish() {
    if (finished_ || !objects_ || failure_ != 0) return failure_;
    writeMade(true);
    finished_ = true;
    if (failure_ != 0 || pages_.empty()) return failure_;
    PdfObjects& objects = *objects_;
    failure_ = embedFont(objects, numbers_.font, font_, streams_.codesShown());
    if (failure_ == 0 && pageLabel_.font() != nullptr)
        failure_ = pageLabel_.font()->embed(objects, numbers_.labelFont);
    if (failure_ != 0) return failure_;

    // The paper and the font are the page tree's, for every page.
    std::string& tree = objects.begin(numbers_.pages);
    tree += "<</Type/Pages/Count ";
    appendInteger(tree, static_cast<std::int64_t>(pages_.size()));
    tree += "/MediaBox[0 0 ";
    appendDecimal(tree, scaled(geometry_.widthPt, 3), 3);
    tree += ' ';
    appendDecimal(tree, scaled(geometry_.heightPt, 3), 3);
    tree += "]/Resources<</Font<<";
    appendName(tree, SheetContent::kFontResource);
    tree += ' ';
    appendReference(tree, numbers_.font);
    if (pageLabel_.font() != nullptr) {
        appendName(tree, SheetContent::kLabelFontResource);
        tree += ' ';
        appendReference(tree, numbers_.labelFont);
    }
    tree += ">>>>/Kids[";
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (i > 0) tree += (i % 10 == 0) ? '\n' : ' ';
        appendReference(tree, pages_[i]);
    }
    tree += "]>>";
    objects.end();

    std::string& catalog = objects.begin(numbers_.catalog);
    catalog += "<</Type/Catalog/Pages ";
    appendReference(catalog, numbers_.pages);
    catalog += ">>";
    objects.end();

    std::string& info = objects.begin(numbers_.info);
    info += "<</Title";
    appendTextString(info, info_.title);
    info += "/Creator";
    appendTextString(info, info_.creator);
    info += "/CreationDate";
    appendTextString(info, pdfDate(info_.created));
    info += ">>";
    objects.end();

    std::string trailer = "/Root ";
    appendReference(trailer, numbers_.catalog);
    trailer += "/Info ";
    appendReference(trailer, numbers_.info);
    failure_ = objects.finish(trailer);
    return failure_;
}

}  // namespace brenk::pages
