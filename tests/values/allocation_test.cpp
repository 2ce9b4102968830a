// The record path allocates nothing: substring of a 20-byte field view, then integerFromBytes.
// This file replaces the global operator new for the whole test program; it counts only while
// a test asks it to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "values/string_space.hpp"
#include "values/strings.hpp"

namespace {

bool counting = false;
std::size_t allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace brenk::values {
namespace {

TEST(RecordPath, DecodingScoresAllocatesNothing) {
    auto space = std::make_unique<StringSpace>();
    const auto offset = space->reserveTop(80);
    ASSERT_TRUE(offset);
    auto record = space->memory(*offset, 80);
    for (std::size_t i = 0; i < 20; ++i) record[56 + i] = static_cast<std::uint8_t>(i + 1);
    space->bindView(5, *offset + 56, 20);

    int sum = 0;
    allocations = 0;
    counting = true;
    for (int pass = 0; pass < 100; ++pass) {
        for (std::int16_t i = 0; i < 10; ++i) {
            const ByteString pair =
                substring(*space, space->variable(5), static_cast<std::int16_t>(2 * i + 1), 2);
            sum += integerFromBytes(*space, pair).value();
        }
    }
    counting = false;
    EXPECT_EQ(allocations, 0u);
    // Each pair (2i+1, 2i+2) is read low byte first: (2i+1) + 256 * (2i+2).
    int expected = 0;
    for (int i = 0; i < 10; ++i) expected += (2 * i + 1) + 256 * (2 * i + 2);
    EXPECT_EQ(sum, 100 * expected);
    EXPECT_EQ(space->temporariesHeld(), 0);
}

TEST(StringSpaceOperations, AllocateNothingAfterConstruction) {
    auto space = std::make_unique<StringSpace>();
    allocations = 0;
    counting = true;
    const auto record = space->reserveTop(128);
    space->bindView(31, *record, 20);
    for (VariableId id = 0; id < 30; ++id) {
        assignText(*space, id, repeatChar(*space, 2000, static_cast<std::int16_t>(id)));
    }
    for (VariableId id = 0; id < 30; id += 2) assignText(*space, id, ByteString());
    // Fits only after the join and the compaction.
    const ByteString big = blanks(*space, 5000);
    assignText(*space, 1, ByteString::constant("copied"));
    assignText(*space, 3, space->variable(31));
    const ByteString held = substring(*space, space->variable(5), 10, 100);
    space->release(big);
    space->release(big);
    space->releaseAllTemporaries();
    const auto freeBytes = space->checkConsistency();
    space->reset();
    counting = false;
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(record.has_value());
    EXPECT_TRUE(held.isTemporary());
    EXPECT_GT(freeBytes, 0u);
}

}  // namespace
}  // namespace brenk::values
