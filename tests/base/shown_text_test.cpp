// Texts from outside on standard error: one line, well-formed UTF-8, a path with a control
// character or a byte that is not UTF-8 in quotes.
#include "base/shown_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace brenk::base {
namespace {

TEST(ShownText, ControlsAndStrayBytesAreEscapesAndSuchAPathIsQuoted) {
    struct Case {
        std::string text;
        std::string escaped;
        std::string path;
    };
    // clang-format off
    const Case cases[] = {
        {"report.pdf", "report.pdf", "report.pdf"},
        {"Klasse 8\xC3\xA4.pdf", "Klasse 8\xC3\xA4.pdf", "Klasse 8\xC3\xA4.pdf"},  // UTF-8 as it is
        {"a\nb.pdf", "a\\nb.pdf", "\"a\\nb.pdf\""},
        {"a\tb\r", "a\\tb\\r", "\"a\\tb\\r\""},
        {"del\x7F", "del\\x7f", "\"del\\x7f\""},
        {"esc\x1B[2J", "esc\\x1b[2J", "\"esc\\x1b[2J\""},
        {"c1\xC2\x9B", "c1\\xc2\\x9b", "\"c1\\xc2\\x9b\""},
        // A full-width name cut in the middle of a character, as an 8.3 name cuts it.
        {"\xEF\xBC\xB3\xEF\xBC.DAT", "\xEF\xBC\xB3\\xef\\xbc.DAT", "\"\xEF\xBC\xB3\\xef\\xbc.DAT\""},
        {"say \"hi\".txt", "say \"hi\".txt", "\"say \\\"hi\\\".txt\""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(escapedText(c.text), c.escaped);
        EXPECT_EQ(shownPath(c.text), c.path);
    }
}

}  // namespace
}  // namespace brenk::base
