// Numbers through a digit format: the rendering rules and the scan of the format text.
#include "print/format.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print_fixture.hpp"

namespace brenk::print::test {
namespace {

using values::ByteString;

// One row of a table: a value and the exact bytes expected for it, with leading blanks, sign and
// overflow mark.
struct Rendering {
    double value;
    // Read as a C string, so a zero byte inside it would cut the expectation short.
    const char* bytes;
};

// Prints the values as number items of one statement with the format on the printer and
// returns what reached it.
std::string printThrough(const std::string& format, const std::vector<double>& values) {
    // A new fixture for every call, so neither the printer's column nor the place in the format
    // carries over from an earlier one.
    PrintFixture f;
    beginPrint(*f.run, Channel::Printer, ByteString::constant(format));
    for (double v : values) {
        // Continue leaves the line open, so the expected bytes need no line end after an item.
        printNumber(*f.run, values::Single::constant(v), ItemEnding::Continue);
    }
    return f.printed();
}

// Each row sends a single item, so this covers how a number is laid out, not how a format goes on
// to the next item. Tests of that call printThrough with several values.
void expectRenderings(const std::string& format, std::initializer_list<Rendering> cases) {
    for (const Rendering& c : cases) {
        SCOPED_TRACE(testing::Message() << format << " " << c.value);
        // A fresh statement for every value, as the report prints its scores.
        EXPECT_EQ(printThrough(format, {c.value}), c.bytes);
    }
}

// Halves round away from zero, and the rounded number decides the fit: 999.4 gives 999 and fits,
// 999.5 gives 1000 and gets the "%". A minus sign takes a position, so -99 fits and -100 does not,
// and it stays when the digits round to zero, as for -0.4. Beyond seven characters of sign and
// digits the exponent form takes over: 1234567 is written out, 12345678 and -1234567 are not.
TEST(FormattedNumber, ThreeDigitField) {
    expectRenderings("###", {
                                {0, "  0"},
                                {5, "  5"},
                                {12.5, " 13"},
                                {0.4, "  0"},
                                {0.5, "  1"},
                                {2.5, "  3"},
                                {99, " 99"},
                                {100, "100"},
                                {999, "999"},
                                {999.4, "999"},
                                {999.5, "%1000"},
                                {1000, "%1000"},
                                {32767, "%32767"},
                                {1234567, "%1234567"},
                                {12345678, "% 12E+06"},
                                {-5, " -5"},
                                {-0.4, " -0"},
                                {-0.5, " -1"},
                                {-9.5, "-10"},
                                {-99, "-99"},
                                {-99.4, "-99"},
                                {-99.5, "%-100"},
                                {-100, "%-100"},
                                {-32768, "%-32768"},
                                {-999999, "%-999999"},
                                {-1234567, "%-12E+05"},
                            });
}

// With one position, at most five characters of sign and digits are written out: 99999 is, 100000
// and -10000 are not. Rounding comes before that choice, so 99999.5 takes the exponent form. For
// -0.49 the sign fills the only position and the zero is dropped. A negative number in exponent
// form gets a second "%", as its sign and mantissa digit need two positions.
TEST(FormattedNumber, OneAndTwoDigitFields) {
    expectRenderings("#", {
                              {0, "0"},
                              {0.4, "0"},
                              {9, "9"},
                              {10, "%10"},
                              {-1, "%-1"},
                              {-0.5, "%-1"},
                              {-0.49, "-"},
                              {99999, "%99999"},
                              {100000, "%1E+05"},
                              {-10000, "%%-1E+04"},
                              {-12345678, "%%-1E+07"},
                              {99999.5, "%1E+05"},
                          });
    // The second position has room for sign and zero together, so -0.4 keeps its 0 here.
    expectRenderings("##", {
                               {0, " 0"},
                               {-0.4, "-0"},
                               {99, "99"},
                               {100, "%100"},
                               {-9, "-9"},
                               {-10, "%-10"},
                           });
}

TEST(FormattedNumber, ExponentFormCarriesIntoTheExponent) {
    // 99.5 million in two mantissa digits rounds up to 100: kept as 10, exponent one higher.
    expectRenderings("###", {
                                {99500000, "% 10E+07"},
                                {99400000, "% 99E+06"},
                                {-99500000, "%-10E+07"},
                                {12500000, "% 13E+06"},
                            });
    // Four positions leave three mantissa digits: 1e9 becomes 100 with exponent 7.
    expectRenderings("####", {{123456789, "% 123E+06"}, {1e9, "% 100E+07"}});
}

// The sign stands directly before the digits, after the blanks, so -5 has one blank fewer than 5.
TEST(FormattedNumber, WidestFieldIsTwentyFourDigits) {
    const std::string field24(24, '#');
    EXPECT_EQ(printThrough(field24, {5}), std::string(23, ' ') + "5");
    EXPECT_EQ(printThrough(field24, {-5}), std::string(22, ' ') + "-5");
    // Not through printThrough: the error would leave it before it could return the bytes sent,
    // and here they must be checked after the failure.
    PrintFixture f;
    const std::string field25(25, '#');
    beginPrint(*f.run, Channel::Printer, ByteString::constant(field25));
    EXPECT_EQ(errorCodeOf(
                  [&] { printNumber(*f.run, values::Single::constant(5), ItemEnding::Continue); }),
              5);
    EXPECT_EQ(f.printed(), "");
}

// Literal bytes behind a field go out with that field's item, up to the next field or the end of
// the format. A further item then starts the format over, so 9 in the second row gets "AB" again.
TEST(FormattedNumber, LiteralBytesAndFieldsAcrossItems) {
    struct Case {
        std::string format;
        std::vector<double> values;
        std::string bytes;
    };
    // clang-format off
    const Case cases[] = {
        {"AB###CD", {5, 7}, "AB  5CDAB  7CD"},
        {"AB###CD###", {5, 7, 9}, "AB  5CD  7AB  9CD"},
        {"###ZZ", {1234567, 5}, "%1234567ZZ  5ZZ"},
        // Bytes other fields would use elsewhere are literal bytes here.
        {"$#.#,!", {3, 4}, "$3.4,!"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(printThrough(c.format, c.values), c.bytes);
    }
}

TEST(FormattedNumber, FormatOfOneFieldOnlyStartsAnewForEveryItem) {
    // A format that is nothing but "#" takes every item through its one field, right-justified.
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        const std::string field(static_cast<std::size_t>(n), '#');
        const std::string five = std::string(static_cast<std::size_t>(n - 1), ' ') + "5";
        const std::string seven = std::string(static_cast<std::size_t>(n - 1), ' ') + "7";
        EXPECT_EQ(printThrough(field, {5, 7}), five + seven);
    }
    // One byte that is not "#", anywhere in a short format, is a literal byte around fields.
    struct Case {
        // Every format takes 5 and then 7. With two fields, as in "##X#", 7 uses the second; with
        // one, the format starts over and its literal byte is sent twice.
        std::string format;
        std::string bytes;
    };
    // clang-format off
    const Case cases[] = {
        {"##X#", " 5X7"},
        {"X###", "X  5X  7"},
        {"###X", "  5X  7X"},
        {"#X", "5X7X"},
        {"X#", "X5X7"},
        {"#X#", "5X7"},
        {"####X###", "   5X  7"},
        {"#######X", "      5X      7X"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(printThrough(c.format, {5, 7}), c.bytes);
    }
}

// Literal bytes are sent while the scan looks for a field, so "ABC" is already out when the error
// comes. Starting over instead would never find one.
TEST(FormattedNumber, FormatWithoutAFieldFailsAfterItsLiteralBytes) {
    struct Case {
        std::string format;
        std::string written;
    };
    const Case cases[] = {{"ABC", "ABC"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        PrintFixture f;
        beginPrint(*f.run, Channel::Printer, ByteString::constant(c.format));
        EXPECT_EQ(errorCodeOf([&] {
                      printNumber(*f.run, values::Single::constant(1), ItemEnding::Continue);
                  }),
                  5);
        EXPECT_EQ(f.printed(), c.written);
    }
}

// The scan runs on past the literal bytes to the next field within the same item, so the first
// number fails although its own "1" and the "X" are already printed.
TEST(FormattedNumber, TooLongASecondFieldFailsWhenItIsScanned) {
    PrintFixture f;
    const std::string format = "#X" + std::string(25, '#');
    beginPrint(*f.run, Channel::Printer, ByteString::constant(format));
    EXPECT_EQ(errorCodeOf(
                  [&] { printNumber(*f.run, values::Single::constant(1), ItemEnding::Continue); }),
              5);
    EXPECT_EQ(f.printed(), "1X");
}

TEST(FormattedNumber, NoFitTestButThePrinterStillEndsFullLines) {
    PrintFixture f;
    beginPrint(*f.run, Channel::Printer, std::nullopt);
    printText(*f.run, ByteString::constant(std::string(78, 'x')), ItemEnding::Continue);
    // A new statement leaves the printer's column at 78, so only two more bytes fit on the line of
    // 80.
    beginPrint(*f.run, Channel::Printer, ByteString::constant("###"));
    printNumber(*f.run, values::Single::constant(123), ItemEnding::Continue);
    EXPECT_EQ(f.printed(), std::string(78, 'x') + "12\r\n3");
}

// The second field starts beyond position 600, so a scan position kept in one byte would wrap and
// lose it.
TEST(FormattedNumber, LongFormatTextKeepsItsScanPosition) {
    // A field behind 300 literal bytes is still found and used. (The bytes do not count as
    // printer columns, so no line ends come between.)
    const std::string lead(300, '\x01');
    EXPECT_EQ(printThrough(lead + "##" + lead + "#", {7, 8}), lead + " 7" + lead + "8");
}

}  // namespace
}  // namespace brenk::print::test
