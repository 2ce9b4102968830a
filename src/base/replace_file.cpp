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
#include <optional>

#include "base/file_sink.hpp"
#include "base/shown_text.hpp"
#include "base/temporary_files.hpp"

namespace brenk::base {

namespace {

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

// The descriptor that a path names through /proc/self/fd (/dev/stdout, /dev/fd/1,
// /proc/self/fd/1, /proc/PID/fd/1 of this process), following the links that lead there; none
// for any other path. Such a link leads to what the descriptor is open on (a pipe, a socket, a
// file the shell opened), which the path alone cannot reach.
std::optional<int> namedDescriptor(const std::string& path) {
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/fd/";
    std::string at = path;
    for (int hops = 0; hops < 8; ++hops) {
        for (const std::string& prefix :
             {std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"),
              std::string("/dev/fd/"), self}) {
            if (!at.starts_with(prefix) || at.size() == prefix.size() ||
                at.size() > prefix.size() + 6)
                continue;
            const std::string digits = at.substr(prefix.size());
            if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
            return std::stoi(digits);
        }
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), link, sizeof link - 1);
        if (n <= 0) return std::nullopt;
        const std::string to(link, static_cast<std::size_t>(n));
        at = to.starts_with('/') ? to : directoryOf(at) + "/" + to;
    }
    return std::nullopt;
}

// Whether the kernel's rule for shared directories would refuse to follow the symbolic link of
// `st` at `link`: in a sticky directory that everybody may write, a link is followed only by
// its owner or when the directory's owner owns it, as someone else may have put it there.
bool planted(const std::string& link, const struct stat& st) {
    struct stat dir {};
    if (::stat(directoryOf(link).c_str(), &dir) != 0) return false;
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return shared && st.st_uid != ::geteuid() && st.st_uid != dir.st_uid;
}

// The refusal of a path that leads through the link `at`, planted by someone else.
std::string plantedMessage(const std::string& path, const std::string& at) {
    return shownPath(path) + (at == path ? "" : " leads to " + shownPath(at) + ", which") +
           " is a symbolic link that another user owns in the shared directory " +
           shownPath(directoryOf(at)) + ": it is not followed";
}

// Whether the sticky bit of the directory of `path` keeps this user from replacing or removing
// the file of `st` there: only the file's owner, the directory's owner and a privileged user
// may.
std::optional<std::string> stickyOwner(const std::string& path, const struct stat& st) {
    struct stat dir {};
    if (::stat(directoryOf(path).c_str(), &dir) != 0 || (dir.st_mode & S_ISVTX) == 0) return {};
    const uid_t me = ::geteuid();
    if (me == 0 || st.st_uid == me || dir.st_uid == me) return {};
    return directoryOf(path);
}

// What stands at a path, for the rules: the problem (None when it may be replaced), its line,
// and for a regular file or a followed link the file's status and real path.
struct Inspection {
    ReplaceProblem problem = ReplaceProblem::None;
    std::string message;
    int error = 0;
    bool exists = false;
    bool special = false;  // a FIFO or a character device the rules let be written in place
    int descriptor = -1;   // a descriptor named through /proc/self/fd, written in place
    std::string target;
    struct stat st {};
};

Inspection refused(Inspection in, ReplaceProblem problem, std::string message, int error = 0) {
    in.problem = problem;
    in.message = std::move(message);
    in.error = error;
    return in;
}

// Follows the symbolic link at `path` to what it leads to, a link at a time, so that each link
// is looked at: into in.target, with in.st its status (in.exists false when it leads nowhere).
Inspection followLinks(Inspection in, const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            const int error = errno;
            if (error == ENOENT)
                return refused(in, ReplaceProblem::NotRegular,
                               shownPath(path) + " is a symbolic link to " + shownPath(at) +
                                   ", which does not exist: a link that leads nowhere is not "
                                   "followed");
            return refused(in, ReplaceProblem::System,
                           shownPath(path) + ": " + std::strerror(error), error);
        }
        if (!S_ISLNK(st.st_mode)) {
            char resolved[PATH_MAX];
            if (!::realpath(at.c_str(), resolved)) {
                const int error = errno;
                return refused(in, ReplaceProblem::System,
                               shownPath(path) + ": " + std::strerror(error), error);
            }
            in.target = resolved;
            in.st = st;
            return in;
        }
        if (planted(at, st))
            return refused(in, ReplaceProblem::NotRegular, plantedMessage(path, at));
        char link[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), link, sizeof link - 1);
        if (n <= 0) {
            const int error = n < 0 ? errno : EINVAL;
            return refused(in, ReplaceProblem::System,
                           shownPath(path) + ": " + std::strerror(error), error);
        }
        const std::string to(link, static_cast<std::size_t>(n));
        at = to.starts_with('/') ? to : directoryOf(at) + "/" + to;
    }
    return refused(in, ReplaceProblem::System, shownPath(path) + ": " + std::strerror(ELOOP),
                   ELOOP);
}

