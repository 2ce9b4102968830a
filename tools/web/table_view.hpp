// What the page shows of an import: the file's rows as the import reads them (the same
// character set, separator and CSV rules, from brenk-scores' own library), and the problems
// brenk-scores said, each at its row and cell, with the options its hints name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "web/sessions.hpp"

namespace brenk::web {

struct TableView {
    std::vector<std::vector<std::string>> rows;  // from row 1, at most kShownRows
    std::size_t total = 0;                       // the rows of the file
    std::string shownAs;  // the character set the rows were read in when the import's failed
};

inline constexpr std::size_t kShownRows = 2000;

TableView tableOf(std::string_view bytes, const ImportChoices& choices);

// An option a hint names, which the page offers as a control: "encoding" with the value named,
// "transliterate", "truncate", "ignore-extra-columns".
struct Fix {
    std::string option;
    std::string value;
};

struct Problem {
    std::size_t row = 0;     // 0: of the whole file
    std::size_t column = 0;  // 0: of the whole row
    bool warning = false;
    std::string message;
    std::vector<Fix> fixes;
};

// The lines brenk-scores wrote on standard error about the file `path` (shown as `shownName`):
// "PATH:ROW:COLUMN: [warning: ]MESSAGE" become problems (a column may be a number or a
// spreadsheet's letters), "brenk-scores: ..." the closing line, anything else a note.
void parseDiagnostics(std::string_view err, std::string_view path, std::string_view shownName,
                      std::vector<Problem>& problems, std::vector<std::string>& notes,
                      std::string& closing);

// The options named in a message: "--encoding windows-1252", "--transliterate", ...
std::vector<Fix> fixesNamed(std::string_view message);

}  // namespace brenk::web
