#include "io/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "files_fixture.hpp"
#include "host/linux/disk/host_files.hpp"

namespace brenk::io {
namespace {

using testing::raised;
using Bytes = std::vector<std::uint8_t>;

// File contents whose bytes are never zero, so zero bytes in a record can only come from
// beyond the end of the file.
Bytes pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(1 + i % 251);
    return b;
}

// Record r (from 1) of `length` bytes: the file's bytes at (r - 1) * length onward, zero bytes
// at and past the end of the file.
Bytes expectedRecord(const Bytes& file, int r, std::size_t length) {
    Bytes out(length, 0);
    const std::size_t p = static_cast<std::size_t>(r - 1) * length;
    for (std::size_t k = 0; k < length; ++k)
        if (p + k < file.size()) out[k] = file[p + k];
    return out;
}

class Files : public testing::SimRunTest {
  protected:
    static constexpr values::VariableId kWhole = 10;

    void open(const std::string& name, std::uint16_t length, std::int16_t number = 1) {
        openRandom(run(), text("R"), number, text(name), length);
    }
    // Views the whole record through one variable.
    void viewWhole(std::int16_t number, std::int16_t width) {
        const FieldSpec f{kWhole, width};
        defineFields(run(), number, std::span(&f, 1));
    }
    Bytes bytesOf(values::VariableId v) {
        const auto s = run().strings.bytes(run().strings.variable(v));
        return Bytes(s.begin(), s.end());
    }
    std::uint64_t blockReads() {
        return dynamic_cast<platform::host::HostFiles&>(*pc().files).blockReads();
    }
};

TEST_F(Files, RecordsOfA250ByteFileEndInZeroBytes) {
    const Bytes file = pattern(250);
    dir.write("SCORES.DAT", file);
    open("SCORES.DAT", 80);
    viewWhole(1, 80);
    EXPECT_EQ(fileLength(run(), 1).value(), 250.0);
    for (int r : {3, 4, 5, 1, 2}) {
        getRecord(run(), 1, static_cast<std::int16_t>(r));
        EXPECT_EQ(bytesOf(kWhole), expectedRecord(file, r, 80)) << "record " << r;
        EXPECT_EQ(run().files.open[0].currentRecord, r);
    }
    // Record 4 by hand: bytes 240 to 249 then 70 zero bytes.
    getRecord(run(), 1, 4);
    const Bytes four = bytesOf(kWhole);
    EXPECT_EQ(four[9], file[249]);
    EXPECT_EQ(four[10], 0);
    EXPECT_EQ(four[79], 0);
}

TEST_F(Files, FieldVariablesViewTheRecordBufferWithoutCopying) {
    const Bytes file = pattern(400);
    dir.write("S.DAT", file);
    open("S.DAT", 80);
    const std::vector<FieldSpec> layout = {{1, 30}, {2, 10}, {3, 8}, {4, 8}, {5, 20}, {6, 4}};
    defineFields(run(), 1, layout);
    const values::ByteString score = run().strings.variable(5);  // taken once, before any read
    EXPECT_EQ(score.kind(), values::TextKind::FieldView);
    for (int r : {1, 2, 5}) {
        getRecord(run(), 1, static_cast<std::int16_t>(r));
        const auto shown = run().strings.bytes(score);
        const Bytes expected = expectedRecord(file, r, 80);
        EXPECT_EQ(Bytes(shown.begin(), shown.end()),
                  Bytes(expected.begin() + 56, expected.begin() + 76));
        // The very bytes of the record buffer, not a copy of them.
        EXPECT_EQ(shown.data(),
                  run().strings.memory(run().files.open[0].recordBufferAt() + 56, 20).data());
    }
    EXPECT_EQ(bytesOf(6).size(), 4u);
}

TEST_F(Files, DefineFieldsWidthRules) {
    dir.write("S.DAT", pattern(80));
    open("S.DAT", 80);
    const std::vector<FieldSpec> layout = {{1, 30}, {2, 10}, {3, 8}, {4, 8}, {5, 20}, {6, 4}};
    EXPECT_EQ(raised([&] { defineFields(run(), 1, layout); }), std::nullopt);

    std::vector<FieldSpec> tooWide = layout;
    tooWide.push_back({7, 1});
    EXPECT_EQ(raised([&] { defineFields(run(), 1, tooWide); }), 50);

    // Fields before the failing one stay bound; a width of 0 is an empty text.
    const std::vector<FieldSpec> thenNegative = {{8, 0}, {9, 5}, {11, -1}, {12, 5}};
    EXPECT_EQ(raised([&] { defineFields(run(), 1, thenNegative); }), 5);
    EXPECT_EQ(run().strings.variable(8).length(), 0);
    EXPECT_EQ(run().strings.variable(9).length(), 5);
    EXPECT_EQ(run().strings.variable(12).kind(), values::TextKind::Empty);

    // A later call starts at offset 0 again; the views may overlap.
    getRecord(run(), 1, 1);
    const std::vector<FieldSpec> again = {{13, 80}};
    defineFields(run(), 1, again);
    const Bytes record = pattern(80);
    EXPECT_EQ(bytesOf(13), record);
    EXPECT_EQ(bytesOf(2), Bytes(record.begin() + 30, record.begin() + 40));
}

TEST_F(Files, RecordNumbersAndTheBoundOfTwoToTheTwentyThird) {
    dir.write("S.DAT", pattern(100));
    open("S.DAT", 80);
    viewWhole(1, 80);
    EXPECT_EQ(raised([&] { getRecord(run(), 1, 0); }), 63);
    EXPECT_EQ(raised([&] { getRecord(run(), 1, -1); }), 5);
    EXPECT_EQ(raised([&] { getRecord(run(), 1, -32768); }), 5);
    EXPECT_EQ(raised([&] { getRecord(run(), 1, 32767); }), std::nullopt);
    EXPECT_EQ(bytesOf(kWhole), Bytes(80, 0));

    // Record length 300: record 27,962 ends at byte 8,388,599 (below 2^23), 27,963 would not.
    open("S.DAT", 300, 2);
    EXPECT_EQ(raised([&] { getRecord(run(), 2, 27962); }), std::nullopt);
    EXPECT_EQ(raised([&] { getRecord(run(), 2, 27963); }), 5);
    EXPECT_EQ(raised([&] { getRecord(run(), 2, 32767); }), 5);

    // Record length 512: record 16,384 ends exactly at 2^23 and is still read.
    open("S.DAT", 512, 3);
    EXPECT_EQ(raised([&] { getRecord(run(), 3, 16384); }), std::nullopt);
    EXPECT_EQ(raised([&] { getRecord(run(), 3, 16385); }), 5);
}

TEST_F(Files, RecordLengthZeroMeansWholeBlocks) {
    const Bytes file = pattern(300);
    dir.write("B.DAT", file);
    open("B.DAT", 0);
    viewWhole(1, 128);
    EXPECT_EQ(raised([&] { viewWhole(1, 129); }), 50);
    for (int r : {1, 2, 3, 4}) {
        const std::uint64_t before = blockReads();
        getRecord(run(), 1, static_cast<std::int16_t>(r));
        EXPECT_EQ(blockReads() - before, 1u);
        EXPECT_EQ(bytesOf(kWhole), expectedRecord(file, r, 128));
    }
}

TEST_F(Files, RecordsSpanningTwoBlocksTakeTwoReads) {
    const Bytes file = pattern(std::size_t{80} * 20);
    dir.write("S.DAT", file);
    open("S.DAT", 80);
    viewWhole(1, 80);
    const std::set<int> spanning = {2, 4, 5, 7};  // of every eight
    for (int r = 1; r <= 20; ++r) {
        const std::uint64_t before = blockReads();
        getRecord(run(), 1, static_cast<std::int16_t>(r));
        const int place = (r - 1) % 8 + 1;
        EXPECT_EQ(blockReads() - before, spanning.count(place) ? 2u : 1u) << "record " << r;
        EXPECT_EQ(bytesOf(kWhole), expectedRecord(file, r, 80)) << "record " << r;
    }
}

TEST_F(Files, OpenTestsRunInTheirOrder) {
    dir.write("A.DAT", pattern(10));
    struct Case {
        std::string mode;
        std::int16_t number;
        std::string name;
        int error;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"", 0, ".X", 54},  // the mode first
        {"I", 1, "A.DAT", 54},  // sequential modes are not provided
        {"O", 1, "A.DAT", 54},
        {"X", 1, "A.DAT", 54},
        {"R", 0, ".X", 52},  // then the name
        {"R", 0, "COM1:" + std::string(65, 'o'), 64},
        {"R", 0, "A.DAT", 52},  // then the file number
        {"R", 128, "A.DAT", 52},
        {"R", -1, "A.DAT", 52},
        {"R", 1, "KYBD:", 55},  // number 1 is open: in use before the device answers
        {"r", 1, "A.DAT", 55},
        {"Random", 2, "A.DAT", 0},  // the same file under a second number
        {"r", 127, "a.dat", 0},
    };
    // clang-format on
    open("A.DAT", 80);
    for (const Case& c : cases) {
        EXPECT_EQ(raised([&] {
                      openRandom(run(), text(c.mode), c.number, text(c.name), 80);
                  }).value_or(0),
                  c.error)
            << "mode '" << c.mode << "' number " << c.number << " name " << c.name;
    }
}