Inspection inspect(const std::string& path, const ReplaceRules& rules) {
    Inspection in;
    in.target = path;
    if (path.empty()) return refused(in, ReplaceProblem::System, "no file name given", ENOENT);
    if (rules.writeSpecialInPlace) {
        if (const std::optional<int> fd = namedDescriptor(path)) {
            if (::fcntl(*fd, F_GETFD) == -1)
                return refused(in, ReplaceProblem::System,
                               shownPath(path) + " names the descriptor " + std::to_string(*fd) +
                                   ", which is not open",
                               EBADF);
            in.exists = true;
            in.special = true;
            in.descriptor = *fd;
            return in;
        }
    }
    if (::lstat(path.c_str(), &in.st) != 0) {
        if (errno == ENOENT) return in;
        const int error = errno;
        return refused(in, ReplaceProblem::System, shownPath(path) + ": " + std::strerror(error),
                       error);
    }
    in.exists = true;
    if (S_ISLNK(in.st.st_mode)) {
        if (!rules.followSymbolicLink)
            return refused(
                in, ReplaceProblem::NotRegular,
                shownPath(path) + " is a symbolic link: only a regular file is replaced");
        in = followLinks(in, path);
        if (in.problem != ReplaceProblem::None) return in;
    }
    const bool specialKind = S_ISFIFO(in.st.st_mode) || S_ISCHR(in.st.st_mode);
    if (specialKind && rules.writeSpecialInPlace) {
        in.special = true;
        return in;
    }
    if (!S_ISREG(in.st.st_mode))
        return refused(in, ReplaceProblem::NotRegular,
                       shownPath(path) + " is " + fileKindName(in.st.st_mode) +
                           ": only a regular file is replaced");
    if (!rules.replaceExisting)
        return refused(in, ReplaceProblem::Exists, shownPath(path) + " exists");
    if (!mayWrite(in.target)) {
        const int error = errno;
        if (error == EROFS)
            return refused(in, ReplaceProblem::System,
                           shownPath(path) + ": " + std::strerror(error), error);
        return refused(in, ReplaceProblem::NotWritable,
                       shownPath(path) + " may not be written by this user, so it is not replaced",
                       error);
    }
    if (const std::optional<std::string> shared = stickyOwner(in.target, in.st))
        return refused(in, ReplaceProblem::NotWritable,
                       shownPath(path) + " belongs to another user in the shared directory " +
                           shownPath(*shared) + ", where only its owner may replace it",
                       EPERM);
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

std::string plantedLinkRefusal(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return "";
        if (planted(at, st)) return plantedMessage(path, at);
        char link[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), link, sizeof link - 1);
        if (n <= 0) return "";
        const std::string to(link, static_cast<std::size_t>(n));
        at = to.starts_with('/') ? to : directoryOf(at) + "/" + to;
    }
    return "";
}

std::string directoryRefusal(const std::string& directory) {
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0) {
        if (errno == ENOENT) return "the directory " + shownPath(directory) + " does not exist";
        return "the directory " + shownPath(directory) + " cannot be used: " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return shownPath(directory) + " is not a directory";
    if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        if (errno == EROFS)
            return "the directory " + shownPath(directory) + " is on a read-only file system";
        return "the directory " + shownPath(directory) + " is not writable";
    }
    return "";
}

std::string replaceRefusal(const std::string& path, const ReplaceRules& rules) {
    const Inspection in = inspect(path, rules);
    if (in.problem != ReplaceProblem::None) return in.message;
    if (in.special) return "";
    // The new file is made beside the target and renamed over it.
    return directoryRefusal(directoryOf(in.target));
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
    // An ended replacement made again would leave a file that nothing removes or renames.
    if (done_ || fd_ >= 0)
        return fail(ReplaceProblem::System, shownPath(path_) + ": opened once already", EINVAL);
    const Inspection in = inspect(path_, rules_);
    if (in.problem != ReplaceProblem::None) return fail(in.problem, in.message, in.error);
    target_ = in.target;
    if (in.descriptor >= 0) {
        // A pipe is opened again for a non-blocking description of its own; anything else is
        // written through a copy of the descriptor, where its owner left it.
        struct stat st {};
        const std::string link = "/proc/self/fd/" + std::to_string(in.descriptor);
        fd_ = ::fstat(in.descriptor, &st) == 0 && S_ISFIFO(st.st_mode)
                  ? ::open(link.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                  : -1;
        if (fd_ < 0) fd_ = ::fcntl(in.descriptor, F_DUPFD_CLOEXEC, 3);
        if (fd_ < 0) return failSystem(path_, errno);
        inPlace_ = true;
        return true;
    }
    if (in.special) {
        // The path was looked at link by link: its last part is opened as it was found.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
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
    // mkostemp makes the file with mode 0600: nobody else can open it while it is written. A
    // signal that comes between its making and its slot waits for the slot.
    const EndingSignalsHeld held;
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        return fail(ReplaceProblem::System,
                    "cannot make a file in " + directory + ": " + std::strerror(error), error);
    }
    temporary_ = name;
    slot_ = claimTemporarySlot(temporary_);
    return true;
}

void FileReplacement::attach(FileSink& sink) {
    sink_ = &sink;
    sink.attach(fd_, path_);
}

void FileReplacement::writeFailed(int error) {
    failSystem(path_, error);
}

int FileReplacement::error() const {
    if (error_ != 0) return error_;
    return problem_ == ReplaceProblem::None ? 0 : EINVAL;
}

void FileReplacement::closeAndRemove() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    releaseTemporarySlot(slot_);
    slot_ = -1;
}

void FileReplacement::abandon() {
    done_ = true;
    closeAndRemove();
}

bool FileReplacement::commit(const Refusal& refusal) {
    if (done_) return problem_ == ReplaceProblem::None;
    if (fd_ < 0 && problem_ == ReplaceProblem::None) fail(ReplaceProblem::System, "not opened");
    if (problem_ == ReplaceProblem::None && sink_ != nullptr && sink_->flush() != 0)
        fail(ReplaceProblem::System, sink_->detail(), sink_->failure());
    if (problem_ == ReplaceProblem::None && refusal && !inPlace_) {
        struct stat target {};
        if (::stat(path_.c_str(), &target) == 0) {
            if (std::string why = refusal(target); !why.empty())
                fail(ReplaceProblem::Refused, std::move(why));
        }
    }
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

}  // namespace brenk::base
