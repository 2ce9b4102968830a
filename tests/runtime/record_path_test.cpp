// The record path of the report: decoding the scores and printing a page header and a student
// block take no heap memory and leave no temporary text held.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

#include "io/files.hpp"
#include "print/channel.hpp"
#include "report/program.hpp"
#include "report_fixture.hpp"
#include "runtime/control.hpp"

namespace {
// Counts every allocation of this test program while `counting` is set.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (counting.load()) allocations.fetch_add(1);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
// The forms that do not throw allocate the same way, so that every delete frees what malloc
// gave (std::stable_sort takes its buffer with the nothrow new).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting.load()) allocations.fetch_add(1);
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace brenk::report::test {
namespace {

TEST(RecordPath, NoHeapMemoryAndNoTemporaryLeftHeld) {
    ReportRun r;
    Student odd = bakerAnn();
    odd.scores = {-32768, 32767, 1000, -5, 0, 0, 0, 0, 0, 0};
    r.writeStudents({bakerAnn(), odd});
    r.pc.printer.port(0).received.reserve(1 << 16);

    long heapUses = -1;
    int heldAfterDecode = -1;
    int heldAfterHeader = -1;
    int heldAfterBlock = -1;
    std::array<values::Single, 11> decoded{};
    const std::array<io::FieldSpec, 6> fields{{{kStudentName, 30},
                                               {kDetail1, 10},
                                               {kDetail2, 8},
                                               {kDetail3, 8},
                                               {kScoreBytes, 20},
                                               {kReserved, 4}}};
    const int code = brenk::runReportGenerator(r.pc.machine(), [&](brenk::Run& run) {
        io::openRandom(run, values::ByteString::constant("R"), 1,
                       values::ByteString::constant("SCORES.DAT"), 80);
        io::defineFields(run, 1, fields);
        io::getRecord(run, 1, 1);
        decodeScores(run);
        printPageHeader(run);
        printStudentBlock(run);
        io::getRecord(run, 1, 2);

        allocations = 0;
        counting = true;
        decodeScores(run);
        heldAfterDecode = run.strings.temporariesHeld();
        printPageHeader(run);
        heldAfterHeader = run.strings.temporariesHeld();
        printStudentBlock(run);
        heldAfterBlock = run.strings.temporariesHeld();
        counting = false;
        heapUses = allocations;
        decoded = run.program.scores;

        io::closeFile(run, 1);
        runtime::endProgram(run);
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(heapUses, 0);
    EXPECT_EQ(heldAfterDecode, 0);
    EXPECT_EQ(heldAfterHeader, 0);
    EXPECT_EQ(heldAfterBlock, 0);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(decoded[i].value(), odd.scores[i]) << i;
    }
    EXPECT_EQ(decoded[10].value(), 0.0);
}

TEST(RecordPath, RecordNumberWrapsAfterTheLast32767thRecord) {
    // 32,767 records: the whole report is printed, then the increment wraps the record number
    // to -32768 and the read of that record fails; the run ends with the error, and the
    // closing message is not shown.
    ReportRun r;
    std::string bytes;
    bytes.reserve(std::size_t{32767} * 80);
    const std::string one = recordBytes(bakerAnn());
    for (int i = 0; i < 32767; ++i) bytes += one;
    r.writeScoreFile(bytes);
    r.pc.printer.port(0).received.reserve(32767u * 130u + 1000u * 400u);
    EXPECT_EQ(r.run(), 3);
    const std::string printed = r.printed();
    const std::string block = studentBlock(bakerAnn());
    const std::size_t pages = (32767 + 16) / 17;
    const std::size_t headerSize = pageHeader("03-01-2026", "09:05:07").size();
    EXPECT_EQ(printed.size(), pages * headerSize + 32767u * block.size());
    EXPECT_EQ(printed.substr(printed.size() - block.size()), block);
    EXPECT_EQ(r.pc.trimmedRow(15).substr(0, 21), "Illegal function call");
    EXPECT_NE(r.pc.trimmedRow(14), "REPORT FINISHED");
}

}  // namespace
}  // namespace brenk::report::test
