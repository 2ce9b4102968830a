// The string space: temporary slots, placement, compaction, exhaustion, file memory and the
// consistency tests.
#include "values/string_space.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.hpp"
#include "support/raised.hpp"
#include "values/strings.hpp"

namespace brenk::values {
namespace {

using base::ErrorCode;
using base::InternalErrorStop;

using test::raised;

template <typename F>
std::optional<bool> stoppedDuringCompaction(F&& f) {
    try {
        f();
    } catch (const InternalErrorStop& stop) {
        return stop.duringCompaction;
    }
    return std::nullopt;
}

class StringSpaceTest : public testing::Test {
  protected:
    StringSpace& s() { return *space; }

    // Variable `id` holds `length` copies of `byte`.
    void fill(VariableId id, std::int16_t length, std::uint8_t byte) {
        assignText(s(), id, repeatChar(s(), length, byte));
    }
    void clear(VariableId id) { assignText(s(), id, ByteString()); }
    // Where a text's bytes lie in the area.
    std::ptrdiff_t offsetOf(const ByteString& text) {
        return s().bytes(text).data() - s().rawArea().data();
    }
    std::uint16_t headerBefore(const ByteString& text) {
        const auto at = static_cast<std::size_t>(offsetOf(text) - 2);
        return static_cast<std::uint16_t>(s().rawArea()[at] | (s().rawArea()[at + 1] << 8));
    }
    // The text is `length` copies of `byte`.
    bool holds(const ByteString& text, std::size_t length, std::uint8_t byte) {
        const auto b = s().bytes(text);
        if (b.size() != length) return false;
        for (auto c : b) {
            if (c != byte) return false;
        }
        return true;
    }

