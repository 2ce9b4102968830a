// An output that replaces a file whole, written through the file sink: a FileReplacement (the
// temporary file beside the target, renamed over it at the commit) whose descriptor a FileSink
// writes. The page printers' PDF files, the sound file, the screen dump and brenk-printout's
// output are written this way, so a file they replace is whole or as it was.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

#include "base/file_sink.hpp"
#include "base/replace_file.hpp"

namespace brenk::base {

// The rules for an output the user named on the command line: an existing regular file is
// replaced (keeping its mode and group), a FIFO or a character device is written in place, and
// a symbolic link is followed to the file it leads to.
inline constexpr ReplaceRules kNamedOutputRules{true, true, true};

class ReplacedOutput {
  public:
    // Why the target may not be replaced after all, looked at just before the rename: "" when
    // it may, otherwise the failure's line (the target is one of the run's inputs).
    using Refusal = std::function<std::string(const struct stat& target)>;

    // The bytes go through `sink`, the caller's (its waits are the caller's to set).
    ReplacedOutput(std::string path, FileSink& sink, ReplaceRules rules = kNamedOutputRules);

    // Makes the temporary file (or opens a FIFO or device in place) and attaches the sink to
    // it. False with failure() set when it cannot.
    bool open();
    bool inPlace() const { return replacement_.inPlace(); }

    // Writes out what the sink holds and commits the replacement (see FileReplacement::commit),
    // unless a write failed or `refusal` refuses the target; then the temporary file is removed
    // and the target stays as it was. Returns whether the target was replaced (or, in place,
    // written in full).
    bool commit(const Refusal& refusal = {});
    // Drops what was written: the temporary file is removed.
    void abandon() { replacement_.abandon(); }

    // The first failure: its errno and one line ("/x/r.pdf: No space left on device", "cannot
    // make a file in /x: Permission denied").
    int error() const { return error_; }
    const std::string& failure() const { return failure_; }
    const std::string& path() const { return replacement_.path(); }
    const std::string& temporaryPath() const { return replacement_.temporaryPath(); }

  private:
    bool failed(int error, std::string line);

    FileReplacement replacement_;
    FileSink& sink_;
    int error_ = 0;
    std::string failure_;
};

}  // namespace brenk::base
