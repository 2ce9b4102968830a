// brenk-scores check: what the report will do with a score file, read as far as the report
// could use it.
#include "base/file_contents.hpp"
#include "report/score_record.hpp"
#include "scores/check.hpp"
#include "scores/commands.hpp"
#include "scores/input_file.hpp"
#include "scores/output.hpp"

namespace brenk::scores {

int checkCommand(const CommandLine& line) {
    if (line.operands.size() != 1) throw UsageError{"check takes one score file"};
    const std::string& in = line.operands[0];
    // The text goes to standard output, which may not be the score file read.
    if (const std::optional<std::string> same = outputIsInput("-", in)) return fail(*same);
    // A file of the overflow limit or more prints nothing: the byte past the limit, read too,
    // says whether a stream reaches it.
    constexpr std::size_t kHead = report::kOverflowFileBytes;
    Input input;
    if (auto error = readScoreFile(in, kHead, input)) return fail(*error);
    const base::Contents contents = base::guessContents(input.bytes, input.size);
    const CheckResult result =
        base::isSpreadsheet(contents)
            ? checkSpreadsheet(shownPath(in), input.size, spreadsheetRefusalFor(contents, in))
            : checkScoreFile(shownPath(in), input.bytes, input.size, input.cut);
    std::string text;
    for (const std::string& l : result.lines) text += l + "\n";
    if (const std::string error = writeStandardOutput(text); !error.empty()) {
        fail(error);
        return kUsage;
    }
    return result.endsNormally ? kDone : kFailed;
}

}  // namespace brenk::scores
