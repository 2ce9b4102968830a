// Two-byte pairs decoded straight from a text (integerFromPair, integersFromPairs, and the pass
// of temporaries behind them) against the general steps they stand for: for each pair,
// substring(text, start, 2), then integerFromBytes of that pair. Each case brings two string spaces
// into the same state (one is a copy of the other), takes the one-step decoding on one and the two
// steps on the other, and compares everything a later operation could tell apart: the blocks and
// their headers, every meaningful byte of the area, the consistency walk, the slots held, every
// text's bytes and place, and then what a series of later requests does on each (where it places,
// which slot and stamp it gets, when the search joins free pieces or compacts). When the one-step
// decoding declines, the space must be exactly as it was, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "support/raised.hpp"
#include "values/bytestring.hpp"
#include "values/string_space.hpp"
#include "values/strings.hpp"

namespace brenk::values {
namespace {

// integersFromPairs for the one pair at `start`.
std::optional<Integer> integerFromPair(StringSpace& space, const ByteString& text,
                                       std::int16_t start) {
    Integer result;
    if (!integersFromPairs(space, text, start, std::span<Integer>(&result, 1))) return std::nullopt;
    return result;
}

using base::ErrorCode;
using base::InternalErrorStop;
using test::raised;

using Held = std::vector<ByteString>;

// Two bytes read low byte first as a 16-bit two's-complement number, worked out in plain int.
int pairValue(std::uint8_t low, std::uint8_t high) {
    const int word = low + 256 * high;
    return word >= 32768 ? word - 65536 : word;
}

// ---------------------------------------------------------------- reading the area from outside

struct Block {
    std::uint32_t at = 0;
    std::uint16_t header = 0;
    std::uint32_t size = 0;
    friend bool operator==(const Block&, const Block&) = default;
};

std::ostream& operator<<(std::ostream& os, const Block& b) {
    return os << "{at " << b.at << " header " << std::hex << b.header << std::dec << " size "
              << b.size << "}";
}

// The area as the documented layout describes it: the blocks in order, and the stretches that
// carry meaning (every header, every byte of a text, the file memory). The rest (the bytes inside
// a free piece, the pad byte after an odd-length text) is never read as part of any text.
struct Stretch {
    std::uint32_t at = 0;
    std::uint32_t size = 0;
};

struct Layout {
    std::vector<Block> blocks;
    std::vector<Stretch> meaningful;
    std::string fault;  // empty when the walk went through
};

Layout layoutOf(StringSpace& s, const Held& held) {
    Layout out;
    const std::span<std::uint8_t> area = s.rawArea();
    std::array<int, kTemporarySlots> temporaryLength{};
    temporaryLength.fill(-1);
    for (const ByteString& t : held) {
        if (t.isTemporary() && !s.bytes(t).empty()) temporaryLength[t.slot()] = t.length();
    }
    const std::uint32_t top = s.top();
    out.meaningful.push_back({top, static_cast<std::uint32_t>(area.size()) - top});
    std::uint32_t at = 0;
    while (at < top) {
        if (top - at < 2) {
            out.fault = "header cut off at " + std::to_string(at);
            return out;
        }
        const auto h = static_cast<std::uint16_t>(area[at] | (area[at + 1] << 8));
        std::uint32_t size = 0;
        std::uint32_t textBytes = 0;
        if ((h & 0x8000u) != 0) {
            size = 2u * (h & 0x7FFFu);
        } else {
            int length = -1;
            if (h >= 0x0100 && h < 0x0100 + kTemporarySlots) {
                length = temporaryLength[h - 0x0100u];
            } else if (h >= 0x0200 && h < 0x0200 + kVariableSlots) {
                const ByteString v = s.variable(static_cast<VariableId>(h - 0x0200u));
                if (v.kind() == TextKind::Variable) length = v.length();
            }
            if (length <= 0) {
                out.fault = "block at " + std::to_string(at) + " names no owner holding it";
                return out;
            }
            textBytes = static_cast<std::uint32_t>(length);
            size = 2u + ((textBytes + 1u) & ~1u);
        }
        if (size < 2 || size > top - at) {
            out.fault = "block at " + std::to_string(at) + " of impossible size";
            return out;
        }
        out.blocks.push_back(Block{at, h, size});
        out.meaningful.push_back({at, 2 + textBytes});
        at += size;
    }
    return out;
}

std::vector<std::uint8_t> bytesOf(const StringSpace& s, const ByteString& t) {
    const auto b = s.bytes(t);
    return {b.begin(), b.end()};
}

// Where a text's bytes lie in the area; -1 for none.
long offsetOf(StringSpace& s, const ByteString& t) {
    const auto b = s.bytes(t);
    if (b.empty()) return -1;
    return static_cast<long>(b.data() - s.rawArea().data());
}

std::optional<std::uint32_t> freeBytes(const StringSpace& s) {
    try {
        return s.checkConsistency();
    } catch (const InternalErrorStop&) {
        return std::nullopt;
    }
}

// Everything a later operation could tell apart. byteForByte also compares the bytes that
// carry no meaning.
void expectSameSpaces(StringSpace& x, StringSpace& y, const Held& held, bool byteForByte) {
    const Layout lx = layoutOf(x, held);
    const Layout ly = layoutOf(y, held);
    EXPECT_EQ(lx.fault, "");
    EXPECT_EQ(ly.fault, "");
    EXPECT_EQ(lx.blocks, ly.blocks);
    EXPECT_EQ(x.top(), y.top());

    const auto ax = x.rawArea();
    const auto ay = y.rawArea();
    std::vector<Stretch> compared = lx.meaningful;
    if (byteForByte) compared = {{0, static_cast<std::uint32_t>(ax.size())}};
    int differing = 0;
    for (const Stretch& m : compared) {
        if (std::memcmp(ax.data() + m.at, ay.data() + m.at, m.size) == 0) continue;
        std::uint32_t first = m.at;
        while (ax[first] == ay[first]) ++first;
        if (++differing <= 4) ADD_FAILURE() << "area bytes differ from " << first;
    }

    const auto fx = freeBytes(x);
    EXPECT_TRUE(fx.has_value()) << "consistency walk stopped";
    EXPECT_EQ(fx, freeBytes(y));
    EXPECT_EQ(x.temporariesHeld(), y.temporariesHeld());

    for (int id = 0; id < kVariableSlots; ++id) {
        const ByteString vx = x.variable(static_cast<VariableId>(id));
        const ByteString vy = y.variable(static_cast<VariableId>(id));
        EXPECT_EQ(vx.kind(), vy.kind()) << "variable " << id;
        EXPECT_EQ(vx.length(), vy.length()) << "variable " << id;
        EXPECT_EQ(bytesOf(x, vx), bytesOf(y, vy)) << "variable " << id;
        EXPECT_EQ(offsetOf(x, vx), offsetOf(y, vy)) << "variable " << id;
    }
    for (const ByteString& t : held) {
        EXPECT_EQ(bytesOf(x, t), bytesOf(y, t)) << "temporary in slot " << int{t.slot()};
        EXPECT_EQ(offsetOf(x, t), offsetOf(y, t)) << "temporary in slot " << int{t.slot()};
    }
}

// ---------------------------------------------------------------- two spaces driven alike

// A long constant to copy from (a constant's bytes must outlive the run).
const std::array<std::uint8_t, 4000>& longConstantBytes() {
    static const std::array<std::uint8_t, 4000> bytes = [] {
        std::array<std::uint8_t, 4000> b{};
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 13 + 5);
        return b;
    }();
    return bytes;
}

ByteString longConstant(std::size_t n) {
    return ByteString::constant(std::span<const std::uint8_t>(longConstantBytes().data(), n));
}

// The same operations on two spaces; the handles each returns must agree, and the one kept is
// valid on both.
class Twin {
  public:
    Twin(const StringSpace& a, const StringSpace& b, Held heldTexts)
        : x(std::make_unique<StringSpace>(a)),
          y(std::make_unique<StringSpace>(b)),
          held(std::move(heldTexts)) {}

