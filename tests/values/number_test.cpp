// Numbers: rounding to integers, the record count, single sums and doubling, the range.
#include "values/number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "base/error.hpp"
#include "support/raised.hpp"

namespace brenk::values {
namespace {

using base::ErrorCode;

using test::raised;

struct RoundCase {
    double x;
    std::optional<std::int16_t> expected;  // nothing: "Overflow"
};

// clang-format off
const RoundCase kRoundCases[] = {
    {0.0, 0},
    {0.4, 0},
    {-0.4, 0},
    {0.5, 1},
    {-0.5, -1},
    {1.5, 2},
    {2.5, 3},
    {3.5, 4},
    {-1.5, -2},
    {-2.5, -3},
    {-3.5, -4},
    {12.5, 13},
    {0.49999994, 0},
    {-0.49999994, 0},
    {32767.0, 32767},
    {32767.4, 32767},
    {32767.5, {}},
    {-32768.0, -32768},
    {-32768.4, -32768},
    {-32767.5, -32768},
    {-32768.5, {}},
    {1e10, {}},
    {-1e10, {}},
};
// clang-format on

TEST(RoundToInteger, HalvesGoAwayFromZeroAndTheRangeIsJudgedOnTheFullValue) {
    for (const auto& c : kRoundCases) {
        SCOPED_TRACE(c.x);
        const auto check = [&](auto number) {
            if (c.expected) {
                EXPECT_EQ(roundToInteger(number).value(), *c.expected);
            } else {
                EXPECT_EQ(raised([&] { roundToInteger(number); }), ErrorCode::Overflow);
            }
        };
        check(Double::constant(c.x));
        // Every case is also a single: the values are exact at 24 bits or round to a value
        // on the same side of the rounding boundary.
        check(Single::constant(c.x));
    }
}

TEST(RoundToInteger, ADoubleIsJudgedBeyondSinglePrecision) {
    // 32767.5 less a tiny step is below the overflow limit as a double; as a single it would
    // round to 32767.5 and overflow.
    EXPECT_EQ(roundToInteger(Double::constant(32767.5 - 0x1p-30)).value(), 32767);
    EXPECT_EQ(roundToInteger(Double::constant(-32768.5 + 0x1p-30)).value(), -32768);
    EXPECT_EQ(roundToInteger(Double::constant(0.5 - 0x1p-40)).value(), 0);
}

// floor((L + 40) / 80) worked in integers, the rule the record count must follow.
std::optional<std::int16_t> expectedRecordCount(std::uint32_t length) {
    const std::uint64_t count = (static_cast<std::uint64_t>(length) + 40) / 80;
    if (count > 32767) return std::nullopt;
    return static_cast<std::int16_t>(count);
}

TEST(RecordCount, IsTheFileLengthOverEightyRounded) {
    const std::uint32_t lengths[] = {0,   39,  40,      79,      80,      119,     120,        199,
                                     200, 800, 2621320, 2621399, 2621400, 2621479, 4294967295u};
    // The values the rule gives, worked by hand, for the lengths above.
    const std::optional<std::int16_t> byHand[] = {0, 0,  1,     1,     1,  1,  2, 2,
                                                  3, 10, 32767, 32767, {}, {}, {}};
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        SCOPED_TRACE(lengths[i]);
        EXPECT_EQ(expectedRecordCount(lengths[i]), byHand[i]);
        const auto count = [&] {
            return roundToInteger(Double::fromByteCount(lengths[i]) / Double::constant(80.0));
        };
        if (byHand[i]) {
            EXPECT_EQ(count().value(), *byHand[i]);
        } else {
            EXPECT_EQ(raised(count), ErrorCode::Overflow);
        }
    }
}

TEST(RecordCount, FollowsTheRuleAroundEveryHalfRecordBoundary) {
    // Every length within two bytes of a half-record boundary, across the whole range.
    for (std::uint32_t boundary = 40; boundary < 2621400; boundary += 80 * 997) {
        for (std::uint32_t length = boundary - 2; length <= boundary + 2; ++length) {
            SCOPED_TRACE(length);
            EXPECT_EQ(
                roundToInteger(Double::fromByteCount(length) / Double::constant(80.0)).value(),
                *expectedRecordCount(length));
        }
    }
}

TEST(Double, QuotientErrors) {
    EXPECT_EQ(raised([] { Double::fromByteCount(80) / Double::constant(0.0); }),
              ErrorCode::DivisionByZero);
    EXPECT_EQ(raised([] { Double::constant(0.0) / Double::constant(0.0); }),
              ErrorCode::DivisionByZero);
    EXPECT_EQ(raised([] { Double::constant(1e38) / Double::constant(1e-10); }),
              ErrorCode::Overflow);
    // Below the smallest magnitude: zero, no error.
    EXPECT_EQ((Double::constant(1e-38) / Double::constant(1e10)).value(), 0.0);
    EXPECT_EQ(raised([] { Double::constant(1e39); }), ErrorCode::Overflow);
}

struct SumCase {
    double a, b, sum;
};

TEST(Single, SumsRoundToTwentyFourBitsTiesToEven) {
    // clang-format off
    const SumCase cases[] = {
        {9.0, 1.0, 10.0},
        {1.0, 1.0, 2.0},
        {16777216.0, 1.0, 16777216.0},  // tie, 2^24 is even
        {16777218.0, 1.0, 16777220.0},  // tie, goes to the even significand
        {16777215.0, 1.0, 16777216.0},  // exact
        {16777216.0, 2.0, 16777218.0},  // exact
        {16777216.0, 3.0, 16777220.0},  // tie between ...218 and ...220: even is ...220
        {-16777216.0, -1.0, -16777216.0},
        {5.0, -5.0, 0.0},
        {0.0, 0.0, 0.0},
        {1.0, 0x1p-24, 1.0},  // tie, stays at 1
        {1.0, 0x1p-23, 1.0 + 0x1p-23},  // exact
        {1.0, 3 * 0x1p-25, 1.0 + 0x1p-23},  // above half an ulp
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " + " << c.b);
        EXPECT_EQ((Single::constant(c.a) + Single::constant(c.b)).value(), c.sum);
    }
}