    std::unique_ptr<StringSpace> space = std::make_unique<StringSpace>();
};

TEST_F(StringSpaceTest, FifteenTemporariesAreHeldButNotSixteen) {
    std::vector<ByteString> held;
    held.reserve(kTemporarySlots);
    for (int i = 0; i < kTemporarySlots; ++i) {
        held.push_back(
            repeatChar(s(), static_cast<std::int16_t>(i + 1), static_cast<std::int16_t>('a' + i)));
    }
    EXPECT_EQ(s().temporariesHeld(), 15);
    EXPECT_EQ(raised([&] { charText(s(), 65); }), ErrorCode::StringFormulaTooComplex);
    // An empty result takes no slot, so it is still possible.
    EXPECT_TRUE(blanks(s(), 0).empty());
    EXPECT_TRUE(substring(s(), ByteString::constant("abc"), 1, 0).empty());
    for (int i = 0; i < kTemporarySlots; ++i) {
        EXPECT_TRUE(holds(held[i], i + 1, static_cast<std::uint8_t>('a' + i)));
    }
    EXPECT_EQ(s().temporariesHeld(), 15);

    s().releaseAllTemporaries();
    EXPECT_EQ(s().temporariesHeld(), 0);
    EXPECT_EQ(s().checkConsistency(), StringSpace::kAreaBytes);
    EXPECT_TRUE(holds(charText(s(), 66), 1, 66));
}

TEST_F(StringSpaceTest, ARequestThatFitsOnlyAfterCompactionSucceedsAndMovedTextsKeepTheirBytes) {
    // 30 variables of 2000 bytes and three held temporaries among them, then every other
    // variable freed: no free piece holds 5000 bytes, all of them together do.
    std::vector<ByteString> temporaries;
    for (VariableId id = 0; id < 30; ++id) {
        fill(id, 2000, static_cast<std::uint8_t>(id + 1));
        if (id % 10 == 4) temporaries.push_back(repeatChar(s(), 100, 0xE0 + id));
    }
    for (VariableId id = 0; id < 30; id += 2) clear(id);
    const auto freeBefore = s().checkConsistency();
    EXPECT_EQ(freeBefore, StringSpace::kAreaBytes - 15 * 2002 - 3 * 102);

    const ByteString big = repeatChar(s(), 5000, 0x55);
    EXPECT_TRUE(holds(big, 5000, 0x55));
    for (VariableId id = 1; id < 30; id += 2) {
        SCOPED_TRACE(static_cast<int>(id));
        const ByteString v = s().variable(id);
        EXPECT_EQ(v.kind(), TextKind::Variable);
        EXPECT_TRUE(holds(v, 2000, static_cast<std::uint8_t>(id + 1)));
        EXPECT_EQ(headerBefore(v), 0x0200 + id);
    }
    for (std::size_t i = 0; i < temporaries.size(); ++i) {
        EXPECT_TRUE(holds(temporaries[i], 100, static_cast<std::uint8_t>(0xE0 + 10 * i + 4)));
        EXPECT_EQ(headerBefore(temporaries[i]), 0x0100 + temporaries[i].slot());
    }
    // The texts now lie back to back from the bottom, in their old order, and the new block
    // follows them.
    EXPECT_EQ(offsetOf(s().variable(1)), 2);
    EXPECT_EQ(offsetOf(big), 15 * 2002 + 3 * 102 + 2);
    EXPECT_EQ(s().checkConsistency(), freeBefore - 5002);
}

TEST_F(StringSpaceTest, ExhaustionIsRaisedOnlyWhenAllFreeSpaceTogetherIsTooSmall) {
    for (VariableId id = 0; id < 30; ++id) fill(id, 2000, static_cast<std::uint8_t>(id + 1));
    for (VariableId id = 0; id < 30; id += 3) clear(id);
    const ByteString held = charText(s(), 7);
    const auto freeBytes = s().checkConsistency();
    ASSERT_EQ(freeBytes % 2, 0u);

    // One more byte than the whole free space can hold with its header.
    EXPECT_EQ(raised([&] { repeatChar(s(), static_cast<std::int16_t>(freeBytes - 1), 1); }),
              ErrorCode::OutOfStringSpace);
    // Nothing was taken or lost.
    EXPECT_EQ(s().temporariesHeld(), 1);
    EXPECT_TRUE(holds(held, 1, 7));
    for (VariableId id = 1; id < 30; ++id) {
        if (id % 3 != 0) {
            EXPECT_TRUE(holds(s().variable(id), 2000, static_cast<std::uint8_t>(id + 1)));
        }
    }
    // Exactly the whole free space fits.
    const ByteString rest = repeatChar(s(), static_cast<std::int16_t>(freeBytes - 2), 9);
    EXPECT_TRUE(holds(rest, freeBytes - 2, 9));
    EXPECT_EQ(s().checkConsistency(), 0u);
    EXPECT_EQ(raised([&] { charText(s(), 1); }), ErrorCode::OutOfStringSpace);
    EXPECT_EQ(s().temporariesHeld(), 2);
}

TEST_F(StringSpaceTest, TheSearchJoinsFreePiecesOnlyAfterSixRequests) {
    // Layout: v0 (100 bytes), a hole of 204 bytes, two big texts, and a free tail of 50
    // bytes; a request of 150 bytes fits only in the hole. With six requests since the end
    // was last reached the search joins and restarts from the bottom, so it lands in the
    // hole; with fewer the area is compacted at once and it lands at the top.
    struct Case {
        bool holeInTwoPieces;  // two 100-byte texts freed, or one of 202 bytes
        std::ptrdiff_t expectedOffset;
    };
    // clang-format off
    const Case cases[] = {
        {true, 102 + 2},  // 6th request: join, restart
        {false, 102 + 32002 + 30054 + 2},  // 5th request: compaction
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holeInTwoPieces);
        s().reset();
        fill(0, 100, 0xA0);
        if (c.holeInTwoPieces) {
            fill(1, 100, 0xA1);
            fill(2, 100, 0xA2);
        } else {
            fill(1, 202, 0xA1);
        }
        fill(3, 32000, 0xA3);
        fill(4, 30052, 0xA4);
        clear(1);
        clear(2);
        ASSERT_EQ(s().checkConsistency(), 204u + 50u);
        const ByteString t = repeatChar(s(), 150, 0xB0);
        EXPECT_EQ(offsetOf(t), c.expectedOffset);
        EXPECT_TRUE(holds(t, 150, 0xB0));
        EXPECT_TRUE(holds(s().variable(0), 100, 0xA0));
        EXPECT_TRUE(holds(s().variable(3), 32000, 0xA3));
        EXPECT_TRUE(holds(s().variable(4), 30052, 0xA4));
        EXPECT_EQ(s().checkConsistency(), 204u + 50u - 152u);
        s().release(t);
    }
}

TEST_F(StringSpaceTest, ADamagedHeaderStopsTheRun) {
    enum class Damage { FreeBit, OtherTemporary, OtherVariable, Zero };
    enum class Then { Release, Compact, Assign };
    struct Case {
        Damage damage;
        Then then;
        bool duringCompaction;
    };
    // clang-format off
    const Case cases[] = {
        {Damage::FreeBit, Then::Release, false},
        {Damage::OtherTemporary, Then::Release, false},
        {Damage::Zero, Then::Release, false},
        {Damage::FreeBit, Then::Compact, true},
        {Damage::OtherTemporary, Then::Compact, true},
        {Damage::OtherVariable, Then::Compact, true},
        {Damage::Zero, Then::Compact, true},
        {Damage::OtherVariable, Then::Assign, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(c.damage) << " " << static_cast<int>(c.then));
        s().reset();
        fill(0, 10, 1);
        const ByteString other = charText(s(), 2);
        const ByteString victim = repeatChar(s(), 6, 3);
        fill(1, 10, 4);
        clear(0);  // a gap, so that compaction has something to move
        const auto at = static_cast<std::size_t>(offsetOf(victim) - 2);
        const std::uint16_t bad = c.damage == Damage::FreeBit          ? 0x8004
                                  : c.damage == Damage::OtherTemporary ? 0x0100 + other.slot()
                                  : c.damage == Damage::OtherVariable  ? 0x0201
                                                                       : 0x0000;
        s().rawArea()[at] = static_cast<std::uint8_t>(bad & 0xFF);
        s().rawArea()[at + 1] = static_cast<std::uint8_t>(bad >> 8);
        const auto result = stoppedDuringCompaction([&] {
            switch (c.then) {
                case Then::Release:
                    s().release(victim);
                    break;
                case Then::Compact:
                    s().reserveTop(128);
                    break;
                case Then::Assign:
                    assignText(s(), 2, victim);
                    break;
            }
        });
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.duringCompaction);
    }
}

