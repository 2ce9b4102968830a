// Text between UTF-8 and code page 437, the character set of score files, through glibc's iconv
// and its IBM437 converter. Nothing is transliterated: a character code page 437 lacks is named.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace brenk::scores {

// Why a UTF-8 text has no code page 437 form.
struct Unconvertible {
    enum class Kind : std::uint8_t {
        NotInCodePage,  // a valid character that code page 437 lacks
        NotUtf8,        // a byte that does not begin a valid UTF-8 sequence
    };
    Kind kind = Kind::NotInCodePage;
    char32_t codePoint = 0;  // NotInCodePage
    std::string character;   // NotInCodePage: its UTF-8 bytes
    std::uint8_t byte = 0;   // NotUtf8
    std::size_t at = 0;      // offset in the text
};

// The three converters a tool needs, opened once. Not copyable; each call leaves the converters
// in their initial state.
class CodePage437 {
  public:
    // Throws std::runtime_error when the C library has no IBM437 converter.
    CodePage437();
    ~CodePage437();
    CodePage437(const CodePage437&) = delete;
    CodePage437& operator=(const CodePage437&) = delete;

    std::variant<std::string, Unconvertible> fromUtf8(std::string_view utf8);
    // Every one of the 256 codes has a Unicode form (0 to 127 are ASCII, controls included).
    std::string toUtf8(std::string_view cp437);

  private:
    Unconvertible explain(std::string_view utf8, std::size_t at);

    iconv_t toCp437_;
    iconv_t toUtf8_;
    iconv_t toUtf32_;
};

// "U+20AC", the usual way to name a code point.
std::string codePointName(char32_t codePoint);

}  // namespace brenk::scores
