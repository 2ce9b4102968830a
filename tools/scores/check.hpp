// What the report program will do with a score file, in plain words.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brenk::scores {

struct CheckResult {
    std::vector<std::string> lines;
    bool endsNormally = false;
};

// `head` is the file's first bytes (at least every record the report prints, or all of it);
// `fileBytes` its whole length, or, with `atLeast`, a length it reaches (a stream read only as
// far as the report could use).
CheckResult checkScoreFile(std::string_view name, std::span<const std::uint8_t> head,
                           std::uint64_t fileBytes, bool atLeast = false);

// A file that is a spreadsheet saved as text, not score records: its size and, as the verdict,
// `refusal` (the line that says what it is and what to type instead).
CheckResult checkSpreadsheet(std::string_view name, std::uint64_t fileBytes,
                             const std::string& refusal);

}  // namespace brenk::scores
