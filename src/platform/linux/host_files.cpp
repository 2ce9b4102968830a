// Disk files on the Linux host.
//
// Names. An FCB's name and extension become "NAME.EXT" (trailing blanks dropped, no dot when
// the extension is blank), looked up in the drive's directory: first by the exact bytes, then
// by a match that ignores the case of the letters a to z. Every file is opened on a descriptor
// of the drive's directory and resolved beneath it (openat2 with RESOLVE_BENEATH), and only a
// regular file is taken, so a typed name never reaches outside its directory: a "/", ".", "..",
// a control byte or an empty name is refused, a symbolic link is followed only while it stays
// inside the directory (where the kernel has no openat2, no symbolic link is followed at all),
// and a refused name ends as a failed creation. Directories and special files (FIFOs, devices)
// are refused the same way. A file that one of the run's printers writes to is refused as the
// score file, with a note for standard error. An existing file is opened read-only and never
// written; a missing one is created empty (mode 0666 less the umask, O_EXCL, never through a
// link; not when a file of the same name in another case is there) and stays.
//
// Failures. A host errno is sorted into the platform's critical-error classes:
//   write protect (code 0, "Disk Write Protect"): EROFS, EACCES, EPERM, ETXTBSY: the host
//     refuses access to the disk or the file;
//   drive not ready (code 2, "Disk not Ready"): a drive letter that is not mapped, a drive
//     directory that is missing or is no directory, and ENXIO, ENODEV, ENOMEDIUM, EBUSY,
//     EAGAIN, ETIMEDOUT, ESTALE, ENOTCONN, ECONNREFUSED, ECONNRESET, EHOSTDOWN, EHOSTUNREACH,
//     ENETDOWN, ENETUNREACH, ENOLINK: the medium or the path to it is not there right now;
//   media error (code 0Bh read fault while reading, 0Ch general failure otherwise, both "Disk
//     Media Error"): EIO and every other errno.
// What is no failure of the disk but of the name is answered as the platform answers it: not
// found (ENOENT, ELOOP, EXDEV, EISDIR, ENAMETOOLONG, EINVAL, EILSEQ, ENOTDIR), and for a create
// also no room (EEXIST, ENOSPC, EDQUOT, EMFILE, ENFILE), which the system reports as "Too many
// files".
//
// Reads. A block (128 bytes at block * 128) is served from the open file's window: 80 KiB of
// the file at a multiple of 80 KiB, filled by one pread() when a block falls outside it and
// kept until another block does. A fill reads again only when the host gives fewer bytes than
// asked without having reached the end of the file, and then from the start of the block it
// stopped in, so the bytes of every block come from a single pread() (EINTR retried). What the
// file does not hold (past its end, or cut short since the open) is left as zero bytes, and the
// result is the whole block, part of it or nothing as the fill found the file. A failed read
// keeps what came before the failing byte: blocks wholly before it are served, and any other
// block is read again as it would be on its own (a fill at its window, then at the block
// itself), so a read error is the critical error of the block whose read fails. A change to the
// file while it is open shows from the next fill on; until then the window gives the file as
// it was read. The file size is the host size taken at the open; a size beyond 32 bits is
// clamped to 0xFFFFFFFF, so it can never wrap into a small record count.
#include "platform/linux/host_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/cp437.hpp"

namespace brenk::platform::host {

namespace {

constexpr std::size_t kBlock = 128;

// The codes a directory entry's name stands for: its characters as code page 437 codes where it
// is UTF-8 whose characters the code page has, else its bytes as they are (a name an older
// program made of the raw codes).
std::string nameCodes(std::string_view entry) {
    if (std::optional<std::string> codes = base::cp437FromUtf8(entry)) return *std::move(codes);
    return std::string(entry);
}

bool sameCodesIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (base::cp437Upper(static_cast<std::uint8_t>(a[i])) !=
            base::cp437Upper(static_cast<std::uint8_t>(b[i])))
            return false;
    return true;
}

// Errors that say the name is not there (or not usable as a plain file): not found.
bool nameNotFound(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case EXDEV:
        case EISDIR:
        case ENAMETOOLONG:
        case EINVAL:
        case EILSEQ:
            return true;
        default:
            return false;
    }
}