    void check(bool byteForByte = false) const { expectSameSpaces(*x, *y, held, byteForByte); }

    // A temporary of n bytes on both, filled alike, then held.
    void make(std::int16_t n, std::uint8_t seed) {
        std::span<std::uint8_t> fx;
        std::span<std::uint8_t> fy;
        ByteString tx;
        ByteString ty;
        const auto ex = raised([&] { tx = x->makeTemporary(n, fx); });
        const auto ey = raised([&] { ty = y->makeTemporary(n, fy); });
        ASSERT_EQ(ex, ey) << "making " << n << " bytes";
        if (ex) {
            lostEverything();
            return;
        }
        ASSERT_EQ(tx.kind(), ty.kind());
        ASSERT_EQ(tx.length(), ty.length());
        ASSERT_EQ(tx.slot(), ty.slot()) << "making " << n << " bytes";
        ASSERT_EQ(tx.stamp(), ty.stamp()) << "making " << n << " bytes";
        ASSERT_EQ(fx.size(), fy.size());
        for (std::size_t i = 0; i < fx.size(); ++i) {
            fx[i] = fy[i] = static_cast<std::uint8_t>(seed + i * 7);
        }
        if (!tx.empty()) held.push_back(tx);
    }
    void release(std::size_t i) {
        x->release(held[i]);
        y->release(held[i]);
        held.erase(held.begin() + static_cast<long>(i));
    }
    void assign(VariableId id, std::size_t i) {
        const ByteString t = held[i];
        held.erase(held.begin() + static_cast<long>(i));
        both([&](StringSpace& s) { assignText(s, id, t); });
    }
    void assignCopy(VariableId id, const ByteString& text) {
        both([&](StringSpace& s) { assignText(s, id, text); });
    }
    void reserve(std::uint32_t size) const {
        const auto rx = x->reserveTop(size);
        const auto ry = y->reserveTop(size);
        EXPECT_EQ(rx, ry) << "reserving " << size;
        // The file memory is cleared when it is taken, before anyone reads it.
        if (rx && ry && rx == ry) {
            for (StringSpace* s : {x.get(), y.get()}) {
                const auto m = s->memory(*rx, size);
                std::fill(m.begin(), m.end(), std::uint8_t{0});
            }
        }
    }

    std::unique_ptr<StringSpace> x;
    std::unique_ptr<StringSpace> y;
    Held held;

