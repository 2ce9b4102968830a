// The temporary files that an ending signal removes sit in a small table of this file: a signal
// handler can reach only process-wide state, so the table is the one thing here that lives
// outside the objects. A slot is claimed by a replacement for its temporary file's path and
// given back when the file is renamed or removed; the handler reads only slots marked ready.
#include "base/replace_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/signal_sets.hpp"

namespace brenk::base {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler reads the slots");

struct TemporarySlot {
    std::atomic<bool> claimed{false};
    std::atomic<bool> ready{false};
    char path[PATH_MAX] = {};
};

// A program replaces one file at a time or a few; a replacement that finds no free slot still
// works, only without the removal on a signal.
std::array<TemporarySlot, 16> gTemporaries;

int claimSlot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (std::size_t i = 0; i < gTemporaries.size(); ++i) {
        bool expected = false;
        if (!gTemporaries[i].claimed.compare_exchange_strong(expected, true)) continue;
        std::memcpy(gTemporaries[i].path, path.c_str(), path.size() + 1);
        gTemporaries[i].ready.store(true);
        return static_cast<int>(i);
    }
    return -1;
}

void releaseSlot(int slot) {
    if (slot < 0) return;
    auto& s = gTemporaries[static_cast<std::size_t>(slot)];
    s.ready.store(false);
    s.claimed.store(false);
}

std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process's umask, read without changing it where the kernel tells it (Linux 4.7 on).
mode_t currentUmask() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

bool mayWrite(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Renames without replacing an existing name; where the file system has no such rename, a hard
// link refuses an existing name as well.
int renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

void syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// What stands at a path, for the rules: the problem (None when it may be replaced), its line,
// and for a regular file or a followed link the file's status and real path.
struct Inspection {
    ReplaceProblem problem = ReplaceProblem::None;
    std::string message;
    int error = 0;
    bool exists = false;
    bool special = false;  // a FIFO or a character device the rules let be written in place
    std::string target;
    struct stat st {};
};

Inspection inspect(const std::string& path, const ReplaceRules& rules) {
    Inspection in;
    in.target = path;
    if (path.empty()) {
        in.problem = ReplaceProblem::System;
        in.message = "no file name given";
        in.error = ENOENT;
        return in;
    }
    if (::lstat(path.c_str(), &in.st) != 0) {
        if (errno == ENOENT) return in;
        in.problem = ReplaceProblem::System;
        in.error = errno;
        in.message = path + ": " + std::strerror(in.error);
        return in;
    }
    in.exists = true;
    if (S_ISLNK(in.st.st_mode)) {
        if (!rules.followSymbolicLink) {
            in.problem = ReplaceProblem::NotRegular;
            in.message = path + " is a symbolic link: only a regular file is replaced";
            return in;
        }
        char resolved[PATH_MAX];
        if (!::realpath(path.c_str(), resolved)) {
            if (errno != ENOENT) {
                in.problem = ReplaceProblem::System;
                in.error = errno;
                in.message = path + ": " + std::strerror(in.error);
                return in;
            }
            // A link to a missing file: the link is replaced by the new file.
            in.exists = false;
            return in;
        }
        in.target = resolved;
        if (::lstat(in.target.c_str(), &in.st) != 0) {
            in.exists = false;
            return in;
        }
    }
    const bool specialKind = S_ISFIFO(in.st.st_mode) || S_ISCHR(in.st.st_mode);
    if (specialKind && rules.writeSpecialInPlace) {
        in.special = true;
        return in;
    }
    if (!S_ISREG(in.st.st_mode)) {
        in.problem = ReplaceProblem::NotRegular;
        in.message =
            path + " is " + fileKindName(in.st.st_mode) + ": only a regular file is replaced";
        return in;
    }
    if (!rules.replaceExisting) {
        in.problem = ReplaceProblem::Exists;
        in.message = path + " exists";
        return in;
    }
    if (!mayWrite(in.target)) {
        in.error = errno;
        if (in.error == EROFS) {
            in.problem = ReplaceProblem::System;
            in.message = path + ": " + std::strerror(in.error);
        } else {
            in.problem = ReplaceProblem::NotWritable;
            in.message = path + " may not be written by this user, so it is not replaced";
        }
    }
    return in;
}

}  // namespace

const char* fileKindName(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "a special file";
}

std::string replaceRefusal(const std::string& path, const ReplaceRules& rules) {
    return inspect(path, rules).message;
}

FileReplacement::FileReplacement(std::string path, ReplaceRules rules)
    : path_(std::move(path)), rules_(rules) {}

FileReplacement::~FileReplacement() {
    if (!done_) abandon();
}

bool FileReplacement::fail(ReplaceProblem problem, std::string message, int error) {
    if (problem_ == ReplaceProblem::None) {
        problem_ = problem;
        failure_ = std::move(message);
        error_ = error;
    }
    return false;
}

bool FileReplacement::failSystem(const std::string& what, int error) {
    return fail(ReplaceProblem::System, what + ": " + std::strerror(error), error);
}