TEST(Single, RangeEnds) {
    const Single big = Single::constant(1e38);
    EXPECT_EQ(raised([&] { big + big; }), ErrorCode::Overflow);
    EXPECT_EQ(raised([&] { big.timesPowerOfTwo(1); }), ErrorCode::Overflow);
    EXPECT_EQ(raised([] { Single::constant(1.8e38); }), ErrorCode::Overflow);
    // The largest single stays, and rounding up to 2^127 overflows.
    EXPECT_EQ(Single::constant(0x0.ffffffp127).value(), 0x0.ffffffp127);
    EXPECT_EQ(raised([] { Single::constant(0x0.fffffffp127); }), ErrorCode::Overflow);
    // Below 2^-128: zero, and the zero has no sign.
    EXPECT_EQ(Single::constant(0x1p-128).value(), 0x1p-128);
    EXPECT_EQ(Single::constant(0x1p-129).value(), 0.0);
    EXPECT_FALSE(std::signbit(Single::constant(-0x1p-129).value()));
    EXPECT_EQ(Single::constant(0x1p-128).timesPowerOfTwo(-1).value(), 0.0);
    const Single tiny = Single::constant(0x1p-128);
    EXPECT_FALSE(std::signbit((tiny + Single::constant(-0x1p-128)).value()));
    EXPECT_FALSE(std::signbit(Single::constant(-0.0).value()));
}

TEST(Single, DoublingAndComparison) {
    EXPECT_EQ(Single::constant(9.0).timesPowerOfTwo(1).value(), 18.0);
    EXPECT_EQ(Single::constant(-4.5).timesPowerOfTwo(1).value(), -9.0);
    EXPECT_EQ(Single().timesPowerOfTwo(1).value(), 0.0);
    // The score positions: i doubled plus one.
    for (std::int16_t i = 0; i <= 9; ++i) {
        const Single position =
            Single::fromInteger(Integer(i)).timesPowerOfTwo(1) + Single::constant(1.0);
        EXPECT_EQ(roundToInteger(position).value(), 2 * i + 1);
    }

    struct Compare {
        double a, b;
        bool lessOrEqual;
    };
    const Compare cases[] = {{5, 5, true},      {6, 5, false},    {-2, -1, true},
                             {-1, -2, false},   {0, 1e-30, true}, {1e-30, 0, false},
                             {-0.0, 0.0, true}, {0.0, -0.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " <= " << c.b);
        EXPECT_EQ(Single::constant(c.a) <= Single::constant(c.b), c.lessOrEqual);
    }
}

TEST(Single, IntegersComeBackUnchanged) {
    for (const int v : {-32768, -1, 0, 1, 32767}) {
        EXPECT_EQ(
            roundToInteger(Single::fromInteger(Integer(static_cast<std::int16_t>(v)))).value(), v);
    }
}

// The kinds mix only through the conversions and operations the program uses.
template <typename A, typename B>
concept Addable = requires(A a, B b) {
    a + b;
};
template <typename A, typename B>
concept Divisible = requires(A a, B b) {
    a / b;
};
template <typename A, typename B>
concept Comparable = requires(A a, B b) {
    a <= b;
};

static_assert(Addable<Single, Single>);
static_assert(!Addable<Single, Double>);
static_assert(!Addable<Double, Double>);
static_assert(!Addable<Integer, Integer>);  // the program's 16-bit sum is wrappingSum
static_assert(!Addable<Single, double>);
static_assert(Divisible<Double, Double>);
static_assert(!Divisible<Single, Single>);
static_assert(!Divisible<Double, Single>);
static_assert(Comparable<Single, Single>);
static_assert(!Comparable<Single, Double>);
static_assert(!Comparable<Single, Integer>);
static_assert(!std::is_convertible_v<Single, Double>);
static_assert(!std::is_convertible_v<Double, Single>);
static_assert(!std::is_convertible_v<Integer, Single>);
static_assert(!std::is_convertible_v<double, Single>);
static_assert(!std::is_convertible_v<Single, double>);
static_assert(!std::is_constructible_v<Single, double>);
static_assert(!std::is_constructible_v<Double, double>);
static_assert(!std::is_convertible_v<std::int16_t, Integer>);
static_assert(!std::is_convertible_v<Integer, std::int16_t>);

TEST(Integer, WrappingSumWrapsWithoutError) {
    EXPECT_EQ(wrappingSum(Integer(32767), Integer(1)).value(), -32768);
    EXPECT_EQ(wrappingSum(Integer(56), Integer(3)).value(), 59);
    EXPECT_EQ(wrappingSum(Integer(-1), Integer(1)).value(), 0);
}

}  // namespace
}  // namespace brenk::values
