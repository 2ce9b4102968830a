// brenk-scores export: a score file to a CSV file (replaced whole) or to standard output.

#include "base/replace_file.hpp"
#include "scores/commands.hpp"
#include "scores/csv_export.hpp"
#include "scores/input_file.hpp"
#include "scores/output.hpp"

namespace brenk::scores {

namespace {

// This is 67,108,864 bytes: readWhole accepts a file of exactly that size and refuses one a byte
// longer.
constexpr std::size_t kInputLimit = 64u << 20;

const Written kCsv{base::OutputKind::Spreadsheet, "the CSV", ".csv"};

}  // namespace

int exportCommand(const CommandLine& line) {
    if (line.operands.empty() || line.operands.size() > 2)
        throw UsageError{"export takes IN.DAT and an optional OUT.csv"};
    const std::string& in = line.operands[0];
    const std::string out = line.operands.size() == 2 ? line.operands[1] : "-";
    if (const std::optional<std::string> same = outputIsInput(out, in)) return fail(*same);
    std::optional<base::FileReplacement> file;
    if (out != "-") {
        file.emplace(out, base::ReplaceRules{.replaceExisting = line.force});
        if (!file->open()) return fail(replaceFailure(*file, kCsv, true));
    }

    Input input;
    if (auto error = readWhole(in, kInputLimit, input)) return fail(*error);
    ExportOptions options;
    options.encoding = line.encoding.value_or(Encoding::Utf8);
    options.separator = line.separator.value_or(',');
    options.byteOrderMark = line.byteOrderMark;
    const ExportResult result = exportCsv(input.bytes, options);
    for (const std::string& note : result.notes) sayLine(shownPath(in) + ": " + note);
    const std::string error =
        file ? finishFile(*file, result.csv, kCsv) : writeStandardOutput(result.csv);
    return error.empty() ? kDone : fail(error);
}

}  // namespace brenk::scores
