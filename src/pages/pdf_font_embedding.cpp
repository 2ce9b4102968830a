#include "pages/pdf_font_embedding.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "base/cp437.hpp"

namespace brenk::pages {

namespace {

// The head and the tail of a ToUnicode map; the code space and the characters go between.
constexpr const char* kToUnicodeBegin =
    "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
    "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>> def\n"
    "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n";
constexpr const char* kToUnicodeEnd =
    "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";

// The descriptor of a fixed-pitch font: its name, box (in PDF's array syntax), ascent and
// descent (in ems), cap height and the font file's object.
void writeDescriptor(PdfObjects& objects, int descriptor, std::string_view name,
                     const std::string& box, double ascent, double descent, std::int64_t capHeight,
                     int fontFile) {
    std::string& d = objects.begin(descriptor);
    d += "<</Type/FontDescriptor/FontName";
    appendName(d, name);
    // Fixed pitch, and glyphs outside the standard Latin set.
    d += "/Flags 5/FontBBox";
    d += box;
    d += "/ItalicAngle 0/Ascent ";
    appendInteger(d, nearestInteger(ascent * 1000));
    d += "/Descent ";
    appendInteger(d, -nearestInteger(descent * 1000));
    d += "/CapHeight ";
    appendInteger(d, capHeight);
    d += "/StemV 80/FontFile2 ";
    appendReference(d, fontFile);
    d += ">>";
    objects.end();
}

constexpr const char* kCidSystemInfo = "<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>";
constexpr const char* kEncodingName = "Brenk-CP437-H";

template <class T>
struct Handle {
    Handle(void (*destroy)(T*), T* object) : p(object), destroy_(destroy) {}
    ~Handle() { destroy_(p); }
    T* p;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

