// The text operations: their tests in order, their results and which temporaries they consume.
#include "values/strings.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "support/raised.hpp"

namespace brenk::values {
namespace {

using base::ErrorCode;

using test::raised;

// Checks the text operations on a real string space through three things at once: the bytes of a
// result, the error raised, and the number of temporary slots held afterwards. A text is built as
// a constant, a temporary, a variable or a field view and passed to the operation, and the result
// is read through a helper that copies and releases it. Each test gets its own space, so slot
// counts start at zero. Because success consumes a temporary argument and failure leaves it held,
// failing cases must release it before the next count is meaningful.
class StringsTest : public testing::Test {
  protected:
    // The bytes of a result, which is then released.
    std::vector<std::uint8_t> take(const ByteString& text) {
        const auto b = space->bytes(text);
        // The bytes are copied out before the release, because a released temporary has no bytes
        // to read.
        std::vector<std::uint8_t> v(b.begin(), b.end());
        releaseText(*space, text);
        return v;
    }
    static std::vector<std::uint8_t> repeated(std::size_t n, std::uint8_t b) {
        return std::vector<std::uint8_t>(n, b);
    }
    // Puts a text of known bytes into a temporary slot: makeTemporary sets the span to the new
    // block, which is then filled in place. The caller owns the slot until an operation consumes
    // it or it is released.
    ByteString temporaryOf(const std::string& text) {
        std::span<std::uint8_t> fill;
        const ByteString t = space->makeTemporary(static_cast<std::int16_t>(text.size()), fill);
        std::copy(text.begin(), text.end(), fill.begin());
        return t;
    }
    std::unique_ptr<StringSpace> space = std::make_unique<StringSpace>();
};

TEST_F(StringsTest, CharText) {
    for (const std::int16_t code :
         {std::int16_t{0}, std::int16_t{1}, std::int16_t{65}, std::int16_t{140}, std::int16_t{186},
          std::int16_t{205}, std::int16_t{255}}) {
        const ByteString t = charText(*space, code);
        EXPECT_TRUE(t.isTemporary());
        EXPECT_EQ(take(t), repeated(1, static_cast<std::uint8_t>(code)));
    }
    // Held as int and then narrowed; all five fit in 16 bits, so the operation sees them
    // unchanged. -1 and 256 are the nearest codes outside the accepted range of 0 to 255.
    for (const int wide : {-1, 256, 321, -32768, 32767}) {
        const auto code = static_cast<std::int16_t>(wide);
        EXPECT_EQ(raised([&] { charText(*space, code); }), ErrorCode::IllegalFunctionCall) << code;
    }
    EXPECT_EQ(space->temporariesHeld(), 0);
}

TEST_F(StringsTest, RepeatCharAndBlanks) {
    // Unlike charText, repeatChar accepts a code outside 0 to 255 and keeps its low byte: 321 is
    // 0x141, giving 0x41 or 65, and -1 gives 255.
    struct Case {
        std::int16_t count, code;
        std::size_t length;
        std::uint8_t byte;
    };
    // clang-format off
    const Case cases[] = {
        {39, 205, 39, 205},
        {1, 0, 1, 0},
        {321, 321, 321, 65},  // low 8 bits only
        {2, -1, 2, 255},
        {300, 32, 300, 32},
        {20000, 7, 20000, 7},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(take(repeatChar(*space, c.count, c.code)), repeated(c.length, c.byte));
    }
    EXPECT_EQ(take(blanks(*space, 39)), repeated(39, ' '));
    EXPECT_EQ(take(blanks(*space, 300)), repeated(300, ' '));
    // Count 0: the shared empty text, no slot used.
    EXPECT_EQ(repeatChar(*space, 0, 205).kind(), TextKind::Empty);
    EXPECT_EQ(blanks(*space, 0).kind(), TextKind::Empty);
    EXPECT_EQ(space->temporariesHeld(), 0);
    // A negative count is an error, not an empty text, and the count below shows that it leaves no
    // slot taken.
    EXPECT_EQ(raised([&] { blanks(*space, -1); }), ErrorCode::IllegalFunctionCall);
    EXPECT_EQ(raised([&] { repeatChar(*space, -5, 65); }), ErrorCode::IllegalFunctionCall);
    EXPECT_EQ(space->temporariesHeld(), 0);
}

TEST_F(StringsTest, SubstringOfATwentyByteText) {
    const std::string field = "ABCDEFGHIJKLMNOPQRST";
    // Positions count from 1 and the length is clipped at the end, so 20,2 gives only "T". A start
    // past the end gives an empty text, but a start below 1 or a negative length is refused, even
    // at 21,-1 where no bytes remain.
    struct Case {
        std::int16_t start, length;
        std::optional<std::string> result;  // nothing: "Illegal function call"
    };
    // clang-format off
    const Case cases[] = {
        {1, 2, "AB"},
        {19, 2, "ST"},
        {20, 2, "T"},
        {21, 2, ""},
        {21, -1, {}},
        {0, 2, {}},
        {0, -1, {}},
        {5, 0, ""},
        {3, -1, {}},
        {1, 20, field},
        {1, 32767, field},
        {-5, 2, {}},
        {32767, 0, ""},
        {10, 3, "JKL"},
    };
    // clang-format on
    for (const bool asTemporary : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << asTemporary << " " << c.start << "," << c.length);
            // Built anew for each case, since a successful substring uses up a temporary argument.
            const ByteString text =
                asTemporary ? temporaryOf(field) : ByteString::constant(field.c_str());
            if (c.result) {
                const ByteString part = substring(*space, text, c.start, c.length);
                EXPECT_EQ(part.kind(), c.result->empty() ? TextKind::Empty : TextKind::Temporary);
                // This releases only the result, so a count of zero afterwards means substring
                // itself gave back the argument's slot.
                const auto bytes = take(part);
                EXPECT_EQ(std::string(bytes.begin(), bytes.end()), *c.result);
                // A temporary argument is consumed.
                EXPECT_EQ(space->temporariesHeld(), 0);
            } else {
                EXPECT_EQ(raised([&] { substring(*space, text, c.start, c.length); }),
                          ErrorCode::IllegalFunctionCall);
                // The failing operation changes nothing; the error's catcher releases.
                EXPECT_EQ(space->temporariesHeld(), asTemporary ? 1 : 0);
                // Without this, the argument kept by the failed call would still be counted in the
                // next successful case.
                space->releaseAllTemporaries();
            }
        }
    }
}

