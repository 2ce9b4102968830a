// A score file to a CSV a spreadsheet opens: a header row, then one row for each record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "scores/encodings.hpp"

namespace brenk::scores {

struct ExportOptions {
    Encoding encoding = Encoding::Utf8;  // UTF-8, or code page 437 (the bytes as they are)
    char separator = ',';
    bool byteOrderMark = false;  // some spreadsheets need one to take the text as UTF-8
};

struct ExportResult {
    std::string csv;
    std::vector<std::string> notes;  // said on standard error
    std::size_t records = 0;
};

// Texts lose their trailing blanks and NUL bytes and are converted to UTF-8 (or kept as code
// page 437 bytes); scores are signed. Rows end with CR LF; a cell is quoted only when it holds
// the separator, a quote, a line break, or blanks at either end. A final partial record is
// exported as the report reads it, its missing bytes as zero, when the report counts it.
ExportResult exportCsv(std::span<const std::uint8_t> file, const ExportOptions& options);

}  // namespace brenk::scores