TEST_F(Files, OperationsOnAFileNumberThatIsNotOpen) {
    const FieldSpec f{1, 1};
    for (int i : {0, 1, 5, 127, 128, -3}) {
        const auto n = static_cast<std::int16_t>(i);
        EXPECT_EQ(raised([&] { getRecord(run(), n, 1); }), 54);
        EXPECT_EQ(raised([&] { (void)fileLength(run(), n); }), 52);
        EXPECT_EQ(raised([&] { defineFields(run(), n, std::span(&f, 1)); }), 52);
        EXPECT_EQ(raised([&] { closeFile(run(), n); }), std::nullopt);
    }
}

TEST_F(Files, MissingFileIsCreatedEmptyAndLeftBehind) {
    open("NEW.DAT", 80);
    viewWhole(1, 80);
    EXPECT_EQ(fileLength(run(), 1).value(), 0.0);
    getRecord(run(), 1, 1);
    EXPECT_EQ(bytesOf(kWhole), Bytes(80, 0));
    closeFile(run(), 1);
    ASSERT_TRUE(std::filesystem::is_regular_file(dir / "NEW.DAT"));
    EXPECT_EQ(std::filesystem::file_size(dir / "NEW.DAT"), 0u);
    // Closing empties the variables that viewed its record.
    EXPECT_EQ(run().strings.variable(kWhole).kind(), values::TextKind::Empty);
}

