// Disk files of the host: the file-control-block services on host directories. Drive 0 is the
// working directory (or the directory given), letters are mapped to directories of their own.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_contents.hpp"
#include "host/linux/disk/disk_errors.hpp"
#include "host/linux/disk/read_window.hpp"
#include "host/linux/disk/run_inputs.hpp"
#include "host/linux/host_config.hpp"
#include "host/linux/names/host_file_names.hpp"
#include "platform/services.hpp"

namespace brenk::platform::host {

struct DriveMap {
    std::filesystem::path current;                                 // drive 0
    std::array<std::optional<std::filesystem::path>, 26> letters;  // index 1..25 = A..Y
    // The score file checked before the run, which the run's open of its name reads.
    std::optional<CheckedScoreFile> checked;
};

// The line that says a score file is a spreadsheet saved as text, with the import that makes a
// score file of it beside it ("" for any other contents): the file named by its entry on the
// current drive (the working directory), by its path on a drive letter.
std::string spreadsheetNote(base::Contents contents, std::uint8_t drive,
                            const std::filesystem::path& directory, const std::string& entry);

// What the disk can tell afterwards about the run's names and files, for explanations in the
// host's terms.
struct DiskFacts {
    // The host's failure behind the last disk error: "PATH: reason".
    std::string failure;
    // A drive letter that was asked for and is not mapped.
    std::optional<char> unmappedDrive;
    // Why the last name could not be opened or made there ("" when it could).
    std::string refusal;
    // The score file opened, and its size.
    std::string opened;
    std::uint64_t openedSize = 0;
    // When that file is a spreadsheet saved as text: the line that says so (spreadsheetNote).
    std::string spreadsheet;
    // The file made empty for a name that did not exist, and the files of its directory whose
    // names are like it.
    std::string made;
    std::vector<std::string> similar;
};

// What the disk finds for a name before a run opens it, found as the run's open finds it and
// without opening it for the run or making anything: the file, no file of that name, or why the
// name cannot be opened there.
struct ExistingFile {
    enum class Found : std::uint8_t { File, Missing, Refused };
    Found found = Found::Missing;
    std::filesystem::path path;       // the file found, or looked for (its UTF-8 spelling)
    std::filesystem::path directory;  // the drive's directory
    std::string reason;               // Refused: why, in the host's terms
    struct stat st {};                // File
    // File: the file found, kept open (for CheckedScoreFile), its entry in the directory and
    // what it holds (none when it could not be read).
    std::shared_ptr<const int> descriptor;
    std::string entry;
    std::optional<base::Contents> contents;
    // Missing: the files of similar names (see file_suggestions.hpp), and the directory's plain
    // files that hold whole records of the length asked for.
    std::vector<std::string> similar;
    std::vector<std::string> recordFiles;
};

class HostFiles final : public FileService {
  public:
    // Block reads are served from a window of the open file (see read_window.hpp).
    static constexpr std::size_t kWindowBytes = ReadWindow::kBytes;

    // criticalError is called with the platform's critical-error code (0 write protect, 2 not
    // ready, other: media error) and does not return.
    HostFiles(DriveMap drives, std::function<void(std::uint8_t)> criticalError);
    ~HostFiles() override;
    HostFiles(const HostFiles&) = delete;
    HostFiles& operator=(const HostFiles&) = delete;

    void setTransferArea(std::span<std::uint8_t, 128> area) override;
    std::uint8_t openFile(Fcb& fcb) override;
    std::uint8_t createFile(Fcb& fcb) override;
    std::uint8_t randomRead(Fcb& fcb) override;
    std::uint8_t closeFile(Fcb& fcb) override;

    // Block reads made so far (for tests and benchmarks).
    std::uint64_t blockReads() const { return blockReads_; }
    // Reads of the host made so far to fill windows (for tests and benchmarks).
    std::uint64_t hostReads() const { return hostReads_; }

    // Which of the run's printers writes to the file of `st` ("LPT1 (LPT1.PRN)"), if one does:
    // such a file is never opened as a score file.
    using PrinterOf = std::function<std::optional<std::string>(const struct stat& st)>;
    void setPrinterOf(PrinterOf printerOf) { printerOf_ = std::move(printerOf); }
    // Where each score file opened or made is noted as one of the run's inputs.
    void setInputs(RunInputs* inputs) { inputs_ = inputs; }
    // Looks `fcb`'s name up in its drive's directory as openFile would, without the critical
    // error and without opening it for the run (a file found is opened read-only and closed
    // again, so one that may not be read is refused). For a missing name, the directory's plain
    // files of whole records of `recordBytes` are listed.
    ExistingFile findExisting(const Fcb& fcb, std::uint64_t recordBytes) const;

    // Lines for standard error about what the disk refused, for the end of the run.
    const std::vector<std::string>& notes() const { return notes_; }
    const DiskFacts& facts() const { return facts_; }

  private:
    // An open file: its host descriptor and its window.
    struct OpenFile {
        int fd = -1;
        std::string path;
        ReadWindow window;
    };

    // The drive's directory, opened; -1 after the critical error (if its handler returned).
    int openDriveDirectory(std::uint8_t drive);
    // The score file found and opened read-only as `fd` (its status `st`, its directory entry
    // `found`): refused when a printer writes to it, else noted and attached.
    std::uint8_t opened(Fcb& fcb, int fd, const struct stat& st, const std::string& found);
    // Takes a free handle for the descriptor and fills the FCB's size and handle.
    std::uint8_t attach(Fcb& fcb, int fd, std::uint64_t size, std::string path);
    // The directory of a drive, as the user named it.
    std::filesystem::path driveDirectory(std::uint8_t drive) const;
    OpenFile* handleOf(const Fcb& fcb);
    // The result of a block read that was not served whole (out of line: a read is nearly
    // always whole).
    [[gnu::noinline]] std::uint8_t unusualRead(OpenFile& file, ReadWindow::Got got);
    // A disk error: the failure remembered for the explanation, then the critical error.
    void fail(std::uint8_t code, const std::filesystem::path& path, int error);

    DriveMap drives_;
    std::function<void(std::uint8_t)> criticalError_;
    std::uint8_t* transfer_ = nullptr;
    std::uint64_t blockReads_ = 0;
    std::uint64_t hostReads_ = 0;
    std::array<OpenFile, 16> handles_{};  // the FCB's reserved word holds the index + 1
    PrinterOf printerOf_;
    RunInputs* inputs_ = nullptr;
    std::vector<std::string> notes_;
    DiskFacts facts_;
};

}  // namespace brenk::platform::host
