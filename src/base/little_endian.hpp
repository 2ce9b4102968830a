// Words stored low byte first, as the PC stores them (file control blocks, the string space's
// block headers) and as the byte scanners read eight bytes at a time. On a little-endian host
// a word is loaded and stored whole, so that one stored and loaded again at once is not put
// back together from single bytes.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace brenk::base {

template <class Word>
Word byteSwapped(Word v) {
    static_assert(std::is_unsigned_v<Word> &&
                  (sizeof(Word) == 2 || sizeof(Word) == 4 || sizeof(Word) == 8));
    if constexpr (sizeof(Word) == 2) return __builtin_bswap16(v);
    if constexpr (sizeof(Word) == 4) return __builtin_bswap32(v);
    if constexpr (sizeof(Word) == 8) return __builtin_bswap64(v);
}

// The word whose low byte is at `at`.
template <class Word>
[[gnu::always_inline]] inline Word loadLittle(const std::uint8_t* at) {
    Word v;
    std::memcpy(&v, at, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = byteSwapped(v);
    return v;
}

// `v` stored low byte first at `at`.
template <class Word>
[[gnu::always_inline]] inline void storeLittle(std::uint8_t* at, Word v) {
    if constexpr (std::endian::native == std::endian::big) v = byteSwapped(v);
    std::memcpy(at, &v, sizeof v);
}

}  // namespace brenk::base
