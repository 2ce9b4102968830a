#include "scores/encodings.hpp"

#include <locale.h>
#include <uchardet/uchardet.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "base/ascii.hpp"
#include "base/cp437.hpp"

namespace brenk::scores {

namespace {

// iconv_open's failure value, (iconv_t) -1.
const iconv_t kNoConverter =
    reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));  // NOLINT(performance-no-int-to-ptr)

void reset(iconv_t cd) {
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
}

// The transliteration rules are the locale's: C.UTF-8 holds glibc's full set, which the plain
// C locale lacks. Where C.UTF-8 is missing the program's own locale is used.
class TransliterationLocale {
  public:
    TransliterationLocale() : locale_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {
        if (locale_) previous_ = ::uselocale(locale_);
    }
    // The thread's former locale goes back in before the free, since a locale still in use must
    // not be freed.
    ~TransliterationLocale() {
        if (!locale_) return;
        ::uselocale(previous_);
        ::freelocale(locale_);
    }
    TransliterationLocale(const TransliterationLocale&) = delete;
    TransliterationLocale& operator=(const TransliterationLocale&) = delete;

  private:
    locale_t locale_;
    locale_t previous_ = nullptr;
};

// Converts all of `in`; stops at the first byte the converter refuses.
Decoded convert(iconv_t cd, std::string_view in) {
    reset(cd);
    Decoded out;
    char* from = const_cast<char*>(in.data());
    std::size_t fromLeft = in.size();
    std::array<char, 1 << 16> chunk{};
    while (fromLeft > 0) {
        char* to = chunk.data();
        std::size_t toLeft = chunk.size();
        const std::size_t done = ::iconv(cd, &from, &fromLeft, &to, &toLeft);
        const int error = errno;
        out.text.append(chunk.data(), chunk.size() - toLeft);
        if (done != static_cast<std::size_t>(-1)) break;
        if (error == E2BIG) continue;
        out.badAt = in.size() - fromLeft;
        out.cutShort = error == EINVAL;
        return out;
    }
    return out;
}

// Whether zero bytes stand in every other place, as in UTF-16 text of mostly ASCII: the offset
// parity they stand at (1: little-endian, 0: big-endian), or none.
std::optional<int> zeroByteParity(std::string_view bytes) {
    std::size_t zeros[2] = {0, 0};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') ++zeros[i % 2];
    const std::size_t all = zeros[0] + zeros[1];
    // "A;B" in little-endian UTF-16 has 6 bytes and 3 zeros, at offsets 1, 3 and 5: 3 * 4 >= 6
    // passes here and 3 * 10 >= 3 * 9 gives 1 below. Text without zeros returns here, so the tests
    // below never see a count of 0.
    if (bytes.size() < 2 || all * 4 < bytes.size()) return std::nullopt;
    if (zeros[1] * 10 >= all * 9) return 1;
    if (zeros[0] * 10 >= all * 9) return 0;
    return std::nullopt;
}

// A name folded for comparison: capitals, without "-", "_", "." and blanks.
std::string folded(std::string_view name) {
    std::string out;
    for (const char c : name)
        if (c != '-' && c != '_' && c != '.' && c != ' ')
            out += static_cast<char>(base::asciiUpper(static_cast<std::uint8_t>(c)));
    return out;
}

