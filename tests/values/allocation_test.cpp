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

}  // namespace
}  // namespace brenk::values
