#include "pages/pdf_font.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/cp437.hpp"
#include "base/file_hash.hpp"
#include "pages/pdf_objects.hpp"
#include "pages/sheet.hpp"

namespace brenk::pages {

namespace {

struct FontHandle {
    const HarfBuzz& hb;
    hb_font_t* font;
    ~FontHandle() { hb.fontDestroy(font); }
};

std::string codePointName(char32_t cp) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
    return text;
}

std::string nameOf(const HarfBuzz& hb, hb_face_t* face, hb_ot_name_id_t id) {
    const hb_language_t english = hb.languageFromString("en", -1);
    unsigned int size = hb.otNameGetUtf8(face, id, english, nullptr, nullptr);
    if (size == 0) return "";
    std::vector<char> text(size + 1);
    size = static_cast<unsigned int>(text.size());
    hb.otNameGetUtf8(face, id, english, &size, text.data());
    return std::string(text.data(), size);
}

}  // namespace

bool PdfFont::sameFile(const std::string& file, std::uint64_t size, std::uint64_t hash) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    std::uint64_t got = 0;
    base::FileHash sum;
    if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) == size) {
        // Read and hashed a piece at a time, into a buffer that stays in the cache: a buffer
        // of the whole file would be fresh pages, each a fault and a cleared page, which cost
        // more than reading and hashing the file itself.
        std::array<std::uint8_t, 16384> piece;  // not zeroed first: it is read over at once
        while (got < size) {
            std::size_t have = 0;
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - got));
            while (have < want) {
                const ssize_t n = ::read(fd, piece.data() + have, want - have);
                if (n <= 0) break;
                have += static_cast<std::size_t>(n);
            }
            if (have != want) break;
            sum.add({piece.data(), have});
            got += have;
        }
    }
    ::close(fd);
    return got == size && sum.value() == hash;
}

// load() looks glyphs up through this mapping, so blank codes share the space's glyph and the font
// needs none of its own for them.
char32_t PdfFont::character(std::uint8_t code) {
    return Sheet::isBlank(code) ? U' ' : base::cp437ToUnicode(code);
}

std::uint32_t PdfFont::glyphOf(char32_t character) const {
    std::string problem;
    const HarfBuzz* loaded = harfBuzz(problem);
    if (loaded == nullptr) return 0;
    const HarfBuzz& hb = *loaded;
    const FontHandle font{hb, hb.fontCreate(face_)};
    hb_codepoint_t glyph = 0;
    return hb.fontGetNominalGlyph(font.font, character, &glyph) ? glyph : 0;
}

double PdfFont::advanceOf(std::uint32_t glyph) const {
    std::string problem;
    const HarfBuzz* loaded = harfBuzz(problem);
    if (loaded == nullptr) return 0;
    const HarfBuzz& hb = *loaded;
    const FontHandle font{hb, hb.fontCreate(face_)};
    return hb.fontGetGlyphHAdvance(font.font, glyph) / static_cast<double>(hb.faceGetUpem(face_));
}

std::string PdfFont::missingCharacter(std::string_view utf8) const {
    if (std::string problem; harfBuzz(problem) == nullptr)
        return "none of its characters: " + problem;
    for (std::size_t at = 0; at < utf8.size();) {
        const std::optional<base::Utf8Character> c = base::decodeUtf8(utf8, at);
        if (!c) return "byte " + std::to_string(at + 1) + ", which is not UTF-8";
        if (glyphOf(c->codePoint) == 0)
            return "\"" + std::string(utf8.substr(at, c->length)) + "\" (" +
                   codePointName(c->codePoint) + ")";
        at += c->length;
    }
    return "";
}

PdfFont::~PdfFont() {
    if (!hb_) return;
    hb_->faceDestroy(face_);
    hb_->blobDestroy(blob_);
}

std::string PdfFont::openFace() const {
    if (face_ != nullptr) return "";
    std::string problem;
    if (!hb_) hb_ = loadHarfBuzz(problem);
    if (!hb_) return problem;
    blob_ = hb_->blobCreateFromFileOrFail(file_.c_str());
    if (blob_ == nullptr) return "the font file " + file_ + " could not be read";
    face_ = hb_->faceCreate(blob_, 0);
    if (codePage_ != nullptr) {
        // Each code's glyph, as load() takes it (the blanks' that of the space).
        const FontHandle font{*hb_, hb_->fontCreate(face_)};
        for (int code = 0; code < 256; ++code) {
            const auto c = static_cast<std::uint8_t>(code);
            if (code < 32 && !Sheet::isBlank(c)) continue;
            hb_codepoint_t glyph = 0;
            if (hb_->fontGetNominalGlyph(font.font, character(c), &glyph)) glyphs_[c] = glyph;
        }
    }
    return "";
}

const HarfBuzz* PdfFont::harfBuzz(std::string& problem) const {
    if (std::string why = openFace(); !why.empty()) {
        problem = why;
        return nullptr;
    }
    return &*hb_;
}

std::unique_ptr<PdfFont> PdfFont::prebuilt(const std::string& file, std::string& problem) {
    const CodePageFont& data = codePageFont();
    if (!sameFile(file, data.fileSize, data.fileHash)) return nullptr;
    std::unique_ptr<PdfFont> font(new PdfFont());
    std::optional<Deflate> deflate = loadDeflate(problem);
    if (!deflate) return nullptr;
    font->deflate_ = *deflate;
    font->codePage_ = &data;
    font->file_ = file;
    font->advance_ = data.advance;
    font->ascent_ = data.ascent;
    font->descent_ = data.descent;
    font->capHeight_ = data.capHeight;
    font->boundingBox_ = data.boundingBox;
    font->postScriptName_ = data.postScriptName;
    return font;
}

