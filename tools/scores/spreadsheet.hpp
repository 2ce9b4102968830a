// A spreadsheet (CSV) as a command reads it: the import's options from the command line, the
// file read and imported, its problems said on standard error.
#pragma once

#include <optional>
#include <string>

#include "scores/command_line.hpp"
#include "scores/csv_import.hpp"

namespace brenk::scores {

// Larger inputs are refused rather than read: a score file the report reads is below 2.7 MB,
// and its CSV a few times that.
inline constexpr std::size_t kSpreadsheetLimit = 64u << 20;

// The import's options that the command line names.
ImportOptions importOptions(const CommandLine& line);

// Each problem of the import on standard error (the first ones, then how many more), and the
// notes when there is no error.
void sayProblems(const std::string& shownFile, const ImportResult& result);

// Whether a command's input is a spreadsheet rather than a score file: a name that ends in
// ".csv", ".tsv" or ".txt", in any case.
bool isSpreadsheetName(const std::string& path);

}  // namespace brenk::scores
