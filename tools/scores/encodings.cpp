#include "scores/encodings.hpp"

#include <locale.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "base/ascii.hpp"
#include "base/cp437.hpp"

namespace brenk::scores {

namespace {

// iconv_open's failure value, (iconv_t) -1.
const iconv_t kNoConverter =
    reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));  // NOLINT(performance-no-int-to-ptr)

iconv_t open(const char* to, const char* from) {
    const iconv_t cd = ::iconv_open(to, from);
    if (cd == kNoConverter)
        throw std::runtime_error(std::string("the C library cannot convert from ") + from + " to " +
                                 to + " (iconv_open failed)");
    return cd;
}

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
        return out;
    }
    return out;
}

// Latin letters: the letters of Latin-1 and of the Latin extensions (not × and ÷).
bool isLatinLetter(char32_t c) {
    return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x1E00 && c <= 0x1EFF);
}

std::size_t latinLettersOfUtf8(std::string_view text) {
    std::size_t letters = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<base::Utf8Character> c = base::decodeUtf8(text, i);
        if (!c) return letters;
        letters += isLatinLetter(c->codePoint) ? 1 : 0;
        i += c->length;
    }
    return letters;
}

std::size_t latinLettersOfCp437(std::string_view codes) {
    std::size_t letters = 0;
    for (const char c : codes)
        letters += isLatinLetter(base::cp437ToUnicode(static_cast<std::uint8_t>(c))) ? 1 : 0;
    return letters;
}

// Whether zero bytes stand in every other place, as in UTF-16 text of mostly ASCII: the offset
// parity they stand at (1: little-endian, 0: big-endian), or none.
std::optional<int> zeroByteParity(std::string_view bytes) {
    std::size_t zeros[2] = {0, 0};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') ++zeros[i % 2];
    const std::size_t all = zeros[0] + zeros[1];
    if (bytes.size() < 2 || all * 4 < bytes.size()) return std::nullopt;
    if (zeros[1] * 10 >= all * 9) return 1;
    if (zeros[0] * 10 >= all * 9) return 0;
    return std::nullopt;
}

// The names of each encoding, in the order of the enumeration.
struct Names {
    Encoding encoding;
    std::string_view option;  // as --encoding takes it
    std::string_view title;   // as a sentence names it
};
constexpr std::array<Names, 5> kNames{{
    {Encoding::Utf8, "utf-8", "UTF-8"},
    {Encoding::Utf16, "utf-16", "UTF-16"},
    {Encoding::Windows1252, "windows-1252", "Windows-1252"},
    {Encoding::Latin1, "latin1", "Latin-1"},
    {Encoding::Cp437, "cp437", "code page 437"},
}};
static_assert([] {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (static_cast<std::size_t>(kNames[i].encoding) != i) return false;
    return true;
}());

}  // namespace

std::string_view encodingName(Encoding encoding) {
    return kNames[static_cast<std::size_t>(encoding)].option;
}

std::string_view encodingTitle(Encoding encoding) {
    return kNames[static_cast<std::size_t>(encoding)].title;
}

std::optional<Encoding> encodingNamed(std::string_view name) {
    std::string folded;
    for (const char c : name)
        if (c != '-' && c != '_')
            folded += static_cast<char>(base::asciiUpper(static_cast<std::uint8_t>(c)));
    if (folded == "UTF8") return Encoding::Utf8;
    if (folded == "UTF16") return Encoding::Utf16;
    if (folded == "WINDOWS1252" || folded == "CP1252") return Encoding::Windows1252;
    if (folded == "LATIN1" || folded == "ISO88591") return Encoding::Latin1;
    if (folded == "CP437" || folded == "IBM437") return Encoding::Cp437;
    return std::nullopt;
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
    return (c >= 0x20 && c < 0x7F) ||
           (c >= 0xA0 && !(c >= 0x2000 && c <= 0x206F) && c != 0xFEFF && c != 0xAD);
}

TextConverter::TextConverter()
    : fromUtf16Le_(kNoConverter),
      fromUtf16Be_(kNoConverter),
      fromWindows1252_(kNoConverter),
      fromLatin1_(kNoConverter),
      toAscii_(kNoConverter) {
    try {
        fromUtf16Le_ = open("UTF-8", "UTF-16LE");
        fromUtf16Be_ = open("UTF-8", "UTF-16BE");
        fromWindows1252_ = open("UTF-8", "WINDOWS-1252");
        fromLatin1_ = open("UTF-8", "ISO-8859-1");
        const TransliterationLocale locale;
        toAscii_ = open("ASCII//TRANSLIT", "UTF-8");
    } catch (...) {
        for (iconv_t cd : {fromUtf16Le_, fromUtf16Be_, fromWindows1252_, fromLatin1_})
            if (cd != kNoConverter) ::iconv_close(cd);
        throw;
    }
}

TextConverter::~TextConverter() {
    for (iconv_t cd : {fromUtf16Le_, fromUtf16Be_, fromWindows1252_, fromLatin1_, toAscii_})
        ::iconv_close(cd);
}

Decoded TextConverter::toUtf8(std::string_view bytes, Encoding from) {
    switch (from) {
        case Encoding::Utf16: {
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
            Decoded d = convert(bigEndian ? fromUtf16Be_ : fromUtf16Le_, bytes.substr(skip));
            if (d.badAt) *d.badAt += skip;
            return d;
        }
        case Encoding::Windows1252:
            return convert(fromWindows1252_, bytes);
        case Encoding::Latin1:
            return convert(fromLatin1_, bytes);
        case Encoding::Utf8:
        case Encoding::Cp437:
            break;
    }
    return Decoded{std::string(bytes), std::nullopt};
}

std::optional<Encoding> TextConverter::likelyEncoding(std::string_view bytes) {
    if (zeroByteParity(bytes)) return Encoding::Utf16;
    const Decoded windows = convert(fromWindows1252_, bytes);
    const std::size_t windowsLetters = windows.badAt ? 0 : latinLettersOfUtf8(windows.text);
    const std::size_t cp437Letters = latinLettersOfCp437(bytes);
    if (windowsLetters > 0 && windowsLetters >= cp437Letters) return Encoding::Windows1252;
    if (cp437Letters > 0) return Encoding::Cp437;
    return std::nullopt;
}

std::optional<std::string> TextConverter::transliterate(std::string_view character) {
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
