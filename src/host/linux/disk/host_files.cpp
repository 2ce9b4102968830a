// Disk files on the Linux host.
//
// Names. An FCB's name and extension become one plain file name, spelled in UTF-8 on the host
// (see host_file_names.hpp), looked up in the drive's directory: first by that spelling, then
// by the codes as raw bytes (a file an older program made), then by a match that ignores the
// case of the letters (a to z, and the code page's own pairs such as é and É). Every file is
// opened beneath the drive's directory and only a regular file is taken (see
// drive_directory.hpp), so a typed name never reaches outside its directory: a "/", ".", "..",
// a control byte or an empty name is refused, a symbolic link is followed only while it stays
// inside the directory, and a refused name ends as a failed creation. Directories and special
// files (FIFOs, devices) are refused the same way. A file that one of the run's printers
// writes to is refused as the score file, with a note for standard error; every score file
// opened or made is one of the run's inputs (run_inputs.hpp), which no output may replace. An
// existing file is opened read-only and never written; a missing one is created empty (mode 0666
// less the umask, O_EXCL, never through a link, spelled in UTF-8; not when a file of the same name
// in another case is there) and stays, and the files of similar names are noted (see
// file_suggestions.hpp). The score file checked before the run (CheckedScoreFile) is read from
// the descriptor kept since the check, never looked up by its name again. A score file that is a
// spreadsheet saved as text is read as the design reads any file, and noted with the import
// that makes a score file of it.
//
// Failures. A host errno is sorted into the platform's critical-error classes, or answered as
// a name that is not found or has no room (see disk_errors.hpp).
//
// Reads. A block is served from the open file's window (see read_window.hpp). The file size is
// the host size taken at the open; a size beyond 32 bits is clamped to 0xFFFFFFFF, so it can
// never wrap into a small record count.
#include "host/linux/disk/host_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "host/linux/disk/drive_directory.hpp"
#include "host/linux/disk/file_suggestions.hpp"

namespace brenk::platform::host {

namespace {

constexpr std::size_t kBlock = ReadWindow::kBlock;

const char* const kNoPlainName =
    "a file name here cannot be empty, hold a \"/\" or be \".\" or \"..\"";

// An existing file of a name, opened read-only beneath the directory: the UTF-8 spelling
// first, then the codes as raw bytes (a file an older program made), then any spelling of the
// same letters in another case. fd -1 and the errno when none could be opened.
struct Lookup {
    int fd = -1;
    int error = 0;
    std::string found;  // the entry's name
    struct stat st {};
};

Lookup lookUp(int dirfd, const std::string& codes) {
    Lookup hit;
    const std::string spelled = utf8Spelling(codes);
    hit.found = spelled;
    hit.fd = openRegular(dirfd, spelled, hit.st);
    if (hit.fd < 0 && errno == ENOENT && spelled != codes) {
        hit.found = codes;
        hit.fd = openRegular(dirfd, codes, hit.st);
    }
    if (hit.fd < 0 && errno == ENOENT) {
        for (const std::string& other : caseInsensitiveMatches(dirfd, codes)) {
            if (other == spelled || other == codes) continue;
            hit.found = other;
            hit.fd = openRegular(dirfd, other, hit.st);
            if (hit.fd >= 0 || errno != ENOENT) break;
        }
    }
    hit.error = hit.fd < 0 ? errno : 0;
    // Nothing of that name in any case is a plain file: the failure names the entry of the name
    // as spelled, where there is one.
    if (hit.fd < 0 && hit.error == ENOENT && hit.found != spelled &&
        ::fstatat(dirfd, spelled.c_str(), &hit.st, AT_SYMLINK_NOFOLLOW) == 0)
        hit.found = spelled;
    return hit;
}

// Why a name whose lookup failed with `error` cannot be opened, when it is there in some form or
// may be: a link that leads out of the directory, an entry that is no plain file, or no
// descriptor left to open it with; "" otherwise.
std::string refusalOf(const Lookup& hit, int dirfd, const std::string& codes,
                      const std::filesystem::path& directory) {
    const std::filesystem::path path = directory / hit.found;
    if (hit.error == EXDEV || hit.error == ELOOP)
        return path.string() + " is a symbolic link that leads out of " + directory.string() +
               ", which is not followed";
    if (hit.error == ENOENT && !caseInsensitiveMatches(dirfd, codes).empty())
        return path.string() + " is no plain file";
    if (hit.error == EMFILE || hit.error == ENFILE)
        // The file may well be there: the reason is the host's, not the name's.
        return path.string() + " could not be opened: " + std::strerror(hit.error);
    return "";
}

}  // namespace

std::string spreadsheetNote(base::Contents contents, std::uint8_t drive,
                            const std::filesystem::path& directory, const std::string& entry) {
    if (!base::isSpreadsheet(contents)) return "";
    const std::string made = base::scoreFileNameFor(entry);
    if (drive == 0) return base::spreadsheetRefusal(contents, entry, entry, made);
    const std::string path = (directory / entry).string();
    return base::spreadsheetRefusal(contents, path, path, (directory / made).string());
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
    if (const auto name = hostFileName(fcb);
        name && drives_.checked && drives_.checked->drive == fcb.drive() &&
        drives_.checked->name == *name && drives_.checked->descriptor) {
        // The file checked before the run, read from the descriptor kept since: never looked
        // up again by its name, which may have been removed or replaced in between.
        Lookup hit;
        hit.found = drives_.checked->entry;
        hit.fd = ::fcntl(*drives_.checked->descriptor, F_DUPFD_CLOEXEC, 3);
        if (hit.fd >= 0 && ::fstat(hit.fd, &hit.st) != 0) {
            hit.error = errno;
            ::close(hit.fd);
            hit.fd = -1;
        } else if (hit.fd < 0) {
            hit.error = errno;
        }
        if (hit.fd >= 0) return opened(fcb, hit.fd, hit.st, hit.found);
        facts_.refusal = (driveDirectory(fcb.drive()) / hit.found).string() +
                         " could not be opened again: " + std::strerror(hit.error);
        return kFailed;
    }
    const Descriptor dir(openDriveDirectory(fcb.drive()));
    if (dir.get() < 0) return kFailed;
    const std::filesystem::path directory = driveDirectory(fcb.drive());
    const auto name = hostFileName(fcb);
    if (!name) {
        facts_.refusal = kNoPlainName;
        return kFailed;
    }
    const Lookup hit = lookUp(dir.get(), *name);
    const std::filesystem::path path = directory / hit.found;
    if (hit.fd < 0) {
        if (std::string why = refusalOf(hit, dir.get(), *name, directory); !why.empty())
            facts_.refusal = std::move(why);
        const int error = hit.error;
        if (nameNotFound(error) || error == EMFILE || error == ENFILE) return kFailed;
        fail(criticalErrorCode(error, false), path, error);
        return kFailed;
    }
    return opened(fcb, hit.fd, hit.st, hit.found);
}

std::uint8_t HostFiles::opened(Fcb& fcb, int fd, const struct stat& st, const std::string& found) {
    const std::filesystem::path path = driveDirectory(fcb.drive()) / found;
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
    if (inputs_ != nullptr) inputs_->add(st, "the score file " + path.string());
    facts_.opened = path.string();
    facts_.openedSize = static_cast<std::uint64_t>(st.st_size);
    facts_.spreadsheet.clear();
    if (attach(fcb, fd, static_cast<std::uint64_t>(st.st_size), path.string()) != kDone)
        return kFailed;
    // What the file holds is guessed from its first bytes as the first block read takes
    // them: the window filled now is the one that read serves, so the file is read once.
    OpenFile* file = handleOf(fcb);
    const std::optional<std::span<const std::uint8_t>> head =
        file->window.head(fd, base::kContentsHeadBytes, hostReads_);
    if (head) {
        // A file that is not regular has no size of its own: what was read is what it holds.
        const std::uint64_t size =
            S_ISREG(st.st_mode)
                ? std::max<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), head->size())
                : head->size();
        facts_.spreadsheet = spreadsheetNote(base::guessContents(*head, size), fcb.drive(),
                                             driveDirectory(fcb.drive()), found);
    }
    return kDone;
}

