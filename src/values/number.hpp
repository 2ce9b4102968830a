// The three kinds of number: 16-bit integers, singles (24-bit significand) and doubles, on one
// exponent range (magnitudes 2^-128 up to just below 2^127), with one unsigned zero and no
// infinities or not-a-number values. Only the conversions and operations the report program
// needs exist, so that any other mixing of the kinds does not compile.
//
// A single is held in a host double that always carries a value with at most 24 significant
// bits; every operation rounds its exact result to 24 bits (nearest, ties to even) and then
// applies the range. A double is a host double (53-bit significand) on the same range.
#pragma once

#include <compare>
#include <cstdint>

namespace brenk::values {

class Integer {
  public:
    constexpr Integer() = default;
    constexpr explicit Integer(std::int16_t v) : value_(v) {}
    constexpr std::int16_t value() const { return value_; }
    friend constexpr bool operator==(Integer, Integer) = default;
    friend constexpr auto operator<=>(Integer, Integer) = default;

    // The 16-bit sum that wraps from 32767 to -32768 without an error (the record number's
    // increment).
    friend constexpr Integer wrappingSum(Integer a, Integer b) {
        return Integer(static_cast<std::int16_t>(static_cast<std::uint16_t>(
            static_cast<std::uint16_t>(a.value_) + static_cast<std::uint16_t>(b.value_))));
    }

  private:
    std::int16_t value_ = 0;
};

// The limits of the range shared by singles and doubles.
inline constexpr double kSmallestMagnitude = 0x1p-128;            // about 2.9387359e-39
inline constexpr double kLargestSingle = 0x0.ffffffp127;          // (1 - 2^-24) * 2^127
inline constexpr double kLargestDouble = 0x0.fffffffffffff8p127;  // (1 - 2^-53) * 2^127

class Single {
  public:
    constexpr Single() = default;
    // Every integer converts exactly.
    static constexpr Single fromInteger(Integer i) {
        return Single(static_cast<double>(i.value()));
    }
    // A literal constant of the program (1.0, 5.0, 9.0 ...), rounded to 24 bits; "Overflow"
    // beyond the range, zero below it.
    static Single constant(double v);

    // The value, for formatting and comparison.
    constexpr double value() const { return value_; }

    // Sum, rounded to the nearest single (ties to even); "Overflow" beyond the range, zero
    // below the smallest magnitude.
    friend Single operator+(Single a, Single b);
    // x times 2^k; exact; "Overflow" beyond the range, zero below it.
    Single timesPowerOfTwo(int k) const;
    friend constexpr bool operator<=(Single a, Single b) { return a.value_ <= b.value_; }
    friend constexpr bool operator==(Single a, Single b) { return a.value_ == b.value_; }

  private:
    constexpr explicit Single(double v) : value_(v) {}
    double value_ = 0.0;
};

class Double {
  public:
    constexpr Double() = default;
    // A byte count, exactly (file sizes are below 2^32).
    static constexpr Double fromByteCount(std::uint32_t bytes) {
        return Double(static_cast<double>(bytes));
    }
    // "Overflow" beyond the range, zero below it.
    static Double constant(double v);
    constexpr double value() const { return value_; }
    // Quotient, rounded to nearest; "Division by zero" for a zero divisor (tested first),
    // "Overflow" beyond the range, zero below it.
    friend Double operator/(Double a, Double b);

  private:
    constexpr explicit Double(double v) : value_(v) {}
    double value_ = 0.0;
};

// Nearest integer, halves away from zero; "Overflow" outside -32768..32767, judged on the
// full value.
Integer roundToInteger(Single x);
Integer roundToInteger(Double x);

}  // namespace brenk::values
