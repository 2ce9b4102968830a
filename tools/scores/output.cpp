#include "scores/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/output_is_input.hpp"
#include "base/write_all.hpp"

namespace brenk::scores {

std::string replaceFailure(const base::FileReplacement& file, bool standardOutputHint) {
    switch (file.problem()) {
        case base::ReplaceProblem::Exists:
            return file.failure() + " (--force replaces it)";
        case base::ReplaceProblem::NotRegular:
            return file.failure() +
                   (standardOutputHint ? " (\"-\" writes to standard output)" : "");
        default:
            return file.failure();
    }
}

std::string finishFile(base::FileReplacement& file, std::string_view bytes) {
    if (const int error = base::writeAll(file.fd(), bytes.data(), bytes.size()); error != 0)
        file.writeFailed(error);
    return file.commit() ? "" : replaceFailure(file);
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
