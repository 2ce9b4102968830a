// The string space: one contiguous area holding the bytes of every variable and temporary text
// behind two-byte owner headers, the 15 temporary slots, and the file memory reserved from the
// top of the area.
//
// Layout of the area below the file memory: a gapless sequence of blocks. Every block starts
// with a two-byte header (low byte first):
//   8000h | size / 2   a free piece of `size` bytes, header included (size even, at least 2)
//   0100h + slot       the text of temporary slot 0..14
//   0200h + variable   the text of variable 0..31
// A text block is its header plus the text's length rounded up to an even number; its length
// comes from the owner's descriptor. Any other header, or one whose owner does not point back
// at the block, means the area is damaged: the operation stops with
// base::InternalErrorStop (duringCompaction set when compaction found it).
//
// The string space allocates nothing: the area and every table are part of the object.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "base/little_endian.hpp"
#include "values/bytestring.hpp"

namespace brenk::values {

inline constexpr int kTemporarySlots = 15;
inline constexpr int kVariableSlots = 32;

class StringSpace {
  public:
    // The marks of a block header (see above).
    static constexpr std::uint16_t kFreeBit = 0x8000;
    static constexpr std::uint16_t kTemporaryOwner = 0x0100;
    static constexpr std::uint16_t kVariableOwner = 0x0200;

    // Bytes of texts and headers offered with a full data area.
    static constexpr std::uint32_t kAreaBytes = 62'412;

    StringSpace();
    // Start-up: the whole area one free piece, every slot free, every variable empty, no file
    // memory. Handles of temporaries made before are stale afterwards.
    void reset();

    // The bytes of any text: constants from the program, the rest from the area; a released
    // (stale) temporary has none. The span is valid until the next operation that may place or
    // move a block.
    [[gnu::always_inline]] std::span<const std::uint8_t> bytes(const ByteString& text) const {
        // Tested in the order of how often each kind is met.
        const TextKind kind = text.kind();
        if (kind == TextKind::Constant)
            return {text.constantBytes(), static_cast<std::size_t>(text.length())};
        if (kind == TextKind::Variable || kind == TextKind::FieldView) {
            if (text.slot() >= kVariableSlots) return {};
            return descriptorBytes(variables_[text.slot()]);
        }
        if (kind == TextKind::Temporary && live(text))
            return descriptorBytes(temporaries_[text.slot()]);
        return {};
    }

    // The bytes of text variable `id` (below kVariableSlots): bytes() of a Variable or
    // FieldView text of that variable, without the test of the text's kind.
    [[gnu::always_inline]] std::span<const std::uint8_t> variableBytes(VariableId id) const {
        return descriptorBytes(variables_[id]);
    }

    // Makes a temporary of n bytes whose bytes the caller fills through `fill` (valid until the
    // next operation that may place or move a block). n <= 0 gives the empty text and takes
    // nothing. Raises "String formula too complex" when all 15 slots are held and "Out of
    // string space" when no room is left even after compaction; neither takes a slot.
    ByteString makeTemporary(std::int16_t n, std::span<std::uint8_t>& fill) {
        // The usual case, kept inline: a free slot, and room where the last request was placed.
        // Nothing changes before both are known; otherwise the whole making takes the general
        // path.
        if (n > 0) {
            const std::uint32_t need = blockBytes(n);
            const std::optional<std::uint32_t> slot = freeSlot();
            if (slot && fitsAtLastPlacement(need)) {
                ++requestsSinceEnd_;
                return placeTemporary(*slot, n, takeAtLastPlacement(need), fill);
            }
        }
        return makeTemporaryGenerally(n, fill);
    }

