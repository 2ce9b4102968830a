// Every message of the ErrorCode table, as the display shows it.
#include <gtest/gtest.h>

#include <cctype>

#include "runtime/control.hpp"
#include "runtime/run.hpp"
#include "runtime_fixture.hpp"

namespace brenk::testing {
namespace {

// The code is a plain int so that it can be compared with a loop counter over all byte values; it
// is cast to ErrorCode where an error is raised.
struct Message {
    int code;
    const char* text;
};

// The table as the system's own documentation writes it.
// clang-format off
constexpr Message kTable[] = {
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device Timeout"},
    {25, "Device Fault"},
    {27, "Out of Paper"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O Error"},
    {58, "File already exists"},
    {61, "Disk full"},
    {62, "Input past end"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device Unavailable"},
    {69, "Communication buffer overflow"},
    {70, "Disk Write Protect"},
    {71, "Disk not Ready"},
    {72, "Disk Media Error"},
};
// clang-format on

TEST(ErrorTable, EveryMessageIsShownWithThePlaceAndOneEmptyRow) {
    // One scratch directory serves all the messages, as these programs raise their error without
    // touching a file. The PC is made new for each message, which keeps the expected rows the same
    // throughout.
    const auto dir = scratchDir();
    for (const Message& m : kTable) {
        SCOPED_TRACE(m.text);
        platform::sim::SimulatedPc pc(3, brenk::test::hostDisk(dir));
        const auto program = [&m](brenk::Run& run) {
            run.place = report::Site::GetFirstRecord;
            base::raiseError(static_cast<base::ErrorCode>(m.code));
        };
        EXPECT_EQ(runReportGenerator(pc.machine(), program), 3);
        // Start-up leaves the cursor at row 1, column 1: the message row is row 2.
        EXPECT_EQ(pc.trimmedRow(1), "");
        // The message starts a new line even from column 1, so row 1 stays empty and the text is
        // on row 2. With one empty row after it, the cursor ends on row 4, column 1.
        EXPECT_EQ(pc.trimmedRow(2),
                  std::string(m.text) + " at address " +
                      placeText(0x1A3C, static_cast<unsigned>(report::Site::GetFirstRecord)));
        EXPECT_EQ(pc.trimmedRow(3), "");
        EXPECT_EQ(pc.screen().cursorRow() + 1, 4);
        EXPECT_EQ(pc.screen().cursorColumn() + 1, 1);
    }
}

// Calls errorMessage directly, without a machine, for codes 0 to 255. Only the choice between an
// own text and the common one is checked here; the exact wording is compared through the display
// in the test before. A code such as 8, which lies between listed ones, must give the common text.
TEST(ErrorTable, CodesWithoutAMessageAreUnprintable) {
    int withMessage = 0;
    for (int code = 0; code < 256; ++code) {
        bool listed = false;
        for (const Message& m : kTable) listed = listed || m.code == code;
        const std::string text = runtime::errorMessage(static_cast<base::ErrorCode>(code));
        if (listed) {
            ++withMessage;
            EXPECT_NE(text, "Unprintable error") << code;
        } else {
            EXPECT_EQ(text, "Unprintable error") << code;
        }
    }
    // Counts distinct codes, not table rows: a code entered twice in kTable would be counted once
    // and leave the sum below 34. A new message needs both a table row and a higher number here.
    EXPECT_EQ(withMessage, 34);
}

TEST(ErrorTable, PlaceIsNineCharactersWithLeadingZerosAndUppercase) {
    const auto dir = scratchDir();
    for (const report::Site site : {report::Site::None, report::Site::ProgramStart,
                                    report::Site::OpenScoreFile, report::Site::HeaderDateTab}) {
        platform::sim::SimulatedPc pc(3, brenk::test::hostDisk(dir));
        const auto program = [site](brenk::Run& run) {
            run.place = site;
            base::raiseError(base::ErrorCode::Overflow);
        };
        EXPECT_EQ(runReportGenerator(pc.machine(), program), 3);
        const std::string row = pc.trimmedRow(2);
        const std::string prefix = "Overflow at address ";
        // An assertion that stops the test, because taking the place from a row shorter than the
        // prefix would throw.
        ASSERT_EQ(row.substr(0, prefix.size()), prefix);
        const std::string place = row.substr(prefix.size());
        EXPECT_EQ(place, placeText(0x1A3C, static_cast<unsigned>(site)));
        // The place is four hexadecimal digits, a colon at index 4 and four more digits, as in
        // 1A3C:0000. The characters are checked one by one as well, so a format error shared by
        // placeText and the run would still show; lowercase digits fail.
        ASSERT_EQ(place.size(), 9u);
        for (std::size_t i = 0; i < place.size(); ++i) {
            if (i == 4) {
                EXPECT_EQ(place[i], ':');
            } else {
                // isdigit is undefined for negative values other than EOF, and a display byte
                // above 0x7F can be negative as a char, hence the cast.
                EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(place[i])) ||
                            (place[i] >= 'A' && place[i] <= 'F'))
                    << place;
            }
        }
    }
}

}  // namespace
}  // namespace brenk::testing
