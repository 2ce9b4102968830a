#include "pages/pdf_font.hpp"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/cp437.hpp"
#include "pages/sheet.hpp"

namespace brenk::pages {

namespace {

struct FcConfigHandle {
    FcConfig* config = FcInitLoadConfigAndFonts();
    ~FcConfigHandle() {
        if (config) FcConfigDestroy(config);
    }
};

struct FcPatternHandle {
    FcPattern* pattern;
    ~FcPatternHandle() {
        if (pattern) FcPatternDestroy(pattern);
    }
};

std::string notFound() {
    return std::string("the font ") + PdfFont::kFamily +
           " was not found (install the Debian package " + PdfFont::kPackage + ")";
}

bool hasFamily(FcPattern* match, const char* family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (std::strcmp(reinterpret_cast<const char*>(name), family) == 0) return true;
    return false;
}

std::string codePointName(char32_t cp) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
    return text;
}

}  // namespace

PdfFont::~PdfFont() {
    if (face_) cairo_font_face_destroy(face_);
}

std::unique_ptr<PdfFont> PdfFont::find(std::string& problem) {
    FcConfigHandle fc;
    if (!fc.config) {
        problem = "fontconfig could not load its configuration";
        return nullptr;
    }
    FcPatternHandle wanted{FcPatternCreate()};
    FcPatternAddString(wanted.pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
    FcPatternAddInteger(wanted.pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(wanted.pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(wanted.pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(fc.config, wanted.pattern, FcMatchPattern);
    FcDefaultSubstitute(wanted.pattern);
    FcResult result = FcResultNoMatch;
    FcPatternHandle match{FcFontMatch(fc.config, wanted.pattern, &result)};
    FcChar8* file = nullptr;
    // fontconfig always offers some font; only the family asked for will do.
    if (!match.pattern || !hasFamily(match.pattern, kFamily) ||
        FcPatternGetString(match.pattern, FC_FILE, 0, &file) != FcResultMatch) {
        problem = notFound();
        return nullptr;
    }
    int index = 0;
    FcPatternGetInteger(match.pattern, FC_INDEX, 0, &index);

    std::unique_ptr<PdfFont> font(new PdfFont());
    font->file_ = reinterpret_cast<const char*>(file);
    FcCharSet* charset = nullptr;
    FcPatternGetCharSet(match.pattern, FC_CHARSET, 0, &charset);
    for (int code = 32; code < 256; ++code) {
        const char32_t cp = base::cp437ToUnicode(static_cast<std::uint8_t>(code));
        if (!Sheet::isBlank(static_cast<std::uint8_t>(code)) && charset &&
            !FcCharSetHasChar(charset, cp)) {
            problem = "the font " + font->file_ + " has no glyph for " + codePointName(cp);
            return nullptr;
        }
    }

    // cairo opens the file itself; the pattern names it and nothing else.
    FcPatternHandle byFile{FcPatternCreate()};
    FcPatternAddString(byFile.pattern, FC_FILE, file);
    FcPatternAddInteger(byFile.pattern, FC_INDEX, index);
    font->face_ = cairo_ft_font_face_create_for_pattern(byFile.pattern);
    if (cairo_font_face_status(font->face_) != CAIRO_STATUS_SUCCESS) {
        problem = "the font " + font->file_ + " could not be loaded";
        return nullptr;
    }

    // Glyphs and metrics at a size of one em.
    cairo_matrix_t size;
    cairo_matrix_init_identity(&size);
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(font->face_, &size, &identity, options);
    cairo_font_options_destroy(options);
    bool usable = cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS;
    if (usable) {
        cairo_font_extents_t extents;
        cairo_scaled_font_extents(scaled, &extents);
        font->ascent_ = extents.ascent;
        font->descent_ = extents.descent;
    }
    for (int code = 32; code < 256 && usable; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        std::string utf8;
        base::appendUtf8(utf8, Sheet::isBlank(c) ? U' ' : base::cp437ToUnicode(c));
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        if (cairo_scaled_font_text_to_glyphs(scaled, 0, 0, utf8.data(),
                                             static_cast<int>(utf8.size()), &glyphs, &count,
                                             nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS ||
            count != 1) {
            usable = false;
        } else {
            font->glyphs_[c] = glyphs[0].index;
            cairo_text_extents_t extents;
            cairo_scaled_font_glyph_extents(scaled, glyphs, 1, &extents);
            if (code == 32) font->advance_ = extents.x_advance;
            // Every column is the same width, or the columns would not line up.
            if (std::fabs(extents.x_advance - font->advance_) > 1e-6) usable = false;
        }
        cairo_glyph_free(glyphs);
    }
    cairo_scaled_font_destroy(scaled);
    if (!usable || font->advance_ <= 0) {
        problem = "the font " + font->file_ + " is not a usable monospaced font";
        return nullptr;
    }
    return font;
}

}  // namespace brenk::pages
