// The character sets a CSV comes in, and its texts to and from code page 437, the character set
// of score files. Code page 437 is always the system's own table (base/cp437); glibc's iconv
// reads UTF-16 and every other character set it knows (Windows-1250, ISO-8859-15, Mac OS Roman,
// ...), and finds the closest spelling of a character code page 437 lacks (its //TRANSLIT
// rules). The character set of a file that names none is guessed by uchardet together with
// what the file's bytes rule out.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenk::scores {

// One character set: UTF-8, UTF-16 (either byte order, found from the bytes), code page 437
// (the texts' bytes as they are), or one that iconv converts, by iconv's name of it.
class Encoding {
  public:
    enum class Kind : std::uint8_t { Utf8, Utf16, Cp437, Converted };

    static const Encoding Utf8;
    static const Encoding Utf16;
    static const Encoding Cp437;
    static const Encoding Windows1252;
    static const Encoding Latin1;

    // A character set iconv converts: iconv's name ("WINDOWS-1250"), the name --encoding takes
    // ("windows-1250") and the name a sentence gives it ("Windows-1250"); `singleByte` as below.
    Encoding(Kind kind, std::string iconvName, std::string option, std::string title,
             bool singleByte = false)
        : kind_(kind),
          iconv_(std::move(iconvName)),
          option_(std::move(option)),
          title_(std::move(title)),
          singleByte_(singleByte) {}

    Kind kind() const { return kind_; }
    const std::string& iconvName() const { return iconv_; }
    const std::string& option() const { return option_; }
    const std::string& title() const { return title_; }
    // Whether each character is one byte, ASCII where the byte is below 0x80 (so that the
    // separators, quotes and line ends of a file stand where its bytes are).
    bool singleByte() const { return singleByte_; }

    friend bool operator==(const Encoding& a, const Encoding& b) {
        return a.kind_ == b.kind_ && a.iconv_ == b.iconv_;
    }

  private:
    Kind kind_;
    std::string iconv_;
    std::string option_;
    std::string title_;
    bool singleByte_ = false;
};

inline const Encoding Encoding::Utf8{Encoding::Kind::Utf8, "UTF-8", "utf-8", "UTF-8"};
inline const Encoding Encoding::Utf16{Encoding::Kind::Utf16, "UTF-16", "utf-16", "UTF-16"};
inline const Encoding Encoding::Cp437{Encoding::Kind::Cp437, "IBM437", "cp437", "code page 437",
                                      true};
inline const Encoding Encoding::Windows1252{Encoding::Kind::Converted, "WINDOWS-1252",
                                            "windows-1252", "Windows-1252", true};
inline const Encoding Encoding::Latin1{Encoding::Kind::Converted, "ISO-8859-1", "latin1", "Latin-1",
                                       true};

// The name --encoding takes: "utf-8", "windows-1250", "cp437", ...
inline const std::string& encodingName(const Encoding& encoding) {
    return encoding.option();
}
// The name a sentence gives it: "UTF-8", "Windows-1250", "code page 437", ...
inline const std::string& encodingTitle(const Encoding& encoding) {
    return encoding.title();
}

// The encoding a name stands for, in any case: UTF-8, UTF-16 and code page 437 (utf8, ibm437,
// ...), the character sets offices save in by the names people give them (windows-1250,
// cp1250, latin2, iso-8859-15, mac, koi8-r, ...), and any other name iconv knows.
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
    bool cutShort = false;  // the bytes at badAt begin a character that the text cuts short
};

// A character set a file's bytes may be in, with how a word of the file reads in it.
struct LikelyEncoding {
    Encoding encoding;
    std::string sample;  // UTF-8: a word of the file as this character set reads it
};

// The converters of one run, each opened when first needed. Not copyable.
class TextConverter {
  public:
    // Throws std::runtime_error when the C library lacks a converter it needs.
    TextConverter();
    ~TextConverter();
    TextConverter(const TextConverter&) = delete;
    TextConverter& operator=(const TextConverter&) = delete;

    // Bytes in UTF-16 (with or without a byte-order mark; without one, the byte order is taken
    // from where the zero bytes of ASCII characters stand, little-endian when that says
    // nothing) or a character set iconv converts to UTF-8, a byte-order mark dropped. UTF-8 and
    // code page 437 are given back as they are.
    Decoded toUtf8(std::string_view bytes, const Encoding& from);

    // The character sets that bytes which are not UTF-8 most likely are, most likely first, for
    // a hint: UTF-16 alone when every other byte is zero; otherwise the character sets offices
    // save in, and the one uchardet names, that the bytes do not rule out (a byte the set lacks,
    // a control character), ranked by how their letters read (a letter, not a mark, between
    // letters; no mix of alphabets or capitals inside a word; no long runs of accented Latin
    // letters), uchardet's choice first among equals when it is one of the offices' sets. Sets
    // that read the bytes alike are named once. `around`: the offset of the byte the sample
    // word is taken around.
    std::vector<LikelyEncoding> likelyEncodings(std::string_view bytes, std::size_t around);

    // Whether another character set reads the bytes better than `named` does (see
    // likelyEncodings), where `named` reads some of them badly (a mark between letters, a mix
    // of alphabets or capitals in a word), with the offset of the first word the two read
    // differently and that
    // word in each. Only for single-byte character sets that iconv converts (code page 437 is
    // the bytes as they are).
    struct BetterReading {
        Encoding encoding;
        std::size_t offset = 0;
        std::string namedSample;
        std::string betterSample;
    };
    std::optional<BetterReading> betterReading(std::string_view bytes, const Encoding& named);

    // The closest spelling in ASCII of one character (its UTF-8 bytes) for --transliterate:
    // "O" for Ø, "r" for ř, "EUR" for €; none when there is no spelling.
    std::optional<std::string> transliterate(std::string_view character);

  private:
    iconv_t converter(const std::string& from);

    std::map<std::string, iconv_t> fromNamed_;  // to UTF-8, by iconv's name of the source
    iconv_t toAscii_;
};

}  // namespace brenk::scores
