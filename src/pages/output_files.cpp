#include "pages/output_files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/shown_text.hpp"

namespace brenk::pages {

namespace {

// The directory part of a path ("." for a bare name, "/" for a name in the root).
std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool isWritable(const std::string& path, int mode) {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

// ---- DescriptorSink -----------------------------------------------------------------------

DescriptorSink::DescriptorSink(int fd, std::string name, base::SinkWaits waits) {
    sink_.setWaits(std::move(waits));
    sink_.attach(fd, std::move(name));
}

// ---- FileReplacementSink ------------------------------------------------------------------

FileReplacementSink::FileReplacementSink(std::string path, base::SinkWaits waits)
    : replacement_(std::move(path), base::kNamedOutputRules) {
    sink_.setWaits(std::move(waits));
}

int FileReplacementSink::write(std::span<const std::uint8_t> bytes) {
    if (replacement_.error() != 0) return replacement_.error();
    if (!opened_) {
        opened_ = true;
        if (!replacement_.open()) return replacement_.error();
        replacement_.attach(sink_);
    }
    if (sink_.write(bytes) == 0) return 0;
    return sink_.failure();
}

int FileReplacementSink::commit(const base::FileReplacement::Refusal& refusal) {
    if (!opened_) return 0;
    return replacement_.commit(refusal) ? 0 : replacement_.error();
}

// ---- checkDestination ---------------------------------------------------------------------

std::string checkDestination(const std::string& path, Destination kind) {
    if (path.empty()) return "no file name given";
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return base::shownPath(path) + " is a directory";
        // A file that is written in place (appended to, or a FIFO or device) must take bytes.
        if (kind == Destination::Appended || !S_ISREG(st.st_mode)) {
            if (!isWritable(path, W_OK)) return base::shownPath(path) + " is not writable";
            return "";
        }
    } else if (errno != ENOENT) {
        if (errno == ENOTDIR) return base::shownPath(directoryOf(path)) + " is not a directory";
        return base::shownPath(path) + " cannot be used: " + std::strerror(errno);
    }
    // A new file, or one replaced by a renamed one: what the rename's rules say, and the
    // directory must take it.
    if (kind == Destination::Replaced) return base::replaceRefusal(path, base::kNamedOutputRules);
    return base::directoryRefusal(directoryOf(path));
}

}  // namespace brenk::pages
