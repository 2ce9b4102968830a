// Disk files of the host: the file-control-block services on host directories. Drive 0 is the
// working directory (or the directory given), letters are mapped with --drive.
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

#include "platform/services.hpp"

namespace brenk::platform::host {

struct DriveMap {
    std::filesystem::path current;                                 // drive 0
    std::array<std::optional<std::filesystem::path>, 26> letters;  // index 1..25 = A..Y
};

// The platform's critical-error codes the host's failures are sorted into.
inline constexpr std::uint8_t kWriteProtect = 0x00;
inline constexpr std::uint8_t kDriveNotReady = 0x02;
inline constexpr std::uint8_t kReadFault = 0x0B;
inline constexpr std::uint8_t kGeneralFailure = 0x0C;

// The critical-error code for a host errno met while reading (read = true) or while opening or
// creating a file.
std::uint8_t criticalErrorCode(int error, bool read);

// The codes of an FCB's 8-character name and 3-character extension: trailing blanks dropped,
// "NAME.EXT", or "NAME" when the extension is blank. None when the host cannot take
// it as one plain file name in the drive's directory (empty, ".", "..", a "/", a control byte).
std::optional<std::string> hostFileName(const Fcb& fcb);
// The UTF-8 spelling of a name's codes, each code 128 to 255 as the character of its glyph: how a
// name is spelled on this host (NOTÉ.DAT, not the code page's raw byte for É).
std::string utf8Spelling(std::string_view codes);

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
    // The file made empty for a name that did not exist, and the files of its directory whose
    // names are like it.
    std::string made;
    std::vector<std::string> similar;
};

class HostFiles final : public FileService {
  public:
    // Block reads are served from a window of the open file: 640 blocks (80 KiB) at a multiple
    // of its own size in the file, filled by one read of the host when a block falls outside
    // it. 81,920 bytes are also 1,024 records of 80 bytes, so a file of such records read in
    // order never takes one record from two fills.
    static constexpr std::size_t kWindowBytes = 640 * 128;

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
    // Lines for standard error about what the disk refused, for the end of the run.
    const std::vector<std::string>& notes() const { return notes_; }
    const DiskFacts& facts() const { return facts_; }

  private:
    // Why a window's fill stopped where it did.
    enum class Stop : std::uint8_t {
        Empty,  // never filled
        Full,   // the window holds kWindowBytes bytes of the file
        End,    // the file ends at start + valid
        Error,  // the host's read failed at start + valid, with `error`
    };
    // An open file: its host descriptor and its window (allocated at the first read).
    struct OpenFile {
        int fd = -1;
        std::string path;
        std::unique_ptr<std::uint8_t[]> window;
        std::uint64_t start = 0;  // the file offset of the window's first byte
        std::size_t valid = 0;    // bytes of the file the window holds from its start
        Stop stop = Stop::Empty;
        int error = 0;
    };

    // The drive's directory, opened; -1 after the critical error (if its handler returned).
    int openDriveDirectory(std::uint8_t drive);
    // Takes a free handle for the descriptor and fills the FCB's size and handle.
    std::uint8_t attach(Fcb& fcb, int fd, std::uint64_t size, std::string path);
    // The directory of a drive, as the user named it.
    std::filesystem::path driveDirectory(std::uint8_t drive) const;
    OpenFile* handleOf(const Fcb& fcb);
    // A disk error: the failure remembered for the explanation, then the critical error.
    void fail(std::uint8_t code, const std::filesystem::path& path, int error);
    // True when the window holds all of the block at file offset `at` that a read of the host
    // would give now: the block lies in the window and not at or past a failed byte.
    static bool serves(const OpenFile& file, std::uint64_t at);
    // Fills the window with the file from offset `from` on.
    void fill(OpenFile& file, std::uint64_t from);

    DriveMap drives_;
    std::function<void(std::uint8_t)> criticalError_;
    std::uint8_t* transfer_ = nullptr;
    std::uint64_t blockReads_ = 0;
    std::uint64_t hostReads_ = 0;
    std::array<OpenFile, 16> handles_{};  // the FCB's reserved word holds the index + 1
    PrinterOf printerOf_;
    std::vector<std::string> notes_;
    DiskFacts facts_;
};

}  // namespace brenk::platform::host
