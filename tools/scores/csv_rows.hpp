// The rows of a CSV as a spreadsheet numbers them, read with libcsv (RFC 4180: cells separated
// by the separator, quoted cells with doubled quotes, line breaks inside quoted cells, rows
// ended by CR LF, LF or CR). Rows are counted from 1 at the top of the file, every row included
// (a header and blank rows too); a line break inside a quoted cell does not start a row; cells
// are counted from 1.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenk::scores {

inline constexpr std::size_t kMostCells = 1024;
inline constexpr std::size_t kMostRowBytes = 1u << 20;
inline constexpr std::size_t kMostCellBytes = 64u << 10;

struct CsvPlace {
    std::size_t row = 1;
    std::size_t column = 1;
};

// Where reading stopped early: a quote in the wrong place, a quoted cell left open, a row or a
// cell past its bounds.
struct CsvFault {
    CsvPlace place;
    std::string message;  // ends with "; the rest of the file is not read" where it does not end
};

// Takes a row; returns whether to read on (false: the rows after it are of no use to it).
using RowHandler = std::function<bool(std::size_t row, std::vector<std::string>& cells)>;

// Calls `onRow` for each row in order (blank rows too: a row of one empty cell, or none), until
// it returns false; a fault past that row is not looked for.
std::optional<CsvFault> readCsvRows(std::string_view text, char separator, const RowHandler& onRow);

// The row and the cell that the byte at `offset` of the text belongs to.
CsvPlace csvPlaceOf(std::string_view text, std::size_t offset, char separator);

}  // namespace brenk::scores
