// A CSV of students (a spreadsheet's export) to a score file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codepage.hpp"

namespace brenk::scores {

enum class Encoding : std::uint8_t { Utf8, Cp437 };

// One failure, at a row (counted from 1 at the top of the file, every row included: the header
// and blank rows too, as a spreadsheet numbers them; a line break inside a quoted cell does not
// start a row) and a column (the cell, counted from 1).
struct Diagnostic {
    std::size_t row = 0;
    std::size_t column = 0;
    std::string message;
};

// "FILE:ROW:COLUMN: message"
std::string formatDiagnostic(std::string_view file, const Diagnostic& d);

struct ImportOptions {
    Encoding encoding = Encoding::Utf8;
    std::optional<char> separator;  // ',' or ';'; none: found from the first row
    bool truncate = false;          // cut texts longer than their fields instead of refusing them
    std::size_t errorLimit = 50;    // failures kept; the rest are only counted
};

struct ImportResult {
    std::vector<std::uint8_t> file;  // the score file; complete only when there is no error
    std::vector<Diagnostic> errors;
    std::size_t errorsNotShown = 0;
    std::vector<std::string> notes;  // said on standard error; not failures
    std::size_t records = 0;
    char separator = ',';
    bool headerRow = false;

    bool ok() const { return errors.empty() && errorsNotShown == 0; }
};

// The rows of a CSV (RFC 4180: cells separated by the separator, quoted cells with doubled
// quotes, line breaks inside quoted cells, rows ended by CR LF, LF or CR), with an optional
// header row and a UTF-8 byte-order mark; blank rows are skipped. Each data row is a name, three
// details and ten scores.
ImportResult importCsv(std::string_view csv, const ImportOptions& options, CodePage437& codePage);

// The separator a CSV uses: of ',' and ';', the one that stands between cells of its first row
// (outside quotes) 13 times, or else the one that stands there more often; ',' on a tie.
char detectSeparator(std::string_view csv);

}  // namespace brenk::scores
