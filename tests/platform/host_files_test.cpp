#include "host/linux/disk/host_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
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
    return DriveMap{p, {}, {}};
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

// A name made because it did not exist notes the files the user may have meant: plain files
// holding something, at most two changes from it, the case of the letters not counted, the
// closest first, at most three. A code page letter is one letter, whatever its UTF-8 bytes.
TEST(HostFiles, AMadeNameNotesTheFilesOfSimilarNames) {
    struct Case {
        const char* what;
        std::string typed;                 // the 11 slots
        std::vector<std::string> similar;  // as the host spells them
    };
    // In the directory: SCORES.DAT, SCORED.DAT, scores.txt, élèves.dat (UTF-8; codes 0x82 and
    // 0x8A), and SCORES.BAK (empty), SCORE.DIR (a directory), which are never offered.
    // clang-format off
    const Case cases[] = {
        {"two letters swapped (and one more changed)", "SCORSE  DAT", {"SCORES.DAT", "SCORED.DAT"}},
        {"in lower case", "scorse  dat", {"SCORES.DAT", "SCORED.DAT"}},
        {"one change, then two", "SCORES  DAX", {"SCORES.DAT", "SCORED.DAT"}},
        {"the extension changed", "SCORES  TXX", {"scores.txt"}},
        {"the accents left out", "ELEVES  DAT", {"\xC3\xA9l\xC3\xA8ves.dat"}},
        {"nothing near", "ROSTER  DAT", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dir dir;
        dir.write("SCORES.DAT", pattern(80));
        dir.write("scores.txt", pattern(80));
        dir.write("SCORED.DAT", pattern(80));
        dir.write("\xC3\xA9l\xC3\xA8ves.dat", pattern(80));
        dir.write("SCORES.BAK", {});
        fs::create_directory(dir.path() / "SCORE.DIR");
        Host host(drive0(dir.path()));
        Fcb fcb = fcbFor(c.typed);
        ASSERT_EQ(host.files.createFile(fcb), 0);
        host.files.closeFile(fcb);
        EXPECT_EQ(host.files.facts().similar, c.similar);
    }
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

// The lookup before a run finds what the run's open would: a file the open opens, no file where
// the create would make one, a refusal where both fail; and it makes nothing.
TEST(HostFiles, TheLookUpBeforeTheRunAgreesWithTheOpenAndTheCreate) {
    Dir dir;
    const fs::path inner = dir.path() / "inner";
    fs::create_directories(inner / "SUB");
    std::ofstream(dir.path() / "real.dat") << "scores";
    std::ofstream(inner / "SCORES.DAT") << std::string(160, 'x');
    std::ofstream(inner / "lower.dat") << "y";
    std::ofstream(inner / "ODD.TXT") << std::string(81, 'z');
    ::mkfifo((inner / "PIPE").c_str(), 0666);
    fs::create_symlink(dir.path() / "real.dat", inner / "LINK.DAT");
    fs::create_symlink("SCORES.DAT", inner / "IN.DAT");
    using Found = ExistingFile::Found;
    struct Case {
        std::string slots;
        Found found;
        std::string reason;  // for a refusal: what it holds
        std::uint8_t drive = 0;
    };
    // clang-format off
    const Case cases[] = {
        {"SCORES  DAT", Found::File, ""},
        {"scores  dat", Found::File, ""},     // in another case
        {"LOWER   DAT", Found::File, ""},
        {"IN      DAT", Found::File, ""},     // a link that stays inside
        {"MISSING DAT", Found::Missing, ""},
        {"PIPE       ", Found::Refused, "is no plain file"},
        {"SUB        ", Found::Refused, "is no plain file"},
        {"LINK    DAT", Found::Refused, "is a symbolic link that leads out of"},
        {"           ", Found::Refused, "cannot be empty"},
        {"X       DAT", Found::Refused, "drive B: is not mapped", 2},
    };
    // clang-format on
    Host lookups(drive0(inner));
    std::vector<ExistingFile> found;
    const auto before = dir.listing();
    for (const Case& c : cases)
        found.push_back(lookups.files.findExisting(fcbFor(c.slots, c.drive), 80));
    EXPECT_EQ(dir.listing(), before) << "the lookup made something";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.slots);
        EXPECT_EQ(found[i].found, c.found);
        EXPECT_NE(found[i].reason.find(c.reason), std::string::npos) << found[i].reason;
        Host host(drive0(inner));
        Fcb fcb = fcbFor(c.slots, c.drive);
        const bool opened = host.files.openFile(fcb) == 0;
        EXPECT_EQ(opened, c.found == Found::File);
        if (opened) {
            EXPECT_EQ(fcb.fileSize(), static_cast<std::uint32_t>(found[i].st.st_size));
            host.files.closeFile(fcb);
            continue;
        }
        const bool made = host.files.createFile(fcb) == 0;
        EXPECT_EQ(made, c.found == Found::Missing);
        if (made) host.files.closeFile(fcb);
    }
    // A missing name: the files of similar names and the files of whole 80-byte records.
    const ExistingFile missing = lookups.files.findExisting(fcbFor("SCORSE  DAT"), 80);
    EXPECT_EQ(missing.path, inner / "SCORSE.DAT");
    EXPECT_EQ(missing.directory, inner);
    EXPECT_EQ(missing.similar, (std::vector<std::string>{"SCORES.DAT"}));
    EXPECT_EQ(missing.recordFiles, (std::vector<std::string>{"SCORES.DAT"}));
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

// A name's codes 128 to 255 are the code page's letters: on the host they are spelled in
// UTF-8 with the same glyphs. A name is found by that spelling first, then by the raw codes (a
// file an older program made), then in another case, the code page's own letter pairs
// included; a made file gets the UTF-8 spelling.
TEST(HostFiles, NamesAreSpelledInUtf8OnTheHost) {
    // "NOTÉ    DAT": É is code 0x90, é 0x82; in UTF-8 they are C3 89 and C3 A9.
    const std::string typed = "NOT\x90    DAT";
    struct Case {
        const char* what;
        std::vector<std::string> present;  // files in the directory, each holding its own name
        std::string found;                 // the file the name opens; "" for none
    };
    // clang-format off
    const Case cases[] = {
        {"the UTF-8 spelling", {"NOT\xC3\x89.DAT"}, "NOT\xC3\x89.DAT"},
        {"the raw codes of an older program", {"NOT\x90.DAT"}, "NOT\x90.DAT"},
        {"UTF-8 before the raw codes", {"NOT\x90.DAT", "NOT\xC3\x89.DAT"}, "NOT\xC3\x89.DAT"},
        {"lower case, é for É", {"not\xC3\xA9.dat"}, "not\xC3\xA9.dat"},
        {"lower case in raw codes", {"not\x82.dat"}, "not\x82.dat"},
        {"another letter is another name", {"NOTE.DAT", "NOT\xC3\x88.DAT"}, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dir dir;
        for (const std::string& name : c.present) std::ofstream(dir.path() / name) << name;
        Host host(drive0(dir.path()));
        Fcb fcb = fcbFor(typed);
        if (c.found.empty()) {
            EXPECT_EQ(host.files.openFile(fcb), kFailed);
            continue;
        }
        ASSERT_EQ(host.files.openFile(fcb), 0);
        EXPECT_EQ(fcb.fileSize(), c.found.size());
        host.files.closeFile(fcb);
    }

    Dir dir;
    Host host(drive0(dir.path()));
    Fcb made = fcbFor(typed);
    ASSERT_EQ(host.files.createFile(made), 0);
    host.files.closeFile(made);
    EXPECT_TRUE(fs::exists(dir.path() / "NOT\xC3\x89.DAT"));
    // The same letters in another case are that file: not made again beside it.
    Fcb lower = fcbFor("not\x82    dat");
    EXPECT_EQ(host.files.openFile(lower), 0);
    host.files.closeFile(lower);
    fs::remove(dir.path() / "NOT\xC3\x89.DAT");
    fs::create_directory(dir.path() / "not\xC3\xA9.dat");
    EXPECT_EQ(host.files.createFile(made), kFailed);
}

TEST(HostFiles, DrivesAreLettersMappedToDirectories) {
    Dir dir;
    fs::create_directories(dir.path() / "b");
    std::ofstream(dir.path() / "b" / "ON.B") << "bb";
    DriveMap map{dir.path(), {}, {}};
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
            const std::size_t at = std::size_t{c.block} * 128 + i;
            EXPECT_EQ(area[i], i < c.bytes ? content[at] : 0) << c.block << ":" << i;
        }
    }
    EXPECT_EQ(host.files.blockReads(), 5u);
    EXPECT_EQ(host.files.closeFile(fcb), 0);
    EXPECT_EQ(host.files.closeFile(fcb), kFailed);
    EXPECT_TRUE(host.critical.empty());
}

