#include "base/output_is_input.hpp"

#include <unistd.h>

namespace brenk::base {

std::optional<struct stat> statusOfArgument(const std::string& argument, int standard) {
    struct stat st {};
    const bool known =
        argument == "-" ? ::fstat(standard, &st) == 0 : ::stat(argument.c_str(), &st) == 0;
    if (!known) return std::nullopt;
    return st;
}

bool writesIntoInput(const struct stat& input, const struct stat& output) {
    return S_ISREG(output.st_mode) && input.st_dev == output.st_dev &&
           input.st_ino == output.st_ino;
}

bool outputIsInput(const std::string& out, const std::string& in) {
    const std::optional<struct stat> input = statusOfArgument(in, STDIN_FILENO);
    const std::optional<struct stat> output = statusOfArgument(out, STDOUT_FILENO);
    return input && output && writesIntoInput(*input, *output);
}

}  // namespace brenk::base