  private:
    void (*destroy_)(T*);
};

// Six capital letters that name the subset, from the codes it holds.
std::string subsetTag(const std::bitset<256>& codes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t c = 0; c < codes.size(); ++c) {
        hash ^= codes[c] ? c + 1 : 0;
        hash *= 1099511628211ull;
    }
    std::string tag;
    for (int i = 0; i < 6; ++i, hash /= 26) tag += static_cast<char>('A' + hash % 26);
    return tag;
}

// The font's bounding box, in thousandths of an em.
std::string boundingBox(const PdfFont& source) {
    std::string out = "[";
    for (std::size_t k = 0; k < 4; ++k) {
        if (k > 0) out += ' ';
        appendInteger(out, source.boundingBox()[k]);
    }
    return out + "]";
}

// The CMap the text's strings are read with: one byte a character, the byte its CID.
std::string encodingCMap() {
    std::string out =
        "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo";
    out += kCidSystemInfo;
    out += " def\n/CMapName/";
    out += kEncodingName;
    out +=
        " def\n/CMapType 1 def\n1 begincodespacerange\n<00><FF>\nendcodespacerange\n"
        "1 begincidrange\n<00><FF>0\nendcidrange\nendcmap\n"
        "CMapName currentdict/CMap defineresource pop\nend\nend\n";
    return out;
}

// Each code's character, for text extraction.
std::string toUnicodeCMap(const std::bitset<256>& codes) {
    std::string out =
        std::string(kToUnicodeBegin) + "1 begincodespacerange\n<00><FF>\nendcodespacerange\n";
    std::vector<unsigned> list;
    for (unsigned c = 0; c < 256; ++c)
        if (codes[c]) list.push_back(c);
    // At most 100 entries a block.
    for (std::size_t first = 0; first < list.size(); first += 100) {
        const std::size_t end = std::min(list.size(), first + 100);
        appendInteger(out, static_cast<std::int64_t>(end - first));
        out += " beginbfchar\n";
        for (std::size_t i = first; i < end; ++i) {
            const auto code = static_cast<std::uint8_t>(list[i]);
            out += '<';
            appendHex(out, code, 2);
            out += "><";
            appendHex(out, PdfFont::character(code), 4);
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += kToUnicodeEnd;
    return out;
}

}  // namespace

namespace {

// The subset of the codes' glyphs as HarfBuzz's subsetter makes it from the font file, and each
// code's glyph in it; an errno value where it could not be made.
int harfBuzzSubset(const PdfFont& source, const std::bitset<256>& codes, CodeSubset& made) {
    std::string problem;
    const HarfBuzz* loaded = source.harfBuzz(problem);
    if (loaded == nullptr) return ENOENT;
    const HarfBuzz& hb = *loaded;
    hb_face_t* face = source.face();
    Handle<hb_subset_input_t> input{hb.subsetInputDestroy, hb.subsetInputCreateOrFail()};
    if (!input.p) return ENOMEM;
    // The glyphs are asked for by their characters, which the font maps to the very glyphs the
    // text shows (PdfFont took them from the same map). A set of glyphs would make the
    // subsetter look for their characters through the whole of the font's map, which costs
    // eight times as much.
    hb_set_t* unicodes = hb.subsetInputUnicodeSet(input.p);
    for (unsigned c = 0; c < 256; ++c) {
        if (!codes[c]) continue;
        const auto code = static_cast<std::uint8_t>(c);
        hb.setAdd(unicodes, PdfFont::character(code));
    }
    // The glyphs are shown one by one: the layout tables have no use in the file.
    hb_set_t* dropped = hb.subsetInputSet(input.p, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'),
                               HB_TAG('G', 'D', 'E', 'F'), HB_TAG('k', 'e', 'r', 'n')})
        hb.setAdd(dropped, tag);
    Handle<hb_subset_plan_t> plan{hb.subsetPlanDestroy, hb.subsetPlanCreateOrFail(face, input.p)};
    if (!plan.p) return ENOMEM;
    Handle<hb_face_t> subset{hb.faceDestroy, hb.subsetPlanExecuteOrFail(plan.p)};
    if (!subset.p) return ENOMEM;
    Handle<hb_blob_t> file{hb.blobDestroy, hb.faceReferenceBlob(subset.p)};
    unsigned int fileLength = 0;
    const char* fileData = hb.blobGetData(file.p, &fileLength);
    if (fileLength == 0) return ENOMEM;
    made.file.assign(fileData, fileLength);
    const hb_map_t* newGlyph = hb.subsetPlanOldToNewGlyphMapping(plan.p);
    made.glyph.fill(CodeSubset::kNoGlyph);
    for (std::size_t c = 0; c < 256; ++c) {
        if (!codes[c]) continue;
        const hb_codepoint_t g = hb.mapGet(newGlyph, source.glyph(static_cast<std::uint8_t>(c)));
        made.glyph[c] = g == HB_MAP_VALUE_INVALID ? CodeSubset::kNoGlyph : g;
    }
    return 0;
}

}  // namespace

CodeSubset subsetOfCodes(const PdfFont& source, const std::bitset<256>& codes, int& error) {
    CodeSubset made;
    error = 0;
    // The code page subset holds the codes a sheet's lines can show, 32 to 255; a code below
    // 32, which only a label passed in by a program could show, takes HarfBuzz's road.
    bool printable = true;
    for (std::size_t c = 1; c < 32; ++c) printable = printable && !codes[c];
    if (const CodePageFont* codePage = source.codePage(); codePage != nullptr && printable) {
        try {
            made = subsetOf(*codePage, codes);
        } catch (const std::bad_alloc&) {
            error = ENOMEM;
        } catch (const std::exception&) {
            error = EINVAL;
        }
        return made;
    }
    error = harfBuzzSubset(source, codes, made);
    return made;
}

int embedFont(PdfObjects& objects, int font, const PdfFont& source, const std::bitset<256>& codes) {
    if (codes.none()) return EINVAL;
    int error = 0;
    const CodeSubset made = subsetOfCodes(source, codes, error);
    if (error != 0) return error;
    const char* fileData = made.file.data();
    const std::size_t fileLength = made.file.size();
    if (fileLength == 0) return ENOMEM;

    // The CID-to-glyph map: two bytes a CID, from 0 to the highest code shown.
    std::size_t last = 0;
    for (std::size_t c = 0; c < 256; ++c)
        if (codes[c]) last = c;
    std::string cidToGid(2 * (last + 1), '\0');
    for (std::size_t c = 0; c <= last; ++c) {
        if (!codes[c]) continue;
        const std::uint32_t g = made.glyph[c];
        if (g == CodeSubset::kNoGlyph) return EINVAL;  // a glyph shown is not in the subset
        cidToGid[2 * c] = static_cast<char>(g >> 8);
        cidToGid[2 * c + 1] = static_cast<char>(g & 0xFF);
    }

    const std::string name = subsetTag(codes) + "+" + source.postScriptName();
    const int descendant = objects.reserve();
    const int descriptor = objects.reserve();
    const int fontFile = objects.reserve();
    const int cidMap = objects.reserve();
    const int encoding = objects.reserve();
    const int toUnicode = objects.reserve();

    std::string& type0 = objects.begin(font);
    type0 += "<</Type/Font/Subtype/Type0/BaseFont";
    appendName(type0, name);
    type0 += "/Encoding ";
    appendReference(type0, encoding);
    type0 += "/DescendantFonts[";
    appendReference(type0, descendant);
    type0 += "]/ToUnicode ";
    appendReference(type0, toUnicode);
    type0 += ">>";
    objects.end();

    std::size_t first = 0;
    while (!codes[first]) ++first;
    std::string& cid = objects.begin(descendant);
    cid += "<</Type/Font/Subtype/CIDFontType2/BaseFont";
    appendName(cid, name);
    cid += "/CIDSystemInfo";
    cid += kCidSystemInfo;
    cid += "/FontDescriptor ";
    appendReference(cid, descriptor);
    cid += "/W[";
    appendInteger(cid, static_cast<std::int64_t>(first));
    cid += ' ';
    appendInteger(cid, static_cast<std::int64_t>(last));
    cid += ' ';
    appendDecimal(cid, scaled(source.advance() * 1000, 3), 3);
    cid += "]/CIDToGIDMap ";
    appendReference(cid, cidMap);
    cid += ">>";
    objects.end();

    writeDescriptor(objects, descriptor, name, boundingBox(source), source.ascent(),
                    source.descent(), source.capHeight(), fontFile);

    std::string entries = "/Length1 ";
    appendInteger(entries, fileLength);
    const auto quick = PdfObjects::Compression::Quick;
    objects.stream(fontFile, entries, std::string_view(fileData, fileLength), quick);
    objects.stream(cidMap, "", cidToGid, quick);
    std::string cmapEntries = "/Type/CMap/CMapName/";
    cmapEntries += kEncodingName;
    cmapEntries += "/CIDSystemInfo";
    cmapEntries += kCidSystemInfo;
    objects.stream(encoding, cmapEntries, encodingCMap(), quick);
    objects.stream(toUnicode, "", toUnicodeCMap(codes), quick);
    return 0;
}

}  // namespace brenk::pages

