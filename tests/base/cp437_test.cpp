// The code page 437 table: the box characters of the title screen, ASCII unchanged, the
// display's pictures for the control codes, and UTF-8 output.
#include "base/cp437.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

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

// The case fold of names: a to z, and the code page's letters that it has in both cases; the
// letters it has in one case only, and everything else, stay as they are.
TEST(Cp437, UpperCaseOfLetters) {
    // clang-format off
    const std::uint8_t pairs[][2] = {
        {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'1', '1'}, {'{', '{'},
        {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F}, {0x87, 0x80}, {0x91, 0x92},
        {0x94, 0x99}, {0xA4, 0xA5},
        {0x9A, 0x9A}, {0x90, 0x90},  // already upper case
        {0x85, 0x85}, {0xA0, 0xA0}, {0xE1, 0xE1},  // à, á, ß: no upper case of their own
    };
    // clang-format on
    for (const auto& p : pairs) EXPECT_EQ(cp437Upper(p[0]), p[1]) << int(p[0]);
    // Worked from the glyphs: a Latin-1 small letter (U+00E0 to U+00FE, but the division
    // sign) has its capital 0x20 below it; where the code page has that capital too, the fold
    // takes the small letter to it, and only there.
    for (int code = 0x80; code < 0x100; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        const char32_t glyph = cp437ToUnicode(c);
        const bool small = glyph >= 0xE0 && glyph <= 0xFE && glyph != 0xF7;
        const std::optional<std::uint8_t> capital =
            small ? unicodeToCp437High(glyph - 0x20) : std::nullopt;
        EXPECT_EQ(cp437Upper(c), capital.value_or(c)) << code;
    }
}

TEST(Cp437, FromUtf8WhereTheCodePageHasEveryCharacter) {
    EXPECT_EQ(cp437FromUtf8("NOT\xC3\x89.DAT"), std::optional<std::string>("NOT\x90.DAT"));
    EXPECT_EQ(cp437FromUtf8("\xE2\x95\x94"), std::optional<std::string>("\xC9"));  // ╔
    EXPECT_EQ(cp437FromUtf8("plain"), std::optional<std::string>("plain"));
    EXPECT_EQ(cp437FromUtf8("\xE2\x82\xAC"), std::nullopt);  // the euro sign: not in the page
    EXPECT_EQ(cp437FromUtf8("NOT\x90.DAT"), std::nullopt);   // raw codes are no UTF-8
    EXPECT_EQ(cp437FromUtf8("\xC3"), std::nullopt);          // cut short
}

TEST(Cp437, ATextOfCodesInUtf8IsTheCLibrarysCodePage437) {
    // glibc's IBM437 converter as the independent reference: the ASCII half as it is (control
    // codes too), the high half as the glyphs.
    std::string codes;
    for (int code = 0; code < 256; ++code) codes.push_back(static_cast<char>(code));
    const iconv_t cd = ::iconv_open("UTF-8", "IBM437");
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's (iconv_t)-1, its failure
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string reference(4 * codes.size(), '\0');
    char* in = codes.data();
    std::size_t inLeft = codes.size();
    char* out = reference.data();
    std::size_t outLeft = reference.size();
    ASSERT_NE(::iconv(cd, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1));
    ::iconv_close(cd);
    reference.resize(reference.size() - outLeft);
    EXPECT_EQ(cp437ToUtf8(codes), reference);
    EXPECT_EQ(cp437FromUtf8(reference), codes);
}

TEST(Cp437, Utf8IsDecodedOnlyWhereItIsWellFormed) {
    struct Case {
        std::string text;
        char32_t point;  // 0 with length 0: not well-formed
        std::size_t length;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"A", U'A', 1},
        {"\xC3\x89", 0xC9, 2},
        {"\xE2\x95\x94", 0x2554, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\x80", 0, 0},                  // a continuation byte alone
        {"\xC3", 0, 0},                  // cut short
        {"\xC3\x28", 0, 0},              // no continuation
        {"\xC1\x81", 0, 0},              // overlong A
        {"\xE0\x80\xAF", 0, 0},          // overlong /
        {"\xED\xA0\x80", 0, 0},          // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},      // past U+10FFFF
        {"\xFF", 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::optional<Utf8Character> got = decodeUtf8(c.text, 0);
        if (c.length == 0) {
            EXPECT_EQ(got, std::nullopt) << ::testing::PrintToString(c.text);
        } else {
            ASSERT_TRUE(got) << ::testing::PrintToString(c.text);
            EXPECT_EQ(got->codePoint, c.point);
            EXPECT_EQ(got->length, c.length);
        }
    }
    EXPECT_EQ(firstNonUtf8("ab\xC3\x89"
                           "cd"),
              std::nullopt);
    EXPECT_EQ(firstNonUtf8("ab\xC3\x89\xFC"), std::optional<std::size_t>(4));
    EXPECT_EQ(firstNonUtf8("\xE2\x95"), std::optional<std::size_t>(0));
}

TEST(Utf8, APrefixOfCharactersIsNeverHalfACharacter) {
    struct Case {
        std::string_view text;
        std::size_t characters;
        std::size_t bytes;
    };
    // "\xC3\xA4" is a two-byte letter, "\xE2\x82\xAC" a three-byte one.
    // clang-format off
    const Case cases[] = {
        {"",                          3, 0},
        {"abc",                       0, 0},
        {"abc",                       2, 2},
        {"abc",                       5, 3},
        {"\xC3\xA4" "bc",             1, 2},
        {"a\xE2\x82\xAC" "b",          2, 4},
        {"a\xE2\x82\xAC" "b",          3, 5},
        {"\xE2\x82\xAC\xE2\x82\xAC",    1, 3},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(utf8PrefixBytes(c.text, c.characters), c.bytes)
            << ::testing::PrintToString(c.text) << " " << c.characters;
}

}  // namespace
}  // namespace brenk::base
