#include "scores/spreadsheet.hpp"

#include "base/ascii.hpp"
#include "scores/commands.hpp"
#include "scores/words.hpp"

namespace brenk::scores {

ImportOptions importOptions(const CommandLine& line) {
    ImportOptions options;
    options.encoding = line.encoding;
    options.separator = line.separator;
    options.truncate = line.truncate;
    options.transliterate = line.transliterate;
    options.ignoreExtraColumns = line.ignoreExtraColumns;
    options.strict = line.strict;
    return options;
}

void sayProblems(const std::string& shownFile, const ImportResult& result) {
    for (const Diagnostic& d : result.diagnostics.shown()) sayLine(formatDiagnostic(shownFile, d));
    if (const std::size_t more = result.diagnostics.notShown(); more > 0)
        sayLine(shownFile + ": " + grouped(more) + " more not shown");
    if (!result.ok()) return;
    for (const std::string& note : result.notes) sayLine(shownFile + ": " + note);
}

bool isSpreadsheetName(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
    const std::string_view ending = std::string_view(path).substr(dot + 1);
    for (const std::string_view known : {"csv", "tsv", "txt"})
        if (base::asciiEqualIgnoringCase(ending, known)) return true;
    return false;
}

}  // namespace brenk::scores
