// The character sets a CSV comes in, and its texts to and from code page 437, the character set
// of score files. Code page 437 is always the system's own table (base/cp437); glibc's iconv
// reads UTF-16, Windows-1252 and Latin-1, and finds the closest spelling of a character code
// page 437 lacks (its //TRANSLIT rules).
#pragma once

#include <iconv.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brenk::scores {

enum class Encoding : std::uint8_t { Utf8, Utf16, Windows1252, Latin1, Cp437 };

// The name --encoding takes: "utf-8", "utf-16", "windows-1252", "latin1", "cp437".
std::string_view encodingName(Encoding encoding);
// The name a sentence gives it: "UTF-8", "Windows-1252", "Latin-1", "code page 437".
std::string_view encodingTitle(Encoding encoding);
// The encoding a name stands for, in any case, with the usual other spellings (utf8, cp1252,
// iso-8859-1, ibm437, ...).
std::optional<Encoding> encodingNamed(std::string_view name);

// The UTF-8 byte-order mark, and the encoding a byte-order mark at the start says (UTF-8 or
// UTF-16), if there is one.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
std::optional<Encoding> byteOrderMarkEncoding(std::string_view bytes);

// "U+20AC", the usual way to name a code point.
std::string codePointName(char32_t codePoint);

// Whether a character may be shown to a person as it is: not a control or a formatting
// character (such as the bidirectional overrides), which would change what the line shows.
bool showable(char32_t codePoint);

// A text read into UTF-8; where the bytes stop being the encoding, the text up to there and the
// offset of the first byte that is not.
struct Decoded {
    std::string text;
    std::optional<std::size_t> badAt;
};

// The converters of one run, opened once. Not copyable.
class TextConverter {
  public:
    // Throws std::runtime_error when the C library lacks a converter.
    TextConverter();
    ~TextConverter();
    TextConverter(const TextConverter&) = delete;
    TextConverter& operator=(const TextConverter&) = delete;

    // Bytes in UTF-16 (with or without a byte-order mark; without one, the byte order is taken
    // from where the zero bytes of ASCII characters stand, little-endian when that says
    // nothing), Windows-1252 or Latin-1 to UTF-8, the byte-order mark dropped.
    Decoded toUtf8(std::string_view bytes, Encoding from);

    // The encoding that bytes which are not UTF-8 most likely are, for a hint: UTF-16 when
    // every other byte is zero; otherwise Windows-1252 when the bytes read as it give at least
    // as many Latin letters as they do read as code page 437 (so a file of Windows-1252 or
    // Latin-1 letters is never taken for code page 437), code page 437 when that reading gives
    // more; none when neither gives a letter.
    std::optional<Encoding> likelyEncoding(std::string_view bytes);

    // The closest spelling in ASCII of one character (its UTF-8 bytes) for --transliterate:
    // "O" for Ø, "r" for ř, "EUR" for €; none when there is no spelling.
    std::optional<std::string> transliterate(std::string_view character);

  private:
    iconv_t fromUtf16Le_;
    iconv_t fromUtf16Be_;
    iconv_t fromWindows1252_;
    iconv_t fromLatin1_;
    iconv_t toAscii_;
};

}  // namespace brenk::scores