  private:
    template <typename F>
    void both(F&& f) {
        const auto ex = raised([&] { f(*x); });
        const auto ey = raised([&] { f(*y); });
        ASSERT_EQ(ex, ey);
        if (ex) lostEverything();
    }
    // As whoever catches a run-time error does.
    void lostEverything() {
        x->releaseAllTemporaries();
        y->releaseAllTemporaries();
        held.clear();
    }
};

// Temporaries of many lengths, made, held, some released and made again: a difference in
// where the last placement was, in the slot taken or in the stamp shows here.
void series(Twin& t) {
    const std::int16_t lengths[] = {2, 1, 3, 2, 40, 7, 300, 2, 1};
    std::uint8_t seed = 1;
    for (const std::int16_t n : lengths) {
        ASSERT_NO_FATAL_FAILURE(t.make(n, seed++));
        ASSERT_NO_FATAL_FAILURE(t.check());
    }
    for (std::size_t i = t.held.size(); i-- > 0;) {
        if (i % 2 == 1) t.release(i);
    }
    ASSERT_NO_FATAL_FAILURE(t.check());
    for (const std::int16_t n : {std::int16_t{2}, std::int16_t{6}, std::int16_t{2}}) {
        ASSERT_NO_FATAL_FAILURE(t.make(n, seed++));
        ASSERT_NO_FATAL_FAILURE(t.check());
    }
    while (!t.held.empty()) t.release(0);
    ASSERT_NO_FATAL_FAILURE(t.make(2, seed++));
    ASSERT_NO_FATAL_FAILURE(t.check());
}

// Leaves exactly this, L the start of the free space after the reservation's compaction:
//   [L free 4][L+4 text][L+8 free 4][L+12 free 12][file memory]
// with the last placement at L+8, after `fillers` (at least one) extra requests; then asks for
// 16 bytes, which only the end of the search can give. Joining first puts the text at L+8,
// compacting first at L+4: which one happens tells whether the request count agrees.
void joinOrCompactProbe(Twin& t, int fillers) {
    const auto freeNow = freeBytes(*t.x);
    ASSERT_TRUE(freeNow.has_value());
    if (*freeNow < 24) return;
    t.reserve(*freeNow - 24);
    ASSERT_NO_FATAL_FAILURE(t.check());
    ASSERT_NO_FATAL_FAILURE(t.make(2, 0xA0));
    ASSERT_NO_FATAL_FAILURE(t.make(2, 0xB0));
    if (t.held.size() < 2) return;  // the slots ran out (a state that holds them all)
    t.release(t.held.size() - 2);
    for (int i = 0; i < fillers; ++i) {
        ASSERT_NO_FATAL_FAILURE(t.make(2, static_cast<std::uint8_t>(0xC0 + i)));
        if (!t.held.empty()) t.release(t.held.size() - 1);
        ASSERT_NO_FATAL_FAILURE(t.check());
    }
    ASSERT_NO_FATAL_FAILURE(t.make(14, 0xD0));
    ASSERT_NO_FATAL_FAILURE(t.check());
}

// A long run of mixed requests: temporaries of every size up to exhaustion, releases,
// assignments of temporaries and of copies, emptied variables. Every search, join and
// compaction on the way must come out the same.
void randomScript(Twin& t, std::uint32_t seed, int steps) {
    std::uint32_t r = seed;
    const auto next = [&r] {
        r = r * 1664525u + 1013904223u;
        return r >> 8;
    };
    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const std::uint32_t pick = next() % 10;
        if (pick < 5 && t.held.size() < 12) {
            std::uint32_t n = 2;
            switch (next() % 6) {
                case 0:
                    n = 1 + next() % 4;
                    break;
                case 1:
                    n = 2;
                    break;
                case 2:
                    n = 5 + next() % 40;
                    break;
                case 3:
                    n = 100 + next() % 900;
                    break;
                case 4:
                    n = 2000 + next() % 8000;
                    break;
                default:
                    n = 15000 + next() % 15000;
                    break;
            }
            ASSERT_NO_FATAL_FAILURE(
                t.make(static_cast<std::int16_t>(n), static_cast<std::uint8_t>(step)));
        } else if (pick < 7 && !t.held.empty()) {
            t.release(next() % t.held.size());
        } else if (pick < 8 && !t.held.empty()) {
            const auto id = static_cast<VariableId>(next() % 8);
            ASSERT_NO_FATAL_FAILURE(t.assign(id, next() % t.held.size()));
        } else if (pick < 9) {
            const auto id = static_cast<VariableId>(next() % 8);
            ASSERT_NO_FATAL_FAILURE(t.assignCopy(id, longConstant(1 + next() % 3000)));
        } else {
            ASSERT_NO_FATAL_FAILURE(t.assignCopy(static_cast<VariableId>(next() % 8), {}));
        }
        ASSERT_NO_FATAL_FAILURE(t.check());
    }
}

// Every later-request check, each on fresh copies of the two states.
void expectSameLaterRequests(const StringSpace& a, const StringSpace& b, const Held& held) {
    {
        SCOPED_TRACE("series of temporaries");
        Twin t(a, b, held);
        series(t);
    }
    for (int fillers = 1; fillers <= 6; ++fillers) {
        SCOPED_TRACE("join or compact after " + std::to_string(fillers) + " fillers");
        Twin t(a, b, held);
        joinOrCompactProbe(t, fillers);
    }
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("mixed requests, seed " + std::to_string(seed));
        Twin t(a, b, held);
        randomScript(t, seed, 150);
    }
}

