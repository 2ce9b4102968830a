// The text operations of the report program. Every non-empty result is a new temporary; a
// temporary argument is consumed exactly once.
#pragma once

#include <cstdint>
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

// integerFromBytes(substring(text, start + 2 * i, 2)) into out[i] for each i in turn, in one
// step for a text that is no temporary: the results, and every change to the string space, are
// those of the steps. Only the usual case is taken (every pair is there and each temporary is
// placed at once); otherwise returns false, nothing has changed, and the caller takes the steps.
inline bool integersFromPairs(StringSpace& space, const ByteString& text, std::int16_t start,
                              std::span<Integer> out) {
    if (text.isTemporary() || start < 1 || out.empty()) return false;
    const std::span<const std::uint8_t> bytes = space.bytes(text);
    const auto first = static_cast<std::size_t>(start - 1);
    if (bytes.size() < first + 2 * out.size() ||
        !space.makeAndReleaseTemporaries(2, static_cast<int>(out.size()),
                                         bytes.data() + first + 2 * (out.size() - 1)))
        return false;
    // The text is no temporary, so the making did not move it.
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t at = first + 2 * i;
        out[i] = Integer(static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8)));
    }
    return true;
}

}  // namespace brenk::values