// Errors that a create answers with "no room".
bool noRoom(int error) {
    switch (error) {
        case EEXIST:
        case ENOSPC:
        case EDQUOT:
        case EMFILE:
        case ENFILE:
            return true;
        default:
            return false;
    }
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// The names in the directory that stand for the codes `codes` apart from the case of their
// letters, sorted so the choice among several does not depend on the directory's order.
std::vector<std::string> caseInsensitiveMatches(int dirfd, const std::string& codes) {
    std::vector<std::string> found;
    const int copy = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return found;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return found;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate = entry->d_name;
        if (candidate == "." || candidate == "..") continue;
        if (sameCodesIgnoringCase(nameCodes(candidate), codes)) found.emplace_back(candidate);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

// How many one-character changes (a letter replaced, put in, left out, or two swapped) turn
// one name into the other, ignoring the case of ASCII letters.
std::size_t nameDistance(std::string_view a, std::string_view b) {
    const auto same = [](char x, char y) {
        return base::asciiUpper(static_cast<std::uint8_t>(x)) ==
               base::asciiUpper(static_cast<std::uint8_t>(y));
    };
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The plain files of the directory, not empty, whose names are at most two changes from
// `name`: those the user may have meant. The closest first, at most three.
std::vector<std::string> similarNames(int dirfd, const std::string& name) {
    std::vector<std::pair<std::size_t, std::string>> near;
    const int copy = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return {};
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return {};
    }
    ::rewinddir(dir);  // the copy shares its place in the directory with the descriptor
    while (const dirent* entry = ::readdir(dir)) {
        const std::string candidate = entry->d_name;
        if (candidate == name) continue;
        const std::size_t distance = nameDistance(candidate, name);
        struct stat st {};
        if (distance <= 2 && ::fstatat(dirfd, candidate.c_str(), &st, 0) == 0 &&
            S_ISREG(st.st_mode) && st.st_size > 0)
            near.emplace_back(distance, candidate);
    }
    ::closedir(dir);
    std::sort(near.begin(), near.end());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < near.size() && i < 3; ++i) names.push_back(near[i].second);
    return names;
}

// Opens `name` in the directory, resolved beneath it: a symbolic link that stays inside the
// directory is followed, one that leads out of it fails with EXDEV. Where the kernel has no
// openat2, no symbolic link is followed (ELOOP).
int openBeneath(int dirfd, const std::string& name, int flags) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, dirfd, name.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    return ::openat(dirfd, name.c_str(), flags | O_NOFOLLOW);
}

// Opens an existing regular file read-only; -1 with errno set otherwise (ENOENT for anything
// that is not a regular file).
int openRegular(int dirfd, const std::string& name, struct stat& st) {
    const int fd = openBeneath(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}

}  // namespace

std::uint8_t criticalErrorCode(int error, bool read) {
    switch (error) {
        case EROFS:
        case EACCES:
        case EPERM:
        case ETXTBSY:
            return kWriteProtect;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
        case EBUSY:
        case EAGAIN:
        case ETIMEDOUT:
        case ESTALE:
        case ENOTCONN:
        case ECONNREFUSED:
        case ECONNRESET:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ENOLINK:
            return kDriveNotReady;
        default:
            return read ? kReadFault : kGeneralFailure;
    }
}

std::string utf8Spelling(std::string_view codes) {
    return base::cp437ToUtf8(codes);
}