namespace brenk::pages {

namespace {

// Six capital letters that name a label's subset, from the characters it holds.
std::string labelTag(std::string_view utf8) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : utf8) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    std::string tag;
    for (int i = 0; i < 6; ++i, hash /= 26) tag += static_cast<char>('A' + hash % 26);
    return tag;
}

}  // namespace

std::unique_ptr<LabelFont> LabelFont::make(const PdfFont& source, std::string_view utf8) {
    std::vector<char32_t> characters;
    for (std::size_t at = 0; at < utf8.size();) {
        const std::optional<base::Utf8Character> c = base::decodeUtf8(utf8, at);
        if (!c) return nullptr;
        characters.push_back(c->codePoint);
        at += c->length;
    }
    std::string problem;
    const HarfBuzz* loaded = source.harfBuzz(problem);
    if (loaded == nullptr) return nullptr;
    const HarfBuzz& hb = *loaded;
    hb_face_t* face = source.face();
    Handle<hb_subset_input_t> input{hb.subsetInputDestroy, hb.subsetInputCreateOrFail()};
    if (!input.p) return nullptr;
    hb_set_t* unicodes = hb.subsetInputUnicodeSet(input.p);
    for (const char32_t c : characters) hb.setAdd(unicodes, c);
    hb_set_t* dropped = hb.subsetInputSet(input.p, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'),
                               HB_TAG('G', 'D', 'E', 'F'), HB_TAG('k', 'e', 'r', 'n')})
        hb.setAdd(dropped, tag);
    Handle<hb_subset_plan_t> plan{hb.subsetPlanDestroy, hb.subsetPlanCreateOrFail(face, input.p)};
    if (!plan.p) return nullptr;
    Handle<hb_face_t> subset{hb.faceDestroy, hb.subsetPlanExecuteOrFail(plan.p)};
    if (!subset.p) return nullptr;
    Handle<hb_blob_t> file{hb.blobDestroy, hb.faceReferenceBlob(subset.p)};
    unsigned int fileLength = 0;
    const char* fileData = hb.blobGetData(file.p, &fileLength);
    if (fileLength == 0) return nullptr;
    const hb_map_t* newGlyph = hb.subsetPlanOldToNewGlyphMapping(plan.p);

    std::unique_ptr<LabelFont> font(new LabelFont());
    font->file_.assign(fileData, fileLength);
    font->name_ = labelTag(utf8) + "+" + source.postScriptName();
    for (const char32_t c : characters) {
        const std::uint32_t original = source.glyphOf(c);
        const hb_codepoint_t code = hb.mapGet(newGlyph, original);
        if (original == 0 || code == HB_MAP_VALUE_INVALID || code > 0xFFFF) return nullptr;
        const double advance = source.advanceOf(original);
        font->codes_ += static_cast<char>(code >> 8);
        font->codes_ += static_cast<char>(code & 0xFF);
        font->advance_ += advance;
        const auto known = std::find_if(font->glyphs_.begin(), font->glyphs_.end(),
                                        [&](const Glyph& g) { return g.code == code; });
        if (known == font->glyphs_.end())
            font->glyphs_.push_back({static_cast<std::uint16_t>(code), original, c, advance});
    }
    std::sort(font->glyphs_.begin(), font->glyphs_.end(),
              [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
    font->ascent_ = source.ascent();
    font->descent_ = source.descent();
    font->boundingBox_ = boundingBox(source);
    font->capHeight_ = source.capHeight();
    return font;
}

int LabelFont::embed(PdfObjects& objects, int font) const {
    const int descendant = objects.reserve();
    const int descriptor = objects.reserve();
    const int fontFile = objects.reserve();
    const int toUnicode = objects.reserve();

    std::string& type0 = objects.begin(font);
    type0 += "<</Type/Font/Subtype/Type0/BaseFont";
    appendName(type0, name_);
    type0 += "/Encoding/Identity-H/DescendantFonts[";
    appendReference(type0, descendant);
    type0 += "]/ToUnicode ";
    appendReference(type0, toUnicode);
    type0 += ">>";
    objects.end();

    std::string& cid = objects.begin(descendant);
    cid += "<</Type/Font/Subtype/CIDFontType2/BaseFont";
    appendName(cid, name_);
    cid += "/CIDSystemInfo";
    cid += kCidSystemInfo;
    cid += "/FontDescriptor ";
    appendReference(cid, descriptor);
    cid += "/W[";
    for (const Glyph& g : glyphs_) {
        if (&g != glyphs_.data()) cid += ' ';
        appendInteger(cid, g.code);
        cid += '[';
        appendDecimal(cid, scaled(g.advanceEm * 1000, 3), 3);
        cid += ']';
    }
    cid += "]/CIDToGIDMap/Identity>>";
    objects.end();

    writeDescriptor(objects, descriptor, name_, boundingBox_, ascent_, descent_, capHeight_,
                    fontFile);

    std::string entries = "/Length1 ";
    appendInteger(entries, static_cast<std::int64_t>(file_.size()));
    const auto quick = PdfObjects::Compression::Quick;
    objects.stream(fontFile, entries, file_, quick);

    std::string map =
        std::string(kToUnicodeBegin) + "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
    // At most 100 entries a block; a label has at most 64 characters.
    appendInteger(map, static_cast<std::int64_t>(glyphs_.size()));
    map += " beginbfchar\n";
    for (const Glyph& g : glyphs_) {
        map += '<';
        appendHex(map, g.code, 4);
        map += "><";
        appendUtf16Hex(map, g.character);
        map += ">\n";
    }
    map += "endbfchar\n";
    map += kToUnicodeEnd;
    objects.stream(toUnicode, "", map, quick);
    return 0;
}

}  // namespace brenk::pages
