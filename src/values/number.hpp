// The three kinds of number: 16-bit integers, singles (24-bit significand) and doubles, on one
// exponent range (magnitudes 2^-128 up to (1 - 2^-24) * 2^127), with one unsigned zero and no
// infinities. Only the conversions and operations the report program needs exist, so that any
// other mixing of the kinds does not compile.
#pragma once

#include <cstdint>

namespace brenk::values {

class Integer {
public:
    constexpr Integer() = default;
    constexpr explicit Integer(std::int16_t v) : value_(v) {}
    constexpr std::int16_t value() const { return value_; }
    friend constexpr bool operator==(Integer, Integer) = default;
    friend constexpr auto operator<=>(Integer, Integer) = default;

private:
    std::int16_t value_ = 0;
};

class Single {
public:
    constexpr Single() = default;
    // Every integer converts exactly.
    static constexpr Single fromInteger(Integer i) { return Single(static_cast<float>(i.value())); }
    // A literal constant of the program (1.0, 5.0, 9.0 ...); must lie in the single range.
    static Single constant(double v);

    // The value, for formatting and comparison.
    constexpr double value() const { return value_; }

    // Sum, rounded to the nearest single (ties to even); "Overflow" beyond the range, zero
    // below the smallest magnitude.
    friend Single operator+(Single a, Single b);
    // x times 2^k; exact; "Overflow" beyond the range.
    Single timesPowerOfTwo(int k) const;
    friend constexpr bool operator<=(Single a, Single b) { return a.value_ <= b.value_; }
    friend constexpr bool operator==(Single a, Single b) { return a.value_ == b.value_; }

private:
    constexpr explicit Single(float v) : value_(v) {}
    float value_ = 0.0f;
};

class Double {
public:
    constexpr Double() = default;
    // A byte count, exactly (file sizes are below 2^32).
    static constexpr Double fromByteCount(std::uint32_t bytes) {
        return Double(static_cast<double>(bytes));
    }
    static Double constant(double v);
    constexpr double value() const { return value_; }
    // Quotient, rounded; "Division by zero" for a zero divisor, "Overflow" beyond the range.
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