std::optional<std::string> hostFileName(const Fcb& fcb) {
    auto part = [&](std::size_t from, std::size_t count) {
        std::string s;
        for (std::size_t i = 0; i < count; ++i)
            s.push_back(static_cast<char>(fcb.nameByte(from + i)));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    const std::string name = part(0, 8);
    const std::string extension = part(8, 3);
    std::string full = extension.empty() ? name : name + "." + extension;
    if (full.empty() || full == "." || full == "..") return std::nullopt;
    for (char c : full)
        if (c == '/' || static_cast<std::uint8_t>(c) < 0x20) return std::nullopt;
    return full;
}

HostFiles::HostFiles(DriveMap drives, std::function<void(std::uint8_t)> criticalError)
    : drives_(std::move(drives)), criticalError_(std::move(criticalError)) {}

HostFiles::~HostFiles() {
    for (OpenFile& file : handles_) {
        if (file.fd >= 0) ::close(file.fd);
        file.fd = -1;
    }
}

void HostFiles::fail(std::uint8_t code, const std::filesystem::path& path, int error) {
    facts_.failure = path.string() + ": " + std::strerror(error);
    if (criticalError_) criticalError_(code);
}

std::filesystem::path HostFiles::driveDirectory(std::uint8_t drive) const {
    if (drive == 0) return drives_.current.empty() ? std::filesystem::path(".") : drives_.current;
    if (drive < drives_.letters.size() && drives_.letters[drive]) return *drives_.letters[drive];
    return {};
}

void HostFiles::setTransferArea(std::span<std::uint8_t, 128> area) {
    transfer_ = area.data();
}

int HostFiles::openDriveDirectory(std::uint8_t drive) {
    const std::filesystem::path dir = driveDirectory(drive);
    if (dir.empty()) {
        facts_.unmappedDrive = static_cast<char>('@' + drive);
        facts_.failure.clear();
        if (criticalError_) criticalError_(kDriveNotReady);
        return -1;
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        fail(error == ENOENT || error == ENOTDIR ? kDriveNotReady : criticalErrorCode(error, false),
             dir, error);
        return -1;
    }
    return fd;
}

std::uint8_t HostFiles::attach(Fcb& fcb, int fd, std::uint64_t size, std::string path) {
    for (std::size_t i = 0; i < handles_.size(); ++i) {
        if (handles_[i].fd >= 0) continue;
        handles_[i] = OpenFile{};
        handles_[i].fd = fd;
        handles_[i].path = std::move(path);
        fcb.setReservedWord(static_cast<std::uint32_t>(i + 1));
        fcb.setFileSize(static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu)));
        fcb.setRecordSize(static_cast<std::uint16_t>(kBlock));
        fcb.bytes[Fcb::kCurrentBlock] = 0;
        fcb.bytes[Fcb::kCurrentBlock + 1] = 0;
        fcb.bytes[Fcb::kCurrentRecord] = 0;
        return kDone;
    }
    ::close(fd);
    return kFailed;  // no handle left
}

HostFiles::OpenFile* HostFiles::handleOf(const Fcb& fcb) {
    const std::uint32_t h = fcb.reservedWord();
    if (h == 0 || h > handles_.size() || handles_[h - 1].fd < 0) return nullptr;
    return &handles_[h - 1];
}

std::uint8_t HostFiles::openFile(Fcb& fcb) {
    const Descriptor dir(openDriveDirectory(fcb.drive()));
    if (dir.get() < 0) return kFailed;
    const std::filesystem::path directory = driveDirectory(fcb.drive());
    const auto name = hostFileName(fcb);
    if (!name) {
        facts_.refusal = "a file name here cannot be empty, hold a \"/\" or be \".\" or \"..\"";
        return kFailed;
    }

    // The UTF-8 spelling first, then the codes as raw bytes (a file an older program made),
    // then any spelling of the same letters in another case.
    const std::string spelled = utf8Spelling(*name);
    std::string found = spelled;
    struct stat st {};
    int fd = openRegular(dir.get(), spelled, st);
    if (fd < 0 && errno == ENOENT && spelled != *name) {
        found = *name;
        fd = openRegular(dir.get(), *name, st);
    }
    if (fd < 0 && errno == ENOENT) {
        for (const std::string& other : caseInsensitiveMatches(dir.get(), *name)) {
            if (other == spelled || other == *name) continue;
            found = other;
            fd = openRegular(dir.get(), other, st);
            if (fd >= 0 || errno != ENOENT) break;
        }
    }
    const std::filesystem::path path = directory / found;
    if (fd < 0) {
        const int error = errno;
        if (error == EXDEV || error == ELOOP) {
            facts_.refusal = path.string() + " is a symbolic link that leads out of " +
                             directory.string() + ", which is not followed";
        } else if (error == ENOENT && !caseInsensitiveMatches(dir.get(), *name).empty()) {
            facts_.refusal = path.string() + " is no plain file";
        }
        if (nameNotFound(error) || error == EMFILE || error == ENFILE) return kFailed;
        fail(criticalErrorCode(error, false), path, error);
        return kFailed;
    }
    if (printerOf_) {
        if (const std::optional<std::string> printer = printerOf_(st)) {
            // Reading it while the report is appended to it would print the report into itself.
            ::close(fd);
            notes_.push_back(
                found + " was not opened as the score file: it is the printer file of " + *printer);
            facts_.refusal = "printer";
            return kFailed;
        }
    }
    facts_.refusal.clear();
    facts_.opened = path.string();
    facts_.openedSize = static_cast<std::uint64_t>(st.st_size);
    return attach(fcb, fd, static_cast<std::uint64_t>(st.st_size), path.string());
}