// The single-byte character sets offices and older systems save in, by iconv's name, the name
// --encoding shows, the name a sentence gives and the other spellings (folded).
struct Known {
    std::string_view iconv;
    std::string_view option;
    std::string_view title;
    std::array<std::string_view, 4> aliases;
};
// clang-format off
constexpr std::array<Known, 33> kKnown{{
    {"WINDOWS-1250", "windows-1250", "Windows-1250", {"WINDOWS1250", "CP1250", "WIN1250", "MSEE"}},
    {"WINDOWS-1251", "windows-1251", "Windows-1251", {"WINDOWS1251", "CP1251", "WIN1251", "MSCYRL"}},
    {"WINDOWS-1252", "windows-1252", "Windows-1252", {"WINDOWS1252", "CP1252", "WIN1252", "MSANSI"}},
    {"WINDOWS-1253", "windows-1253", "Windows-1253", {"WINDOWS1253", "CP1253", "WIN1253", "MSGREEK"}},
    {"WINDOWS-1254", "windows-1254", "Windows-1254", {"WINDOWS1254", "CP1254", "WIN1254", "MSTURK"}},
    {"WINDOWS-1255", "windows-1255", "Windows-1255", {"WINDOWS1255", "CP1255", "WIN1255", "MSHEBR"}},
    {"WINDOWS-1256", "windows-1256", "Windows-1256", {"WINDOWS1256", "CP1256", "WIN1256", "MSARAB"}},
    {"WINDOWS-1257", "windows-1257", "Windows-1257", {"WINDOWS1257", "CP1257", "WIN1257", "WINBALTRIM"}},
    {"WINDOWS-1258", "windows-1258", "Windows-1258", {"WINDOWS1258", "CP1258", "WIN1258", ""}},
    {"ISO-8859-1", "latin1", "Latin-1", {"ISO88591", "LATIN1", "L1", "ISO885911987"}},
    {"ISO-8859-2", "iso-8859-2", "ISO-8859-2", {"ISO88592", "LATIN2", "L2", ""}},
    {"ISO-8859-3", "iso-8859-3", "ISO-8859-3", {"ISO88593", "LATIN3", "L3", ""}},
    {"ISO-8859-4", "iso-8859-4", "ISO-8859-4", {"ISO88594", "LATIN4", "L4", ""}},
    {"ISO-8859-5", "iso-8859-5", "ISO-8859-5", {"ISO88595", "CYRILLIC", "", ""}},
    {"ISO-8859-6", "iso-8859-6", "ISO-8859-6", {"ISO88596", "ARABIC", "", ""}},
    {"ISO-8859-7", "iso-8859-7", "ISO-8859-7", {"ISO88597", "GREEK", "", ""}},
    {"ISO-8859-8", "iso-8859-8", "ISO-8859-8", {"ISO88598", "HEBREW", "", ""}},
    {"ISO-8859-9", "iso-8859-9", "ISO-8859-9", {"ISO88599", "LATIN5", "L5", ""}},
    {"ISO-8859-10", "iso-8859-10", "ISO-8859-10", {"ISO885910", "LATIN6", "L6", ""}},
    {"ISO-8859-11", "iso-8859-11", "ISO-8859-11", {"ISO885911", "", "", ""}},
    {"ISO-8859-13", "iso-8859-13", "ISO-8859-13", {"ISO885913", "LATIN7", "L7", ""}},
    {"ISO-8859-14", "iso-8859-14", "ISO-8859-14", {"ISO885914", "LATIN8", "L8", ""}},
    {"ISO-8859-15", "iso-8859-15", "ISO-8859-15", {"ISO885915", "LATIN9", "LATIN0", "L9"}},
    {"ISO-8859-16", "iso-8859-16", "ISO-8859-16", {"ISO885916", "LATIN10", "L10", ""}},
    {"MACINTOSH", "mac", "Mac OS Roman", {"MAC", "MACINTOSH", "MACROMAN", "XMACROMAN"}},
    {"MAC-CENTRALEUROPE", "mac-centraleurope", "Mac OS Central European", {"MACCENTRALEUROPE", "MACCE", "", ""}},
    {"MAC-CYRILLIC", "mac-cyrillic", "Mac OS Cyrillic", {"MACCYRILLIC", "", "", ""}},
    {"KOI8-R", "koi8-r", "KOI8-R", {"KOI8R", "", "", ""}},
    {"KOI8-U", "koi8-u", "KOI8-U", {"KOI8U", "", "", ""}},
    {"IBM850", "cp850", "code page 850", {"CP850", "IBM850", "850", ""}},
    {"IBM852", "cp852", "code page 852", {"CP852", "IBM852", "852", ""}},
    {"IBM866", "cp866", "code page 866", {"CP866", "IBM866", "866", ""}},
    {"IBM865", "cp865", "code page 865", {"CP865", "IBM865", "865", ""}},
}};
// clang-format on

Encoding knownEncoding(const Known& k) {
    return {Encoding::Kind::Converted, std::string(k.iconv), std::string(k.option),
            std::string(k.title), true};
}

// The single-byte character sets a hint weighs, in the order it prefers among equals: the
// Windows sets of western and central Europe and of Cyrillic, their ISO relatives, code page
// 437 (older DOS files), Mac OS Roman and KOI8-R.
constexpr std::array<std::string_view, 8> kWeighed{"WINDOWS-1252", "WINDOWS-1250", "WINDOWS-1251",
                                                   "ISO-8859-15",  "ISO-8859-2",   "IBM437",
                                                   "MACINTOSH",    "KOI8-R"};

