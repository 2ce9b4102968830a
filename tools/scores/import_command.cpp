// brenk-scores import: the output claimed first (so that a name the report cannot open, an
// existing file or one that may not be replaced is said before anything is read), then the
// CSV read, its problems said, and the score file written only when there is no error.
#include <filesystem>
#include <system_error>

#include "base/replace_file.hpp"
#include "host/linux/names/host_file_names.hpp"
#include "scores/commands.hpp"
#include "scores/csv_import.hpp"
#include "scores/input_file.hpp"
#include "scores/output.hpp"
#include "scores/report_names.hpp"
#include "scores/spreadsheet.hpp"
#include "scores/words.hpp"

namespace brenk::scores {

namespace {

namespace fs = std::filesystem;

// Another file beside PATH whose name differs from its name only in the case of its letters,
// as the report's lookup of a typed name would take it.
std::optional<std::string> caseTwin(const std::string& path) {
    const fs::path target(path);
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string name = target.filename().string();
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry != name && platform::host::sameCodesIgnoringCase(platform::host::nameCodes(entry),
                                                                   platform::host::nameCodes(name)))
            return (target.has_parent_path() ? (directory / entry).string() : entry);
    }
    return std::nullopt;
}

}  // namespace

int importCommand(const CommandLine& line) {
    if (line.operands.size() != 2) throw UsageError{"import takes IN.csv and OUT.DAT"};
    const std::string& in = line.operands[0];
    const std::string& out = line.operands[1];
    if (out == "-") throw UsageError{"import writes a file, not standard output"};
    if (!line.anyName) {
        if (const std::optional<std::string> problem = reportNameProblem(out))
            return fail(out + ": the report cannot open this name: " + *problem +
                        " (a name there is at most 8 characters, a dot and 3 more); use a name "
                        "such as " +
                        suggestedReportName(out) + ", or --any-name to write it anyway");
    }
    if (const std::optional<std::string> same = outputIsInput(out, in)) return fail(*same);
    if (!line.force) {
        if (const std::optional<std::string> twin = caseTwin(out))
            return fail(out + ": " + *twin +
                        " is there, a name that differs from it only in case: the report's "
                        "lookup of a typed name may find either file (--force writes " +
                        out + " beside it)");
    }
    base::FileReplacement file(out, base::ReplaceRules{.replaceExisting = line.force});
    const Written scoreFile{base::OutputKind::ScoreRecords, "the score file", ".DAT"};
    if (!file.open()) return fail(replaceFailure(file, scoreFile));

    Input input;
    if (auto error = readWhole(in, kSpreadsheetLimit, input)) return fail(*error);
    TextConverter converter;
    const std::string_view text(reinterpret_cast<const char*>(input.bytes.data()),
                                input.bytes.size());
    const ImportResult result = importCsv(text, importOptions(line), converter);
    const std::string shown = shownPath(in);
    sayProblems(shown, result);
    const std::string counts =
        problemCounts(result.diagnostics.errors(), result.diagnostics.warnings());
    if (!result.ok()) return fail(out + " not written: " + counts + " in " + shown);
    if (result.records == 0 && !line.allowEmpty)
        return fail("no pupils in " + shown + ": " + out +
                    " not written (--allow-empty writes an empty score file)");
    const std::string_view bytes(reinterpret_cast<const char*>(result.file.data()),
                                 result.file.size());
    if (const std::string error = finishFile(file, bytes, scoreFile); !error.empty())
        return fail(error);
    if (result.diagnostics.warnings() > 0)
        sayLine("brenk-scores: " + out + " written: " + counts + " in " + shown);
    return kDone;
}

}  // namespace brenk::scores
