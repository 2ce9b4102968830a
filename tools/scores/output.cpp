#include "scores/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/output_is_input.hpp"
#include "base/shown_text.hpp"
#include "base/write_all.hpp"

namespace brenk::scores {

std::string replaceFailure(const base::FileReplacement& file, const Written& written,
                           bool standardOutputHint) {
    switch (file.problem()) {
        case base::ReplaceProblem::Exists:
            // "Use --force" is the answer only where the file is what the command writes.
            if (const std::optional<base::FileKind> found =
                    base::refusedKindAt(file.path(), written.kind))
                return base::wrongKindRefusal(file.path(), *found, written.words, written.extension,
                                              "");
            return file.failure() + " (--force replaces it)";
        case base::ReplaceProblem::NotRegular:
            return file.failure() +
                   (standardOutputHint ? " (\"-\" writes to standard output)" : "");
        default:
            return file.failure();
    }
}

std::string finishFile(base::FileReplacement& file, std::string_view bytes,
                       const Written& written) {
    if (const int error = base::writeAll(file.fd(), bytes.data(), bytes.size()); error != 0)
        file.writeFailed(error);
    return file.commit() ? "" : replaceFailure(file, written);
}

std::string writeStandardOutput(std::string_view text) {
    const int error = base::writeAll(STDOUT_FILENO, text.data(), text.size());
    if (error == 0) return "";
    return std::string("cannot write the standard output: ") + std::strerror(error);
}

std::optional<std::string> outputIsInput(const std::string& out, const std::string& in) {
    if (!base::outputIsInput(out, in)) return std::nullopt;
    return (out == "-" ? std::string("the standard output") : out) + " is the input " +
           (in == "-" ? std::string("(standard input)") : in) + ": it is not written";
}

}  // namespace brenk::scores
