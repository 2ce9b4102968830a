/*
 * Converts text between UTF-8 and code page 437 through the C library's iconv, and names the
 * character at fault when UTF-8 text cannot be converted. Three converters are opened with the
 * object and closed with it. They keep state between calls, so each is reset before use, and one
 * object's calls must not overlap. When fromUtf8 fails, it passes the offset to explain, which
 * decodes the one character there.
 */
#include "codepage.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace brenk::scores {

namespace {

// iconv_open reports failure with this value, not with null; it also marks a member not opened
// yet.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));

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

}  // namespace

CodePage437::CodePage437()
    : toCp437_(open("IBM437", "UTF-8")), toUtf8_(kNoConverter), toUtf32_(kNoConverter) {
    // The destructor does not run when a constructor throws, so the converters already open are
    // closed here. toUtf32_ is opened last and never needs it.
    try {
        toUtf8_ = open("UTF-8", "IBM437");
        toUtf32_ = open("UTF-32LE", "UTF-8");
    } catch (...) {
        ::iconv_close(toCp437_);
        if (toUtf8_ != kNoConverter) ::iconv_close(toUtf8_);
        throw;
    }
}

CodePage437::~CodePage437() {
    ::iconv_close(toCp437_);
    ::iconv_close(toUtf8_);
    ::iconv_close(toUtf32_);
}

std::variant<std::string, Unconvertible> CodePage437::fromUtf8(std::string_view utf8) {
    reset(toCp437_);
    // Code page 437 takes one byte for each character, so the output is never longer.
    std::string out(utf8.size(), '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* put = out.data();
    std::size_t outLeft = out.size();
    // On failure iconv leaves inLeft counting from the offending character: 4 left of 10 means
    // offset 6.
    if (::iconv(toCp437_, &in, &inLeft, &put, &outLeft) == static_cast<std::size_t>(-1))
        return explain(utf8, utf8.size() - inLeft);
    out.resize(out.size() - outLeft);
    return out;
}

Unconvertible CodePage437::explain(std::string_view utf8, std::size_t at) {
    reset(toUtf32_);
    char* in = const_cast<char*>(utf8.data() + at);
    std::size_t inLeft = utf8.size() - at;
    unsigned char unit[4] = {};
    char* put = reinterpret_cast<char*>(unit);
    // Room for a single UTF-32 unit makes iconv stop after one character, so outLeft, not the
    // return value, tells whether one was decoded.
    std::size_t outLeft = sizeof unit;
    ::iconv(toUtf32_, &in, &inLeft, &put, &outLeft);
    Unconvertible why;
    why.at = at;
    if (outLeft == 0) {
        why.kind = Unconvertible::Kind::NotInCodePage;
        why.codePoint = static_cast<char32_t>(unit[0] | unit[1] << 8 | unit[2] << 16 |
                                              static_cast<char32_t>(unit[3]) << 24);
        // inLeft has dropped by the character's length, so this takes exactly its UTF-8 bytes.
        why.character = std::string(utf8.substr(at, utf8.size() - at - inLeft));
    } else {
        why.kind = Unconvertible::Kind::NotUtf8;
        why.byte = static_cast<std::uint8_t>(utf8[at]);
    }
    return why;
}

std::string CodePage437::toUtf8(std::string_view cp437) {
    reset(toUtf8_);
    // A code page 437 character takes at most three bytes in UTF-8.
    std::string out(3 * cp437.size(), '\0');
    char* in = const_cast<char*>(cp437.data());
    std::size_t inLeft = cp437.size();
    char* put = out.data();
    std::size_t outLeft = out.size();
    if (::iconv(toUtf8_, &in, &inLeft, &put, &outLeft) == static_cast<std::size_t>(-1))
        throw std::runtime_error("the C library's IBM437 converter refused a code page 437 text");
    out.resize(out.size() - outLeft);
    return out;
}

std::string codePointName(char32_t codePoint) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
    return text;
}

}  // namespace brenk::scores