// ---------------------------------------------------------------- the states

constexpr std::array<std::uint8_t, 2> k3412{0x34, 0x12};
constexpr std::array<std::uint8_t, 2> kFF7F{0xFF, 0x7F};
constexpr std::array<std::uint8_t, 2> k0080{0x00, 0x80};
constexpr std::array<std::uint8_t, 2> kFFFF{0xFF, 0xFF};
constexpr std::array<std::uint8_t, 2> k7FFF{0x7F, 0xFF};
constexpr std::array<std::uint8_t, 2> k0000{0x00, 0x00};
constexpr std::array<std::uint8_t, 6> kInside{'a', 'b', 0x01, 0x80, 'c', 'd'};
constexpr std::array<std::uint8_t, 1> kOneByte{'A'};
// A 20-byte score field: ten pairs, several with the high bit set.
constexpr std::array<std::uint8_t, 20> kScoreField{0x5A, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0xFF,
                                                   0x7F, 0x01, 0x00, 0x10, 0x27, 0x9C, 0xFF,
                                                   0x00, 0x00, 0x80, 0x80, 0x2A, 0x01};

template <std::size_t N>
ByteString constantOf(const std::array<std::uint8_t, N>& bytes) {
    return ByteString::constant(std::span<const std::uint8_t>(bytes));
}

// Variable `id` holds its own copy of `text`.
void store(StringSpace& s, VariableId id, const ByteString& text) {
    assignText(s, id, text);
}

// What a state builder leaves: the text to decode from, and the temporaries still held.
struct Prepared {
    ByteString text;
    Held held;
};

using Builder = std::function<Prepared(StringSpace&)>;

Prepared fresh(ByteString text) {
    return {text, {}};
}

// The free space after the reservation's compaction is exactly `left` bytes, just below the
// file memory; variable 0 holds twenty bytes below it.
// The text to decode from is variable 0.
Prepared freeLeftBeforeFileMemory(StringSpace& s, std::uint32_t left) {
    store(s, 0, constantOf(kScoreField));
    const std::uint32_t free = s.checkConsistency();
    EXPECT_TRUE(s.reserveTop(free - left).has_value());
    EXPECT_EQ(s.checkConsistency(), left);
    return {s.variable(0), {}};
}

// A free piece of exactly four bytes where the last placement was: a two-byte temporary made
// on a fresh space goes to the start and, released, leaves its four bytes free there.
Prepared fourFreeAtTheLastPlacement(StringSpace& s) {
    std::span<std::uint8_t> fill;
    const ByteString t = s.makeTemporary(2, fill);
    s.release(t);
    return {constantOf(kFF7F), {}};
}

// `count` temporaries of two bytes held, one after the other from the start.
Held holdTemporaries(StringSpace& s, int count) {
    Held held;
    for (int i = 0; i < count; ++i)
        held.push_back(repeatChar(s, 2, static_cast<std::int16_t>('a' + i)));
    return held;
}

// All 15 slots taken, then the listed ones released again.
Prepared fifteenThenRelease(StringSpace& s, const std::vector<int>& released) {
    Held all = holdTemporaries(s, kTemporarySlots);
    Held kept;
    for (std::size_t i = 0; i < all.size(); ++i) {
        bool goes = false;
        for (int r : released) goes = goes || static_cast<std::size_t>(r) == i;
        if (goes) {
            s.release(all[i]);
        } else {
            kept.push_back(all[i]);
        }
    }
    return {constantOf(k3412), kept};
}

// Three large texts with the middle one emptied, then a request that fits only after
// compaction, released again: the last placement is at a large free piece after the texts.
Prepared afterCompaction(StringSpace& s) {
    store(s, 0, repeatChar(s, 15000, 'x'));
    store(s, 1, repeatChar(s, 15000, 'y'));
    store(s, 2, repeatChar(s, 15000, 'z'));
    store(s, 1, ByteString());
    std::span<std::uint8_t> fill;
    const ByteString big = s.makeTemporary(20000, fill);
    s.release(big);
    return {s.variable(2), {}};
}

// File memory reserved and a 20-byte field view bound inside it, as a record's score field.
Prepared scoreFieldView(StringSpace& s) {
    const auto at = s.reserveTop(128);
    EXPECT_TRUE(at.has_value());
    const auto memory = s.memory(*at + 60, 20);
    for (std::size_t i = 0; i < 20; ++i) memory[i] = kScoreField[i];
    s.bindView(4, *at + 60, 20);
    return {s.variable(4), {}};
}