ExistingFile HostFiles::findExisting(const Fcb& fcb, std::uint64_t recordBytes) const {
    ExistingFile result;
    auto refuse = [&result](std::string why) {
        result.found = ExistingFile::Found::Refused;
        result.reason = std::move(why);
        return result;
    };
    result.directory = driveDirectory(fcb.drive());
    if (result.directory.empty()) {
        const std::string letter(1, static_cast<char>('@' + fcb.drive()));
        return refuse("drive " + letter + ": is not mapped to a directory (map it with --drive " +
                      letter + "=DIR)");
    }
    const Descriptor dir(::open(result.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return refuse(result.directory.string() + ": " + std::strerror(errno));
    const auto name = hostFileName(fcb);
    if (!name) return refuse(kNoPlainName);
    const Lookup hit = lookUp(dir.get(), *name);
    result.path = result.directory / hit.found;
    if (hit.fd < 0) {
        if (std::string why = refusalOf(hit, dir.get(), *name, result.directory); !why.empty())
            return refuse(std::move(why));
        if (hit.error != ENOENT)
            return refuse(result.path.string() + ": " + std::strerror(hit.error));
        result.found = ExistingFile::Found::Missing;
        result.similar = similarNames(dir.get(), hit.found);
        result.recordFiles = filesOfWholeRecords(dir.get(), recordBytes);
        return result;
    }
    result.descriptor = std::shared_ptr<const int>(new int(hit.fd), [](const int* fd) {
        ::close(*fd);
        delete fd;
    });
    if (printerOf_) {
        if (const std::optional<std::string> printer = printerOf_(hit.st))
            return refuse(result.path.string() + " is the printer file of " + *printer +
                          ", which the report is printed to");
    }
    result.found = ExistingFile::Found::File;
    result.st = hit.st;
    result.entry = hit.found;
    result.contents = base::contentsOf(hit.fd);
    return result;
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
    struct stat made {};
    if (inputs_ != nullptr && ::fstat(fd, &made) == 0)
        inputs_->add(made, "the score file " + facts_.made);
    facts_.similar = similarNames(dir.get(), spelled);
    return attach(fcb, fd, 0, facts_.made);
}

std::uint8_t HostFiles::randomRead(Fcb& fcb) {
    ++blockReads_;
    OpenFile* file = handleOf(fcb);
    if (!file || !transfer_) return kReadNothing;
    const std::uint64_t at = static_cast<std::uint64_t>(fcb.randomRecord()) * kBlock;
    const ReadWindow::Got got = file->window.read(
        file->fd, at, std::span<std::uint8_t, kBlock>(transfer_, kBlock), hostReads_);
    if (got == ReadWindow::Got::Whole) return kDone;
    return unusualRead(*file, got);
}

std::uint8_t HostFiles::unusualRead(OpenFile& file, ReadWindow::Got got) {
    switch (got) {
        case ReadWindow::Got::Whole:
            return kDone;
        case ReadWindow::Got::Part:
            return kReadPartial;
        case ReadWindow::Got::Nothing:
            break;
        case ReadWindow::Got::Failed:
            fail(criticalErrorCode(file.window.error(), true), file.path, file.window.error());
            break;
    }
    return kReadNothing;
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
