// A quick hash of a file's bytes, to tell whether a file is one seen before (the packaged font
// the build's code page subset was made from): FNV-1a over its 8-byte words, little-endian,
// then its last bytes, a few instructions for every 8 bytes. Not a guard against a file made to
// collide. A file read in pieces hashes piece by piece, each piece's hash the start of the next,
// where every piece but the last is a whole number of 8-byte words.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace brenk::base {

constexpr std::uint64_t kFileHashStart = 14695981039346656037ull;

inline std::uint64_t fileHash(std::span<const std::uint8_t> bytes,
                              std::uint64_t hash = kFileHashStart) {
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        hash = (hash ^ word) * 1099511628211ull;
    }
    for (; at < bytes.size(); ++at) hash = (hash ^ bytes[at]) * 1099511628211ull;
    return hash;
}

}  // namespace brenk::base
