// The monospaced font the PDF pages are drawn in: DejaVu Sans Mono, found through
// fontconfig, which has a glyph for every code page 437 character.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct _cairo_font_face;

namespace brenk::pages {

class PdfFont {
  public:
    static constexpr const char* kFamily = "DejaVu Sans Mono";
    static constexpr const char* kPackage = "fonts-dejavu-core";

    // Finds and loads the font. On failure returns nullptr and puts one line saying why into
    // `problem` ("the font DejaVu Sans Mono was not found (install the Debian package
    // fonts-dejavu-core)").
    static std::unique_ptr<PdfFont> find(std::string& problem);

    ~PdfFont();
    PdfFont(const PdfFont&) = delete;
    PdfFont& operator=(const PdfFont&) = delete;

    _cairo_font_face* face() const { return face_; }
    const std::string& file() const { return file_; }
    // The font's glyph for each character code (through code page 437 to Unicode).
    unsigned long glyph(std::uint8_t code) const { return glyphs_[code]; }
    // The advance of every glyph, and the ascent and descent, in ems.
    double advance() const { return advance_; }
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }

  private:
    PdfFont() = default;

    _cairo_font_face* face_ = nullptr;
    std::string file_;
    std::array<unsigned long, 256> glyphs_{};
    double advance_ = 0;
    double ascent_ = 0;
    double descent_ = 0;
};

}  // namespace brenk::pages
