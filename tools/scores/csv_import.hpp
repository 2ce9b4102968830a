// A CSV of students (a spreadsheet's export) to a score file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scores/diagnostics.hpp"
#include "scores/encodings.hpp"

namespace brenk::scores {

struct ImportOptions {
    std::optional<Encoding> encoding;  // none: found from the bytes
    std::optional<char> separator;     // ',' or ';'; none: found from the first row
    bool truncate = false;             // cut texts longer than their fields (a warning each)
    bool transliterate = false;        // spell characters code page 437 lacks in ASCII
    bool ignoreExtraColumns = false;   // drop cells past the layout
    bool strict = false;               // every warning is an error
    // An empty score cell is a test the student did not take (for the summary): no warning
    // for it, nor for a header that names fewer than ten scores.
    bool emptyScoresAbsent = false;
    std::size_t shownLimit = 50;  // problems shown; the rest are only counted
};

struct ImportResult {
    std::vector<std::uint8_t> file;  // the score file; complete only when there is no error
    Diagnostics diagnostics;
    std::vector<std::string> notes;  // said on standard error; not problems
    std::size_t records = 0;
    Encoding encoding = Encoding::Utf8;
    char separator = ',';
    bool headerRow = false;
    int scoreColumns = 10;  // the scores each row holds (fewer under a header that names fewer)
    // For the summary: the header's heading of each score column, as a message shows it ("" for
    // an empty one; none without a header row), and for each record of `file` its score cells
    // that were empty, bit i for score i (the file holds 0 there).
    std::vector<std::string> scoreHeadings;
    std::vector<std::uint16_t> emptyScores;

    bool ok() const { return diagnostics.errors() == 0; }
};

// The rows of a CSV (see csv_rows.hpp) in one of the encodings, with an optional header row
// and byte-order mark; blank rows are skipped. Each data row is a name, three details and the
// scores; a header row decides how many scores a row holds (at most ten; the missing ones are
// stored as 0) and may name columns past the layout, which are refused once for the file or,
// with ignoreExtraColumns, dropped.
ImportResult importCsv(std::string_view bytes, const ImportOptions& options,
                       TextConverter& converter);

// The separator a CSV uses: of ',' and ';', the one that stands between cells of its first row
// (outside quotes) 13 times, or else the one that stands there more often; ',' on a tie.
char detectSeparator(std::string_view csv);

}  // namespace brenk::scores
