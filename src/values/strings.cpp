/*
 * Checks the arguments, then builds each text result as a temporary, writing its bytes through the
 * span that makeTemporary hands back. Temporary arguments are released once their bytes have been
 * read. When an error is raised first, they stay held until releaseAllTemporaries is called.
 */
#include "values/strings.hpp"

#include <algorithm>
#include <cstring>
#include <span>

#include "base/error.hpp"

namespace brenk::values {
namespace {

using base::ErrorCode;
using base::raiseError;

}  // namespace

ByteString charText(StringSpace& space, std::int16_t code) {
    if (code < 0 || code > 255) raiseError(ErrorCode::IllegalFunctionCall);
    std::span<std::uint8_t> fill;
    const ByteString text = space.makeTemporary(1, fill);
    fill[0] = static_cast<std::uint8_t>(code);
    return text;
}

ByteString repeatChar(StringSpace& space, std::int16_t count, std::int16_t code) {
    if (count < 0) raiseError(ErrorCode::IllegalFunctionCall);
    std::span<std::uint8_t> fill;
    const ByteString text = space.makeTemporary(count, fill);
    // A count of 0 yields an empty span, so nothing is written. Only the low byte counts: code 321
    // fills with 65, and -1 with 255.
    std::fill(fill.begin(), fill.end(), static_cast<std::uint8_t>(code & 0xFF));
    return text;
}

ByteString blanks(StringSpace& space, std::int16_t count) {
    return repeatChar(space, count, 32);
}

ByteString substring(StringSpace& space, const ByteString& text, std::int16_t start,
                     std::int16_t length) {
    if (start < 1) raiseError(ErrorCode::IllegalFunctionCall);
    if (length < 0) raiseError(ErrorCode::IllegalFunctionCall);
    // A released temporary has no bytes, so it counts as empty here.
    const auto textLength = static_cast<std::int32_t>(space.bytes(text).size());
    // A start beyond the end is no error, but the argument must still be consumed.
    if (start > textLength || length == 0) {
        space.release(text);
        return ByteString();
    }
    // Cut to what the text holds: from 5 bytes, start 4 and length 10 give 5 - 4 + 1 = 2. The
    // count is at least 1 here.
    const auto count =
        static_cast<std::int16_t>(std::min<std::int32_t>(length, textLength - start + 1));
    std::span<std::uint8_t> fill;
    const ByteString part = space.makeTemporary(count, fill);
    // Read the source only now: making the result may have moved it.
    const auto source = space.bytes(text).subspan(static_cast<std::size_t>(start - 1),
                                                  static_cast<std::size_t>(count));
    if (source.size() <= 16) {
        // A few bytes, such as the two of a score, are copied in place.
        for (std::size_t i = 0; i < source.size(); ++i) fill[i] = source[i];
    } else {
        std::memcpy(fill.data(), source.data(), source.size());
    }
    // Source and result are held together until this point, so a temporary source needs a second
    // free slot.
    space.release(text);
    return part;
}

void assignText(StringSpace& space, VariableId variable, const ByteString& text) {
    space.assign(variable, text);
}

void releaseText(StringSpace& space, const ByteString& text) {
    space.release(text);
}

Integer integerFromBytes(StringSpace& space, const ByteString& text) {
    const auto b = space.bytes(text);
    if (b.size() < 2) raiseError(ErrorCode::IllegalFunctionCall);
    // Bytes 34h 12h give 1234h, and FFh FFh give 65,535, which the cast below turns into -1.
    // Further bytes are ignored.
    const auto word = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    space.release(text);
    return Integer(static_cast<std::int16_t>(word));
}

}  // namespace brenk::values
