// A file that is replaced whole or not at all: FileReplacement, the one way every program of
// the system replaces a file by name (the scores tools' files, the page printers' PDF files,
// the sound file, the screen dump, brenk-printout's output).
//
// The bytes go to a temporary file beside the target (".NAME.XXXXXX" in the target's
// directory, mode 0600 while it is written), which commit() gives its final mode, flushes to the
// disk and renames over the target; until then the target is as it was, and a replacement that
// is abandoned, destroyed uncommitted or cut short by a signal (see base/temporary_files.hpp)
// leaves no temporary file behind. The caller writes fd() itself or through a file sink
// attached to it (base/file_sink.hpp), whose bytes commit() writes out first; a check of the
// caller's (the target is one of the run's inputs) may refuse the target just before the rename.
//
// What may be replaced:
//  - a missing target: the new file gets the usual mode, 0666 less the umask;
//  - a regular file the user may write: the new file keeps its mode (the permission bits) and
//    its owner and group where the user may give them; where the group cannot be kept, the
//    group's permission bits are dropped rather than handed to another group;
//  - nothing else: a regular file the user may not write, one in a sticky directory that
//    another user owns (the rename would fail), a directory, a symbolic link, a FIFO, a
//    socket or a device is refused with the reason. Two rules widen this for a named output:
//    a FIFO, a character device or a descriptor named through /proc/self/fd (/dev/stdout) may
//    be written in place (a pipe or /dev/null takes the bytes as they come; a descriptor is
//    written through a copy of it, a pipe through a description of its own), and a symbolic
//    link may lead to the file that is replaced (the link stays). A link is followed one link
//    at a time, as the kernel would: one that leads nowhere is refused, and in a sticky
//    directory that everybody may write no link of another user is followed (someone else
//    may have put it there); what it leads to is opened without following a link again.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace brenk::base {

struct ReplaceRules {
    // An existing target is replaced; without it the target must not exist, at the start and
    // at the rename (which then never replaces one that appeared in between).
    bool replaceExisting = true;
    // A FIFO or a character device as the target is opened and written in place.
    bool writeSpecialInPlace = false;
    // A symbolic link as the target: the file it leads to is what is replaced.
    bool followSymbolicLink = false;
};

// The rules for an output the user named on the command line: an existing regular file is
// replaced (keeping its mode and group), a FIFO or a character device is written in place, and
// a symbolic link is followed to the file it leads to.
inline constexpr ReplaceRules kNamedOutputRules{true, true, true};

class FileSink;

// Why a target was refused or a replacement failed.
enum class ReplaceProblem : std::uint8_t {
    None,
    Exists,       // the target exists and rules.replaceExisting is false
    NotRegular,   // a directory, symbolic link, FIFO, socket or device the rules do not allow
    NotWritable,  // a regular file the user may not write
    Refused,      // the caller's check at the commit refused the target
    System,       // a call of the system failed (the directory, the disk, the file size limit)
};

// "a directory", "a symbolic link", "a FIFO", "a socket", "a character device", "a block
// device", "a regular file", or "a special file".
const char* fileKindName(mode_t mode);

class FileReplacement {
  public:
    // Why the target may not be replaced after all, looked at just before the rename: "" when
    // it may, otherwise the failure's line (the target is one of the run's inputs).
    using Refusal = std::function<std::string(const struct stat& target)>;

    FileReplacement(std::string path, ReplaceRules rules = {});
    ~FileReplacement();  // abandon() unless committed
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Checks the target and makes the temporary file (or opens a FIFO or device in place).
    // Returns true when fd() can be written; otherwise problem() and failure() say why. A
    // replacement is opened once: opened again (committed or abandoned too), it fails.
    bool open();
    int fd() const { return fd_; }
    // Whether open() found a FIFO or a device, written in place (nothing is renamed then).
    bool inPlace() const { return inPlace_; }
    // After open(): the bytes go through `sink` (the caller's, its waits the caller's to set),
    // attached to fd() under the path's name; commit() writes out what it holds first.
    void attach(FileSink& sink);

    // Writes out what an attached sink holds (a failure of its own is the commit's), asks
    // `refusal` about what stands at the target (not for a file written in place), gives the
    // temporary file its final mode, owner and group, flushes it to the disk and renames it
    // over the target; a file written in place is only closed. On a failure the temporary file
    // is removed and the target is as it was. Returns true on success: the target replaced
    // (or, in place, written in full).
    bool commit(const Refusal& refusal = {});
    // Closes and removes the temporary file; the target stays as it was.
    void abandon();
    // Records a failure of the caller's own writes to fd() (an errno value), so that commit()
    // refuses and failure() names it.
    void writeFailed(int error);

    ReplaceProblem problem() const { return problem_; }
    // One line: "PATH is a FIFO: only a regular file is replaced", "PATH: File too large",
    // "cannot make a file in /x: Permission denied", an attached sink's own line.
    const std::string& failure() const { return failure_; }
    // The errno of the first failure; EINVAL for a refusal that carries none (the target is
    // the wrong kind, exists or was refused at the commit); 0 while there is none.
    int error() const;
    // The temporary file while it exists ("" before open() and after the end).
    const std::string& temporaryPath() const { return temporary_; }
    const std::string& path() const { return path_; }

  private:
    bool fail(ReplaceProblem problem, std::string message, int error = 0);
    bool failSystem(const std::string& what, int error);
    void closeAndRemove();

    std::string path_;
    ReplaceRules rules_;
    std::string target_;     // the path, or the file a followed symbolic link leads to
    std::string temporary_;  // "" when there is none
    int fd_ = -1;
    int slot_ = -1;  // the temporary file's place among those removed on an ending signal
    FileSink* sink_ = nullptr;  // attached to fd_, written out at the commit
    bool inPlace_ = false;
    bool existed_ = false;  // the target was a regular file at open()
    uid_t oldOwner_ = 0;
    gid_t oldGroup_ = 0;
    mode_t finalMode_ = 0;
    bool done_ = false;
    ReplaceProblem problem_ = ReplaceProblem::None;
    std::string failure_;
    int error_ = 0;
};

// Why PATH cannot be replaced under the rules, or "" when it can: what stands there, and
// whether the directory takes the new file and this user may replace the name there (a check
// made before anything is written, trying what the replacement will do; it checks again).
std::string replaceRefusal(const std::string& path, const ReplaceRules& rules = {});

// For a path opened through the kernel (a file appended to): "" unless it leads through a
// symbolic link that another user owns in a sticky directory that everybody may write, which
// is not followed (the refusal's line then).
std::string plantedLinkRefusal(const std::string& path);

// Why a new file cannot be made in `directory` ("the directory /x does not exist", "the
// directory /x is not writable"), or "".
std::string directoryRefusal(const std::string& directory);

}  // namespace brenk::base
