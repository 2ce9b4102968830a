// Codes 0x20 to 0xFF follow the Unicode Consortium's published mapping table for code page 437
// (0x20 to 0x7E are ASCII; 0xFF is the no-break space). That table gives 0x01 to 0x1F and 0x7F
// as control characters; a PC display shows them as pictures instead, so those codes take the
// usual Unicode equivalents of the display's glyphs (smiling faces, card suits, arrows, the
// house for 0x7F), the same choice terminal fonts and code page converters make.
#include "base/cp437.hpp"

#include "base/ascii.hpp"

namespace brenk::base {

namespace {

constexpr std::array<char32_t, 256> makeTable() {
    std::array<char32_t, 256> t{};
    constexpr char32_t kLow[32] = {
        0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
        0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
        0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
        0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
    };
    constexpr char32_t kHigh[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80-87
        0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88-8F
        0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90-97
        0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98-9F
        0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0-A7
        0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8-AF
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0-B7
        0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8-BF
        0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0-C7
        0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8-CF
        0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0-D7
        0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8-DF
        0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0-E7
        0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8-EF
        0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0-F7
        0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8-FF
    };
    for (int i = 0; i < 32; ++i) t[i] = kLow[i];
    for (int i = 0x20; i < 0x7F; ++i) t[i] = static_cast<char32_t>(i);
    t[0x7F] = 0x2302;
    for (int i = 0; i < 128; ++i) t[0x80 + i] = kHigh[i];
    return t;
}

constexpr std::array<char32_t, 256> kTable = makeTable();

}  // namespace

const std::array<char32_t, 256>& cp437Table() {
    return kTable;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string cp437CellUtf8(std::uint8_t code) {
    std::string s;
    appendUtf8(s, code == 0 ? U' ' : kTable[code]);
    return s;
}

std::optional<std::uint8_t> unicodeToCp437High(char32_t codePoint) {
    const auto& table = cp437Table();
    for (int code = 128; code < 256; ++code)
        if (table[static_cast<std::size_t>(code)] == codePoint)
            return static_cast<std::uint8_t>(code);
    return std::nullopt;
}

std::optional<std::uint8_t> cp437CodeOf(char32_t codePoint) {
    if (codePoint < 0x80) return static_cast<std::uint8_t>(codePoint);
    return unicodeToCp437High(codePoint);
}

std::optional<std::string> cp437FromUtf8(std::string_view text) {
    std::string codes;
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<Utf8Character> c = decodeUtf8(text, i);
        if (!c) return std::nullopt;
        const std::optional<std::uint8_t> code = cp437CodeOf(c->codePoint);
        if (!code) return std::nullopt;
        codes.push_back(static_cast<char>(*code));
        i += c->length;
    }
    return codes;
}

std::string cp437ToUtf8(std::string_view codes) {
    std::string text;
    text.reserve(codes.size());
    for (const char c : codes) {
        const auto code = static_cast<std::uint8_t>(c);
        if (code < 0x80)
            text.push_back(c);
        else
            appendUtf8(text, kTable[code]);
    }
    return text;
}

std::optional<Utf8Character> decodeUtf8(std::string_view text, std::size_t at) {
    if (at >= text.size()) return std::nullopt;
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (lead < 0x80) return Utf8Character{lead, 1};
    std::size_t length = 0;
    char32_t point = 0;
    char32_t least = 0;  // the smallest code point of this length: anything below is overlong
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        point = lead & 0x1Fu;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        point = lead & 0x0Fu;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        point = lead & 0x07u;
        least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(text[at + k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        point = (point << 6) | (next & 0x3Fu);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return std::nullopt;
    return Utf8Character{point, length};
}

std::optional<std::size_t> firstNonUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const std::optional<Utf8Character> c = decodeUtf8(text, i);
        if (!c) return i;
        i += c->length;
    }
    return std::nullopt;
}

std::size_t utf8PrefixBytes(std::string_view text, std::size_t characters) {
    std::size_t end = 0;
    for (std::size_t kept = 0; end < text.size() && kept < characters; ++kept) {
        ++end;
        while (end < text.size() && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return end;
}

std::uint8_t cp437Upper(std::uint8_t code) {
    if (code < 0x80) return asciiUpper(code);
    // The lower-case letters of codes 128 to 255 that have an upper-case code of their own.
    // clang-format off
    constexpr std::uint8_t kPairs[][2] = {
        {0x81, 0x9A},  // ü Ü
        {0x82, 0x90},  // é É
        {0x84, 0x8E},  // ä Ä
        {0x86, 0x8F},  // å Å
        {0x87, 0x80},  // ç Ç
        {0x91, 0x92},  // æ Æ
        {0x94, 0x99},  // ö Ö
        {0xA4, 0xA5},  // ñ Ñ
    };
    // clang-format on
    for (const auto& pair : kPairs)
        if (pair[0] == code) return pair[1];
    return code;
}

}  // namespace brenk::base