// Whether iconv takes each byte below 0x80 as ASCII and each other byte as one character or
// none: a single-byte character set.
bool probeSingleByte(iconv_t cd) {
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const Decoded d = convert(cd, std::string_view(&byte, 1));
        if (b < 0x80 && (d.badAt || d.text != std::string(1, byte))) return false;
        if (d.badAt) {
            // A lone lead byte of a longer sequence is cut short, not refused.
            if (d.cutShort) return false;
            continue;
        }
        const std::optional<base::Utf8Character> c = base::decodeUtf8(d.text, 0);
        if (!c || c->length != d.text.size()) return false;
    }
    return true;
}

constexpr char32_t kNoCharacter = 0xFFFFFFFF;
using ByteTable = std::array<char32_t, 256>;

// The character each byte stands for in a single-byte set (kNoCharacter for none).
ByteTable byteTable(const Encoding& e, iconv_t cd) {
    ByteTable table{};
    for (int b = 0; b < 256; ++b) {
        if (e.kind() == Encoding::Kind::Cp437) {
            table[b] = base::cp437ToUnicode(static_cast<std::uint8_t>(b));
            continue;
        }
        const char byte = static_cast<char>(b);
        const Decoded d = convert(cd, std::string_view(&byte, 1));
        const std::optional<base::Utf8Character> c =
            d.badAt ? std::nullopt : base::decodeUtf8(d.text, 0);
        table[b] = c ? c->codePoint : kNoCharacter;
    }
    return table;
}

enum class Script : std::uint8_t { Latin, Greek, Cyrillic, Other };

Script scriptOf(char32_t c) {
    if (c < 0x80 || (c >= 0xC0 && c <= 0x24F) || (c >= 0x1E00 && c <= 0x1EFF)) return Script::Latin;
    if (c >= 0x370 && c <= 0x3FF) return Script::Greek;
    if (c >= 0x400 && c <= 0x52F) return Script::Cyrillic;
    return Script::Other;
}

// Letters and their case, by the C library's tables of C.UTF-8.
class Letters {
  public:
    Letters() : locale_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {}
    ~Letters() {
        if (locale_) ::freelocale(locale_);
    }
    Letters(const Letters&) = delete;
    Letters& operator=(const Letters&) = delete;

    bool letter(char32_t c) const {
        if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        return c != kNoCharacter && locale_ && ::iswalpha_l(static_cast<wint_t>(c), locale_);
    }
    bool upper(char32_t c) const {
        return letter(c) && (c < 0x80 ? c <= 'Z' : ::iswupper_l(static_cast<wint_t>(c), locale_));
    }
    bool lower(char32_t c) const {
        return letter(c) && (c < 0x80 ? c >= 'a' : ::iswlower_l(static_cast<wint_t>(c), locale_));
    }

  private:
    locale_t locale_;
};

bool isControl(char32_t c) {
    return (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || (c >= 0x7F && c <= 0x9F) ||
           c == 0xFFFD || c == kNoCharacter;
}

// How a single-byte set reads the bytes: ruled out (a byte it lacks, a control character), or
// how well its letters read (higher is better).
struct Reading {
    bool ruledOut = false;
    long score = 0;
    std::size_t flaws = 0;  // the places that read badly (a mark for a letter, a mix, ...)
};

// Marks that stand between letters in names as they are: apostrophes (O’Brien, D´Angelo), the
// middle dot (Paral·lel), hyphens.
bool isNeutralMark(char32_t c) {
    return c == 0x2018 || c == 0x2019 || c == 0x02BC || c == 0x00B4 || c == 0x00B7 || c == 0x2010 ||
           c == 0x2011;
}

Reading readingOf(const ByteTable& table, std::string_view bytes, const Letters& letters) {
    Reading r;
    const auto at = [&](std::size_t i) {
        return i < bytes.size() ? table[static_cast<std::uint8_t>(bytes[i])] : char32_t{' '};
    };
    const auto flaw = [&r](long cost) {
        r.score -= cost;
        ++r.flaws;
    };
    std::size_t latinRun = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') return {true, 0, 0};
        if (byte < 0x80) {
            latinRun = 0;
            continue;
        }
        const char32_t c = table[byte];
        if (isControl(c)) return {true, 0, 0};
        const char32_t before = i > 0 ? at(i - 1) : char32_t{' '};
        const char32_t after = at(i + 1);
        if (!letters.letter(c)) {
            // A mark between letters stands where a letter was.
            if (!isNeutralMark(c) && (letters.letter(before) || letters.letter(after))) flaw(4);
            latinRun = 0;
            continue;
        }
        // A letter counts for a set where it stands in a word; alone it says nothing.
        if (letters.letter(before) || letters.letter(after)) r.score += 2;
        if (letters.letter(before) && scriptOf(before) != scriptOf(c)) flaw(3);
        if (letters.letter(after) && after < 0x80 && scriptOf(after) != scriptOf(c)) flaw(3);
        if (letters.lower(before) && letters.upper(c)) flaw(2);
        if (after < 0x80 && letters.lower(c) && letters.upper(after)) flaw(2);
        // A capital inside a word of small letters.
        if (letters.letter(before) && letters.upper(c) &&
            (letters.lower(after) || (letters.upper(after) && letters.lower(at(i + 2)))))
            flaw(2);
        // Accented Latin letters stand alone or in pairs in a word, not in long runs.
        latinRun = scriptOf(c) == Script::Latin ? latinRun + 1 : 0;
        if (latinRun >= 3) flaw(2);
    }
    return r;
}

