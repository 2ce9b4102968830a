// The monospaced font the PDF pages are drawn in: DejaVu Sans Mono, which has a glyph for every
// code page 437 character, read with HarfBuzz.
//
// It is found where the Debian package fonts-dejavu-core puts it, which is the file fontconfig
// finds for the family on Debian while only the system's fonts and configuration are there.
// Fontconfig is asked instead when that file is missing or is not the font, and when the
// environment or the user's home gives fontconfig a configuration or fonts of their own: it
// reads its whole XML configuration first, which costs several milliseconds, more than the rest
// of a short report's PDF.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pages/pdf_libraries.hpp"

namespace brenk::pages {

class PdfFont {
  public:
    static constexpr const char* kFamily = "DejaVu Sans Mono";
    static constexpr const char* kPackage = "fonts-dejavu-core";
    // Where fonts-dejavu-core installs the font.
    static constexpr const char* kPackagedFile =
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

    // Finds and loads the font. On failure returns nullptr and puts one line saying why into
    // `problem` ("the font DejaVu Sans Mono was not found (install the Debian package
    // fonts-dejavu-core)").
    static std::unique_ptr<PdfFont> find(std::string& problem);
    // Whether fontconfig sees only the system's configuration and fonts: no FONTCONFIG_FILE,
    // FONTCONFIG_PATH or FONTCONFIG_SYSROOT, no /etc/fonts/local.conf, and no configuration or
    // font folder of the user's (~/.config/fontconfig, ~/.local/share/fonts, ~/.fonts, ...).
    static bool systemFontsOnly();
    // The file fontconfig finds for the family, or "" with `problem` set.
    static std::string fontconfigFile(std::string& problem);
    // Loads the font from a file, checking that it is the regular DejaVu Sans Mono with a glyph
    // of the same advance for every code page 437 character.
    static std::unique_ptr<PdfFont> load(const std::string& file, std::string& problem);

    ~PdfFont();
    PdfFont(const PdfFont&) = delete;
    PdfFont& operator=(const PdfFont&) = delete;

    const std::string& file() const { return file_; }
    // The libraries the font is read and its streams compressed with.
    const PdfLibraries& libraries() const { return *libraries_; }
    // The font file as HarfBuzz reads it.
    hb_face_t* face() const { return face_; }
    // The character a code is drawn as: its code page 437 character, the space for the blanks
    // 0, 32 and 255.
    static char32_t character(std::uint8_t code);
    // The font's glyph for each character code (that of its character).
    std::uint32_t glyph(std::uint8_t code) const { return glyphs_[code]; }
    // The advance of every glyph, and the ascent and descent, in ems.
    double advance() const { return advance_; }
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }
    // The font's glyph for any character, 0 (the missing glyph) where it has none; and a
    // glyph's advance, in ems.
    std::uint32_t glyphOf(char32_t character) const;
    double advanceOf(std::uint32_t glyph) const;
    // The first character of a UTF-8 text that the font has no glyph for, as it is named to a
    // user ("\"\xe2\x98\x83\" (U+2603)"); "" when it has them all.
    std::string missingCharacter(std::string_view utf8) const;
    // The font's own PostScript name ("DejaVuSansMono").
    const std::string& postScriptName() const { return postScriptName_; }

  private:
    PdfFont() = default;

    std::shared_ptr<const PdfLibraries> libraries_;
    std::string file_;
    hb_blob_t* blob_ = nullptr;
    hb_face_t* face_ = nullptr;
    std::array<std::uint32_t, 256> glyphs_{};
    double advance_ = 0;
    double ascent_ = 0;
    double descent_ = 0;
    std::string postScriptName_;
};

}  // namespace brenk::pages