TEST_F(Files, TheScoreFileIsNeverWritten) {
    const Bytes file = pattern(500);
    dir.write("KEEP.DAT", file);
    struct stat before {};
    ASSERT_EQ(::stat((dir / "KEEP.DAT").c_str(), &before), 0);
    open("KEEP.DAT", 80);
    viewWhole(1, 80);
    for (int r = 1; r <= 8; ++r) getRecord(run(), 1, static_cast<std::int16_t>(r));
    closeAllFiles(run());
    struct stat after {};
    ASSERT_EQ(::stat((dir / "KEEP.DAT").c_str(), &after), 0);
    EXPECT_EQ(dir.read("KEEP.DAT"), file);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"KEEP.DAT"});
}

TEST_F(Files, RefusedNamesFailAsCreationAndFreeTheNumber) {
    // "x/..y" fills the name slots with "x/" and the extension with "y": the host refuses it.
    for (const std::string name : {"x/..y", "a/b", "   /"}) {
        EXPECT_EQ(raised([&] { open(name, 80); }), 67) << name;
        EXPECT_EQ(raised([&] { (void)fileLength(run(), 1); }), 52);  // not open, and removed
        EXPECT_EQ(run().files.count, 0);
    }
    EXPECT_EQ(raised([&] { open("../x", 80); }), 52);  // a leading dot is no name at all
    EXPECT_EQ(dir.listing(), std::vector<std::string>{});
    open("GOOD.DAT", 80);
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"GOOD.DAT"});
}

TEST_F(Files, CriticalErrorsRaiseTheirClassAndLeaveTheNumberFree) {
    // Drive C is not mapped: the drive is not ready.
    EXPECT_EQ(raised([&] { open("C:SCORES.DAT", 80); }), 71);
    ASSERT_EQ(run().files.count, 1);  // the open never completed
    EXPECT_EQ(run().files.open[0].mode, FileMode::Unopened);
    EXPECT_EQ(raised([&] { getRecord(run(), 1, 1); }), 54);
    EXPECT_EQ(run().files.count, 0);  // the lookup removed it

    EXPECT_EQ(raised([&] { open("C:SCORES.DAT", 80, 4); }), 71);
    closeAllFiles(run());  // removes it without a platform call
    EXPECT_EQ(run().files.count, 0);
    dir.write("S.DAT", pattern(80));
    open("S.DAT", 80, 4);
    EXPECT_EQ(fileLength(run(), 4).value(), 80.0);
}

TEST_F(Files, ClosedFilesMemoryIsReusedAndCleared) {
    dir.write("S.DAT", pattern(160));
    open("S.DAT", 80);
    viewWhole(1, 80);
    getRecord(run(), 1, 1);
    const std::uint32_t first = run().files.open[0].memory;
    closeFile(run(), 1);

    open("S.DAT", 40, 2);  // smaller: takes the closed file's block, cleared
    EXPECT_EQ(run().files.open[0].memory, first);
    const FieldSpec f{kWhole, 40};
    defineFields(run(), 2, std::span(&f, 1));
    EXPECT_EQ(bytesOf(kWhole), Bytes(40, 0));

    open("S.DAT", 200, 3);  // larger than any free block: new memory
    EXPECT_NE(run().files.open[0].memory, first);
    closeAllFiles(run());
    EXPECT_EQ(run().files.count, 0);
}

TEST_F(Files, RandomFileThatDoesNotFitRaisesOutOfMemory) {
    EXPECT_EQ(raised([&] { open("BIG.DAT", 65535); }), 7);
    EXPECT_EQ(run().files.count, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "BIG.DAT"));  // nothing reached the platform
    open("BIG.DAT", 80);
    EXPECT_EQ(fileLength(run(), 1).value(), 0.0);
}

TEST_F(Files, CloseAllClosesEveryFileMostRecentFirst) {
    dir.write("S.DAT", pattern(10));
    for (int n : {3, 1, 2}) open("S.DAT", 80, static_cast<std::int16_t>(n));
    EXPECT_EQ(run().files.open[0].number, 2);
    EXPECT_EQ(run().files.open[1].number, 1);
    EXPECT_EQ(run().files.open[2].number, 3);
    closeAllFiles(run());
    EXPECT_EQ(run().files.count, 0);
    for (int n : {1, 2, 3})
        EXPECT_EQ(raised([&] { (void)fileLength(run(), static_cast<std::int16_t>(n)); }), 52);
}

}  // namespace
}  // namespace brenk::io