// A word's bytes: letters, digits and bytes of 0x80 and up, with "-" and "'" inside.
bool inWord(char c) {
    const auto b = static_cast<std::uint8_t>(c);
    return b >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z') || c == '-' || c == '\'';
}

struct Word {
    std::size_t offset = 0;
    std::size_t length = 0;
};

Word wordAround(std::string_view bytes, std::size_t at) {
    std::size_t from = std::min(at, bytes.size());
    std::size_t to = from;
    while (from > 0 && inWord(bytes[from - 1]) && at - from < 30) --from;
    while (to < bytes.size() && inWord(bytes[to]) && to - at < 30) ++to;
    return {from, to - from};
}

std::string readWord(const ByteTable& table, std::string_view bytes, Word w) {
    std::string out;
    for (std::size_t i = w.offset; i < w.offset + w.length; ++i) {
        const char32_t c = table[static_cast<std::uint8_t>(bytes[i])];
        if (c == kNoCharacter)
            out += "?";
        else if (!showable(c))
            out += "<" + codePointName(c) + ">";
        else
            base::appendUtf8(out, c);
    }
    return out;
}

// The first word, from `from` on, that two sets read differently.
std::optional<Word> firstDifference(const ByteTable& a, const ByteTable& b, std::string_view bytes,
                                    std::size_t from) {
    for (std::size_t i = from; i < bytes.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (a[byte] != b[byte]) return wordAround(bytes, i);
    }
    return std::nullopt;
}

// The part of a file a hint weighs: its first mebibyte, and the byte asked about.
std::string_view weighedPart(std::string_view bytes, std::size_t around) {
    constexpr std::size_t kWeighedBytes = 1u << 20;
    return bytes.substr(0, std::max(kWeighedBytes, around + 64));
}

// The single-byte set uchardet finds for the bytes, if it finds one.
std::optional<Encoding> detectorsChoice(std::string_view bytes) {
    const std::unique_ptr<uchardet, void (*)(uchardet_t)> detector(::uchardet_new(),
                                                                   ::uchardet_delete);
    if (!detector) return std::nullopt;
    if (::uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0)
        return std::nullopt;
    ::uchardet_data_end(detector.get());
    const char* name = ::uchardet_get_charset(detector.get());
    if (name == nullptr || *name == '\0') return std::nullopt;
    std::optional<Encoding> e = encodingNamed(name);
    if (!e || !e->singleByte()) return std::nullopt;
    return e;
}

}  // namespace