std::uint8_t HostFiles::createFile(Fcb& fcb) {
    const Descriptor dir(openDriveDirectory(fcb.drive()));
    if (dir.get() < 0) return kFailed;
    const std::filesystem::path directory = driveDirectory(fcb.drive());
    const auto name = hostFileName(fcb);
    if (!name) return kFailed;  // a name the host refuses cannot be made
    // A name is one file whatever the case of its letters: while the directory holds one that
    // could not be opened (a link leading out, the printer's file, no plain file), the same
    // name in another case is not made beside it.
    if (!caseInsensitiveMatches(dir.get(), *name).empty()) return kFailed;

    // A made file gets the UTF-8 spelling of its name.
    const std::string spelled = utf8Spelling(*name);
    const int fd = ::openat(dir.get(), spelled.c_str(),
                            O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        if (facts_.refusal.empty())
            facts_.refusal =
                (directory / spelled).string() + " could not be made: " + std::strerror(error);
        if (nameNotFound(error) || noRoom(error)) return kFailed;
        fail(criticalErrorCode(error, false), directory / spelled, error);
        return kFailed;
    }
    facts_.refusal.clear();
    facts_.made = (directory / spelled).string();
    facts_.similar = similarNames(dir.get(), spelled);
    return attach(fcb, fd, 0, facts_.made);
}

bool HostFiles::serves(const OpenFile& file, std::uint64_t at) {
    if (file.stop == Stop::Empty || at < file.start || at - file.start >= kWindowBytes)
        return false;
    return file.stop != Stop::Error || at - file.start + kBlock <= file.valid;
}

void HostFiles::fill(OpenFile& file, std::uint64_t from) {
    if (!file.window) file.window = std::make_unique_for_overwrite<std::uint8_t[]>(kWindowBytes);
    file.start = from;
    file.valid = 0;
    file.stop = Stop::Full;
    file.error = 0;
    while (file.valid < kWindowBytes) {
        // After a short read the next one starts again at the block it stopped in, so that no
        // block is made of two reads.
        const std::size_t at = file.valid - file.valid % kBlock;
        ++hostReads_;
        const ssize_t n = ::pread(file.fd, file.window.get() + at, kWindowBytes - at,
                                  static_cast<off_t>(from + at));
        if (n < 0) {
            if (errno == EINTR) continue;
            file.stop = Stop::Error;
            file.error = errno;
            return;
        }
        const std::size_t reached = at + static_cast<std::size_t>(n);
        if (reached <= file.valid) {
            // Nothing past what the last read gave: the file ends here (or, cut short in the
            // meantime, where this read ended, which is all its block may take from it).
            file.valid = reached;
            file.stop = Stop::End;
            return;
        }
        file.valid = reached;
    }
}

std::uint8_t HostFiles::randomRead(Fcb& fcb) {
    ++blockReads_;
    OpenFile* file = handleOf(fcb);
    if (!file || !transfer_) return kReadNothing;
    const std::uint64_t at = static_cast<std::uint64_t>(fcb.randomRecord()) * kBlock;
    if (!serves(*file, at)) fill(*file, at - at % kWindowBytes);
    // A failed byte before or in the block: the block is read on its own, from its start.
    if (!serves(*file, at) && file->start != at) fill(*file, at);

    const std::size_t in = static_cast<std::size_t>(at - file->start);
    if (in + kBlock <= file->valid) {  // the usual case: a whole block
        std::memcpy(transfer_, file->window.get() + in, kBlock);
        return kDone;
    }
    const std::size_t got = file->valid > in ? file->valid - in : 0;
    std::memcpy(transfer_, file->window.get() + in, got);
    std::memset(transfer_ + got, 0, kBlock - got);
    if (file->stop == Stop::Error) {
        fail(criticalErrorCode(file->error, true), file->path, file->error);
        return kReadNothing;
    }
    return got == 0 ? kReadNothing : kReadPartial;
}

std::uint8_t HostFiles::closeFile(Fcb& fcb) {
    OpenFile* file = handleOf(fcb);
    if (!file) return kFailed;
    // A descriptor opened for reading has nothing to lose at the close; its result is not
    // acted on (and close is not retried on EINTR on this host). The window goes with it.
    ::close(file->fd);
    *file = OpenFile{};
    fcb.setReservedWord(0);
    return kDone;
}

}  // namespace brenk::platform::host
