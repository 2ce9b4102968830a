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
#include <optional>
#include <string>
#include <string_view>

#include "pages/code_page_font.hpp"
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
    // fonts-dejavu-core)"). The packaged file, when its size and hash are those the build's
    // code page subset was made from, is taken without HarfBuzz (see code_page_font.hpp).
    static std::unique_ptr<PdfFont> find(std::string& problem);
    // The packaged font by the build's code page subset; nullptr when the file is not the one
    // it was made from (or cannot be read).
    static std::unique_ptr<PdfFont> prebuilt(const std::string& file, std::string& problem);
    // Whether a file has that size and that base::fileHash of its bytes.
    static bool sameFile(const std::string& file, std::uint64_t size, std::uint64_t hash);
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
    // What the streams are compressed with.
    const Deflate& deflate() const { return deflate_; }
    // HarfBuzz, with the font file read, loaded when first asked for; nullptr with `problem`
    // set when it cannot be. Then face() is the font file as HarfBuzz reads it.
    const HarfBuzz* harfBuzz(std::string& problem) const;
    hb_face_t* face() const { return face_; }
    // The build's code page subset, when this is the file it was made from; else nullptr.
    const CodePageFont* codePage() const { return codePage_; }
    // The character a code is drawn as: its code page 437 character, the space for the blanks
    // 0, 32 and 255.
    static char32_t character(std::uint8_t code);
    // The font's glyph for each character code (that of its character), where the font was
    // read by HarfBuzz.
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
    // The cap height and the bounding box (xMin, yMin, xMax, yMax) in thousandths of an em.
    std::int64_t capHeight() const { return capHeight_; }
    const std::array<std::int64_t, 4>& boundingBox() const { return boundingBox_; }

  private:
    PdfFont() = default;

    // Loads HarfBuzz and reads the file with it: the face; "" or why not.
    std::string openFace() const;

    Deflate deflate_;
    const CodePageFont* codePage_ = nullptr;
    std::string file_;
    mutable std::optional<HarfBuzz> hb_;
    mutable hb_blob_t* blob_ = nullptr;
    mutable hb_face_t* face_ = nullptr;
    mutable std::array<std::uint32_t, 256> glyphs_{};  // with the face
    double advance_ = 0;
    double ascent_ = 0;
    double descent_ = 0;
    std::string postScriptName_;
    std::int64_t capHeight_ = 0;
    std::array<std::int64_t, 4> boundingBox_{};
};

}  // namespace brenk::pages