TEST_F(StringsTest, SubstringOfAFieldViewCopiesAndLeavesTheViewAlone) {
    const auto offset = space->reserveTop(80);
    ASSERT_TRUE(offset);
    auto record = space->memory(*offset, 80);
    // Each byte holds its own index, so a copied byte tells which record position it came from.
    for (std::size_t i = 0; i < 80; ++i) record[i] = static_cast<std::uint8_t>(i);
    space->bindView(3, *offset + 56, 20);
    const ByteString scores = space->variable(3);
    // The view covers record bytes 56 to 75, so position 19 is byte 56 + 18 = 74 and the pair is
    // 74, 75.
    const ByteString pair = substring(*space, scores, 19, 2);
    // Changed after the substring was taken: the pair must keep the old 74, while the view must
    // show the new byte at index 18.
    record[74] = 0xFF;  // the next record
    EXPECT_EQ(take(pair), (std::vector<std::uint8_t>{74, 75}));
    EXPECT_EQ(space->bytes(space->variable(3)).size(), 20u);
    EXPECT_EQ(space->bytes(space->variable(3))[18], 0xFF);
}

// The first two bytes form a signed 16-bit value and further bytes are ignored: "12" is 49 + 50 *
// 256 = 12849, and 1, 2, 3 gives 1 + 512 = 513. Fewer than two bytes is an error.
TEST_F(StringsTest, IntegerFromBytesIsLowByteFirst) {
    struct Case {
        std::string bytes;
        std::optional<std::int16_t> value;
    };
    // clang-format off
    const Case cases[] = {
        {std::string("\x05\x00", 2), 5},
        {std::string("\x00\x01", 2), 256},
        {"\xFF\xFF", -1},
        {std::string("\x00\x80", 2), -32768},
        {"\xFF\x7F", 32767},
        {"  ", 8224},
        {"12", 12849},
        {"\x01\x02\x03", 513},
        {"\x01", {}},
        {"", {}},
    };
    // clang-format on
    for (const bool asTemporary : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << asTemporary << " " << c.bytes.size());
            // The string_view carries the length, so texts with zero bytes stay whole; a plain C
            // string would end at the first zero.
            const ByteString text = asTemporary ? temporaryOf(c.bytes)
                                                : ByteString::constant(std::string_view(c.bytes));
            if (c.value) {
                EXPECT_EQ(integerFromBytes(*space, text).value(), *c.value);
                EXPECT_EQ(space->temporariesHeld(), 0);
            } else {
                EXPECT_EQ(raised([&] { integerFromBytes(*space, text); }),
                          ErrorCode::IllegalFunctionCall);
                space->releaseAllTemporaries();
            }
        }
    }
}

