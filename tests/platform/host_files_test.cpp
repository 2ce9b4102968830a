#include "platform/linux/host_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace brenk::platform::host {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kFailed = 0xFF;

class Dir : public brenk::test::TempDir {
  public:
    Dir() : TempDir("brenk-hostfiles") {}
};

// An FCB for drive d with the 11 slots given as text (8 name, 3 extension).
Fcb fcbFor(const std::string& slots, std::uint8_t drive = 0) {
    Fcb fcb;
    fcb.setDrive(drive);
    for (std::size_t i = 0; i < 11; ++i)
        fcb.setNameByte(i, i < slots.size() ? static_cast<std::uint8_t>(slots[i]) : ' ');
    return fcb;
}

Bytes pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(0x41 + i % 26);
    return b;
}

// Host files on a directory, with the critical errors noted instead of thrown.
struct Host {
    explicit Host(DriveMap map)
        : files(std::move(map), [this](std::uint8_t code) { critical.push_back(code); }) {}
    std::vector<std::uint8_t> critical;
    HostFiles files;
};

DriveMap drive0(const fs::path& p) {
    return DriveMap{p, {}};
}

TEST(HostFileName, EightThreeNameBecomesOnePlainName) {
    struct Case {
        std::string slots;
        std::optional<std::string> name;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"SCORES  DAT", "SCORES.DAT"},
        {"LPT1       ", "LPT1"},
        {"scores  dat", "scores.dat"},
        {"A B     C  ", "A B.C"},
        {"  X        ", "  X"},
        {"        DAT", ".DAT"},
        {"ab?*    x* ", "ab?*.x*"},
        {"           ", std::nullopt},
        {"a/b        ", std::nullopt},
        {"x/      y  ", std::nullopt},
        {"..         ", std::nullopt},
        {".          ", std::nullopt},
        {std::string("a\0b        ", 11), std::nullopt},
        {"a\x1b       ", std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(hostFileName(fcbFor(c.slots)), c.name) << c.slots;
}

TEST(HostFileErrors, ErrnoClasses) {
    struct Case {
        int error;
        bool read;
        std::uint8_t code;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {EROFS, false, kWriteProtect},
        {EACCES, true, kWriteProtect},
        {EPERM, false, kWriteProtect},
        {ENXIO, true, kDriveNotReady},
        {ENOMEDIUM, true, kDriveNotReady},
        {ETIMEDOUT, false, kDriveNotReady},
        {ESTALE, true, kDriveNotReady},
        {EIO, true, kReadFault},
        {EIO, false, kGeneralFailure},
        {ENOMEM, false, kGeneralFailure},
        {EOVERFLOW, true, kReadFault},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(criticalErrorCode(c.error, c.read), c.code) << std::strerror(c.error);
}

TEST(HostFiles, FindsByExactNameFirstThenIgnoringCase) {
    Dir dir;
    dir.write("SCORES.DAT", pattern(10));
    dir.write("lower.txt", pattern(20));
    dir.write("Mix.dat", pattern(30));
    dir.write("MIX.DAT", pattern(40));
    Host host(drive0(dir.path()));
    struct Case {
        std::string slots;
        std::uint32_t size;
    };
    for (const Case& c : std::vector<Case>{{"scores  dat", 10},
                                           {"SCORES  DAT", 10},
                                           {"LOWER   TXT", 20},
                                           {"Lower   Txt", 20},
                                           {"MIX     DAT", 40},
                                           {"Mix     dat", 30}}) {
        Fcb fcb = fcbFor(c.slots);
        ASSERT_EQ(host.files.openFile(fcb), 0) << c.slots;
        EXPECT_EQ(fcb.fileSize(), c.size) << c.slots;
        EXPECT_EQ(host.files.closeFile(fcb), 0);
    }
    Fcb missing = fcbFor("NONE    DAT");
    EXPECT_EQ(host.files.openFile(missing), kFailed);
    EXPECT_TRUE(host.critical.empty());
}

TEST(HostFiles, CreatesAMissingFileEmptyWithTheUsualMode) {
    Dir dir;
    Host host(drive0(dir.path()));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    Fcb fcb = fcbFor("NEW     DAT");
    ASSERT_EQ(host.files.createFile(fcb), 0);
    EXPECT_EQ(fcb.fileSize(), 0u);
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "NEW.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    host.files.closeFile(fcb);
    // A second create of the same name finds it there: no room for a new one.
    Fcb again = fcbFor("NEW     DAT");
    EXPECT_EQ(host.files.createFile(again), kFailed);
}

TEST(HostFiles, OnlyPlainFilesInsideTheDirectoryAreTaken) {
    Dir dir;
    fs::create_directories(dir.path() / "inner");
    fs::create_directories(dir.path() / "inner" / "SUB");
    std::ofstream(dir.path() / "outside.dat") << "secret";
    ::mkfifo((dir.path() / "inner" / "PIPE").c_str(), 0666);
    fs::create_symlink(dir.path() / "inner" / "SUB", dir.path() / "inner" / "DIRLINK");
    Host host(drive0(dir.path() / "inner"));
    for (const std::string slots :
         {"PIPE       ", "..         ", "../outsidedat", "SUB        ", "DIRLINK    "}) {
        Fcb fcb = fcbFor(slots);
        EXPECT_EQ(host.files.openFile(fcb), kFailed) << slots;
        EXPECT_EQ(host.files.createFile(fcb), kFailed) << slots;
    }
    EXPECT_TRUE(host.critical.empty());
    EXPECT_FALSE(fs::exists(dir.path() / "outsidedat"));
    EXPECT_EQ(fs::file_size(dir.path() / "outside.dat"), 6u);
}

// A link in the drive's directory is read through while it stays inside the directory; one that
// leads out of it is no file there, and is made again by no create.
TEST(HostFiles, ALinkPutInTheDirectoryIsReadThroughOnlyInsideAndNeverWritten) {
    Dir dir;
    fs::create_directories(dir.path() / "inner" / "sub");
    std::ofstream(dir.path() / "real.dat") << "scores";
    std::ofstream(dir.path() / "inner" / "sub" / "in.dat") << "inside";
    fs::create_symlink(dir.path() / "real.dat", dir.path() / "inner" / "LINK.DAT");
    fs::create_symlink("sub/in.dat", dir.path() / "inner" / "IN.DAT");
    fs::create_symlink(dir.path() / "nowhere.dat", dir.path() / "inner" / "DANGLE.DAT");
    Host host(drive0(dir.path() / "inner"));
    Fcb inside = fcbFor("IN      DAT");
    ASSERT_EQ(host.files.openFile(inside), 0);
    EXPECT_EQ(inside.fileSize(), 6u);
    host.files.closeFile(inside);
    Fcb outside = fcbFor("LINK    DAT");
    EXPECT_EQ(host.files.openFile(outside), kFailed);
    EXPECT_EQ(host.files.createFile(outside), kFailed);
    // A link to nothing is no file, and a create never goes through it.
    Fcb dangling = fcbFor("DANGLE  DAT");
    EXPECT_EQ(host.files.openFile(dangling), kFailed);
    EXPECT_EQ(host.files.createFile(dangling), kFailed);
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere.dat"));
    EXPECT_EQ(fs::file_size(dir.path() / "real.dat"), 6u);
}

TEST(HostFiles, DrivesAreLettersMappedToDirectories) {
    Dir dir;
    fs::create_directories(dir.path() / "b");
    std::ofstream(dir.path() / "b" / "ON.B") << "bb";
    DriveMap map{dir.path(), {}};
    map.letters[2] = dir.path() / "b";
    map.letters[4] = dir.path() / "gone";
    Host host(map);

    Fcb onB = fcbFor("ON      B  ", 2);
    EXPECT_EQ(host.files.openFile(onB), 0);
    EXPECT_EQ(onB.fileSize(), 2u);

    Fcb onA = fcbFor("ON      B  ", 1);  // A is not mapped
    EXPECT_EQ(host.files.openFile(onA), kFailed);
    Fcb onD = fcbFor("ON      B  ", 4);  // D names a directory that is not there
    EXPECT_EQ(host.files.createFile(onD), kFailed);
    EXPECT_EQ(host.critical, (std::vector<std::uint8_t>{kDriveNotReady, kDriveNotReady}));
}

TEST(HostFiles, BlocksReadAsWholePartialOrNothingWithZeroFill) {
    Dir dir;
    const Bytes content = pattern(300);
    dir.write("R.DAT", content);
    Host host(drive0(dir.path()));
    Fcb fcb = fcbFor("R       DAT");
    ASSERT_EQ(host.files.openFile(fcb), 0);
    EXPECT_EQ(fcb.fileSize(), 300u);
    std::array<std::uint8_t, 128> area{};
    host.files.setTransferArea(area);
    struct Case {
        std::uint32_t block;
        std::uint8_t result;
        std::size_t bytes;  // of the file in the block
    };
    for (const Case& c :
         std::vector<Case>{{0, 0, 128}, {2, 3, 44}, {1, 0, 128}, {3, 1, 0}, {0xFFFF, 1, 0}}) {
        area.fill(0xEE);
        fcb.setRandomRecord(c.block);
        EXPECT_EQ(host.files.randomRead(fcb), c.result) << c.block;
        for (std::size_t i = 0; i < 128; ++i) {
            const std::size_t at = c.block * 128 + i;
            EXPECT_EQ(area[i], i < c.bytes ? content[at] : 0) << c.block << ":" << i;
        }
    }
    EXPECT_EQ(host.files.blockReads(), 5u);

    // Cut short after the open: what is gone reads as zero bytes.
    fs::resize_file(dir.path() / "R.DAT", 10);
    fcb.setRandomRecord(0);
    EXPECT_EQ(host.files.randomRead(fcb), 3);
    EXPECT_EQ(area[9], content[9]);
    EXPECT_EQ(area[10], 0);
    EXPECT_EQ(fcb.fileSize(), 300u);  // the size of the open stays
    EXPECT_EQ(host.files.closeFile(fcb), 0);
    EXPECT_EQ(host.files.closeFile(fcb), kFailed);
    EXPECT_TRUE(host.critical.empty());
}

TEST(HostFiles, SizeBeyondThirtyTwoBitsIsClampedNotWrapped) {
    Dir dir;
    {
        const int fd = ::open((dir.path() / "HUGE.DAT").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, (off_t{1} << 32) + 80), 0);  // sparse
        ::close(fd);
    }
    Host host(drive0(dir.path()));
    Fcb fcb = fcbFor("HUGE    DAT");
    ASSERT_EQ(host.files.openFile(fcb), 0);
    EXPECT_EQ(fcb.fileSize(), 0xFFFFFFFFu);
}

TEST(HostFiles, RunsOutOfHandlesAsNotFound) {
    Dir dir;
    dir.write("F.DAT", pattern(1));
    Host host(drive0(dir.path()));
    std::vector<Fcb> open;
    for (int i = 0; i < 16; ++i) {
        open.push_back(fcbFor("F       DAT"));
        ASSERT_EQ(host.files.openFile(open.back()), 0);
    }
    Fcb more = fcbFor("F       DAT");
    EXPECT_EQ(host.files.openFile(more), kFailed);
    host.files.closeFile(open.front());
    EXPECT_EQ(host.files.openFile(more), 0);
}

}  // namespace
}  // namespace brenk::platform::host
