// The string space: one contiguous area holding the bytes of every variable and temporary text
// behind two-byte owner headers, the 15 temporary slots, and the file memory reserved from the
// top of the area.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "values/bytestring.hpp"

namespace brenk::values {

inline constexpr int kTemporarySlots = 15;
inline constexpr int kVariableSlots = 32;

class StringSpace {
public:
    // Bytes of texts and headers offered with a full data area.
    static constexpr std::uint32_t kAreaBytes = 62'412;

    StringSpace();
    // Start-up: the whole area one free piece, every slot free, every variable empty.
    void reset();

    // The bytes of any text: constants from the program, the rest from the area. The span is
    // valid until the next operation that may place or move a block.
    std::span<const std::uint8_t> bytes(const ByteString& text) const;

    // Makes a temporary of n bytes (n > 0) whose bytes the caller fills through `fill`.
    // Raises "String formula too complex" when all 15 slots are held and "Out of string space"
    // when no room is left even after compaction.
    ByteString makeTemporary(std::int16_t n, std::span<std::uint8_t>& fill);

    // Releases a temporary (its block becomes free, its slot returns to the pool); any other
    // kind, and a temporary already released, is left alone.
    void release(const ByteString& text);
    // Every temporary still held is released (a RuntimeError does this).
    void releaseAllTemporaries();
    int temporariesHeld() const;

    // Text variables.
    ByteString variable(VariableId id) const;
    // Stores a text in a variable, in the order: copy a non-temporary into a new temporary,
    // release the old text, take over the temporary's block.
    void assign(VariableId id, const ByteString& text);
    // Binds a variable to a view of `width` bytes of file memory at `offset` (its old text is
    // released). The view is never moved or released by the string space.
    void bindView(VariableId id, std::uint32_t offset, std::int16_t width);

    // File memory: `size` bytes taken from the top of the area after compaction; none when it
    // does not fit. The bytes are the caller's until the end of the run.
    std::optional<std::uint32_t> reserveTop(std::uint32_t size);
    std::span<std::uint8_t> memory(std::uint32_t offset, std::uint32_t size);

    // Test hooks: the raw area, to check layout and to damage a header on purpose.
    std::span<std::uint8_t> rawArea() { return area_; }

private:
    struct Descriptor {
        TextKind kind = TextKind::Empty;
        std::int16_t length = 0;
        std::uint32_t offset = 0;  // of the text bytes (after the header), or of the view
        std::uint16_t stamp = 0;
        bool inUse = false;
    };

    std::array<std::uint8_t, kAreaBytes> area_{};
    std::array<Descriptor, kTemporarySlots> temporaries_{};
    std::array<Descriptor, kVariableSlots> variables_{};
    std::uint32_t top_ = kAreaBytes;  // file memory lies from here up
    std::uint32_t lastPlaced_ = 0;
    int requestsSinceEnd_ = 0;
    std::uint16_t nextStamp_ = 1;
};

}  // namespace brenk::values
