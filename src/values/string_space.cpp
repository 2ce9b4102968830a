#include "values/string_space.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/error.hpp"

namespace brenk::values {
namespace {

using base::ErrorCode;
using base::InternalErrorStop;
using base::raiseError;

// The search joins adjacent free pieces before compacting only when this many blocks were
// asked for since it last reached the end of the area.
constexpr std::uint64_t kRequestsBeforeJoin = 6;

constexpr std::uint16_t kTemporaryOwner = StringSpace::kTemporaryOwner;
constexpr std::uint16_t kVariableOwner = StringSpace::kVariableOwner;

// 5 becomes 6 and 6 stays 6. Sizes must be even because a free header stores only half the size.
constexpr std::uint32_t evenUp(std::uint32_t n) {
    return (n + 1u) & ~1u;
}
constexpr std::uint16_t temporaryHeader(std::uint32_t slot) {
    return static_cast<std::uint16_t>(kTemporaryOwner + slot);
}
constexpr std::uint16_t variableHeader(std::uint32_t id) {
    return static_cast<std::uint16_t>(kVariableOwner + id);
}

[[noreturn, gnu::noinline, gnu::cold]] void damaged(bool duringCompaction) {
    throw InternalErrorStop{duringCompaction};
}

}  // namespace

StringSpace::StringSpace() {
    reset();
}

// nextStamp_ is deliberately not restarted, so an old handle does not match a new temporary in the
// same slot. The single free piece stores 62,412 / 2 = 31,206, which fits in the 15 bits below the
// free bit.
void StringSpace::reset() {
    temporaries_ = {};
    variables_ = {};
    top_ = kAreaBytes;
    lastPlaced_ = 0;
    requestsSinceEnd_ = 0;
    setFree(0, kAreaBytes);
}

// A text block's size comes from its owner's descriptor, so that descriptor must keep its length
// and offset for as long as the header names it.
std::uint32_t StringSpace::blockSize(std::uint32_t at, bool duringCompaction) const {
    if (at + 2 > top_) damaged(duringCompaction);
    const std::uint16_t h = header(at);
    std::uint32_t size = 0;
    if ((h & kFreeBit) != 0) {
        size = 2u * (h & ~kFreeBit);
        // A size of zero would keep the walking loops at the same offset for ever.
        if (size < 2) damaged(duringCompaction);
    } else if (h >= kTemporaryOwner && h < kTemporaryOwner + kTemporarySlots) {
        const Descriptor& d = temporaries_[h - kTemporaryOwner];
        if (!d.inUse || d.offset != at + 2) damaged(duringCompaction);
        size = blockBytes(d.length);
    } else if (h >= kVariableOwner && h < kVariableOwner + kVariableSlots) {
        const Descriptor& d = variables_[h - kVariableOwner];
        if (d.kind != TextKind::Variable || d.offset != at + 2) damaged(duringCompaction);
        size = blockBytes(d.length);
    } else {
        damaged(duringCompaction);
    }
    if (size > top_ - at) damaged(duringCompaction);
    return size;
}

// First fit, without wrapping round to the front of the area. The caller must write an owner
// header at the returned offset, since until then the old free header still stands there.
std::optional<std::uint32_t> StringSpace::searchFrom(std::uint32_t start, std::uint32_t need) {
    for (std::uint32_t at = start; at < top_;) {
        const std::uint32_t size = blockSize(at, false);
        if ((header(at) & kFreeBit) != 0 && size >= need) {
            // With a piece of 10 bytes and a need of 6, a free piece of 4 is left at at + 6. Both
            // sizes are even, so a remainder always has room for its own header.
            if (size > need) setFree(at + need, size - need);
            lastPlaced_ = at;
            return at;
        }
        at += size;
    }
    return std::nullopt;
}

std::uint32_t StringSpace::place(std::uint32_t need) {
    ++requestsSinceEnd_;
    // The usual case, tested at once: the search would start at a free piece large enough.
    if (fitsAtLastPlacement(need)) return takeAtLastPlacement(need);
    // Free pieces before lastPlaced_ are not seen here; they come into play only after a join or a
    // compaction.
    if (auto at = searchFrom(lastPlaced_, need)) return *at;
    // The end is reached.
    const bool joinFirst = requestsSinceEnd_ >= kRequestsBeforeJoin;
    // The count restarts whether or not a join follows. If the end is reached on the fourth
    // request, compaction comes at once; on the sixth, joining is tried first.
    requestsSinceEnd_ = 0;
    if (joinFirst) {
        joinFreePieces();
        if (auto at = searchFrom(0, need)) return *at;
    }
    compact();
    // All free space is now the one piece at lastPlaced_.
    if (auto at = searchFrom(lastPlaced_, need)) return *at;
    raiseError(ErrorCode::OutOfStringSpace);
}

void StringSpace::joinFreePieces() {
    for (std::uint32_t at = 0; at < top_;) {
        std::uint32_t size = blockSize(at, false);
        if ((header(at) & kFreeBit) != 0) {
            // Neighbouring pieces of 4 and 6 bytes become one of 10, and the second header turns
            // into unused bytes inside it.
            while (at + size < top_ && (header(at + size) & kFreeBit) != 0) {
                size += blockSize(at + size, false);
            }
            setFree(at, size);
        }
        at += size;
    }
    // The old position may now lie inside a joined piece, where no header starts any more.
    lastPlaced_ = 0;
}

void StringSpace::compact() {
    // Every header is tested before anything moves: each block must name an owner that points
    // back at it, and every owner with a text must have been met (a text whose header was
    // overwritten as free would otherwise be lost).
    walkAll(true);

    std::uint32_t to = 0;
    for (std::uint32_t at = 0; at < top_;) {
        // Size and header are read before the move, because the memmove may overwrite the bytes at
        // `at`, and blockSize still needs the owner's old offset.
        const std::uint32_t size = blockSize(at, true);
        const std::uint16_t h = header(at);
        if ((h & kFreeBit) == 0) {
            Descriptor& owner = h < kVariableOwner ? temporaries_[h - kTemporaryOwner]
                                                   : variables_[h - kVariableOwner];
            // Blocks only slide down, and source and target can overlap. With 6 bytes kept and 4
            // free before it, the block at 10 moves to 6 and its owner's offset becomes 8.
            if (to != at) std::memmove(&area_[to], &area_[at], size);
            owner.offset = to + 2;
            to += size;
        }
        at += size;
    }
    // A full area gets no free header, as writing one at top_ would run into the file memory or
    // past the array.
    if (to < top_) setFree(to, top_ - to);
    lastPlaced_ = to;
}

// Neighbouring free pieces are not joined here, and the descriptor is left for the caller to
// clear. For an offset below 2 the subtraction wraps, but the test stops before that value is
// used.
void StringSpace::freeBlock(const Descriptor& owner, std::uint16_t ownerHeader) {
    const std::uint32_t at = owner.offset - 2;
    if (owner.offset < 2 || owner.offset > top_ || header(at) != ownerHeader) {
        throw InternalErrorStop{false};
    }
    setFree(at, blockBytes(owner.length));
}

ByteString StringSpace::makeTemporaryGenerally(std::int16_t n, std::span<std::uint8_t>& fill) {
    fill = {};
    if (n <= 0) return ByteString();
    const std::optional<std::uint32_t> slot = freeSlot();
    if (!slot) raiseError(ErrorCode::StringFormulaTooComplex);
    // The slot is marked in use only after place has returned, so running out of space leaves it
    // free.
    return placeTemporary(*slot, n, place(blockBytes(n)), fill);
}

void StringSpace::release(const ByteString& text) {
    if (!live(text)) return;
    Descriptor& d = temporaries_[text.slot()];
    // Cleared before the block is freed, so the slot returns to the pool even if the header proves
    // damaged.
    d.inUse = false;
    freeBlock(d, temporaryHeader(text.slot()));
}

void StringSpace::releaseAllTemporaries() {
    bool damaged = false;
    for (std::uint32_t slot = 0; slot < kTemporarySlots; ++slot) {
        Descriptor& d = temporaries_[slot];
        if (!d.inUse) continue;
        d.inUse = false;
        try {
            freeBlock(d, temporaryHeader(slot));
        } catch (const InternalErrorStop&) {
            damaged = true;
        }
    }
    if (damaged) throw InternalErrorStop{false};
}

int StringSpace::temporariesHeld() const {
    int held = 0;
    for (const Descriptor& d : temporaries_) held += d.inUse ? 1 : 0;
    return held;
}

void StringSpace::noSuchVariable() {
    throw std::out_of_range("no such text variable");
}

void StringSpace::releaseVariableText(VariableId id) {
    Descriptor& d = variables_[id];
    // A field view owns no block in the text area, so only its descriptor is cleared.
    if (d.kind == TextKind::Variable && d.length > 0) freeBlock(d, variableHeader(id));
    d = Descriptor{};
}

void StringSpace::assign(VariableId id, const ByteString& text) {
    if (id >= kVariableSlots) throw std::out_of_range("no such text variable");
    ByteString value = text;
    if (value.isTemporary() && !live(value)) value = ByteString();  // released: no bytes
    if (!value.isTemporary() && !value.empty()) {
        // The variable gets its own copy; the source is read after the making, which may
        // have moved it.
        std::span<std::uint8_t> fill;
        const ByteString copy = makeTemporary(value.length(), fill);
        const auto source = bytes(value);
        std::memcpy(fill.data(), source.data(), std::min(fill.size(), source.size()));
        value = copy;
    }
    // The old text goes only after the copy is made, so assigning a variable to itself works. The
    // price is that both texts need room at the same time.
    releaseVariableText(id);
    if (value.empty()) return;
    Descriptor& temporary = temporaries_[value.slot()];
    const std::uint32_t at = temporary.offset - 2;
    if (header(at) != temporaryHeader(value.slot())) throw InternalErrorStop{false};
    // The block stays where it is and only changes owner: from slot 3 to variable 5, the header
    // goes from 0103h to 0205h. Clearing inUse below makes the temporary's handle stale.
    setHeader(at, variableHeader(id));
    variables_[id] = Descriptor{TextKind::Variable, temporary.length, temporary.offset, 0, true};
    temporary.inUse = false;
}

void StringSpace::bindView(VariableId id, std::uint32_t offset, std::int16_t width) {
    if (id >= kVariableSlots) throw std::out_of_range("no such text variable");
    // Comparing the width with the room left avoids a sum that could wrap. The tests come before
    // the release, so a refused view leaves the old text in place.
    if (width < 0 || offset < top_ || offset > kAreaBytes ||
        static_cast<std::uint32_t>(width) > kAreaBytes - offset) {
        throw std::out_of_range("field view outside the file memory");
    }
    releaseVariableText(id);
    variables_[id] = Descriptor{TextKind::FieldView, width, offset, 0, true};
}

std::optional<std::uint32_t> StringSpace::reserveTop(std::uint32_t size) {
    // Tested before rounding, since evenUp of the largest 32-bit value would wrap to 0.
    if (size > kAreaBytes) return std::nullopt;
    const std::uint32_t need = evenUp(size);
    // Texts may move even when the reservation is then refused. Afterwards lastPlaced_ is the end
    // of the texts, which the next test relies on.
    compact();
    if (need > top_ - lastPlaced_) return std::nullopt;
    top_ -= need;
    // The free header from compaction still reaches to the old top. With texts ending at 100 and
    // top_ at 62,412, a request for 5 bytes takes 6, and the piece shrinks to 62,306.
    if (lastPlaced_ < top_) setFree(lastPlaced_, top_ - lastPlaced_);
    return top_;
}

void StringSpace::outsideFileMemory() {
    throw std::out_of_range("outside the file memory");
}

std::uint32_t StringSpace::checkConsistency() const {
    return walkAll(false);
}

std::uint32_t StringSpace::walkAll(bool duringCompaction) const {
    std::uint32_t freeBytes = 0;
    int owned = 0;
    for (std::uint32_t at = 0; at < top_;) {
        const std::uint32_t size = blockSize(at, duringCompaction);
        if ((header(at) & kFreeBit) != 0) {
            freeBytes += size;
        } else {
            ++owned;
        }
        at += size;
    }
    int owners = 0;
    for (const Descriptor& d : temporaries_) owners += d.inUse ? 1 : 0;
    for (const Descriptor& d : variables_) owners += d.kind == TextKind::Variable ? 1 : 0;
    // blockSize has matched each owned block to an owner pointing back at it, and one owner cannot
    // match two offsets. Equal counts therefore mean that no owner's block was missed.
    if (owned != owners) throw InternalErrorStop{duringCompaction};
    return freeBytes;
}

}  // namespace brenk::values
