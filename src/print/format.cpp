#include "print/format.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/error.hpp"
#include "print/context.hpp"

namespace brenk::print {

namespace {

// 10 to the power 0 to 16: a whole number below kPowersOfTen[k] has at most k digits.
constexpr std::array<std::uint64_t, 17> kPowersOfTen = [] {
    std::array<std::uint64_t, 17> powers{};
    std::uint64_t p = 1;
    for (auto& power : powers) {
        power = p;
        p *= 10;
    }
    return powers;
}();

constexpr std::array<char, 16> kSixteenBlanks = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                                 ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// "00" to "99", two bytes each.
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Appends bytes to a fixed buffer.
struct Out {
    std::span<char, kMaxRendering> buffer;
    std::size_t size = 0;
    void put(char c) {
        if (size < buffer.size()) buffer[size++] = c;
    }
    void put(const char* text, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) put(text[i]);
    }
    void blanks(int n) {
        for (int i = 0; i < n; ++i) put(' ');
    }
};

// The exact decimal form of a magnitude of at least 1 that a single-precision value holds:
// integer digits, then a point, then enough fraction digits to be exact for such values.
// Returns the number of integer digits; `text` holds the digits without the point.
int exactDigits(double magnitude, std::array<char, kMaxRendering>& text, std::size_t& length) {
    std::array<char, 2 * kMaxRendering> printed{};
    const int n = std::snprintf(printed.data(), printed.size(), "%.12f", magnitude);
    int integerDigits = 0;
    length = 0;
    bool seenPoint = false;
    for (int i = 0; i < n && length < text.size(); ++i) {
        const char c = printed[static_cast<std::size_t>(i)];
        if (c == '.') {
            seenPoint = true;
            continue;
        }
        text[length++] = c;
        if (!seenPoint) ++integerDigits;
    }
    return integerDigits;
}

// The exponent form for a field of `width`: m mantissa digits of |value| rounded with halves
// away from zero, a carry to m + 1 digits keeping the first m and raising the exponent.
void writeExponentForm(Out& out, double value, int width) {
    const bool negative = value < 0;
    const int m = width - 1 < 1 ? 1 : width - 1;
    std::array<char, kMaxRendering> digits{};
    std::size_t count = 0;
    const int integerDigits = exactDigits(std::fabs(value), digits, count);
    int exponent = integerDigits - m;

    std::array<char, kMaxRendering> mantissa{};
    for (int i = 0; i < m; ++i) {
        mantissa[static_cast<std::size_t>(i)] =
            static_cast<std::size_t>(i) < count ? digits[static_cast<std::size_t>(i)] : '0';
    }
    const bool roundUp =
        static_cast<std::size_t>(m) < count && digits[static_cast<std::size_t>(m)] >= '5';
    if (roundUp) {
        int i = m - 1;
        for (; i >= 0; --i) {
            char& d = mantissa[static_cast<std::size_t>(i)];
            if (d == '9') {
                d = '0';
            } else {
                ++d;
                break;
            }
        }
        if (i < 0) {
            // 99..9 carried to 100..0: keep its first m digits.
            mantissa[0] = '1';
            for (int j = 1; j < m; ++j) mantissa[static_cast<std::size_t>(j)] = '0';
            ++exponent;
        }
    }

    if (width >= 2) {
        out.put(negative ? '-' : ' ');
    } else if (negative) {
        // Even the exponent form does not fit: one more overflow mark before the sign.
        out.put('%');
        out.put('-');
    }
    out.put(mantissa.data(), static_cast<std::size_t>(m));
    out.put('E');
    out.put('+');
    out.put(static_cast<char>('0' + exponent / 10));
    out.put(static_cast<char>('0' + exponent % 10));
}

// The decimal digits of a whole magnitude of at least 1, without leading zeros. Magnitudes
// below 2^63 (every score, and far more) are converted in integer arithmetic; larger ones
// through the C library, which prints a double's exact value.
int wholeDigits(double magnitude, std::array<char, kMaxRendering>& digits) {
    if (magnitude < 9.2e18) {
        auto v = static_cast<std::uint64_t>(magnitude);
        std::array<char, 20> reversed;  // the first n are written
        std::size_t n = 0;
        do {
            reversed[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        for (std::size_t i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
        return static_cast<int>(n);
    }
    return std::snprintf(digits.data(), digits.size(), "%.0f", magnitude);
}

// Counts the run of "#" at `position` and moves past it.
int scanField(std::span<const std::uint8_t> text, std::size_t& position) {
    int width = 0;
    while (position < text.size() && text[position] == kDigitMark) {
        ++width;
        ++position;
    }
    if (width > kMaxFieldWidth) base::raiseError(base::ErrorCode::IllegalFunctionCall);
    return width;
}

// Whether the format is one field and nothing else: 1 to 8 "#" (longer fields take the
// general scan, which also refuses a field of more than 24).
bool wholeTextOneField(std::span<const std::uint8_t> text) {
    return !text.empty() && text.size() <= 8 &&
           std::all_of(text.begin(), text.end(), [](std::uint8_t b) { return b == kDigitMark; });
}

}  // namespace

std::size_t renderNumber(double value, int width, std::span<char, kMaxRendering> buffer) {
    const bool negative = value < 0;
    const double half = std::fabs(value) + 0.5;
    const int signLength = negative ? 1 : 0;

    // The usual case, a whole number of at most ten digits that fits its field or overflows it
    // by at most four positions, is written here directly, right-justified, digits from the
    // right. Rounding is the truncation of |v| + 1/2, which for such a value is its floor.
    if (half >= 1 && half < 1e10) {
        auto v = static_cast<std::uint64_t>(half);
        if (!negative && v < 1000 && width >= 3 && width <= 16) {
            // A score and the like: sixteen blanks, its three right-justified positions at the
            // end of the field (and one blank after the field, past what is written).
            std::memcpy(buffer.data(), kSixteenBlanks.data(), kSixteenBlanks.size());
            std::memcpy(buffer.data() + width - 3, &kThreeDigitFields[4 * v], 4);
            return static_cast<std::size_t>(width);
        }
        if (width <= 16 && v < kPowersOfTen[static_cast<std::size_t>(width - signLength)]) {
            // It fits: the field is blanks, then the sign, then the digits, written from the
            // right over sixteen blanks.
            std::memcpy(buffer.data(), kSixteenBlanks.data(), kSixteenBlanks.size());
            char* to = buffer.data() + width;
            while (v >= 100) {
                const std::uint64_t pair = v % 100;
                v /= 100;
                to -= 2;
                to[0] = kDigitPairs[2 * pair];
                to[1] = kDigitPairs[2 * pair + 1];
            }
            if (v >= 10) {
                to -= 2;
                to[0] = kDigitPairs[2 * v];
                to[1] = kDigitPairs[2 * v + 1];
            } else {
                *--to = static_cast<char>('0' + v);
            }
            if (negative) *--to = '-';
            return static_cast<std::size_t>(width);
        }
        std::array<char, 10> digits;  // the last ones, from `first` on, are written
        std::size_t first = digits.size();
        while (v >= 100) {
            const std::uint64_t pair = v % 100;
            v /= 100;
            first -= 2;
            digits[first] = kDigitPairs[2 * pair];
            digits[first + 1] = kDigitPairs[2 * pair + 1];
        }
        if (v >= 10) {
            first -= 2;
            digits[first] = kDigitPairs[2 * v];
            digits[first + 1] = kDigitPairs[2 * v + 1];
        } else {
            digits[--first] = static_cast<char>('0' + v);
        }
        const int length = signLength + static_cast<int>(digits.size() - first);
        if (length - width <= 4) {
            char* to = buffer.data();
            if (length <= width) {
                for (int i = length; i < width; ++i) *to++ = ' ';
            } else {
                *to++ = '%';
            }
            if (negative) *to++ = '-';
            for (std::size_t i = first; i < digits.size(); ++i) *to++ = digits[i];
            return static_cast<std::size_t>(to - buffer.data());
        }
    }

    Out out{buffer};
    const double magnitude = std::floor(half);

    if (magnitude == 0) {
        if (signLength < width) {
            out.blanks(width - 1 - signLength);
            if (negative) out.put('-');
            out.put('0');
        } else {
            out.put('-');
        }
        return out.size;
    }

    std::array<char, kMaxRendering> digits;  // filled by wholeDigits
    const int n = wholeDigits(magnitude, digits);
    const int length = signLength + n;
    if (length <= width) {
        out.blanks(width - length);
    } else {
        out.put('%');
        if (length - width > 4) {
            writeExponentForm(out, value, width);
            return out.size;
        }
    }
    if (negative) out.put('-');
    out.put(digits.data(), static_cast<std::size_t>(n));
    return out.size;
}

void formatNumber(Context& run, NumberFormat& format, values::Single value, Channel channel) {
    const std::span<const std::uint8_t> text = run.strings.bytes(format.formatText);
    std::size_t position = format.scanPosition;
    int width = 0;

    if (format.pendingWidth) {
        width = *format.pendingWidth;
        format.pendingWidth.reset();
    } else if (wholeTextOneField(text)) {
        // The usual format such as "###": no literal bytes, and no field waits after this one.
        width = static_cast<int>(text.size());
        position = text.size();
        format.scanPosition = static_cast<std::uint16_t>(position);
    } else {
        // A new pass through the format: its leading literal bytes, then its first field.
        position = 0;
        format.scanPosition = 0;
        while (position < text.size() && text[position] != kDigitMark) {
            putByte(run, channel, text[position]);
            format.scanPosition = static_cast<std::uint16_t>(++position);
        }
        if (position == text.size()) base::raiseError(base::ErrorCode::IllegalFunctionCall);
        width = scanField(text, position);
        format.scanPosition = static_cast<std::uint16_t>(position);
    }

    std::array<char, kMaxRendering> rendered;  // the first `count` are written
    const std::size_t count = renderNumber(value.value(), width, rendered);
    const std::span<const std::uint8_t> digits(
        reinterpret_cast<const std::uint8_t*>(rendered.data()), count);
    putBytes(run, channel, digits);

    // The literal bytes after the field belong to this item; the next field waits for the next.
    while (position < text.size() && text[position] != kDigitMark) {
        putByte(run, channel, text[position]);
        format.scanPosition = static_cast<std::uint16_t>(++position);
    }
    if (position < text.size()) {
        const int next = scanField(text, position);
        format.scanPosition = static_cast<std::uint16_t>(position);
        format.pendingWidth = static_cast<std::uint8_t>(next);
    }
}

}  // namespace brenk::print