    // `times` temporaries of n bytes, each made and at once released, for a caller that takes
    // the bytes they would hold from where they come: the area, the slots and the placement
    // change exactly as makeTemporary then release, done `times` times, change them; `last`,
    // when given, is the n bytes the last one would have held, left in its freed block as the
    // release leaves them. Only the usual case of makeTemporary is taken (a free slot, and room
    // where the last request was placed); otherwise returns false with nothing changed.
    bool makeAndReleaseTemporaries(std::int16_t n, int times, const std::uint8_t* last = nullptr) {
        if (n <= 0 || times <= 0) return false;
        const std::uint32_t need = blockBytes(n);
        const std::optional<std::uint32_t> slot = freeSlot();
        if (!slot || !fitsAtLastPlacement(need)) return false;
        // The first is placed where the last request was, splitting the piece, then freed
        // again: a free piece of its own, exactly large enough for each of the others, which
        // take the same slot and the same place.
        requestsSinceEnd_ += static_cast<std::uint64_t>(times);
        const std::uint32_t at = takeAtLastPlacement(need);
        setFree(at, need);
        if (last != nullptr) std::memcpy(&area_[at + 2], last, static_cast<std::size_t>(n));
        // The stamp moves on `times` times, 0 skipped: 2^32 - 1 values go round.
        const std::uint64_t stamp = std::uint64_t{nextStamp_} + static_cast<std::uint64_t>(times);
        nextStamp_ =
            static_cast<std::uint32_t>(stamp > 0xFFFF'FFFFull ? stamp - 0xFFFF'FFFFull : stamp);
        temporaries_[*slot] = Descriptor{TextKind::Temporary, n, at + 2, nextStamp_, false};
        return true;
    }

    // Releases a temporary (its block becomes free, its slot returns to the pool); any other
    // kind, and a temporary already released (its stamp no longer matches), is left alone.
    void release(const ByteString& text);
    // Every temporary still held is released; whoever catches a RuntimeError calls this.
    // Every slot is freed even when a damaged header is met; that is then reported by
    // InternalErrorStop after the others are freed.
    void releaseAllTemporaries();
    int temporariesHeld() const;

    // Text variables.
    ByteString variable(VariableId id) const {
        if (id >= kVariableSlots) noSuchVariable();
        const Descriptor& d = variables_[id];
        return ByteString::fromSpace(d.kind, d.length, id, 0);
    }
    // Stores a text in a variable, in the order: copy a non-temporary into a new temporary,
    // release the old text, take over the temporary's block. A temporary given is consumed.
    void assign(VariableId id, const ByteString& text);
    // Binds a variable to a view of `width` bytes of file memory at `offset` (its old text is
    // released). The view is never moved or released by the string space. A view outside the
    // reserved file memory throws std::out_of_range.
    void bindView(VariableId id, std::uint32_t offset, std::int16_t width);

    // File memory: `size` bytes (rounded up to even) taken from the top of the area after
    // compaction; none when it does not fit. The bytes are the caller's until reset.
    std::optional<std::uint32_t> reserveTop(std::uint32_t size);
    // A stretch of reserved file memory; outside it throws std::out_of_range.
    std::span<std::uint8_t> memory(std::uint32_t offset, std::uint32_t size) {
        if (!inFileMemory(offset, size)) outsideFileMemory();
        return {area_.data() + offset, size};
    }
    std::span<const std::uint8_t> memory(std::uint32_t offset, std::uint32_t size) const {
        if (!inFileMemory(offset, size)) outsideFileMemory();
        return {area_.data() + offset, size};
    }

    // The start of the file memory (the end of the text blocks).
    std::uint32_t top() const { return top_; }
    // Walks every block and tests every header; returns the free bytes (headers of free
    // pieces included). Stops with InternalErrorStop{false} on a damaged header.
    std::uint32_t checkConsistency() const;

    // Test hooks: the raw area, to check layout and to damage a header on purpose.
    std::span<std::uint8_t> rawArea() { return area_; }

  private:
    struct Descriptor {
        TextKind kind = TextKind::Empty;
        std::int16_t length = 0;
        std::uint32_t offset = 0;  // of the text bytes (after the header), or of the view
        std::uint32_t stamp = 0;
        bool inUse = false;
    };

