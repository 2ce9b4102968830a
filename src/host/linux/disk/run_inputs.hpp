// The files a run reads, known by device and inode: the key source when it is a regular file,
// and every score file opened or made. No output of the run may be one of them, so none can
// destroy what the run reads: a printer file that is one is refused when it is opened, an
// output that replaces a file (a PDF, the sound file, the screen dump) when it is renamed.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

namespace brenk::platform::host {

class RunInputs {
  public:
    // The file of `st` is read by the run; `what` names it ("the key source", "the score file
    // /x/SCORES.DAT"). Only regular files count: a device or a pipe is no file to destroy.
    void add(const struct stat& st, std::string what);
    // The key source on descriptor `fd`, when it is a regular file.
    void addKeySource(int fd);

    // What the file of `st` is to the run, when it is one of its inputs.
    std::optional<std::string> which(const struct stat& st) const;
    // For an output that would write to the file of `st`: "" when it may, otherwise one line,
    // "OUTPUT is not written: it is the score file /x/SCORES.DAT".
    std::string refusal(const std::string& output, const struct stat& st) const;

  private:
    struct Input {
        dev_t device;
        ino_t inode;
        std::string what;
    };
    std::vector<Input> inputs_;
};

}  // namespace brenk::platform::host
