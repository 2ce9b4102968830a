#include "host/linux/disk/run_inputs.hpp"

#include <algorithm>

namespace brenk::platform::host {

void RunInputs::add(const struct stat& st, std::string what) {
    if (!S_ISREG(st.st_mode) || which(st)) return;
    inputs_.push_back(Input{st.st_dev, st.st_ino, std::move(what)});
}

void RunInputs::addKeySource(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) add(st, "the key source (standard input)");
}

std::optional<std::string> RunInputs::which(const struct stat& st) const {
    const auto found = std::find_if(inputs_.begin(), inputs_.end(), [&st](const Input& input) {
        return input.device == st.st_dev && input.inode == st.st_ino;
    });
    if (found == inputs_.end()) return std::nullopt;
    return found->what;
}

std::string RunInputs::refusal(const std::string& output, const struct stat& st) const {
    const std::optional<std::string> input = which(st);
    return input ? output + " is not written: it is " + *input : "";
}

}  // namespace brenk::platform::host