struct Case {
    const char* name;
    Builder build;
    std::int16_t start;
    // The value when the one-step decoding must be taken; none when it must decline.
    std::optional<int> value;
    // For a declined case: the error the two general steps raise, if any.
    std::optional<ErrorCode> generalRaises = std::nullopt;
    // Whether a two-byte temporary could be passed in this state at all (so that a declined
    // case declines for the reason it names).
    bool placementFits = true;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const ErrorCode kIllegal = ErrorCode::IllegalFunctionCall;

std::vector<Case> cases() {
    return {
        // Taken: the pair's value, worked out by hand.
        {"FreshSpace3412", [](StringSpace&) { return fresh(constantOf(k3412)); }, 1, 0x1234},
        {"FreshSpaceFF7F", [](StringSpace&) { return fresh(constantOf(kFF7F)); }, 1, 32767},
        {"FreshSpace0080", [](StringSpace&) { return fresh(constantOf(k0080)); }, 1, -32768},
        {"FreshSpaceFFFF", [](StringSpace&) { return fresh(constantOf(kFFFF)); }, 1, -1},
        {"FreshSpace7FFF", [](StringSpace&) { return fresh(constantOf(k7FFF)); }, 1, -129},
        {"FreshSpace0000", [](StringSpace&) { return fresh(constantOf(k0000)); }, 1, 0},
        {"InsideALongerText", [](StringSpace&) { return fresh(constantOf(kInside)); }, 3, -32767},
        {"LastPairOfTwenty", [](StringSpace&) { return fresh(constantOf(kScoreField)); }, 19,
         0x012A},
        {"VariableSource",
         [](StringSpace& s) {
             store(s, 5, constantOf(kInside));
             // A pair made and released after it leaves four free bytes at the last placement.
             releaseText(s, substring(s, s.variable(5), 1, 2));
             return Prepared{s.variable(5), {}};
         },
         3, -32767},
        {"FourBytesFreeAtTheLastPlacement", fourFreeAtTheLastPlacement, 1, 32767},
        {"FourBytesFreeBeforeFileMemory",
         [](StringSpace& s) { return freeLeftBeforeFileMemory(s, 4); }, 5, -32768},
        {"SixBytesFreeBeforeFileMemory",
         [](StringSpace& s) { return freeLeftBeforeFileMemory(s, 6); }, 3, -1},
        {"FourteenHeldTheLastReleased", [](StringSpace& s) { return fifteenThenRelease(s, {14}); },
         1, 0x1234},
        {"LowSlotAndLastSlotFree",
         [](StringSpace& s) {
             return fifteenThenRelease(s, {3, 14});
         },
         1, 0x1234},
        {"AfterCompaction", afterCompaction, 7, pairValue('z', 'z')},
        {"FieldViewOnFileMemory", scoreFieldView, 7, 0x7FFF},

        // Declined: nothing may change, and the caller takes the two general steps.
        {"AllFifteenSlotsHeld",
         [](StringSpace& s) {
             return Prepared{constantOf(k3412), holdTemporaries(s, kTemporarySlots)};
         },
         1, std::nullopt, ErrorCode::StringFormulaTooComplex, false},
        {"LastPlacementHoldsAText",
         [](StringSpace& s) {
             return Prepared{constantOf(k3412), holdTemporaries(s, 2)};
         },
         1, std::nullopt, std::nullopt, false},
        {"LastPlacementHoldsAVariable",
         [](StringSpace& s) {
             store(s, 5, constantOf(kInside));
             return Prepared{s.variable(5), {}};
         },
         3, std::nullopt, std::nullopt, false},
        {"TwoBytesFreeAndNothingElse",
         [](StringSpace& s) { return freeLeftBeforeFileMemory(s, 2); }, 1, std::nullopt,
         ErrorCode::OutOfStringSpace, false},
        {"TwoBytesFreeAtTheLastPlacementMoreBehind",
         [](StringSpace& s) {
             store(s, 1, constantOf(kScoreField));
             Prepared p = freeLeftBeforeFileMemory(s, 2);
             store(s, 1, ByteString());
             p.text = constantOf(kInside);
             return p;
         },
         3, std::nullopt, std::nullopt, false},
        {"SourceIsAHeldTemporary",
         [](StringSpace& s) {
             const ByteString t = repeatChar(s, 4, 0x80);
             // The last placement moves past it to four free bytes.
             releaseText(s, charText(s, 1));
             return Prepared{t, {t}};
         },
         1, std::nullopt},
        {"SourceIsAReleasedTemporary",
         [](StringSpace& s) {
             const ByteString t = repeatChar(s, 4, 0x80);
             s.release(t);
             return Prepared{t, {}};
         },
         1, std::nullopt, kIllegal},
        {"OneByteLeftAtStart", [](StringSpace&) { return fresh(constantOf(kScoreField)); }, 20,
         std::nullopt, kIllegal},
        {"StartPastTheEnd", [](StringSpace&) { return fresh(constantOf(kScoreField)); }, 21,
         std::nullopt, kIllegal},
        {"OneByteText", [](StringSpace&) { return fresh(constantOf(kOneByte)); }, 1, std::nullopt,
         kIllegal},
        {"EmptyText", [](StringSpace&) { return fresh(ByteString()); }, 1, std::nullopt, kIllegal},
        {"StartZero", [](StringSpace&) { return fresh(constantOf(kScoreField)); }, 0, std::nullopt,
         kIllegal},
        {"StartNegative", [](StringSpace&) { return fresh(constantOf(kScoreField)); }, -1,
         std::nullopt, kIllegal},
        {"StartMostNegative", [](StringSpace&) { return fresh(constantOf(kScoreField)); }, -32768,
         std::nullopt, kIllegal},
        {"FieldViewPastItsEnd", scoreFieldView, 20, std::nullopt, kIllegal},
    };
}

// The two general steps; their value, or the error they raise.
struct GeneralOutcome {
    std::optional<int> value;
    std::optional<ErrorCode> error;
};

GeneralOutcome twoSteps(StringSpace& s, const ByteString& text, std::int16_t start) {
    GeneralOutcome out;
    out.error = raised([&] {
        const ByteString pair = substring(s, text, start, 2);
        out.value = integerFromBytes(s, pair).value();
    });
    return out;
}

class PairDecoding : public testing::TestWithParam<Case> {};

TEST_P(PairDecoding, LeavesTheSpaceAsTheTwoGeneralStepsDo) {
    const Case& c = GetParam();
    auto base = std::make_unique<StringSpace>();
    const Prepared p = c.build(*base);
    ASSERT_FALSE(testing::Test::HasFailure()) << "the state could not be built";

    auto oneStep = std::make_unique<StringSpace>(*base);
    auto general = std::make_unique<StringSpace>(*base);
    const std::optional<Integer> got = integerFromPair(*oneStep, p.text, c.start);
    const GeneralOutcome two = twoSteps(*general, p.text, c.start);

    if (c.value) {
        ASSERT_TRUE(got.has_value()) << "the one-step decoding declined";
        EXPECT_EQ(got->value(), *c.value);
        EXPECT_EQ(two.error, std::nullopt);
        EXPECT_EQ(two.value, c.value);
        expectSameSpaces(*oneStep, *general, p.held, false);
        expectSameLaterRequests(*oneStep, *general, p.held);
    } else {
        EXPECT_FALSE(got.has_value()) << "took the one-step decoding, value " << got->value();
        auto probe = std::make_unique<StringSpace>(*base);
        EXPECT_EQ(probe->makeAndReleaseTemporaries(2, 1), c.placementFits);
        EXPECT_EQ(two.error, c.generalRaises);
        // Nothing at all changed: the caller takes the two steps from the very same state.
        expectSameSpaces(*oneStep, *base, p.held, true);
        expectSameLaterRequests(*oneStep, *base, p.held);
    }
}

INSTANTIATE_TEST_SUITE_P(States, PairDecoding, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

// ---------------------------------------------------------------- several pairs in one step

constexpr std::array<std::uint8_t, 19> kNineteen{0x5A, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0xFF,
                                                 0x7F, 0x01, 0x00, 0x10, 0x27, 0x9C, 0xFF,
                                                 0x00, 0x00, 0x80, 0x80, 0x2A};

// Variable 5 holds six bytes; a pair made and released after it leaves four free bytes at the
// last placement.
Prepared pairsCasesVariable(StringSpace& s) {
    store(s, 5, constantOf(kInside));
    releaseText(s, substring(s, s.variable(5), 1, 2));
    return Prepared{s.variable(5), {}};
}

struct PairsCase {
    const char* name;
    Builder build;
    std::int16_t start;
    std::size_t count;
    bool taken;
    // For a declined case: the error the general steps raise on the way, if any.
    std::optional<ErrorCode> generalRaises = std::nullopt;
    bool placementFits = true;
};

void PrintTo(const PairsCase& c, std::ostream* os) {
    *os << c.name;
}

Builder withText(const Builder& build, ByteString text) {
    return [build, text](StringSpace& s) {
        Prepared p = build(s);
        p.text = text;
        return p;
    };
}

std::vector<PairsCase> pairsCases() {
    const ByteString field = constantOf(kScoreField);
    return {
        {"TenOfAFieldView", scoreFieldView, 1, 10, true},
        {"TenOfAConstant", [field](StringSpace&) { return fresh(field); }, 1, 10, true},
        {"ThreeFromTheMiddle", [field](StringSpace&) { return fresh(field); }, 7, 3, true},
        {"TheLastOneAlone", [field](StringSpace&) { return fresh(field); }, 19, 1, true},
        {"TwoOfAVariable", pairsCasesVariable, 3, 2, true},
        {"TenWithFourBytesFree", withText(fourFreeAtTheLastPlacement, field), 1, 10, true},
        {"TenWithFourteenHeld",
         withText([](StringSpace& s) { return fifteenThenRelease(s, {14}); }, field), 1, 10, true},
        {"TenBeforeFileMemory", [](StringSpace& s) { return freeLeftBeforeFileMemory(s, 4); }, 1,
         10, true},
        {"TenAfterCompaction", withText(afterCompaction, field), 1, 10, true},

        {"TenOfNineteenBytes", [](StringSpace&) { return fresh(constantOf(kNineteen)); }, 1, 10,
         false, kIllegal},
        {"ElevenOfTwenty", [field](StringSpace&) { return fresh(field); }, 1, 11, false, kIllegal},
        {"TenFromStartThree", [field](StringSpace&) { return fresh(field); }, 3, 10, false,
         kIllegal},
        {"None", [field](StringSpace&) { return fresh(field); }, 1, 0, false},
        {"TenFromStartZero", [field](StringSpace&) { return fresh(field); }, 0, 10, false,
         kIllegal},
        {"TenWithAllSlotsHeld",
         [field](StringSpace& s) {
             return Prepared{field, holdTemporaries(s, kTemporarySlots)};
         },
         1, 10, false, ErrorCode::StringFormulaTooComplex, false},
        {"TenWithTwoBytesFree", [](StringSpace& s) { return freeLeftBeforeFileMemory(s, 2); }, 1,
         10, false, ErrorCode::OutOfStringSpace, false},
        {"TenWithAVariableAtTheLastPlacement",
         [field](StringSpace& s) {
             store(s, 5, field);
             return Prepared{s.variable(5), {}};
         },
         1, 10, false, std::nullopt, false},
        // The first general step consumes the temporary, so the second finds no bytes.
        {"TenOfAHeldTemporary",
         [](StringSpace& s) {
             std::span<std::uint8_t> fill;
             const ByteString t = s.makeTemporary(20, fill);
             for (std::size_t i = 0; i < 20; ++i) fill[i] = kScoreField[i];
             releaseText(s, charText(s, 1));
             return Prepared{t, {t}};
         },
         1, 10, false, kIllegal},
    };
}

class PairsDecoding : public testing::TestWithParam<PairsCase> {};

TEST_P(PairsDecoding, LeavesTheSpaceAsTheGeneralStepsForEachPairDo) {
    const PairsCase& c = GetParam();
    auto base = std::make_unique<StringSpace>();
    const Prepared p = c.build(*base);
    ASSERT_FALSE(testing::Test::HasFailure()) << "the state could not be built";
    const auto source = bytesOf(*base, p.text);

    auto oneStep = std::make_unique<StringSpace>(*base);
    auto general = std::make_unique<StringSpace>(*base);
    std::vector<Integer> out(c.count);
    const bool taken = integersFromPairs(*oneStep, p.text, c.start, out);

    std::optional<ErrorCode> generalError;
    std::vector<int> generalValues;
    for (std::size_t i = 0; i < c.count && !generalError; ++i) {
        const GeneralOutcome two =
            twoSteps(*general, p.text, static_cast<std::int16_t>(c.start + 2 * i));
        generalError = two.error;
        if (two.value) generalValues.push_back(*two.value);
    }

    if (c.taken) {
        ASSERT_TRUE(taken) << "the one-step decoding declined";
        EXPECT_EQ(generalError, std::nullopt);
        ASSERT_EQ(generalValues.size(), c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            const std::size_t at = static_cast<std::size_t>(c.start - 1) + 2 * i;
            const int expected = pairValue(source.at(at), source.at(at + 1));
            EXPECT_EQ(out[i].value(), expected) << "pair " << i;
            EXPECT_EQ(generalValues[i], expected) << "pair " << i;
        }
        expectSameSpaces(*oneStep, *general, p.held, false);
        expectSameLaterRequests(*oneStep, *general, p.held);
    } else {
        EXPECT_FALSE(taken) << "took the one-step decoding";
        auto probe = std::make_unique<StringSpace>(*base);
        EXPECT_EQ(probe->makeAndReleaseTemporaries(2, 1), c.placementFits);
        EXPECT_EQ(generalError, c.generalRaises);
        expectSameSpaces(*oneStep, *base, p.held, true);
        expectSameLaterRequests(*oneStep, *base, p.held);
    }
}

INSTANTIATE_TEST_SUITE_P(States, PairsDecoding, testing::ValuesIn(pairsCases()),
                         [](const testing::TestParamInfo<PairsCase>& param) {
                             return std::string(param.param.name);
                         });

// The report decodes the ten pairs of a record's score field one after another, record after
// record, with the field a view on the file memory; every decoding is the one-step one, and
// after each the two spaces agree.
TEST(PairDecodingRun, TenPairsOfEachRecordInTurn) {
    auto base = std::make_unique<StringSpace>();
    const Prepared p = scoreFieldView(*base);
    auto oneStep = std::make_unique<StringSpace>(*base);
    auto general = std::make_unique<StringSpace>(*base);
    const std::uint32_t field = base->top() + 60;

    for (int record = 0; record < 40; ++record) {
        std::array<std::uint8_t, 20> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(kScoreField[i] + record * 37 + i * 11);
        }
        for (StringSpace* s : {oneStep.get(), general.get()}) {
            const auto m = s->memory(field, 20);
            for (std::size_t i = 0; i < 20; ++i) m[i] = bytes[i];
        }
        // Even records in one step of all ten pairs, odd ones pair by pair; the general side
        // always takes the twenty general steps.
        std::array<Integer, 10> all{};
        if (record % 2 == 0) {
            ASSERT_TRUE(integersFromPairs(*oneStep, p.text, 1, all)) << "record " << record;
        }
        for (int pair = 0; pair < 10; ++pair) {
            SCOPED_TRACE("record " + std::to_string(record) + " pair " + std::to_string(pair));
            const auto start = static_cast<std::int16_t>(2 * pair + 1);
            const auto at = 2 * static_cast<std::size_t>(pair);
            const int expected = pairValue(bytes[at], bytes[at + 1]);
            if (record % 2 == 1) {
                const std::optional<Integer> got = integerFromPair(*oneStep, p.text, start);
                ASSERT_TRUE(got.has_value());
                all[static_cast<std::size_t>(pair)] = *got;
            }
            const GeneralOutcome two = twoSteps(*general, p.text, start);
            EXPECT_EQ(all[static_cast<std::size_t>(pair)].value(), expected);
            EXPECT_EQ(two.value, expected);
            if (record % 2 == 1) {
                ASSERT_NO_FATAL_FAILURE(expectSameSpaces(*oneStep, *general, p.held, false));
            }
        }
        ASSERT_NO_FATAL_FAILURE(expectSameSpaces(*oneStep, *general, p.held, false));
        // Between records the report makes texts of its own (a line of the page, a date):
        // a few requests of other lengths, on both.
        Twin t(*oneStep, *general, {});
        ASSERT_NO_FATAL_FAILURE(t.make(static_cast<std::int16_t>(1 + record % 5), 0x11));
        ASSERT_NO_FATAL_FAILURE(t.make(39, 0x22));
        ASSERT_NO_FATAL_FAILURE(t.make(10, 0x33));
        while (!t.held.empty()) t.release(t.held.size() - 1);
        ASSERT_NO_FATAL_FAILURE(t.check());
        *oneStep = *t.x;
        *general = *t.y;
    }
    expectSameLaterRequests(*oneStep, *general, p.held);
}

// The pass on its own: temporaries made and at once released, one after another, for lengths
// that round up and lengths that do not; the slot used is free again and the next making gets
// the stamp after all of theirs.
TEST(MakeAndReleaseTemporaries, IsMakingsAndReleasesOfTheSameLength) {
    for (const std::int16_t n : {std::int16_t{1}, std::int16_t{2}, std::int16_t{3}, std::int16_t{9},
                                 std::int16_t{255}, std::int16_t{4000}}) {
        for (const int times : {1, 2, 5, 10, 300}) {
            SCOPED_TRACE("length " + std::to_string(n) + ", " + std::to_string(times) + " times");
            // From a state with a text held in slot 0 and the last placement at a free piece.
            auto base = std::make_unique<StringSpace>();
            const Held held{repeatChar(*base, 3, 'h')};
            releaseText(*base, repeatChar(*base, 4000, 7));
            auto passed = std::make_unique<StringSpace>(*base);
            auto made = std::make_unique<StringSpace>(*base);
            ASSERT_TRUE(passed->makeAndReleaseTemporaries(n, times));
            for (int i = 0; i < times; ++i) {
                std::span<std::uint8_t> fill;
                made->release(made->makeTemporary(n, fill));
            }
            EXPECT_EQ(passed->temporariesHeld(), 1);
            expectSameSpaces(*passed, *made, held, true);  // nothing was filled in either
            expectSameLaterRequests(*passed, *made, held);
        }
    }
}

// Stamps go 1, 2, ... 2^32 - 1 and then round to 1 again, never 0: a pass of many makings
// moves them as far as that many makings would, across the turn too.
TEST(MakeAndReleaseTemporaries, TheStampGoesRoundPastZero) {
    constexpr int kMost = std::numeric_limits<int>::max();
    struct Turn {
        std::vector<int> passes;  // the makings of each pass, from a new string space
        std::uint32_t next;       // the stamp of the temporary made after them
    };
    // clang-format off
    const std::vector<Turn> cases = {
        {{1}, 2},
        {{kMost}, 0x8000'0000u},
        {{kMost, kMost}, 0xFFFF'FFFFu},        // 2^32 - 2 makings
        {{kMost, kMost, 1}, 1},                // the 2^32 - 1 th is the last before the turn
        {{kMost, kMost, 3}, 3},                // 2^32 - 1, then 1 and 2
        {{kMost, kMost, kMost}, 0x7FFF'FFFFu}, // (3 * (2^31 - 1) + 1) - (2^32 - 1)
    };
    // clang-format on
    for (const Turn& c : cases) {
        auto space = std::make_unique<StringSpace>();
        for (const int times : c.passes) ASSERT_TRUE(space->makeAndReleaseTemporaries(1, times));
        std::span<std::uint8_t> fill;
        const ByteString next = space->makeTemporary(1, fill);
        EXPECT_EQ(next.stamp(), c.next) << c.passes.size() << " passes";
    }
}

TEST(MakeAndReleaseTemporaries, NothingOrLessIsNotPassed) {
    struct Request {
        std::int16_t n;
        int times;
    };
    for (const Request r : {Request{0, 1}, Request{-1, 1}, Request{-32768, 1}, Request{2, 0},
                            Request{2, -1}, Request{0, 10}}) {
        SCOPED_TRACE(std::to_string(r.n) + " bytes " + std::to_string(r.times) + " times");
        auto passed = std::make_unique<StringSpace>();
        const auto before = std::make_unique<StringSpace>(*passed);
        EXPECT_FALSE(passed->makeAndReleaseTemporaries(r.n, r.times));
        expectSameSpaces(*passed, *before, {}, true);
        expectSameLaterRequests(*passed, *before, {});
    }
}

// The two general steps leave a copy of the pair in the four bytes they free, and so does the
// one-step decoding: byte for byte, inside free pieces too, the areas are the same.
TEST(PairDecodingRawArea, FreedPieceHoldsThePairByteForByte) {
    auto oneStep = std::make_unique<StringSpace>();
    auto general = std::make_unique<StringSpace>();
    ASSERT_TRUE(integerFromPair(*oneStep, constantOf(kFF7F), 1).has_value());
    (void)twoSteps(*general, constantOf(kFF7F), 1);
    expectSameSpaces(*oneStep, *general, {}, true);

    // A record's ten pairs in one step: the freed block holds the last pair, as after the
    // general steps for each pair in turn.
    std::array<Integer, 10> scores;
    ASSERT_TRUE(integersFromPairs(*oneStep, constantOf(kScoreField), 1, scores));
    for (std::int16_t start = 1; start < 20; start += 2)
        (void)twoSteps(*general, constantOf(kScoreField), start);
    expectSameSpaces(*oneStep, *general, {}, true);
}

}  // namespace
}  // namespace brenk::values
