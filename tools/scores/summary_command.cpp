// brenk-scores summary: the table on standard output, and the page as a PDF or PNG file.
#include <iostream>

#include "base/replace_file.hpp"
#include "base/write_all.hpp"
#include "scores/commands.hpp"
#include "scores/input_file.hpp"
#include "scores/output.hpp"
#include "scores/summary.hpp"
#include "scores/summary_page.hpp"
#include "scores/words.hpp"

namespace brenk::scores {

namespace {

// The page's paper: the one named, or the host's (with a word when the host names a size that
// is neither).
pages::Paper paperFor(const CommandLine& line) {
    if (line.paper) return *line.paper;
    const pages::PaperChoice choice = pages::hostPaper();
    if (!choice.exact)
        std::cerr << "brenk-scores: the host's paper size '" << choice.hostName
                  << "' is neither A4 nor Letter; using " << pages::paperName(choice.paper)
                  << " (choose with --paper)\n";
    return choice.paper;
}

}  // namespace

int summaryCommand(const CommandLine& line) {
    if (line.operands.size() != 1) throw UsageError{"summary takes one score file"};
    if (line.pdf && line.png) throw UsageError{"summary draws one page: --pdf or --png"};
    const std::string& in = line.operands[0];
    const std::optional<std::string> pagePath = line.pdf ? line.pdf : line.png;
    // The table goes to standard output, which may not be the score file read.
    if (const std::optional<std::string> same = outputIsInput("-", in)) return fail(*same);
    std::optional<base::FileReplacement> file;
    if (pagePath) {
        if (*pagePath == "-")
            throw UsageError{"summary writes the page to a file, not standard output"};
        if (const std::optional<std::string> same = outputIsInput(*pagePath, in))
            return fail(*same);
        file.emplace(*pagePath, base::ReplaceRules{.replaceExisting = line.force});
        if (!file->open()) return fail(replaceFailure(*file));
    }

    constexpr std::size_t kHead = report::kOverflowFileBytes;
    Input input;
    if (auto error = readScoreFile(in, kHead, input)) return fail(*error);
    if (input.cut || input.size >= report::kOverflowFileBytes)
        return fail(shownPath(in) + ": " + (input.cut ? "at least " : "") + grouped(input.size) +
                    " bytes: the report prints nothing of a file of 2,621,400 bytes or more (it "
                    "ends with \"Overflow\")");
    const Summary summary = summarize(input.bytes, input.size);
    std::string text;
    for (const std::string& l : summaryTable(summary, shownPath(in))) text += l + "\n";
    if (const std::string error = writeStandardOutput(text); !error.empty()) {
        fail(error);
        return kUsage;
    }
    if (!file) return kDone;
    if (summary.students.empty())
        return fail(*pagePath + " not written: there is no student to draw");
    int writeError = 0;
    const std::string drawn = drawSummaryPage(
        summary, shownPath(in), paperFor(line), line.pdf ? PageFormat::Pdf : PageFormat::Png,
        [&](std::span<const std::uint8_t> bytes) {
            writeError = base::writeAll(file->fd(), bytes.data(), bytes.size());
            return writeError == 0;
        });
    releaseDrawingCaches();
    if (writeError != 0) file->writeFailed(writeError);
    if (!drawn.empty() && writeError == 0) return fail(*pagePath + ": " + drawn);
    return file->commit() ? kDone : fail(replaceFailure(*file));
}

}  // namespace brenk::scores
