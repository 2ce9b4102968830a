// The date and time texts of the page header.
#include "values/date_time.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/error.hpp"

namespace brenk::values {
namespace {

// A clock that answers one fixed reading and counts how often it was read.
class FixedClock final : public platform::ClockService {
  public:
    platform::DosDate date;
    platform::DosTime time;
    // Shared by getDate and getTime, so a zero here means that neither was called.
    int reads = 0;
    platform::DosDate getDate() override {
        ++reads;
        return date;
    }
    platform::DosTime getTime() override {
        ++reads;
        return time;
    }
};

// GoogleTest builds a new fixture for each test, so every test starts with an empty string space
// and a read count of zero.
class DateTimeTest : public testing::Test {
  protected:
    // The bytes are copied out before the release, because the span only views the string space
    // and the handle gives up its temporary here.
    std::string take(const ByteString& text) {
        const auto b = space->bytes(text);
        std::string s(b.begin(), b.end());
        space->release(text);
        return s;
    }
    std::unique_ptr<StringSpace> space = std::make_unique<StringSpace>();
    FixedClock clock;
};

TEST_F(DateTimeTest, DateIsMonthDayYear) {
    struct Case {
        std::uint16_t year;
        std::uint8_t month, day;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {1985, 3, 1, "03-01-1985"},
        {1999, 12, 31, "12-31-1999"},
        {2000, 1, 1, "01-01-2000"},
        {2099, 7, 9, "07-09-2099"},
        {1980, 1, 1, "01-01-1980"},
        {1987, 10, 10, "10-10-1987"},
        // A host clock beyond the PC's years: the real year's last four digits.
        {2150, 6, 30, "06-30-2150"},
        {1970, 1, 2, "01-02-1970"},
        {12345, 2, 3, "02-03-2345"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The fourth member stays 0 in each case, so the expected texts rest on year, month and
        // day alone.
        clock.date = platform::DosDate{c.year, c.month, c.day, 0};
        const ByteString text = dateText(*space, clock);
        EXPECT_TRUE(text.isTemporary());
        EXPECT_EQ(take(text), c.text);
    }
    // take released each result, so a count above zero would mean dateText had left a further
    // temporary behind.
    EXPECT_EQ(space->temporariesHeld(), 0);
}

// From 50 hundredths the second goes up and carries: 9:59:59.50 becomes 10:00:00, while
// 23:59:59.50 becomes 24:00:00 and not 00:00:00.
TEST_F(DateTimeTest, TimeIsRoundedToTheSecondAndTheHourIsNotWrapped) {
    struct Case {
        std::uint8_t hour, minute, second, hundredths;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {9, 5, 7, 49, "09:05:07"},
        {9, 5, 7, 50, "09:05:08"},
        {9, 59, 59, 50, "10:00:00"},
        {13, 14, 59, 99, "13:15:00"},
        {23, 59, 59, 49, "23:59:59"},
        {23, 59, 59, 50, "24:00:00"},
        {23, 59, 59, 99, "24:00:00"},
        {0, 0, 0, 0, "00:00:00"},
        {12, 0, 58, 50, "12:00:59"},
        {7, 8, 9, 0, "07:08:09"},
        {10, 29, 59, 51, "10:30:00"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        clock.time = platform::DosTime{c.hour, c.minute, c.second, c.hundredths};
        const ByteString text = timeText(*space, clock);
        EXPECT_TRUE(text.isTemporary());
        EXPECT_EQ(take(text), c.text);
    }
}

TEST_F(DateTimeTest, NoTemporaryMeansTheClockIsNotRead) {
    std::span<std::uint8_t> fill;
    // The returned handles are dropped without a release, which leaves every slot held for the
    // rest of the test.
    for (int i = 0; i < kTemporarySlots; ++i) space->makeTemporary(1, fill);
    for (auto read : {&dateText, &timeText}) {
        try {
            read(*space, clock);
            // Reached only if the call did not throw; the failure is recorded and the loop still
            // goes on to the other function.
            ADD_FAILURE() << "a sixteenth temporary was made";
        } catch (const base::RuntimeError& e) {
            EXPECT_EQ(e.code, base::ErrorCode::StringFormulaTooComplex);
        }
    }
    // Checked after both calls: each must fail on the missing slot before it asks the clock.
    EXPECT_EQ(clock.reads, 0);
}

}  // namespace
}  // namespace brenk::values
