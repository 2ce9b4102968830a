// The text writer: sheets laid out from small streams, and the UTF-8 bytes they must give,
// worked out by hand.
#include "pages/text_writer.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "pages/layout.hpp"
#include "pages/pages_support.hpp"

namespace brenk::pages {
namespace {

using test::bytesOf;
using test::MemorySink;

std::string textOf(const std::string& stream, int lines = 64, const std::string& label = {}) {
    MemorySink sink;
    TextWriter writer(sink, label);
    Layout layout(lines, writer);
    EXPECT_EQ(layout.feed(bytesOf(stream)), 0);
    EXPECT_EQ(layout.finish(), 0);
    EXPECT_EQ(writer.finish(), 0);
    return std::string(sink.data.begin(), sink.data.end());
}

// With a page label, every sheet begins with the label and "Page N" ending in column 80, then
// an empty line; the sheet's own lines follow as without it.
TEST(TextWriter, APageLabelTakesTheFirstLinesOfEverySheet) {
    MemorySink sink;
    // UTF-8, as given, with characters the code page lacks: a character a column.
    TextWriter writer(sink, "Class 4B \xc3\xa9t\xc3\xa9 \xe2\x80\x93 \xe2\x80\x9cX\xe2\x80\x9d");
    Layout layout(64, writer);
    EXPECT_EQ(layout.feed(bytesOf("\x8c"
                                  "TITLE\r\n\r\nA\r\n\x8c"
                                  "NEXT\r\n")),
              0);
    EXPECT_EQ(layout.finish(), 0);
    EXPECT_EQ(writer.finish(), 0);
    const std::string label = "Class 4B \xc3\xa9t\xc3\xa9 \xe2\x80\x93 \xe2\x80\x9cX\xe2\x80\x9d";
    const std::size_t characters = 12 + 6;  // "Class 4B été", " – “X”"
    EXPECT_EQ(std::string(sink.data.begin(), sink.data.end()),
              label + std::string(80 - characters - 6, ' ') + "Page 1\n\n TITLE\n\nA\n\f" + label +
                  std::string(80 - characters - 6, ' ') + "Page 2\n\n NEXT\n");
}

TEST(TextWriter, SheetsAsUtf8Text) {
    struct Row {
        const char* what;
        std::string stream;
        std::string text;
    };
    // clang-format off
    const Row rows[] = {
        {"a line ends with LF", "AB", "AB\n"},
        {"empty cells are blanks, no trailing blanks", "A  B   \r\n  C  ", "A  B\n  C\n"},
        {"leading empty lines stay, trailing ones go", "\r\n\r\nA\r\n\r\n\r\n", "\n\nA\n"},
        {"one form feed between sheets", "A\fB\fC", "A\n\f B\n\f  C\n"},
        {"140 shows as a blank column", "\x8c" "TITLE\r\n\x8c" "NEXT", " TITLE\n\f NEXT\n"},
        {"a cell struck twice shows its first glyph", "NAME\r____", "NAME\n"},
        {"code page 437 letters", "\x9a\x81\x8e\x84\x99\x94\xa4\xe1", "ÜüÄäÖöñß\n"},
        {"box drawing and shades", "\xc9\xcd\xbb\xba\xc8\xbc\xb0\xb1\xb2\xdb",
         "╔═╗║╚╝░▒▓█\n"},
        {"signs and Greek letters", "\x9b\x9c\x9d\x9e\x9f\xe0\xe3\xe6\xea\xf1\xf8\xfb\xfd",
         "¢£¥₧ƒαπµΩ±°√²\n"},
        {"DEL is the house", "\x7f", "⌂\n"},
        {"no-break space is a blank", "A\xff\xff" "B\xff", "A  B\n"},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(textOf(row.stream), row.text);
    }
}

TEST(TextWriter, ASheetIsWrittenAsSoonAsItIsFinished) {
    MemorySink sink;
    TextWriter writer(sink);
    Layout layout(64, writer);
    EXPECT_EQ(layout.feed(bytesOf("\x8cONE\r\n\x8cTWO")), 0);
    EXPECT_EQ(std::string(sink.data.begin(), sink.data.end()), " ONE\n");
    EXPECT_EQ(layout.finish(), 0);
    EXPECT_EQ(std::string(sink.data.begin(), sink.data.end()), " ONE\n\f TWO\n");
    EXPECT_EQ(writer.sheetsWritten(), 2);
}

// The final lines of the sheet in progress, written early whenever begin() is asked (after
// every byte here), make the same text as the sheets written whole, with a page label too (it
// comes once, before a sheet's first line).
TEST(TextWriter, FinalLinesWrittenEarlyGiveTheSameText) {
    const std::string streams[] = {
        "\r\n\r\nA\r\n\r\n\r\nB\r\n\r\n", "A\fB\fC",
        "\x8cTITLE\r\n\r\nLINE 2\r\n\x8cNEXT\r\nNAME\r____\r\n",
        "ONE\r\nTWO\r\nTHREE\r\nFOUR\r\nFIVE\r\nSIX\r\n",  // 4 lines a sheet
    };
    for (const std::string label : {"", "4B"}) {
        for (const std::string& stream : streams) {
            SCOPED_TRACE(label + ": " + stream);
            MemorySink sink;
            TextWriter writer(sink, label);
            Layout layout(4, writer);
            for (const char c : stream) {
                EXPECT_EQ(layout.feed(bytesOf(std::string(1, c))), 0);
                if (layout.sheet().hasInk()) {
                    EXPECT_EQ(writer.begin(layout.sheet(), layout.line()), 0);
                }
            }
            EXPECT_EQ(layout.finish(), 0);
            EXPECT_EQ(std::string(sink.data.begin(), sink.data.end()), textOf(stream, 4, label));
        }
    }
    // Only the lines above the print position are final: the one it is on may still change.
    MemorySink sink;
    TextWriter writer(sink);
    Layout layout(64, writer);
    EXPECT_EQ(layout.feed(bytesOf("A\r\n\r\nB")), 0);
    EXPECT_EQ(writer.begin(layout.sheet(), layout.line()), 0);
    EXPECT_EQ(std::string(sink.data.begin(), sink.data.end()), "A\n");
}

TEST(TextWriter, ASinkFailureIsReturnedAndKept) {
    MemorySink sink(6, ENOSPC);
    TextWriter writer(sink);
    Layout layout(64, writer);
    EXPECT_EQ(layout.feed(bytesOf("ONE\fTWO\fTHREE")), ENOSPC);
    EXPECT_EQ(std::string(sink.data.begin(), sink.data.end()), "ONE\n");
    EXPECT_EQ(layout.finish(), ENOSPC);
    EXPECT_EQ(writer.finish(), ENOSPC);
    EXPECT_EQ(writer.sheetsWritten(), 1);
}

}  // namespace
}  // namespace brenk::pages
