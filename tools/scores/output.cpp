#include "scores/output.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    const auto statusOf = [](const std::string& path, int standard, struct stat& st) {
        return path == "-" ? ::fstat(standard, &st) == 0 : ::stat(path.c_str(), &st) == 0;
    };
    struct stat input {};
    struct stat output {};
    if (!statusOf(in, STDIN_FILENO, input) || !statusOf(out, STDOUT_FILENO, output) ||
        input.st_dev != output.st_dev || input.st_ino != output.st_ino)
        return std::nullopt;
    // Two ends of one pipe, or one terminal, are no file that writing would destroy.
    if (!S_ISREG(output.st_mode)) return std::nullopt;
    return (out == "-" ? std::string("the standard output") : out) + " is the input " +
           (in == "-" ? std::string("(standard input)") : in) + ": it is not written";
}

}  // namespace brenk::scores
