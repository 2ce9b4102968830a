#include "values/number.hpp"

#include <cmath>

#include "base/error.hpp"

namespace brenk::values {
namespace {

using base::ErrorCode;
using base::raiseError;

// x rounded to a 24-bit significand, nearest, ties to the even significand. The input is a
// finite host double.
double roundToSignificand24(double x) {
    if (x == 0.0) return 0.0;
    int exponent = 0;
    const double fraction = std::frexp(x, &exponent);           // 0.5 <= |fraction| < 1
    const double scaled = std::ldexp(std::fabs(fraction), 24);  // exact, in [2^23, 2^24)
    double whole = std::floor(scaled);
    const double rest = scaled - whole;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    const double magnitude = std::ldexp(whole, exponent - 24);
    return x < 0.0 ? -magnitude : magnitude;
}

// Applies the shared range: "Overflow" above `largest`, zero below the smallest magnitude.
double inRange(double x, double largest) {
    if (std::isnan(x) || std::fabs(x) > largest) raiseError(ErrorCode::Overflow);
    if (std::fabs(x) < kSmallestMagnitude) return 0.0;  // also turns -0 into the one zero
    return x;
}

double toSingle(double exact) {
    return inRange(roundToSignificand24(exact), kLargestSingle);
}

Integer roundHalfAwayFromZero(double x) {
    if (std::isnan(x)) raiseError(ErrorCode::Overflow);
    const double magnitude = std::fabs(x);
    if (magnitude < 0.5) return Integer(0);
    const double whole = std::floor(magnitude);
    const double rounded = whole + (magnitude - whole >= 0.5 ? 1.0 : 0.0);
    const double result = x < 0.0 ? -rounded : rounded;
    if (result > 32767.0 || result < -32768.0) raiseError(ErrorCode::Overflow);
    return Integer(static_cast<std::int16_t>(result));
}

}  // namespace

Single Single::constant(double v) {
    return Single(toSingle(v));
}

Single operator+(Single a, Single b) {
    // The host sum of two 24-bit values is rounded once to 53 bits and then to 24; with
    // 53 >= 2 * 24 + 2 that double rounding gives the correctly rounded single sum.
    return Single(toSingle(a.value_ + b.value_));
}

Single Single::timesPowerOfTwo(int k) const {
    if (value_ == 0.0) return *this;
    if (k > 300) raiseError(ErrorCode::Overflow);
    if (k < -300) return Single();
    return Single(inRange(std::ldexp(value_, k), kLargestSingle));
}

Double Double::constant(double v) {
    return Double(inRange(v, kLargestDouble));
}

Double operator/(Double a, Double b) {
    if (b.value_ == 0.0) raiseError(ErrorCode::DivisionByZero);
    return Double(inRange(a.value_ / b.value_, kLargestDouble));
}

Integer roundToInteger(Single x) {
    return roundHalfAwayFromZero(x.value());
}
Integer roundToInteger(Double x) {
    return roundHalfAwayFromZero(x.value());
}

}  // namespace brenk::values