TEST_F(StringsTest, AssignTextTakesOverATemporaryAndCopiesAnythingElse) {
    const ByteString t = temporaryOf("HELLO");
    assignText(*space, 0, t);
    EXPECT_EQ(space->temporariesHeld(), 0);
    EXPECT_TRUE(space->bytes(t).empty());  // consumed
    auto b = space->bytes(space->variable(0));
    EXPECT_EQ(std::string(b.begin(), b.end()), "HELLO");

    static constexpr char kConstant[] = "WORLD!";
    assignText(*space, 1, ByteString::constant(kConstant));
    EXPECT_EQ(space->variable(1).kind(), TextKind::Variable);
    // A different address shows that the variable has its own copy and does not point at the
    // constant.
    EXPECT_NE(space->bytes(space->variable(1)).data(),
              reinterpret_cast<const std::uint8_t*>(kConstant));
    const auto freeBefore = space->checkConsistency();
    // A new value frees the old block; the empty text leaves the variable owning nothing.
    assignText(*space, 1, ByteString());
    EXPECT_EQ(space->variable(1).kind(), TextKind::Empty);
    // The freed block is the 6 bytes of "WORLD!" plus its 2-byte header.
    EXPECT_EQ(space->checkConsistency(), freeBefore + 8);
    b = space->bytes(space->variable(0));
    EXPECT_EQ(std::string(b.begin(), b.end()), "HELLO");
}

TEST_F(StringsTest, AFullPoolRaisesBeforeTheArgumentIsTouched) {
    std::vector<ByteString> held;
    held.reserve(kTemporarySlots - 1);
    // Takes 14 of the 15 slots, so the argument made next fills the last one.
    for (int i = 0; i < kTemporarySlots - 1; ++i) held.push_back(charText(*space, 'a'));
    const ByteString text = temporaryOf("XYZ");
    // substring needs a sixteenth slot while its argument still holds one.
    EXPECT_EQ(raised([&] { substring(*space, text, 1, 2); }), ErrorCode::StringFormulaTooComplex);
    // Reading the argument intact proves the failed call did not consume it; releasing it also
    // frees one slot for the next check.
    EXPECT_EQ(take(text), (std::vector<std::uint8_t>{'X', 'Y', 'Z'}));
    // Copying a constant into a variable needs a slot too.
    EXPECT_EQ(raised([&] {
                  // Fills the free slot again and keeps it, so the error comes from the assignment
                  // that follows, which must leave the variable empty.
                  charText(*space, 'b');
                  assignText(*space, 0, ByteString::constant("Q"));
              }),
              ErrorCode::StringFormulaTooComplex);
    EXPECT_TRUE(space->variable(0).empty());
}

}  // namespace
}  // namespace brenk::values
