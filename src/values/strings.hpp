// The text operations of the report program. Every non-empty result is a new temporary; a
// temporary argument is consumed exactly once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "values/bytestring.hpp"
#include "values/number.hpp"
#include "values/string_space.hpp"

namespace brenk::values {

// The one-byte text holding code (0..255; anything else raises "Illegal function call").
ByteString charText(StringSpace& space, std::int16_t code);
// count copies of the low 8 bits of code; count 0 gives the empty text; negative raises 5.
ByteString repeatChar(StringSpace& space, std::int16_t count, std::int16_t code);
ByteString blanks(StringSpace& space, std::int16_t count);
// At most `length` bytes of `text` from byte `start` (counted from 1).
ByteString substring(StringSpace& space, const ByteString& text, std::int16_t start,
                     std::int16_t length);
void assignText(StringSpace& space, VariableId variable, const ByteString& text);
void releaseText(StringSpace& space, const ByteString& text);

// The 16-bit two's-complement integer whose low byte is the first byte of text (at least two
// bytes, else "Illegal function call"); a temporary argument is released.
Integer integerFromBytes(StringSpace& space, const ByteString& text);

// integerFromBytes(substring(text, start, 2)) in one step for a text that is no temporary: the
// result, and every change to the string space, are those of the two steps. Only the usual case
// is taken (both bytes are there and the temporary is placed at once); otherwise none is
// returned, nothing has changed, and the caller takes the two steps.
inline std::optional<Integer> integerFromPair(StringSpace& space, const ByteString& text,
                                              std::int16_t start) {
    if (text.isTemporary() || start < 1) return std::nullopt;
    const std::span<const std::uint8_t> bytes = space.bytes(text);
    const auto first = static_cast<std::size_t>(start - 1);
    if (bytes.size() < first + 2 || !space.passTemporary(2)) return std::nullopt;
    // The text is no temporary, so the making did not move it.
    return Integer(static_cast<std::int16_t>(bytes[first] | (bytes[first + 1] << 8)));
}

}  // namespace brenk::values
