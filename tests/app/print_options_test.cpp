// The print system's job options as the command line takes them: NAME=VALUE, checked.
#include "app/print_options.hpp"

#include <gtest/gtest.h>

#include <string>

namespace brenk::app {
namespace {

// The text is cut at the first =, so "a=b=c" is the option a with the value "b=c". The name is
// held to a narrow set of characters, while the value may hold blanks, commas and further = signs,
// but must not be empty or hold a control character.
TEST(PrintOptionText, IsNameEqualsValue) {
    // One table serves both outcomes: the name decides which branch of the loop checks the row,
    // and with it what the value column means.
    struct Row {
        const char* text;
        const char* name;   // nullptr: refused
        const char* value;  // or the reason it was refused
    };
    // clang-format off
    const Row rows[] = {
        {"copies=2",                    "copies",       "2"},
        {"sides=two-sided-long-edge",   "sides",        "two-sided-long-edge"},
        {"Duplex=DuplexNoTumble",       "Duplex",       "DuplexNoTumble"},
        {"job-sheets=none,none",        "job-sheets",   "none,none"},
        {"media=na_letter_8.5x11in",    "media",        "na_letter_8.5x11in"},
        {"job_hold.x=a b",              "job_hold.x",   "a b"},
        {"a=b=c",                       "a",            "b=c"},
        {"copies",                      nullptr,        "expected NAME=VALUE"},
        {"",                            nullptr,        "expected NAME=VALUE"},
        {"=2",                          nullptr,        "no name before '='"},
        {"2up=1",                       nullptr,        "the name must start with a letter"},
        {"-o=1",                        nullptr,        "the name must start with a letter"},
        {"co pies=2",                   nullptr,        "the name may hold only letters, digits, '-', '_' and '.'"},
        {"copies;x=2",                  nullptr,        "the name may hold only letters, digits, '-', '_' and '.'"},
        {"copies=",                     nullptr,        "no value after '='"},
        {"copies=2\n",                  nullptr,        "the value holds a control character"},
        {"title=a\x7f",                 nullptr,        "the value holds a control character"},
    };
    // clang-format on
    for (const Row& row : rows) {
        // Adds the row's text to every failure below, since the checks themselves do not say which
        // row they belong to.
        SCOPED_TRACE(row.text);
        const ParsedPrintOption parsed = parsePrintOption(row.text);
        if (row.name) {
            // Stops before the empty optional would be dereferenced, and shows the parser's
            // reason.
            ASSERT_TRUE(parsed.option.has_value()) << parsed.error;
            EXPECT_EQ(*parsed.option, (PrintOption{row.name, row.value}));
            EXPECT_EQ(parsed.error, "");
        } else {
            EXPECT_FALSE(parsed.option.has_value());
            // The message quotes the whole text before the reason, so "copies" gives: printer
            // option "copies": expected NAME=VALUE.
            EXPECT_EQ(parsed.error,
                      std::string("printer option \"") + row.text + "\": " + row.value);
        }
    }
}

}  // namespace
}  // namespace brenk::app