bool FileReplacement::open() {
    const Inspection in = inspect(path_, rules_);
    if (in.problem != ReplaceProblem::None) return fail(in.problem, in.message, in.error);
    target_ = in.target;
    if (in.special) {
        fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) return failSystem(path_, errno);
        inPlace_ = true;
        return true;
    }
    existed_ = in.exists;
    if (existed_) {
        oldOwner_ = in.st.st_uid;
        oldGroup_ = in.st.st_gid;
        finalMode_ = in.st.st_mode & 0777;
    } else {
        finalMode_ = 0666 & ~currentUmask();
    }

    const std::string directory = directoryOf(target_);
    std::string name = directory + "/." + baseNameOf(target_) + ".XXXXXX";
    // mkostemp makes the file with mode 0600: nobody else can open it while it is written.
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        return fail(ReplaceProblem::System,
                    "cannot make a file in " + directory + ": " + std::strerror(error), error);
    }
    temporary_ = name;
    slot_ = claimSlot(temporary_);
    return true;
}

void FileReplacement::writeFailed(int error) {
    failSystem(path_, error);
}

void FileReplacement::closeAndRemove() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    releaseSlot(slot_);
    slot_ = -1;
}

void FileReplacement::abandon() {
    done_ = true;
    closeAndRemove();
}

bool FileReplacement::commit() {
    if (done_) return problem_ == ReplaceProblem::None;
    if (fd_ < 0 && problem_ == ReplaceProblem::None) fail(ReplaceProblem::System, "not opened");
    if (problem_ != ReplaceProblem::None) {
        abandon();
        return false;
    }
    if (inPlace_) {
        done_ = true;
        const int closed = ::close(fd_);
        fd_ = -1;
        return closed == 0 || failSystem(path_, errno);
    }

    mode_t mode = finalMode_;
    if (existed_ && ::fchown(fd_, oldOwner_, oldGroup_) != 0 &&
        ::fchown(fd_, static_cast<uid_t>(-1), oldGroup_) != 0) {
        struct stat now {};
        // The group's rights were meant for the old group, not the one the new file has.
        if (::fstat(fd_, &now) == 0 && now.st_gid != oldGroup_) mode &= ~static_cast<mode_t>(070);
    }
    if (::fchmod(fd_, mode) != 0) failSystem(path_, errno);
    if (problem_ == ReplaceProblem::None && ::fsync(fd_) != 0) failSystem(path_, errno);
    if (::close(fd_) != 0 && problem_ == ReplaceProblem::None) failSystem(path_, errno);
    fd_ = -1;

    if (problem_ == ReplaceProblem::None) {
        // What stands at the target may have changed since open(): it is looked at again.
        const Inspection again = inspect(path_, rules_);
        if (again.problem != ReplaceProblem::None || again.special)
            fail(again.problem == ReplaceProblem::None ? ReplaceProblem::NotRegular : again.problem,
                 again.message.empty() ? path_ + " changed while it was written" : again.message,
                 again.error);
    }
    if (problem_ == ReplaceProblem::None) {
        const int renamed = rules_.replaceExisting
                                ? (::rename(temporary_.c_str(), target_.c_str()) == 0 ? 0 : errno)
                                : renameNoReplace(temporary_, target_);
        if (renamed == EEXIST)
            fail(ReplaceProblem::Exists, path_ + " exists");
        else if (renamed != 0)
            failSystem(path_, renamed);
        else
            temporary_.clear();
    }
    abandon();
    if (problem_ != ReplaceProblem::None) return false;
    syncDirectory(directoryOf(target_));
    return true;
}

void removeTemporaryFiles() noexcept {
    for (TemporarySlot& slot : gTemporaries)
        if (slot.ready.load()) ::unlink(slot.path);
}

namespace {

// Every signal that ends a process: the ending and fault signals, the break and a broken pipe.
constexpr std::size_t kCleanedUpCount = std::size(kEndingSignals) + std::size(kFaultSignals) + 2;
constexpr std::array<int, kCleanedUpCount> kCleanedUp = [] {
    std::array<int, kCleanedUpCount> all{SIGINT, SIGPIPE};
    std::size_t n = 2;
    for (const int sig : kEndingSignals) all[n++] = sig;
    for (const int sig : kFaultSignals) all[n++] = sig;
    return all;
}();
static_assert(kCleanedUpCount + 1 == TemporaryFileCleanup::kSignals);

void removeAndEnd(int sig) {
    removeTemporaryFiles();
    // SA_RESETHAND gave the signal its default action back and SA_NODEFER left it unblocked:
    // raising it again ends the process by it.
    ::raise(sig);
}

}  // namespace

TemporaryFileCleanup::TemporaryFileCleanup() {
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    std::size_t n = 0;
    for (const int sig : kCleanedUp) {
        // A signal the program was started with ignored (nohup, a background job's SIGINT)
        // stays ignored.
        sigaction(sig, nullptr, &previous_[n]);
        if (previous_[n++].sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previous_[n]);
}

TemporaryFileCleanup::~TemporaryFileCleanup() {
    std::size_t n = 0;
    for (const int sig : kCleanedUp) sigaction(sig, &previous_[n++], nullptr);
    sigaction(SIGXFSZ, &previous_[n], nullptr);
}

}  // namespace brenk::base
