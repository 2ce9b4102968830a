// Helpers of the score-file tests: score records built by hand from the layout's rules, and the
// real programs run in a directory of their own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace brenk::scores::test {

using Bytes = std::vector<std::uint8_t>;

// One 80-byte record: the texts (code page 437 bytes) padded with blanks to 30, 10, 8 and 8
// bytes, ten scores as 16-bit two's complement, low byte first, and four zero bytes.
inline Bytes record(const std::string& name, const std::string& d1, const std::string& d2,
                    const std::string& d3, const std::array<int, 10>& scores) {
    Bytes r;
    const auto text = [&](const std::string& s, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i)
            r.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0x20);
    };
    text(name, 30);
    text(d1, 10);
    text(d2, 8);
    text(d3, 8);
    for (const int s : scores) {
        const int bits = s < 0 ? s + 65536 : s;
        r.push_back(static_cast<std::uint8_t>(bits % 256));
        r.push_back(static_cast<std::uint8_t>(bits / 256));
    }
    for (int i = 0; i < 4; ++i) r.push_back(0);
    return r;
}

inline Bytes concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace brenk::scores::test