std::optional<Encoding> encodingNamed(std::string_view name) {
    const std::string f = folded(name);
    if (f == "UTF8") return Encoding::Utf8;
    if (f == "UTF16") return Encoding::Utf16;
    if (f == "CP437" || f == "IBM437" || f == "437") return Encoding::Cp437;
    for (const Known& k : kKnown)
        if (std::find(k.aliases.begin(), k.aliases.end(), f) != k.aliases.end())
            return knownEncoding(k);
    // Any other name iconv knows; a name holds no "//" of iconv's own suffixes.
    if (name.empty() || name.size() > 40) return std::nullopt;
    for (const char c : name)
        if (c <= ' ' || c > '~' || c == '/' || c == ',') return std::nullopt;
    std::string upper;
    for (const char c : name)
        upper += static_cast<char>(base::asciiUpper(static_cast<std::uint8_t>(c)));
    const iconv_t cd = ::iconv_open("UTF-8", upper.c_str());
    if (cd == kNoConverter) return std::nullopt;
    const bool single = probeSingleByte(cd);
    ::iconv_close(cd);
    std::string option(name);
    for (char& c : option) c = static_cast<char>(base::asciiLower(static_cast<std::uint8_t>(c)));
    return Encoding(Encoding::Kind::Converted, upper, option, upper, single);
}

std::optional<Encoding> byteOrderMarkEncoding(std::string_view bytes) {
    if (bytes.starts_with(kUtf8ByteOrderMark)) return Encoding::Utf8;
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return Encoding::Utf16;
    return std::nullopt;
}

std::string codePointName(char32_t codePoint) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
    return text;
}

bool showable(char32_t c) {
    // Of the general punctuation, the formatting characters (the zero-width ones, the marks and
    // embeddings of direction, the line and paragraph separators, the invisible operators) are
    // not; the dashes, quotes and other marks are.
    const bool formatting = (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
                            (c >= 0x205F && c <= 0x206F);
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && !formatting && c != 0xFEFF && c != 0xAD);
}

TextConverter::TextConverter() : toAscii_(kNoConverter) {
    const TransliterationLocale locale;
    toAscii_ = ::iconv_open("ASCII//TRANSLIT", "UTF-8");
    if (toAscii_ == kNoConverter)
        throw std::runtime_error(
            "the C library cannot convert from UTF-8 to ASCII//TRANSLIT (iconv_open failed)");
}

TextConverter::~TextConverter() {
    for (const auto& [name, cd] : fromNamed_) ::iconv_close(cd);
    ::iconv_close(toAscii_);
}

iconv_t TextConverter::converter(const std::string& from) {
    if (const auto found = fromNamed_.find(from); found != fromNamed_.end()) return found->second;
    const iconv_t cd = ::iconv_open("UTF-8", from.c_str());
    if (cd == kNoConverter)
        throw std::runtime_error("the C library cannot convert from " + from +
                                 " to UTF-8 (iconv_open failed)");
    fromNamed_.emplace(from, cd);
    return cd;
}

Decoded TextConverter::toUtf8(std::string_view bytes, const Encoding& from) {
    switch (from.kind()) {
        case Encoding::Kind::Utf16: {
            std::size_t skip = 0;
            bool bigEndian = false;
            if (bytes.starts_with("\xFF\xFE")) {
                skip = 2;
            } else if (bytes.starts_with("\xFE\xFF")) {
                skip = 2;
                bigEndian = true;
            } else {
                bigEndian = zeroByteParity(bytes) == 0;
            }
            Decoded d = convert(converter(bigEndian ? "UTF-16BE" : "UTF-16LE"), bytes.substr(skip));
            if (d.badAt) *d.badAt += skip;
            return d;
        }
        case Encoding::Kind::Converted: {
            Decoded d = convert(converter(from.iconvName()), bytes);
            // A byte-order mark some converters keep as a character of the text.
            if (d.text.starts_with(kUtf8ByteOrderMark)) d.text.erase(0, kUtf8ByteOrderMark.size());
            return d;
        }
        case Encoding::Kind::Utf8:
        case Encoding::Kind::Cp437:
            break;
    }
    return Decoded{std::string(bytes), std::nullopt};
}

namespace {

struct Weighed {
    Encoding encoding;
    ByteTable table;
    Reading reading;
    bool detectorsChoice = false;
    std::size_t order = 0;
};

}  // namespace

