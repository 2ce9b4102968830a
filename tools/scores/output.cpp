#include "output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/output_is_input.hpp"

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

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

std::string finishFile(base::FileReplacement& file, std::string_view bytes) {
    if (const int error = writeAll(file.fd(), bytes); error != 0) file.writeFailed(error);
    return file.commit() ? "" : replaceFailure(file);
}

std::string writeStandardOutput(std::string_view text) {
    const int error = writeAll(STDOUT_FILENO, text);
    if (error == 0) return "";
    return std::string("cannot write the standard output: ") + std::strerror(error);
}

std::optional<std::string> outputIsInput(const std::string& out, const std::string& in) {
    if (!base::outputIsInput(out, in)) return std::nullopt;
    return (out == "-" ? std::string("the standard output") : out) + " is the input " +
           (in == "-" ? std::string("(standard input)") : in) + ": it is not written";
}

}  // namespace brenk::scores
