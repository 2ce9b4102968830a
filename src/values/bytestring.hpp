// ByteString: a text value as the report generator hands it around: a length (0 to 32767) and
// that many bytes of any value. The handle is small and copied freely; where the bytes live
// depends on its kind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace brenk::values {

enum class TextKind : std::uint8_t {
    Constant,   // the program's fixed data; never released
    Empty,      // the one shared empty text
    Variable,   // a text variable's own bytes in the string space
    FieldView,  // a text variable bound to a stretch of a record buffer
    Temporary,  // a result in the string space holding one of the 15 temporary slots
};

// Names a text variable of the run (an index into the string space's variable table).
using VariableId = std::uint8_t;

class ByteString {
  public:
    // The empty text.
    constexpr ByteString() = default;

    // A constant text of the program. The bytes must live for the whole run.
    static constexpr ByteString constant(std::string_view text) {
        ByteString s;
        if (!text.empty()) {
            s.kind_ = TextKind::Constant;
            s.length_ = clampedLength(text.size());
            s.bytes_ = reinterpret_cast<const std::uint8_t*>(text.data());
        }
        return s;
    }
    static constexpr ByteString constant(std::span<const std::uint8_t> bytes) {
        ByteString s;
        if (!bytes.empty()) {
            s.kind_ = TextKind::Constant;
            s.length_ = clampedLength(bytes.size());
            s.bytes_ = bytes.data();
        }
        return s;
    }

    constexpr TextKind kind() const { return kind_; }
    constexpr std::int16_t length() const { return length_; }
    constexpr bool isTemporary() const { return kind_ == TextKind::Temporary; }
    constexpr bool empty() const { return length_ == 0; }

    // For the string space: the slot (temporary) or variable that holds the bytes, and the
    // stamp that tells one use of a temporary slot from the next (a handle kept after its
    // temporary was released no longer matches, so it can neither read nor free anything).
    constexpr std::uint16_t slot() const { return slot_; }
    constexpr std::uint32_t stamp() const { return stamp_; }
    constexpr const std::uint8_t* constantBytes() const { return bytes_; }

    // Slots and variables are numbered below 256.
    static constexpr ByteString fromSpace(TextKind kind, std::int16_t length, std::uint16_t slot,
                                          std::uint32_t stamp) {
        ByteString s;
        s.kind_ = length <= 0 ? TextKind::Empty : kind;
        s.length_ = length <= 0 ? std::int16_t{0} : length;
        s.slot_ = static_cast<std::uint8_t>(slot);
        s.stamp_ = stamp;
        return s;
    }

  private:
    // A text holds at most 32767 bytes; a longer constant is cut there.
    static constexpr std::int16_t clampedLength(std::size_t n) {
        return static_cast<std::int16_t>(n > 32767 ? 32767 : n);
    }

    const std::uint8_t* bytes_ = nullptr;
    std::uint32_t stamp_ = 0;
    std::int16_t length_ = 0;
    std::uint8_t slot_ = 0;
    TextKind kind_ = TextKind::Empty;
};

static_assert(sizeof(ByteString) <= 16, "a text handle stays two words");

// The bytes of a string literal, kept with static storage by kLiteralBytes, so that a constant
// text of them (literal<"...">()) is known when the program is compiled.
template <std::size_t N>
struct LiteralBytes {
    std::array<std::uint8_t, N - 1> bytes{};
    consteval LiteralBytes(const char (&text)[N]) {
        for (std::size_t i = 0; i + 1 < N; ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
    }
};
template <LiteralBytes L>
inline constexpr auto kLiteralBytes = L.bytes;
template <LiteralBytes L>
constexpr ByteString literal() {
    return ByteString::constant(std::span<const std::uint8_t>(kLiteralBytes<L>));
}

}  // namespace brenk::values