bool PdfFont::systemFontsOnly() {
    for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"})
        if (const char* value = std::getenv(name); value && *value) return false;
    std::vector<std::string> places = {"/etc/fonts/local.conf"};
    const char* home = std::getenv("HOME");
    const std::string h = home && *home ? home : "";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* data = std::getenv("XDG_DATA_HOME");
    // An XDG variable that is empty counts as unset. With HOME=/home/u and no XDG_CONFIG_HOME this
    // is /home/u/.config; with no HOME either it stays empty and its places are not looked at.
    const std::string configHome = config && *config ? config : h.empty() ? "" : h + "/.config";
    const std::string dataHome = data && *data ? data : h.empty() ? "" : h + "/.local/share";
    if (!configHome.empty()) {
        places.push_back(configHome + "/fontconfig/fonts.conf");
        places.push_back(configHome + "/fontconfig/conf.d");
    }
    if (!dataHome.empty()) places.push_back(dataHome + "/fonts");
    if (!h.empty()) {
        places.push_back(h + "/.fonts.conf");
        places.push_back(h + "/.fonts.conf.d");
        places.push_back(h + "/.fonts");
    }
    for (const std::string& place : places)
        if (::access(place.c_str(), F_OK) == 0) return false;
    return true;
}

std::unique_ptr<PdfFont> PdfFont::find(std::string& problem) {
    // The packaged file first, where fontconfig would find nothing else: what fontconfig finds
    // on Debian, without reading its configuration. Anything else there (or nothing), or fonts
    // or a configuration of the user's, and fontconfig decides.
    if (systemFontsOnly()) {
        std::string ignored;
        if (auto font = prebuilt(kPackagedFile, ignored)) return font;
        if (auto font = load(kPackagedFile, ignored)) return font;
    }
    const std::string file = fontconfigFile(problem);
    if (file.empty()) return nullptr;
    // The file fontconfig chose may be the very one the build's subset was made from.
    if (std::string ignored; auto font = prebuilt(file, ignored)) return font;
    return load(file, problem);
}

std::unique_ptr<PdfFont> PdfFont::load(const std::string& file, std::string& problem) {
    std::unique_ptr<PdfFont> font(new PdfFont());
    std::optional<Deflate> deflate = loadDeflate(problem);
    if (!deflate) return nullptr;
    font->deflate_ = *deflate;
    font->file_ = file;
    if (std::string why = font->openFace(); !why.empty()) {
        problem = why;
        return nullptr;
    }
    const HarfBuzz& hb = *font->hb_;
    const unsigned int upem = hb.faceGetUpem(font->face_);
    if (hb.faceGetGlyphCount(font->face_) == 0 || upem == 0) {
        problem = "the font file " + file + " is not a font";
        return nullptr;
    }
    if (nameOf(hb, font->face_, HB_OT_NAME_ID_FONT_FAMILY) != kFamily) {
        problem = "the font file " + file + " is not " + kFamily;
        return nullptr;
    }
    FontHandle scaled{hb, hb.fontCreate(font->face_)};  // in font units
    if (hb.styleGetValue(scaled.font, HB_STYLE_TAG_WEIGHT) != 400 ||
        hb.styleGetValue(scaled.font, HB_STYLE_TAG_ITALIC) != 0) {
        problem = "the font file " + file + " is not the regular " + kFamily;
        return nullptr;
    }
    font->postScriptName_ = nameOf(hb, font->face_, HB_OT_NAME_ID_POSTSCRIPT_NAME);
    if (font->postScriptName_.empty()) font->postScriptName_ = "DejaVuSansMono";
    const double em = upem;
    hb_font_extents_t extents{};
    hb.fontGetHExtents(scaled.font, &extents);
    font->ascent_ = extents.ascender / em;
    font->descent_ = -extents.descender / em;

    hb_position_t advance = 0;
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        if (code < 32 && !Sheet::isBlank(c)) continue;  // control bytes are never struck
        const char32_t cp = character(c);
        hb_codepoint_t glyph = 0;
        if (!hb.fontGetNominalGlyph(scaled.font, cp, &glyph)) {
            problem = "the font " + file + " has no glyph for " + codePointName(cp);
            return nullptr;
        }
        font->glyphs_[c] = glyph;
        const hb_position_t a = hb.fontGetGlyphHAdvance(scaled.font, glyph);
        if (code == 0) advance = a;
        // Every column is the same width, or the columns would not line up.
        if (a != advance || a <= 0) {
            problem = "the font " + file + " is not a usable monospaced font";
            return nullptr;
        }
    }
    font->advance_ = advance / em;
    hb_position_t capHeight = 0;
    hb.otMetricsGetPosition(scaled.font, HB_OT_METRICS_TAG_CAP_HEIGHT, &capHeight);
    font->capHeight_ = nearestInteger(capHeight * 1000 / em);
    // The bounding box from the head table (xMin, yMin, xMax, yMax at bytes 36 to 43).
    hb_blob_t* head = hb.faceReferenceTable(font->face_, HB_TAG('h', 'e', 'a', 'd'));
    unsigned int length = 0;
    const char* data = hb.blobGetData(head, &length);
    for (std::size_t k = 0; k < 4 && length >= 44; ++k) {
        const auto v =
            static_cast<std::int16_t>((static_cast<unsigned char>(data[36 + 2 * k]) << 8) |
                                      static_cast<unsigned char>(data[37 + 2 * k]));
        font->boundingBox_[k] = nearestInteger(v * 1000 / em);
    }
    hb.blobDestroy(head);
    return font;
}

}  // namespace brenk::pages