    [[noreturn]] static void noSuchVariable();
    [[noreturn]] static void outsideFileMemory();
    bool inFileMemory(std::uint32_t offset, std::uint32_t size) const {
        return offset >= top_ && offset <= kAreaBytes && size <= kAreaBytes - offset;
    }
    // The bytes of a text block of `length` bytes: its header and the text, rounded up to even.
    static constexpr std::uint32_t blockBytes(std::int16_t length) {
        return 2u + ((static_cast<std::uint32_t>(length) + 1u) & ~1u);
    }
    // The first temporary slot not in use.
    std::optional<std::uint32_t> freeSlot() const {
        for (std::uint32_t slot = 0; slot < kTemporarySlots; ++slot)
            if (!temporaries_[slot].inUse) return slot;
        return std::nullopt;
    }
    // Whether the block where the last request was placed (where the next search starts) is
    // free and holds `need` bytes: the usual case, which needs no search. The tests are those
    // of blockSize for a free header.
    bool fitsAtLastPlacement(std::uint32_t need) const {
        const std::uint32_t start = lastPlaced_;
        if (start + 2 > top_) return false;
        const std::uint16_t h = header(start);
        const std::uint32_t size = 2u * (h & ~kFreeBit);
        return (h & kFreeBit) != 0 && size >= need && size <= top_ - start;
    }
    // Takes `need` bytes at the last placement, which fitsAtLastPlacement found free and large
    // enough: the rest of the piece stays free. Returns the header offset.
    std::uint32_t takeAtLastPlacement(std::uint32_t need) {
        const std::uint32_t start = lastPlaced_;
        const std::uint32_t size = 2u * (header(start) & ~kFreeBit);
        if (size > need) setFree(start + need, size - need);
        return start;
    }
    // Makes the block at `at` (its room taken) the text of temporary `slot`.
    ByteString placeTemporary(std::uint32_t slot, std::int16_t n, std::uint32_t at,
                              std::span<std::uint8_t>& fill) {
        setHeader(at, static_cast<std::uint16_t>(kTemporaryOwner + slot));
        if (++nextStamp_ == 0) nextStamp_ = 1;
        temporaries_[slot] = Descriptor{TextKind::Temporary, n, at + 2, nextStamp_, true};
        fill = {area_.data() + at + 2, static_cast<std::size_t>(n)};
        return ByteString::fromSpace(TextKind::Temporary, n, static_cast<std::uint16_t>(slot),
                                     nextStamp_);
    }
    [[gnu::noinline]] ByteString makeTemporaryGenerally(std::int16_t n,
                                                        std::span<std::uint8_t>& fill);
    // A header is a little-endian word.
    std::uint16_t header(std::uint32_t at) const {
        return base::loadLittle<std::uint16_t>(&area_[at]);
    }
    void setHeader(std::uint32_t at, std::uint16_t value) { base::storeLittle(&area_[at], value); }
    void setFree(std::uint32_t at, std::uint32_t size) {
        setHeader(at, static_cast<std::uint16_t>(kFreeBit | (size / 2)));
    }
    // The size of the block at `at`, its header tested.
    std::uint32_t blockSize(std::uint32_t at, bool duringCompaction) const;
    // A free piece of at least `need` bytes from `start` on, split; the header offset.
    std::optional<std::uint32_t> searchFrom(std::uint32_t start, std::uint32_t need);
    std::uint32_t place(std::uint32_t need);
    void joinFreePieces();
    void compact();
    // Tests every header and that every owner's block was met; the free bytes.
    std::uint32_t walkAll(bool duringCompaction) const;
    void freeBlock(const Descriptor& owner, std::uint16_t ownerHeader);
    void releaseVariableText(VariableId id);
    bool live(const ByteString& text) const {
        if (!text.isTemporary() || text.slot() >= kTemporarySlots) return false;
        const Descriptor& d = temporaries_[text.slot()];
        return d.inUse && d.stamp == text.stamp();
    }
    std::span<const std::uint8_t> descriptorBytes(const Descriptor& d) const {
        if (d.length <= 0) return {};
        return {area_.data() + d.offset, static_cast<std::size_t>(d.length)};
    }

    std::array<std::uint8_t, kAreaBytes> area_{};
    std::array<Descriptor, kTemporarySlots> temporaries_{};
    std::array<Descriptor, kVariableSlots> variables_{};
    std::uint32_t top_ = kAreaBytes;  // file memory lies from here up
    std::uint32_t lastPlaced_ = 0;    // header offset where the next search starts
    // Requests since a search last reached the end; only whether they are a few matters, and a
    // count this wide is never overrun, however many a pass makes.
    std::uint64_t requestsSinceEnd_ = 0;
    std::uint32_t nextStamp_ = 0;  // 0 is never a temporary's stamp
};

}  // namespace brenk::values
