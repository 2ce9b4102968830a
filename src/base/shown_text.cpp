#include "base/shown_text.hpp"

#include <cstdint>
#include <cstdio>

#include "base/control_bytes.hpp"
#include "base/cp437.hpp"

namespace brenk::base {

namespace {

void appendEscape(std::string& out, std::uint8_t byte) {
    if (byte == kLineFeed) {
        out += "\\n";
    } else if (byte == kTab) {
        out += "\\t";
    } else if (byte == kCarriageReturn) {
        out += "\\r";
    } else {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", byte);
        out += hex;
    }
}

bool isControl(char32_t cp) {
    return cp < kFirstPrintable || cp == kDelete || (cp >= 0x80 && cp < 0xA0);
}

// Whether the text needs escapes; the escaped text appended to `out` when `out` is given.
bool escape(std::string_view text, std::string* out) {
    bool escaped = false;
    for (std::size_t at = 0; at < text.size();) {
        const auto character = decodeUtf8(text, at);
        if (!character || isControl(character->codePoint)) {
            escaped = true;
            if (out != nullptr) {
                // A control of two bytes (C1) is shown by its bytes, as a stray byte is.
                const std::size_t n = character ? character->length : 1;
                for (std::size_t i = 0; i < n; ++i)
                    appendEscape(*out, static_cast<std::uint8_t>(text[at + i]));
            }
            at += character ? character->length : 1;
            continue;
        }
        if (out != nullptr) out->append(text.substr(at, character->length));
        at += character->length;
    }
    return escaped;
}

}  // namespace

std::string escapedText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    escape(text, &out);
    return out;
}

std::string shownPath(std::string_view path) {
    if (!escape(path, nullptr) && path.find('"') == std::string_view::npos)
        return std::string(path);
    std::string out = "\"";
    for (const char c : escapedText(path)) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace brenk::base
