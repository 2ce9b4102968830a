// The text operations of the report program. Every non-empty result is a new temporary; a
// temporary argument is consumed exactly once.
#pragma once

#include <cstdint>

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

}  // namespace brenk::values
