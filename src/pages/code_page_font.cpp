#include "pages/code_page_font.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "pages/pdf_font.hpp"

namespace brenk::pages {

namespace {

// The font file's big-endian numbers.
std::uint32_t u16(std::string_view d, std::size_t at) {
    if (at + 2 > d.size()) throw std::runtime_error("the code page font's data is cut short");
    return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(d[at])) << 8) |
           static_cast<std::uint8_t>(d[at + 1]);
}
std::uint32_t u32(std::string_view d, std::size_t at) {
    return (u16(d, at) << 16) | u16(d, at + 2);
}
void put16(std::string& d, std::size_t at, std::uint32_t v) {
    d[at] = static_cast<char>((v >> 8) & 0xFF);
    d[at + 1] = static_cast<char>(v & 0xFF);
}
void put32(std::string& d, std::size_t at, std::uint32_t v) {
    put16(d, at, v >> 16);
    put16(d, at + 2, v & 0xFFFF);
}
void add16(std::string& d, std::uint32_t v) {
    d += static_cast<char>((v >> 8) & 0xFF);
    d += static_cast<char>(v & 0xFF);
}
void add32(std::string& d, std::uint32_t v) {
    add16(d, v >> 16);
    add16(d, v & 0xFFFF);
}

// The sum of a table's 32-bit words, its last padded with zeros.
std::uint32_t checksum(std::string_view table) {
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < table.size(); at += 4) {
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < 4; ++i)
            word = (word << 8) |
                   (at + i < table.size() ? static_cast<std::uint8_t>(table[at + i]) : 0u);
        sum += word;
    }
    return sum;
}

// The parts of the full subset a smaller one is made of.
struct FullSubset {
    std::map<std::string, std::string_view> tables;
    std::vector<std::string_view> glyphs;  // glyf data by glyph
    std::vector<std::uint32_t> advance;
    std::vector<std::uint32_t> leftSide;

    explicit FullSubset(std::string_view file) {
        const std::uint32_t count = u16(file, 4);
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::size_t entry = 12 + 16 * static_cast<std::size_t>(k);
            const std::uint32_t offset = u32(file, entry + 8);
            const std::uint32_t length = u32(file, entry + 12);
            if (static_cast<std::size_t>(offset) + length > file.size())
                throw std::runtime_error("the code page font's data is cut short");
            tables[std::string(file.substr(entry, 4))] = file.substr(offset, length);
        }
        const std::string_view head = table("head");
        const std::string_view loca = table("loca");
        const std::string_view glyf = table("glyf");
        const std::uint32_t glyphCount = u16(table("maxp"), 4);
        const bool shortOffsets = u16(head, 50) == 0;
        std::vector<std::size_t> offsets;
        for (std::uint32_t g = 0; g <= glyphCount; ++g)
            offsets.push_back(shortOffsets ? 2 * static_cast<std::size_t>(
                                                     u16(loca, 2 * static_cast<std::size_t>(g)))
                                           : u32(loca, 4 * static_cast<std::size_t>(g)));
        for (std::uint32_t g = 0; g < glyphCount; ++g)
            glyphs.push_back(glyf.substr(offsets[g], offsets[g + 1] - offsets[g]));
        const std::string_view hmtx = table("hmtx");
        const std::uint32_t metrics = u16(table("hhea"), 34);
        for (std::uint32_t g = 0; g < glyphCount; ++g) {
            if (g < metrics) {
                advance.push_back(u16(hmtx, 4 * static_cast<std::size_t>(g)));
                leftSide.push_back(u16(hmtx, 4 * static_cast<std::size_t>(g) + 2));
            } else {
                advance.push_back(advance.back());
                leftSide.push_back(u16(hmtx, 4 * static_cast<std::size_t>(metrics) +
                                                 2 * static_cast<std::size_t>(g - metrics)));
            }
        }
    }

    std::string_view table(const std::string& tag) const {
        const auto found = tables.find(tag);
        if (found == tables.end()) throw std::runtime_error("the code page font lacks " + tag);
        return found->second;
    }

    // Where a composite glyph names its components, and their glyphs.
    std::vector<std::pair<std::size_t, std::uint32_t>> components(std::uint32_t glyph) const {
        std::vector<std::pair<std::size_t, std::uint32_t>> found;
        const std::string_view d = glyphs[glyph];
        if (d.size() < 10 || (u16(d, 0) & 0x8000) == 0) return found;
        for (std::size_t at = 10;;) {
            const std::uint32_t flags = u16(d, at);
            found.emplace_back(at + 2, u16(d, at + 2));
            at += 4 + ((flags & 0x0001) != 0 ? 4 : 2);
            if ((flags & 0x0008) != 0)
                at += 2;
            else if ((flags & 0x0040) != 0)
                at += 4;
            else if ((flags & 0x0080) != 0)
                at += 8;
            if ((flags & 0x0020) == 0) break;
        }
        return found;
    }
};

