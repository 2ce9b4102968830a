/*
 * Joins a file replacement to the caller's sink: open() hands the sink the descriptor, the caller
 * writes through the sink, and commit() flushes it before committing the replacement. The first
 * failure is kept, and any later commit() then abandons the replacement and returns false.
 */
#include "base/replaced_output.hpp"

#include <cerrno>

namespace brenk::base {

ReplacedOutput::ReplacedOutput(std::string path, FileSink& sink, ReplaceRules rules)
    : replacement_(std::move(path), rules), sink_(sink) {}

bool ReplacedOutput::failed(int error, std::string line) {
    if (error_ == 0) {
        // error_ is also the failure flag, so a failure without an errno must not leave it 0.
        error_ = error != 0 ? error : EIO;
        failure_ = std::move(line);
    }
    return false;
}

bool ReplacedOutput::open() {
    if (!replacement_.open()) {
        // A refusal of the rules carries no errno of its own: the target is the wrong kind.
        const int error = replacement_.error() != 0 ? replacement_.error() : EINVAL;
        return failed(error, replacement_.failure());
    }
    sink_.attach(replacement_.fd(), replacement_.path());
    return true;
}

bool ReplacedOutput::commit(const Refusal& refusal) {
    if (error_ != 0) {
        replacement_.abandon();
        return false;
    }
    if (sink_.flush() != 0) {
        replacement_.writeFailed(sink_.failure());
        replacement_.abandon();
        return failed(sink_.failure(), sink_.detail());
    }
    if (refusal && !replacement_.inPlace()) {
        struct stat target {};
        // stat follows symbolic links, so the refusal judges the file behind a link; a missing
        // target is not asked about.
        if (::stat(replacement_.path().c_str(), &target) == 0) {
            if (std::string why = refusal(target); !why.empty()) {
                replacement_.abandon();
                return failed(EINVAL, std::move(why));
            }
        }
    }
    if (!replacement_.commit()) {
        const int error = replacement_.error() != 0 ? replacement_.error() : EINVAL;
        return failed(error, replacement_.failure());
    }
    return true;
}

}  // namespace brenk::base