std::vector<LikelyEncoding> TextConverter::likelyEncodings(std::string_view bytes,
                                                           std::size_t around) {
    if (zeroByteParity(bytes)) return {{Encoding::Utf16, ""}};
    const std::string_view part = weighedPart(bytes, around);
    std::array<bool, 256> present{};
    for (const char c : part) present[static_cast<std::uint8_t>(c)] = true;

    std::vector<Encoding> sets;
    sets.reserve(kWeighed.size() + 1);
    for (const std::string_view name : kWeighed)
        sets.push_back(name == "IBM437" ? Encoding::Cp437 : *encodingNamed(name));
    const std::optional<Encoding> detected = detectorsChoice(part);
    if (detected && std::find(sets.begin(), sets.end(), *detected) == sets.end())
        sets.push_back(*detected);

    const Letters letters;
    std::vector<Weighed> weighed;
    for (const Encoding& e : sets) {
        Weighed w{e,
                  byteTable(e, e.kind() == Encoding::Kind::Cp437 ? kNoConverter
                                                                 : converter(e.iconvName())),
                  {},
                  detected && *detected == e && sets.size() == kWeighed.size(),
                  weighed.size()};
        // A set that reads the bytes as one weighed before does stands for it.
        const auto alike = std::find_if(weighed.begin(), weighed.end(), [&](const Weighed& o) {
            for (int b = 0x80; b < 256; ++b)
                if (present[b] && o.table[b] != w.table[b]) return false;
            return true;
        });
        if (alike != weighed.end()) {
            alike->detectorsChoice = alike->detectorsChoice || w.detectorsChoice;
            continue;
        }
        w.reading = readingOf(w.table, part, letters);
        if (!w.reading.ruledOut) weighed.push_back(std::move(w));
    }
    std::stable_sort(weighed.begin(), weighed.end(), [](const Weighed& a, const Weighed& b) {
        if (a.reading.score != b.reading.score) return a.reading.score > b.reading.score;
        return a.detectorsChoice && !b.detectorsChoice;
    });
    std::vector<LikelyEncoding> likely;
    if (weighed.empty()) return likely;
    const Word first = wordAround(part, std::min(around, part.size()));
    likely.push_back({weighed[0].encoding, readWord(weighed[0].table, part, first)});
    for (std::size_t i = 1; i < weighed.size(); ++i) {
        const std::optional<Word> w =
            firstDifference(weighed[0].table, weighed[i].table, part, first.offset);
        const Word shown = w ? *w : first;
        likely.push_back({weighed[i].encoding, readWord(weighed[i].table, part, shown)});
    }
    return likely;
}

std::optional<TextConverter::BetterReading> TextConverter::betterReading(std::string_view bytes,
                                                                         const Encoding& named) {
    if (named.kind() != Encoding::Kind::Converted || !named.singleByte()) return std::nullopt;
    const auto firstHigh = std::find_if(
        bytes.begin(), bytes.end(), [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; });
    if (firstHigh == bytes.end()) return std::nullopt;
    const auto at = static_cast<std::size_t>(firstHigh - bytes.begin());
    const std::vector<LikelyEncoding> likely = likelyEncodings(bytes, at);
    if (likely.empty() || likely[0].encoding == named) return std::nullopt;
    const std::string_view part = weighedPart(bytes, at);
    const Letters letters;
    const ByteTable mine = byteTable(
        named, named.kind() == Encoding::Kind::Cp437 ? kNoConverter : converter(named.iconvName()));
    const Encoding& best = likely[0].encoding;
    const ByteTable theirs = byteTable(
        best, best.kind() == Encoding::Kind::Cp437 ? kNoConverter : converter(best.iconvName()));
    const Reading a = readingOf(mine, part, letters);
    const Reading b = readingOf(theirs, part, letters);
    // A set the bytes rule out gets its errors where they stand; one whose reading has no flaw
    // may well be right (a Danish æ reads as well as a Croatian ć).
    if (a.ruledOut || a.flaws == 0 || a.score >= b.score) return std::nullopt;
    const std::optional<Word> w = firstDifference(mine, theirs, part, 0);
    if (!w) return std::nullopt;
    return BetterReading{best, w->offset, readWord(mine, part, *w), readWord(theirs, part, *w)};
}

std::optional<std::string> TextConverter::transliterate(std::string_view character) {
    // The locale must be in place while converting too, not only when toAscii_ is opened, because
    // glibc looks its rules up as it converts.
    const TransliterationLocale locale;
    const Decoded spelled = convert(toAscii_, character);
    // glibc writes "?" for a character it has no spelling of; a spelling is printable ASCII.
    if (spelled.badAt || spelled.text.empty() || spelled.text.find('?') != std::string::npos)
        return std::nullopt;
    for (const char c : spelled.text)
        if (c < 0x20 || c > 0x7E) return std::nullopt;
    return spelled.text;
}

}  // namespace brenk::scores