// A format 4 character map of the pairs (character, glyph) in the order of the characters:
// one segment for each run of characters whose glyphs run alongside them, ended by 0xFFFF; the
// platform's two encodings (Unicode BMP, Windows Unicode) share it.
std::string characterMap(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs) {
    struct Segment {
        std::uint32_t first, last, delta;
    };
    std::vector<Segment> segments;
    for (const auto& [character, glyph] : pairs) {
        const std::uint32_t delta = (glyph - character) & 0xFFFF;
        if (!segments.empty() && character == segments.back().last + 1 &&
            delta == segments.back().delta)
            segments.back().last = character;
        else
            segments.push_back({character, character, delta});
    }
    segments.push_back({0xFFFF, 0xFFFF, 1});
    const auto n = static_cast<std::uint32_t>(segments.size());
    std::uint32_t power = 1;
    std::uint32_t selector = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++selector;
    }
    std::string body;
    add16(body, 2 * n);
    add16(body, 2 * power);
    add16(body, selector);
    add16(body, 2 * n - 2 * power);
    for (const Segment& s : segments) add16(body, s.last);
    add16(body, 0);
    for (const Segment& s : segments) add16(body, s.first);
    for (const Segment& s : segments) add16(body, s.delta);
    for (std::uint32_t i = 0; i < n; ++i) add16(body, 0);
    std::string map;
    add16(map, 0);
    add16(map, 2);
    for (const std::uint32_t platform : {0u, 3u}) {
        add16(map, platform);
        add16(map, platform == 0 ? 3 : 1);
        add32(map, 20);
    }
    add16(map, 4);
    add16(map, static_cast<std::uint32_t>(body.size() + 6));
    add16(map, 0);
    return map + body;
}

}  // namespace