// The score file checked before the run is read from the descriptor kept since: removed or
// replaced in between, the run still reads the file that was checked, and nothing of its name
// is made. Another name is looked up as ever.
TEST(HostFiles, TheCheckedScoreFileIsReadFromTheDescriptorKeptSinceTheCheck) {
    const Bytes checked = pattern(200);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        bool nameThere;  // afterwards
    };
    const Case cases[] = {
        {"unchanged", [](const fs::path&) {}, true},
        {"removed", [](const fs::path& p) { fs::remove(p); }, false},
        {"replaced by a rename",
         [](const fs::path& p) {
             std::ofstream(p.string() + ".new", std::ios::binary) << std::string(400, 'n');
             fs::rename(p.string() + ".new", p);
         },
         true},
        {"removed and made again empty",
         [](const fs::path& p) {
             fs::remove(p);
             std::ofstream(p, std::ios::binary).flush();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dir dir;
        dir.write("scores.dat", checked);
        dir.write("OTHER.DAT", pattern(80));
        DriveMap map = drive0(dir.path());
        {
            Host lookups(drive0(dir.path()));
            const ExistingFile found = lookups.files.findExisting(fcbFor("SCORES  DAT"), 80);
            ASSERT_EQ(found.found, ExistingFile::Found::File);
            ASSERT_TRUE(found.descriptor);
            EXPECT_EQ(found.entry, "scores.dat");
            map.checked = CheckedScoreFile{0, "SCORES.DAT", found.entry, found.descriptor};
        }
        c.change(dir.path() / "scores.dat");
        Host host(map);
        Fcb fcb = fcbFor("SCORES  DAT");
        ASSERT_EQ(host.files.openFile(fcb), 0);
        EXPECT_EQ(fcb.fileSize(), 200u);
        std::array<std::uint8_t, 128> area{};
        host.files.setTransferArea(area);
        Bytes read;
        for (std::uint32_t block = 0; block < 2; ++block) {
            fcb.setRandomRecord(block);
            host.files.randomRead(fcb);
            read.insert(read.end(), area.begin(), area.end());
        }
        read.resize(200);
        EXPECT_EQ(read, checked);
        EXPECT_EQ(host.files.facts().opened, (dir.path() / "scores.dat").string());
        EXPECT_EQ(host.files.closeFile(fcb), 0);
        EXPECT_EQ(fs::exists(dir.path() / "scores.dat"), c.nameThere);
        // Another name is the disk's as ever.
        Fcb other = fcbFor("OTHER   DAT");
        ASSERT_EQ(host.files.openFile(other), 0);
        EXPECT_EQ(other.fileSize(), 80u);
        EXPECT_TRUE(host.critical.empty());
    }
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

// ------------------------------------------------------------ reads through the window

constexpr std::uint32_t kWindowBlocks = HostFiles::kWindowBytes / 128;

// n bytes that differ from window to window and block to block, so a block taken from the
// wrong place of the file shows.
Bytes randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes b(n);
    for (std::uint8_t& c : b) c = static_cast<std::uint8_t>(random());
    return b;
}

// What a read of a block of a file holding `content` gives: the file's bytes in the block, zero
// bytes for the rest, and 00h for a whole block, 03h for part of one, 01h for nothing.
struct BlockRead {
    std::uint8_t result;
    Bytes bytes;
    bool operator==(const BlockRead&) const = default;
};

BlockRead expectedBlock(const Bytes& content, std::uint64_t block) {
    BlockRead r{0, Bytes(128, 0)};
    std::size_t n = 0;
    for (; n < 128 && block * 128 + n < content.size(); ++n) r.bytes[n] = content[block * 128 + n];
    r.result = n == 128 ? 0 : n == 0 ? 1 : 3;
    return r;
}

void PrintTo(const BlockRead& r, std::ostream* os) {
    *os << "result " << int{r.result} << ", bytes";
    for (std::size_t i = 0; i < r.bytes.size(); i += 16) *os << " " << int{r.bytes[i]};
}

// One open file of a host and its transfer area.
class Reader {
  public:
    Reader(Host& host, const std::string& slots) : host_(host), fcb_(fcbFor(slots)) {
        opened_ = host_.files.openFile(fcb_) == 0;
    }
    bool opened() const { return opened_; }
    Fcb& fcb() { return fcb_; }
    BlockRead read(std::uint32_t block) {
        area_.fill(0xEE);
        host_.files.setTransferArea(area_);
        fcb_.setRandomRecord(block);
        const std::uint8_t result = host_.files.randomRead(fcb_);
        return {result, Bytes(area_.begin(), area_.end())};
    }

  private:
    Host& host_;
    Fcb fcb_;
    bool opened_ = false;
    std::array<std::uint8_t, 128> area_{};
};

TEST(HostFilesWindow, EveryBlockInAnyOrderIsTheFilesBytes) {
    constexpr std::size_t W = HostFiles::kWindowBytes;
    // clang-format off
    const std::vector<std::size_t> sizes = {
        0,           // nothing to read
        1,           // one byte of a partial block
        127, 128,    // a block less one byte, one whole block
        300,         // the last block partial
        W - 44,      // the file ends in the window's last block
        W,           // exactly one window: the next block opens an empty one
        W + 1,       // one byte into the second window
        2 * W + 44,  // two whole windows and part of a block
    };
    // clang-format on
    for (const std::size_t size : sizes) {
        SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
        Dir dir;
        const Bytes content = randomBytes(size, static_cast<std::uint32_t>(size));
        dir.write("F.DAT", content);
        const auto pastEnd = static_cast<std::uint32_t>((size + 127) / 128);  // first past it
        std::vector<std::uint32_t> ascending;
        for (std::uint32_t b = 0; b <= pastEnd + 1; ++b) ascending.push_back(b);
        std::vector<std::uint32_t> shuffled = ascending;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
        shuffled.insert(shuffled.begin() + static_cast<std::ptrdiff_t>(shuffled.size() / 2),
                        {0xFFFF, 0xFFFFFFFF, kWindowBlocks - 1, kWindowBlocks});
        const std::vector<std::uint32_t> descending(ascending.rbegin(), ascending.rend());

        const std::array<const std::vector<std::uint32_t>*, 3> orders = {&ascending, &shuffled,
                                                                         &descending};
        for (const std::vector<std::uint32_t>* order : orders) {
            Host host(drive0(dir.path()));
            Reader file(host, "F       DAT");
            ASSERT_TRUE(file.opened());
            EXPECT_EQ(file.fcb().fileSize(), size);
            for (const std::uint32_t b : *order)
                ASSERT_EQ(file.read(b), expectedBlock(content, b)) << "block " << b;
            EXPECT_EQ(host.files.blockReads(), order->size());
            EXPECT_TRUE(host.critical.empty());
        }
        // In order, each window the blocks fall in is one read of the host, and the end of the
        // file at most one more.
        Host host(drive0(dir.path()));
        Reader file(host, "F       DAT");
        for (const std::uint32_t b : ascending) file.read(b);
        const std::uint64_t windows = (std::uint64_t{pastEnd} + 1) * 128 / W + 1;
        EXPECT_LE(host.files.hostReads(), windows + 1);
    }
}

TEST(HostFilesWindow, EachOpenFileHasAWindowOfItsOwnThatGoesAtTheClose) {
    Dir dir;
    const Bytes first = randomBytes(2 * HostFiles::kWindowBytes, 1);
    const Bytes second = randomBytes(2 * HostFiles::kWindowBytes, 2);
    dir.write("A.DAT", first);
    dir.write("B.DAT", second);
    Host host(drive0(dir.path()));
    {
        Reader a(host, "A       DAT");
        Reader b(host, "B       DAT");
        for (std::uint32_t k = 0; k < 2 * kWindowBlocks; ++k) {
            ASSERT_EQ(a.read(k), expectedBlock(first, k)) << "A block " << k;
            ASSERT_EQ(b.read(k), expectedBlock(second, k)) << "B block " << k;
        }
        EXPECT_EQ(host.files.hostReads(), 4u);  // the two windows of each, read once
        EXPECT_EQ(host.files.closeFile(a.fcb()), 0);
        EXPECT_EQ(host.files.closeFile(b.fcb()), 0);
    }
    // A's handle is taken again by the next open; the window last read there (A's second) is
    // gone with the close.
    dir.write("A.DAT", second);
    Reader again(host, "A       DAT");
    EXPECT_EQ(again.read(kWindowBlocks + 3), expectedBlock(second, kWindowBlocks + 3));
    EXPECT_EQ(again.read(0), expectedBlock(second, 0));
}

// A change to the file while it is open shows from the next fill on: the blocks of the window
// read before give the file as it was then, every block is the file of one moment, and the size
// is the one of the open.
TEST(HostFilesWindow, AChangeWhileOpenShowsFromTheNextFill) {
    constexpr std::size_t W = HostFiles::kWindowBytes;
    Dir dir;
    const fs::path path = dir / "C.DAT";
    const Bytes before = randomBytes(3 * W, 3);
    const Bytes after = randomBytes(3 * W, 4);
    dir.write("C.DAT", before);
    Host host(drive0(dir.path()));
    Reader file(host, "C       DAT");
    ASSERT_TRUE(file.opened());
    EXPECT_EQ(file.read(5), expectedBlock(before, 5));

    // Written again in place: the window still holds the file as it was.
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.write(reinterpret_cast<const char*>(after.data()),
                  static_cast<std::streamsize>(after.size()));
    }
    EXPECT_EQ(file.read(6), expectedBlock(before, 6));
    EXPECT_EQ(file.read(kWindowBlocks - 1), expectedBlock(before, kWindowBlocks - 1));
    EXPECT_EQ(file.read(kWindowBlocks), expectedBlock(after, kWindowBlocks));
    EXPECT_EQ(file.read(5), expectedBlock(after, 5));  // its window is read again

    // Cut short to part of a block: the blocks of the window read before stay whole; the next
    // fill finds what is left, and past it nothing.
    fs::resize_file(path, 1000);
    EXPECT_EQ(file.read(7), expectedBlock(after, 7));
    EXPECT_EQ(file.read(2 * kWindowBlocks), expectedBlock(Bytes{}, 0));
    const Bytes cut(after.begin(), after.begin() + 1000);
    EXPECT_EQ(file.read(7), expectedBlock(cut, 7));  // 104 bytes: partial
    EXPECT_EQ(file.read(8), expectedBlock(cut, 8));  // nothing
    EXPECT_EQ(file.read(0), expectedBlock(cut, 0));

    // Removed: the open file is still read, and a new file of the name is not.
    dir.write("C.DAT", before);  // grows the same file back to three windows
    EXPECT_EQ(file.read(kWindowBlocks + 1), expectedBlock(before, kWindowBlocks + 1));
    fs::remove(path);
    dir.write("C.DAT", after);
    EXPECT_EQ(file.read(2 * kWindowBlocks + 9), expectedBlock(before, 2 * kWindowBlocks + 9));
    EXPECT_EQ(file.fcb().fileSize(), 3 * W);
    EXPECT_TRUE(host.critical.empty());
}