TEST_F(StringSpaceTest, ReleasingTwiceOrReleasingAViewNeverCorruptsTheArea) {
    const auto view = s().reserveTop(20);
    ASSERT_TRUE(view.has_value());
    std::memset(s().memory(*view, 20).data(), 'v', 20);
    s().bindView(5, *view, 20);
    fill(6, 8, 'w');

    const ByteString first = repeatChar(s(), 4, 'a');
    const auto firstOffset = offsetOf(first);
    s().release(first);
    // The same slot and the same place are used again by the next temporary.
    const ByteString second = repeatChar(s(), 4, 'b');
    EXPECT_EQ(second.slot(), first.slot());
    EXPECT_EQ(offsetOf(second), firstOffset);
    const auto freeBytes = s().checkConsistency();

    s().release(first);            // stale: left alone
    s().release(s().variable(5));  // a field view
    s().release(s().variable(6));  // a variable
    s().release(ByteString::constant("xyz"));
    s().release(ByteString());
    releaseText(s(), first);

    EXPECT_EQ(s().temporariesHeld(), 1);
    EXPECT_TRUE(holds(second, 4, 'b'));
    EXPECT_TRUE(holds(s().variable(5), 20, 'v'));
    EXPECT_TRUE(holds(s().variable(6), 8, 'w'));
    EXPECT_TRUE(s().bytes(first).empty());
    EXPECT_EQ(s().checkConsistency(), freeBytes);
    // A stale temporary has no bytes for the operations either.
    EXPECT_TRUE(substring(s(), first, 1, 2).empty());
    EXPECT_EQ(raised([&] { integerFromBytes(s(), first); }), ErrorCode::IllegalFunctionCall);
    assignText(s(), 7, first);
    EXPECT_TRUE(s().variable(7).empty());

    s().release(second);
    s().release(second);
    EXPECT_EQ(s().temporariesHeld(), 0);
    EXPECT_EQ(s().checkConsistency(), freeBytes + 6);
}

