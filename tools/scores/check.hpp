// What the report program will do with a score file, in plain words.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codepage.hpp"

namespace brenk::scores {

struct CheckResult {
    std::vector<std::string> lines;
    bool endsNormally = false;
};

// `head` is the file's first bytes (at least every record the report prints, or all of it);
// `fileBytes` its whole length.
CheckResult checkScoreFile(std::string_view name, std::span<const std::uint8_t> head,
                           std::uint64_t fileBytes, CodePage437& codePage);

// "2,621,400"
std::string grouped(std::uint64_t n);

}  // namespace brenk::scores
