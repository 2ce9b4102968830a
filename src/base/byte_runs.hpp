// Short runs of bytes, the length of the pieces of a report line: the one scanner for printable
// bytes, and a copy with a few moves that may overlap rather than through the library call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/control_bytes.hpp"

namespace brenk::base {

// Whether the eight bytes at `at` hold a control byte (below kFirstPrintable): exactly when
// subtracting 32 from every byte borrows out of one whose top bit was clear. (A borrow into a
// printable byte starts only at a control byte below it.)
[[gnu::always_inline]] inline bool controlByteInWord(const std::uint8_t* at) {
    constexpr std::uint64_t kLows = 0x0101010101010101ull * kFirstPrintable;
    constexpr std::uint64_t kTops = 0x8080808080808080ull;
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return ((word - kLows) & ~word & kTops) != 0;
}

// How many of the n bytes at p, from the first on, are printable (kFirstPrintable and up),
// up to the first control byte. Eight bytes are tested at a time; the last word of a run of
// eight or more may overlap the one before it.
[[gnu::always_inline]] inline std::size_t printableRun(const std::uint8_t* p, std::size_t n) {
    const auto clean = [](const std::uint8_t* at) { return !controlByteInWord(at); };
    std::size_t i = 0;
    if (n >= 8) {
        for (; i + 8 <= n; i += 8)
            if (!clean(p + i)) break;
        if (i + 8 > n && (i == n || clean(p + n - 8))) return n;
    }
    while (i < n && p[i] >= kFirstPrintable) ++i;
    return i;
}

// Whether the sixteen bytes at `at` hold a control byte, tested as one vector of bytes.
[[gnu::always_inline]] inline bool controlByteInSixteen(const std::uint8_t* at) {
    using Sixteen = std::uint8_t __attribute__((vector_size(16)));
    Sixteen bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    const auto below = bytes < kFirstPrintable;  // all ones where a byte is a control byte
    std::uint64_t halves[2];
    std::memcpy(halves, &below, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// Whether all n bytes at p are printable: printableRun(p, n) == n, with every piece of the run
// tested without a stop at each: sixteen bytes at a time from sixteen on (the last piece may
// overlap the one before it), else eight.
[[gnu::always_inline]] inline bool allPrintable(const std::uint8_t* p, std::size_t n) {
    if (n < 8) return printableRun(p, n) == n;
    if (n < 16) return !controlByteInWord(p) && !controlByteInWord(p + n - 8);
    bool control = controlByteInSixteen(p + n - 16);
    for (std::size_t i = 0; i + 16 < n; i += 16) control |= controlByteInSixteen(p + i);
    return !control;
}

// Copies n bytes (0 to 32); the two areas do not overlap.
[[gnu::always_inline]] inline void copyShortRun(std::uint8_t* to, const std::uint8_t* from,
                                                std::size_t n) {
    // The shortest runs, the most common, are tested first.
    if (n < 4) {
        if (n == 0) return;
        // 1 to 3 bytes: the first, the middle and the last (some of them the same).
        const std::uint8_t first = from[0];
        const std::uint8_t middle = from[n / 2];
        const std::uint8_t last = from[n - 1];
        to[0] = first;
        to[n / 2] = middle;
        to[n - 1] = last;
    } else if (n < 8) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n < 16) {
        std::uint64_t head;
        std::uint64_t tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else {
        std::uint8_t head[16];
        std::uint8_t tail[16];
        std::memcpy(head, from, 16);
        std::memcpy(tail, from + n - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + n - 16, tail, 16);
    }
}

}  // namespace brenk::base