// A read error is the critical error of the block whose read fails, at the moment it is read;
// the blocks before the failing byte are served as they are, and those after it are read on
// their own. The file is this process's memory (/proc/self/mem, a regular file of the host):
// three windows mapped at a low address, with one page taken out of the second, where the
// host's reads fail with EIO.
TEST(HostFilesWindow, AReadErrorIsTheCriticalErrorOfTheBlockWhoseReadFails) {
    constexpr std::size_t W = HostFiles::kWindowBytes;
    constexpr std::uintptr_t kAt = 8192 * W;  // 640 MiB, a whole number of windows
    // NOLINTNEXTLINE(performance-no-int-to-ptr): mmap takes the fixed address as a pointer
    void* mapped = ::mmap(reinterpret_cast<void*>(kAt), 3 * W, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (reinterpret_cast<std::uintptr_t>(mapped) != kAt) {
        if (mapped != MAP_FAILED) ::munmap(mapped, 3 * W);
        GTEST_SKIP() << "no room for the mapping at " << kAt;
    }
    const Bytes memory = randomBytes(3 * W, 5);
    std::memcpy(mapped, memory.data(), memory.size());
    constexpr std::size_t kHole = W + 8192;  // blocks 704 to 735 of the file's second window
    ASSERT_EQ(::munmap(static_cast<std::uint8_t*>(mapped) + kHole, 4096), 0);

    Host host(drive0("/proc/self"));
    Reader file(host, "MEM        ");
    if (!file.opened()) GTEST_SKIP() << "/proc/self/mem cannot be opened here";
    const std::uint32_t base = kAt / 128;
    auto good = [&](std::uint32_t k) {
        return BlockRead{0,
                         Bytes(&memory[std::size_t{k} * 128], &memory[std::size_t{k} * 128] + 128)};
    };
    const BlockRead failed{1, Bytes(128, 0)};
    struct Step {
        std::uint32_t block;  // of the mapping
        bool fails;
    };
    // clang-format off
    const std::vector<Step> steps = {
        {kWindowBlocks, false},      // fills the second window up to the hole
        {703, false},                // the last block before it
        {704, true},                 // the hole's first block: the critical error
        {720, true},                 // inside the hole
        {736, false},                // past the hole: read on its own
        {2 * kWindowBlocks - 1, false},
        {700, false},                // back before the hole
        {705, true},
        {2 * kWindowBlocks, false},  // the third window
        {0, false},                  // the first
    };
    // clang-format on
    std::size_t errors = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(file.read(base + step.block), step.fails ? failed : good(step.block))
            << "block " << step.block;
        errors += step.fails ? 1 : 0;
        ASSERT_EQ(host.critical.size(), errors) << "block " << step.block;
    }
    EXPECT_EQ(host.critical, std::vector<std::uint8_t>(errors, kReadFault));
    ::munmap(mapped, 3 * W);
}

}  // namespace
}  // namespace brenk::platform::host