TEST_F(StringSpaceTest, FileMemoryIsTakenFromTheTopAfterCompaction) {
    fill(0, 1000, 1);
    fill(1, 1000, 2);
    clear(0);
    // 61412 bytes are free but in two pieces; a reservation leaves them one piece below it.
    const auto offset = s().reserveTop(301);  // rounded up to 302
    ASSERT_TRUE(offset.has_value());
    EXPECT_EQ(*offset, StringSpace::kAreaBytes - 302);
    EXPECT_EQ(s().top(), *offset);
    EXPECT_EQ(offsetOf(s().variable(1)), 2);  // moved down by the compaction
    EXPECT_TRUE(holds(s().variable(1), 1000, 2));
    EXPECT_EQ(s().checkConsistency(), StringSpace::kAreaBytes - 302 - 1002);

    // Texts no longer reach into the file memory.
    fill(2, 32000, 3);
    const auto freeBytes = s().checkConsistency();
    ASSERT_EQ(freeBytes, StringSpace::kAreaBytes - 302 - 1002 - 32002);
    EXPECT_EQ(raised([&] { repeatChar(s(), static_cast<std::int16_t>(freeBytes - 1), 0); }),
              ErrorCode::OutOfStringSpace);
    // A reservation larger than what is left is refused and changes nothing.
    EXPECT_FALSE(s().reserveTop(freeBytes + 1).has_value());
    EXPECT_EQ(s().top(), *offset);
    EXPECT_FALSE(s().reserveTop(0xFFFFFFFFu).has_value());
    // Exactly what is left can be taken.
    const auto rest = s().reserveTop(freeBytes);
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(*rest, 1002u + 32002u);
    EXPECT_EQ(s().checkConsistency(), 0u);
    EXPECT_TRUE(holds(s().variable(1), 1000, 2));

    // Views and memory outside the reservation are refused.
    EXPECT_THROW(s().bindView(2, 1000, 4), std::out_of_range);
    EXPECT_THROW(s().memory(StringSpace::kAreaBytes - 2, 4), std::out_of_range);
    EXPECT_THROW(s().bindView(2, StringSpace::kAreaBytes - 2, 4), std::out_of_range);

    s().reset();
    EXPECT_EQ(s().top(), StringSpace::kAreaBytes);
    EXPECT_EQ(s().checkConsistency(), StringSpace::kAreaBytes);
    EXPECT_TRUE(s().variable(1).empty());
}

TEST_F(StringSpaceTest, AVariableOwnsACopyOfAViewAndOfItself) {
    const auto record = s().reserveTop(80);
    ASSERT_TRUE(record.has_value());
    auto buffer = s().memory(*record, 80);
    std::memset(buffer.data(), 'A', 80);
    s().bindView(0, *record + 30, 10);
    const ByteString view = s().variable(0);
    EXPECT_EQ(view.kind(), TextKind::FieldView);

    assignText(s(), 1, view);
    assignText(s(), 2, s().variable(1));
    assignText(s(), 2, s().variable(2));  // itself: still its own copy
    std::memset(buffer.data(), 'B', 80);  // the next record

    EXPECT_TRUE(holds(s().variable(0), 10, 'B'));
    EXPECT_TRUE(holds(s().variable(1), 10, 'A'));
    EXPECT_TRUE(holds(s().variable(2), 10, 'A'));
    EXPECT_EQ(s().temporariesHeld(), 0);
    // Two blocks of 12 bytes in use.
    EXPECT_EQ(s().checkConsistency(), StringSpace::kAreaBytes - 80 - 24);

    // Binding a variable that owned a block frees the block.
    s().bindView(1, *record, 30);
    EXPECT_EQ(s().checkConsistency(), StringSpace::kAreaBytes - 80 - 12);
    EXPECT_TRUE(holds(s().variable(1), 30, 'B'));
}

}  // namespace
}  // namespace brenk::values
