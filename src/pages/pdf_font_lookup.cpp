// The font found through fontconfig, which is loaded only for this (dlopen): most runs take the
// font from its packaged place and never need fontconfig, whose library and its XML parser cost
// a tenth of a millisecond to load, a twentieth of a short report's PDF. The functions used are
// fontconfig's own, taken from the library by name with the types its header gives them.
#include <fontconfig/fontconfig.h>

#include <cstring>
#include <string>

#include "base/shared_library.hpp"
#include "pages/pdf_font.hpp"

namespace brenk::pages {

namespace {

constexpr const char* kLibrary = "libfontconfig.so.1";

struct Fontconfig {
    decltype(&FcInitLoadConfigAndFonts) initLoadConfigAndFonts = nullptr;
    decltype(&FcConfigDestroy) configDestroy = nullptr;
    decltype(&FcPatternCreate) patternCreate = nullptr;
    decltype(&FcPatternDestroy) patternDestroy = nullptr;
    decltype(&FcPatternAddString) patternAddString = nullptr;
    decltype(&FcPatternAddInteger) patternAddInteger = nullptr;
    decltype(&FcPatternAddBool) patternAddBool = nullptr;
    decltype(&FcPatternGetString) patternGetString = nullptr;
    decltype(&FcConfigSubstitute) configSubstitute = nullptr;
    decltype(&FcDefaultSubstitute) defaultSubstitute = nullptr;
    decltype(&FcFontMatch) fontMatch = nullptr;

    // Loads the library (it stays mapped: fontconfig keeps state of its own); "" or why not.
    std::string load() {
        base::SharedLibrary library(kLibrary);
        library.take(initLoadConfigAndFonts, "FcInitLoadConfigAndFonts");
        library.take(configDestroy, "FcConfigDestroy");
        library.take(patternCreate, "FcPatternCreate");
        library.take(patternDestroy, "FcPatternDestroy");
        library.take(patternAddString, "FcPatternAddString");
        library.take(patternAddInteger, "FcPatternAddInteger");
        library.take(patternAddBool, "FcPatternAddBool");
        library.take(patternGetString, "FcPatternGetString");
        library.take(configSubstitute, "FcConfigSubstitute");
        library.take(defaultSubstitute, "FcDefaultSubstitute");
        library.take(fontMatch, "FcFontMatch");
        const std::string why = library.problem();
        return why.empty() ? "" : "fontconfig could not be loaded: " + why;
    }
};

std::string notFound() {
    return std::string("the font ") + PdfFont::kFamily +
           " was not found (install the Debian package " + PdfFont::kPackage + ")";
}

}  // namespace

std::string PdfFont::fontconfigFile(std::string& problem) {
    Fontconfig fc;
    if (std::string why = fc.load(); !why.empty()) {
        problem = why;
        return "";
    }
    FcConfig* config = fc.initLoadConfigAndFonts();
    if (config == nullptr) {
        problem = "fontconfig could not load its configuration";
        return "";
    }
    FcPattern* wanted = fc.patternCreate();
    fc.patternAddString(wanted, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
    fc.patternAddInteger(wanted, FC_WEIGHT, FC_WEIGHT_REGULAR);
    fc.patternAddInteger(wanted, FC_SLANT, FC_SLANT_ROMAN);
    fc.patternAddBool(wanted, FC_SCALABLE, FcTrue);
    fc.configSubstitute(config, wanted, FcMatchPattern);
    fc.defaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* match = fc.fontMatch(config, wanted, &result);
    fc.patternDestroy(wanted);
    // fontconfig always offers some font; only the family asked for will do.
    bool family = false;
    FcChar8* name = nullptr;
    for (int i = 0; match != nullptr && !family &&
                    fc.patternGetString(match, FC_FAMILY, i, &name) == FcResultMatch;
         ++i)
        family = std::strcmp(reinterpret_cast<const char*>(name), kFamily) == 0;
    FcChar8* file = nullptr;
    std::string path;
    if (family && fc.patternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        path = reinterpret_cast<const char*>(file);
    else
        problem = notFound();
    if (match != nullptr) fc.patternDestroy(match);
    fc.configDestroy(config);
    return path;
}

}  // namespace brenk::pages
