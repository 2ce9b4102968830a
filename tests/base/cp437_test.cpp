// The code page 437 table: the box characters of the title screen, ASCII unchanged, the
// display's pictures for the control codes, and UTF-8 output.
#include "base/cp437.hpp"

#include <gtest/gtest.h>

#include <set>

namespace brenk::base {
namespace {

TEST(Cp437, KnownCharacters) {
    struct Case {
        std::uint8_t code;
        char32_t unicode;
    };
    // clang-format off
    const Case cases[] = {
        {0xC9, U'╔'},
        {0xCD, U'═'},
        {0xBB, U'╗'},
        {0xBA, U'║'},
        {0xC8, U'╚'},
        {0xBC, U'╝'},
        {0x01, U'☺'},
        {0x03, U'♥'},
        {0x07, U'•'},
        {0x08, U'◘'},
        {0x0D, U'♪'},
        {0x1B, U'←'},
        {0x7F, U'⌂'},
        {0x80, U'Ç'},
        {0x9B, U'¢'},
        {0xB0, U'░'},
        {0xB3, U'│'},
        {0xDB, U'█'},
        {0xE0, U'α'},
        {0xE1, U'ß'},
        {0xE3, U'π'},
        {0xF8, U'°'},
        {0xFE, U'■'},
        {0xFF, 0x00A0},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(cp437ToUnicode(c.code), c.unicode) << int(c.code);
    for (int code = 0x20; code < 0x7F; ++code)
        EXPECT_EQ(cp437ToUnicode(std::uint8_t(code)), char32_t(code)) << code;
}

TEST(Cp437, EveryCodeHasItsOwnCharacter) {
    std::set<char32_t> seen(cp437Table().begin(), cp437Table().end());
    EXPECT_EQ(seen.size(), 256u);
}

TEST(Cp437, CellsAsUtf8) {
    EXPECT_EQ(cp437CellUtf8(0), " ");
    EXPECT_EQ(cp437CellUtf8('A'), "A");
    EXPECT_EQ(cp437CellUtf8(0x82), "\xC3\xA9");      // é
    EXPECT_EQ(cp437CellUtf8(0xC9), "\xE2\x95\x94");  // ╔
    std::string s;
    appendUtf8(s, U'\U0001F600');
    EXPECT_EQ(s, "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace brenk::base