CodeSubset subsetOf(const CodePageFont& font, const std::bitset<256>& codes) {
    const FullSubset full({reinterpret_cast<const char*>(font.subset.data()), font.subset.size()});
    // The characters, each with its glyph in the full subset; and the glyphs kept.
    std::map<std::uint32_t, std::uint32_t> characters;
    std::vector<bool> kept(full.glyphs.size(), false);
    kept[0] = true;
    std::array<std::uint32_t, 4> ranges{};
    for (std::size_t c = 32; c < 256; ++c) {
        if (!codes[c]) continue;
        const auto code = static_cast<std::uint8_t>(c);
        characters[PdfFont::character(code)] = font.glyph[c];
        kept.at(font.glyph[c]) = true;
        for (std::size_t k = 0; k < 4; ++k) ranges[k] |= font.unicodeRanges[c][k];
    }
    CodeSubset subset;
    subset.glyph.fill(CodeSubset::kNoGlyph);
    if (characters.empty()) return subset;
    std::vector<std::uint32_t> stack;
    for (std::uint32_t g = 0; g < kept.size(); ++g)
        if (kept[g]) stack.push_back(g);
    while (!stack.empty()) {
        const std::uint32_t g = stack.back();
        stack.pop_back();
        for (const auto& [at, component] : full.components(g))
            if (!kept.at(component)) {
                kept[component] = true;
                stack.push_back(component);
            }
    }
    // The glyphs in their order, numbered anew.
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> renumbered(full.glyphs.size(), 0);
    for (std::uint32_t g = 0; g < kept.size(); ++g)
        if (kept[g]) {
            renumbered[g] = static_cast<std::uint32_t>(order.size());
            order.push_back(g);
        }
    for (std::size_t c = 32; c < 256; ++c)
        if (codes[c]) subset.glyph[c] = renumbered[font.glyph[c]];

    std::string glyf;
    std::string loca;
    add16(loca, 0);
    for (const std::uint32_t g : order) {
        std::string data(full.glyphs[g]);
        for (const auto& [at, component] : full.components(g))
            put16(data, at, renumbered[component]);
        glyf += data;
        add16(loca, static_cast<std::uint32_t>(glyf.size() / 2));
    }
    if (glyf.empty()) glyf.assign(1, '\0');  // a glyf table of empty glyphs holds one byte
    const auto n = static_cast<std::uint32_t>(order.size());
    std::uint32_t metrics = n;
    while (metrics > 1 && full.advance[order[metrics - 1]] == full.advance[order[metrics - 2]])
        --metrics;
    std::string hmtx;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (i < metrics) add16(hmtx, full.advance[order[i]]);
        add16(hmtx, full.leftSide[order[i]]);
    }
    std::string hhea(full.table("hhea"));
    put16(hhea, 34, metrics);
    std::string maxp(full.table("maxp"));
    put16(maxp, 4, n);
    std::string os2(full.table("OS/2"));
    for (std::size_t k = 0; k < 4; ++k) put32(os2, 42 + 4 * k, ranges[k]);
    put16(os2, 64, characters.begin()->first);
    put16(os2, 66, std::min<std::uint32_t>(characters.rbegin()->first, 0xFFFF));
    std::string head(full.table("head"));
    put32(head, 8, 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    pairs.reserve(characters.size());
    for (const auto& [character, glyph] : characters)
        pairs.emplace_back(character, renumbered[glyph]);

    std::map<std::string, std::string> tables;
    for (const auto& [tag, data] : full.tables) tables[tag] = std::string(data);
    tables["glyf"] = glyf;
    tables["loca"] = loca;
    tables["hmtx"] = hmtx;
    tables["hhea"] = hhea;
    tables["maxp"] = maxp;
    tables["OS/2"] = os2;
    tables["head"] = head;
    tables["cmap"] = characterMap(pairs);

    // The directory by tag; the tables laid out by size, then tag, each padded to 4 bytes.
    std::vector<std::string> placed;
    placed.reserve(tables.size());
    for (const auto& entry : tables) placed.push_back(entry.first);
    std::stable_sort(placed.begin(), placed.end(), [&](const std::string& a, const std::string& b) {
        return tables[a].size() < tables[b].size();
    });
    const auto count = static_cast<std::uint32_t>(tables.size());
    std::uint32_t power = 1;
    std::uint32_t selector = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++selector;
    }
    std::string& file = subset.file;
    add32(file, 0x00010000);
    add16(file, count);
    add16(file, 16 * power);
    add16(file, selector);
    add16(file, 16 * count - 16 * power);
    std::map<std::string, std::size_t> offsets;
    std::size_t offset = 12 + 16 * static_cast<std::size_t>(count);
    for (const std::string& tag : placed) {
        offsets[tag] = offset;
        offset += (tables[tag].size() + 3) / 4 * 4;
    }
    for (const auto& [tag, data] : tables) {
        file += tag;
        add32(file, checksum(data));
        add32(file, static_cast<std::uint32_t>(offsets[tag]));
        add32(file, static_cast<std::uint32_t>(data.size()));
    }
    for (const std::string& tag : placed) {
        file += tables[tag];
        file.append((4 - tables[tag].size() % 4) % 4, '\0');
    }
    put32(file, offsets["head"] + 8, 0xB1B0AFBAu - checksum(file));
    return subset;
}

}  // namespace brenk::pages
