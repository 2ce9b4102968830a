#include "base/file_hash.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace brenk::base {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The hash as its definition reads, all at once: lane k takes word k of each 32-byte block;
// then one FNV-1a over the lanes, the bytes after the last block and the length.
std::uint64_t byDefinition(const Bytes& bytes) {
    const std::uint64_t start = 14695981039346656037ull, prime = 1099511628211ull;
    std::uint64_t lanes[4] = {start, start + 1, start + 2, start + 3};
    const std::size_t blocks = bytes.size() / 32;
    for (std::size_t b = 0; b < blocks; ++b)
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint64_t word = 0;
            for (std::size_t i = 0; i < 8; ++i)
                word |= std::uint64_t{bytes[32 * b + 8 * k + i]} << (8 * i);
            lanes[k] = (lanes[k] ^ word) * prime;
        }
    std::uint64_t hash = start;
    for (const std::uint64_t lane : lanes) hash = (hash ^ lane) * prime;
    for (std::size_t i = 32 * blocks; i < bytes.size(); ++i) hash = (hash ^ bytes[i]) * prime;
    return (hash ^ bytes.size()) * prime;
}

Bytes sample(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 167 + i / 97) % 253);
    return bytes;
}

// The bytes given in pieces of any sizes hash as the whole given at once, which is the
// definition's hash.
TEST(FileHash, PiecesOfAnySizeHashAsTheWhole) {
    const std::vector<std::size_t> sizes = {0, 1, 31, 32, 33, 64, 100, 5000, 16384 + 7};
    const std::vector<std::vector<std::size_t>> patterns = {{1},  {7},    {31},           {32},
                                                            {33}, {1000}, {3, 29, 64, 1}, {16384}};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const Bytes bytes = sample(size);
        const std::uint64_t expected = byDefinition(bytes);
        EXPECT_EQ(fileHash(bytes), expected);
        for (const auto& pattern : patterns) {
            FileHash hash;
            std::size_t at = 0;
            for (std::size_t k = 0; at < size; ++k) {
                const std::size_t piece = std::min(pattern[k % pattern.size()], size - at);
                hash.add({bytes.data() + at, piece});
                at += piece;
            }
            EXPECT_EQ(hash.value(), expected) << pattern.size() << " " << pattern[0];
        }
    }
}

// A byte changed in any lane's words or in the bytes after the last block, or a zero byte
// more, gives another hash.
TEST(FileHash, AnyByteAndTheLengthCount) {
    const Bytes bytes = sample(32 * 3 + 5);
    const std::uint64_t hash = fileHash(bytes);
    for (const std::size_t at : {0u, 8u, 16u, 24u, 31u, 40u, 95u, 96u, 100u}) {
        Bytes changed = bytes;
        changed[at] ^= 1;
        EXPECT_NE(fileHash(changed), hash) << at;
    }
    Bytes longer = bytes;
    longer.push_back(0);
    EXPECT_NE(fileHash(longer), hash);
    EXPECT_NE(fileHash(Bytes(32, 0)), fileHash(Bytes(64, 0)));
}

}  // namespace
}  // namespace brenk::base
