#include "platform/key_decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace brenk::platform {
namespace {

using Keys = std::vector<KeyCode>;

constexpr KeyCode ext(std::uint8_t scan) {
    return KeyCode{0, scan};
}
constexpr KeyCode key(std::uint8_t ch, std::uint8_t scan) {
    return KeyCode{ch, scan};
}

std::span<const std::uint8_t> asBytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

Keys drain(KeyDecoder& d) {
    Keys keys;
    while (auto k = d.next()) keys.push_back(*k);
    return keys;
}

// Feeds the bytes in the pieces given and then ends the input. Each piece after the first comes
// a second after the one before, as when the program was busy (a warning tone, say): on a
// terminal it was found waiting at the next read (the read before took all it could, so nobody
// saw the key source empty); from a pipe the reads in between found nothing, which a pipe's
// sequences do not wait for.
Keys decodePieces(const std::vector<std::string>& pieces, bool terminal) {
    KeyDecoder d(terminal);
    Keys keys;
    std::uint64_t now_ms = 0;
    for (const std::string& p : pieces) {
        d.feed(asBytes(p));
        if (!terminal) {
            d.nothingWaiting(now_ms);
            d.nothingWaiting(now_ms + 999);
        }
        now_ms += 1000;
        for (KeyCode k : drain(d)) keys.push_back(k);
    }
    d.endOfInput();
    for (KeyCode k : drain(d)) keys.push_back(k);
    return keys;
}

std::string show(const Keys& keys) {
    std::string s;
    for (KeyCode k : keys) s += std::to_string(k.charCode) + "/" + std::to_string(k.scanCode) + " ";
    return s;
}

struct Case {
    const char* name;
    std::string bytes;
    Keys expected;
};

const std::string E = "\x1b";

// The character and scan codes that the PC keyboard service gives for each key.
// clang-format off
const std::vector<Case> kTerminalCases = {
    {"up", E + "[A", {ext(72)}},
    {"down", E + "[B", {ext(80)}},
    {"right", E + "[C", {ext(77)}},
    {"left", E + "[D", {ext(75)}},
    {"up application mode", E + "OA", {ext(72)}},
    {"down application mode", E + "OB", {ext(80)}},
    {"right application mode", E + "OC", {ext(77)}},
    {"left application mode", E + "OD", {ext(75)}},
    {"home H", E + "[H", {ext(71)}},
    {"home 1~", E + "[1~", {ext(71)}},
    {"home 7~", E + "[7~", {ext(71)}},
    {"home application mode", E + "OH", {ext(71)}},
    {"end F", E + "[F", {ext(79)}},
    {"end 4~", E + "[4~", {ext(79)}},
    {"end 8~", E + "[8~", {ext(79)}},
    {"end application mode", E + "OF", {ext(79)}},
    {"ins", E + "[2~", {ext(82)}},
    {"del", E + "[3~", {ext(83)}},
    {"pgup", E + "[5~", {ext(73)}},
    {"pgdn", E + "[6~", {ext(81)}},
    {"ctrl right", E + "[1;5C", {ext(116)}},
    {"ctrl left", E + "[1;5D", {ext(115)}},
    {"ctrl home", E + "[1;5H", {ext(119)}},
    {"ctrl end", E + "[1;5F", {ext(117)}},
    {"ctrl pgdn", E + "[6;5~", {ext(118)}},
    {"f1", E + "OP", {ext(59)}},
    {"f2", E + "OQ", {ext(60)}},
    {"f3", E + "OR", {ext(61)}},
    {"f4", E + "OS", {ext(62)}},
    {"f1 tilde", E + "[11~", {ext(59)}},
    {"f5", E + "[15~", {ext(63)}},
    {"f6", E + "[17~", {ext(64)}},
    {"f7", E + "[18~", {ext(65)}},
    {"f8", E + "[19~", {ext(66)}},
    {"f9", E + "[20~", {ext(67)}},
    {"f10", E + "[21~", {ext(68)}},
    {"console f1", E + "[[A", {ext(59)}},
    {"ctrl a", "\x01", {key(1, 30)}},
    {"ctrl c", "\x03", {key(3, 46)}},
    {"ctrl e", "\x05", {key(5, 18)}},
    {"ctrl n", "\x0e", {key(14, 49)}},
    {"ctrl r", "\x12", {key(18, 19)}},
    {"ctrl z", "\x1a", {key(26, 44)}},
    {"backspace 8", "\x08", {key(8, 14)}},
    {"backspace 127", "\x7f", {key(8, 14)}},
    {"tab", "\t", {key(9, 15)}},
    {"enter", "\r", {key(13, 28)}},
    {"line feed is ctrl j on a terminal", "\n", {key(10, 36)}},
    {"letters and blank", "aZ 1", {key('a', 30), key('Z', 44), key(' ', 57), key('1', 2)}},
    {"signs", ".\"", {key('.', 52), key('"', 40)}},
    // A terminal sends UTF-8: a character is the code page 437 code of the same glyph.
    {"utf-8 letter", "\xc3\xa9", {key(0x82, 0)}},  // e acute
    {"utf-8 box character", "\xe2\x95\x94", {key(201, 0)}},  // double top left corner
    {"utf-8 without a glyph dropped", "\xe2\x82\xacq", {key('q', 16)}},  // euro sign
    {"stray continuation byte dropped", "\x82q", {key('q', 16)}},
    {"utf-8 broken off by a control byte", "\xc3\r", {key(13, 28)}},
    {"esc before a letter", E + "x", {key(27, 1), key('x', 45)}},
    {"esc esc then a sequence", E + E + "[A", {key(27, 1), ext(72)}},
    {"lone esc at the end of input", E, {key(27, 1)}},
    {"unknown csi dropped whole", E + "[99~q", {key('q', 16)}},
    {"shifted arrow unknown", E + "[1;2Aq", {key('q', 16)}},
    {"unknown ss3 dropped", E + "Ozq", {key('q', 16)}},
    {"overlong parameters dropped", E + "[1;2;3;4;5;6;7;8;9;10mq", {key('q', 16)}},
    {"sequence broken by a control byte", E + "[1\r", {key(13, 28)}},
    {"ss3 broken by a control byte", E + "O\x03", {key(3, 46)}},
    {"unfinished sequence at the end of input", "a" + E + "[1;", {key('a', 30)}},
    {"sequences in a row", E + "[D" + E + "[3~" + E + "OP", {ext(75), ext(83), ext(59)}},
};
// clang-format on

TEST(KeyDecoder, TerminalSequencesAndBytes) {
    for (const Case& c : kTerminalCases) {
        EXPECT_EQ(show(decodePieces({c.bytes}, true)), show(c.expected)) << c.name;
    }
}

// Every split into two reads, and one byte a read, with the program busy between the reads:
// on a terminal and, for what a pipe decodes alike (no UTF-8, no line feed), from a pipe.
TEST(KeyDecoder, SplitAcrossReadsDecodesTheSame) {
    for (const Case& c : kTerminalCases) {
        const bool alikeFromAPipe = std::all_of(c.bytes.begin(), c.bytes.end(), [](char ch) {
            return static_cast<unsigned char>(ch) < 0x80 && ch != '\n';
        });
        for (const bool terminal : {true, false}) {
            if (!terminal && !alikeFromAPipe) continue;
            const char* source = terminal ? " on a terminal" : " from a pipe";
            for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
                EXPECT_EQ(
                    show(decodePieces({c.bytes.substr(0, cut), c.bytes.substr(cut)}, terminal)),
                    show(c.expected))
                    << c.name << " cut at " << cut << source;
            }
            std::vector<std::string> single;
            for (char ch : c.bytes) single.emplace_back(1, ch);
            EXPECT_EQ(show(decodePieces(single, terminal)), show(c.expected))
                << c.name << " bytewise" << source;
        }
    }
}

TEST(KeyDecoder, EnterOnAKeySourceThatIsNotATerminal) {
    const Keys enter{key(13, 28)};
    const Keys twoEnters{key(13, 28), key(13, 28)};
    // clang-format off
    const std::vector<Case> cases = {
        {"lf", "\n", enter},
        {"cr", "\r", enter},
        {"cr lf is one enter", "\r\n", enter},
        {"lf cr is two", "\n\r", twoEnters},
        {"cr cr", "\r\r", twoEnters},
        {"lf lf", "\n\n", twoEnters},
        {"cr lf lf", "\r\n\n", twoEnters},
        {"line of text", "ab\r\n", {key('a', 30), key('b', 48), key(13, 28)}},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(show(decodePieces({c.bytes}, false)), show(c.expected)) << c.name;
    }
    // The pair split across reads is still one Enter.
    EXPECT_EQ(show(decodePieces({"\r", "\n"}, false)), show(enter));
}

TEST(KeyDecoder, BytesAbove127FromAPipeComeAsTheyAre) {
    const Keys keys = decodePieces({"\xc3\xa9\x82"}, false);
    EXPECT_EQ(show(keys), show({key(0xC3, 0), key(0xA9, 0), key(0x82, 0)}));
}

// The key of a character, as the keys typed first are made, is the key the decoder makes of its
// byte from a pipe: every code but the control bytes, and CR.
TEST(KeyDecoder, TheKeyOfACharacterIsTheKeyOfItsByte) {
    for (int code = 1; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        if ((c < 32 && c != '\r') || c == 127) continue;
        const Keys keys = decodePieces({std::string(1, static_cast<char>(c))}, false);
        ASSERT_EQ(keys.size(), 1u) << code;
        EXPECT_EQ(keys[0], keyOfCharacter(c)) << code;
    }
}

// The wait of a lone ESC starts at the first look that finds nothing more waiting, and a look
// once it has run out takes the ESC as the Esc key.
TEST(KeyDecoder, LoneEscResolvesAfterItsWait) {
    KeyDecoder d(true);
    d.feed(asBytes(E));
    EXPECT_EQ(d.deadline(), std::optional<std::uint64_t>(0));  // look at once
    d.nothingWaiting(100);
    EXPECT_EQ(d.deadline(), std::optional<std::uint64_t>(125));
    d.nothingWaiting(124);
    EXPECT_FALSE(d.next());
    d.nothingWaiting(125);
    EXPECT_EQ(d.next(), std::optional<KeyCode>(key(27, 1)));
    EXPECT_FALSE(d.deadline());
    d.nothingWaiting(1000);
    EXPECT_FALSE(d.next());
}

TEST(KeyDecoder, SequenceCompletedWithinTheWaitIsOneKey) {
    KeyDecoder d(true);
    d.feed(asBytes(E));
    d.nothingWaiting(0);
    d.nothingWaiting(10);
    d.feed(asBytes("["));
    d.nothingWaiting(20);
    d.nothingWaiting(30);
    d.feed(asBytes("A"));
    EXPECT_EQ(show(drain(d)), show({ext(72)}));
    EXPECT_FALSE(d.deadline());
}

TEST(KeyDecoder, BytesAfterTheWaitFollowAnEsc) {
    // A look found nothing for the whole wait: the ESC was the Esc key, and bytes that come
    // later are keys of their own.
    KeyDecoder d(true);
    d.feed(asBytes(E));
    d.nothingWaiting(0);
    d.nothingWaiting(30);
    d.feed(asBytes("[A"));
    EXPECT_EQ(show(drain(d)), show({key(27, 1), key('[', 26), key('A', 30)}));
}

TEST(KeyDecoder, BytesFoundWaitingAfterABusySpellGoOnWithTheSequence) {
    // The ESC was the last byte of a full read, then the program was busy for longer than the
    // wait: what it finds waiting next belongs to the sequence, however late it looks.
    KeyDecoder d(true);
    d.feed(asBytes("SCORES" + E));
    d.feed(asBytes("[D\r"));
    EXPECT_EQ(show(drain(d)), show({key('S', 31), key('C', 46), key('O', 24), key('R', 19),
                                    key('E', 18), key('S', 31), ext(75), key(13, 28)}));
}

TEST(KeyDecoder, UnfinishedSequenceIsDroppedWhenItsWaitRunsOut) {
    KeyDecoder d(true);
    d.feed(asBytes(E + "[1;5"));
    d.nothingWaiting(0);
    EXPECT_EQ(d.deadline(), std::optional<std::uint64_t>(25));
    d.nothingWaiting(25);
    EXPECT_FALSE(d.next());
    EXPECT_FALSE(d.deadline());
    d.feed(asBytes("x"));
    EXPECT_EQ(show(drain(d)), show({key('x', 45)}));
}

TEST(KeyDecoder, FromAPipeOnlyTheEndOfInputResolvesWhatIsHeld) {
    KeyDecoder esc(false);
    esc.feed(asBytes("a" + E));
    esc.nothingWaiting(0);
    esc.nothingWaiting(100000);
    EXPECT_FALSE(esc.deadline());
    EXPECT_EQ(show(drain(esc)), show({key('a', 30)}));
    esc.endOfInput();
    EXPECT_EQ(show(drain(esc)), show({key(27, 1)}));

    KeyDecoder seq(false);
    seq.feed(asBytes(E + "O"));
    seq.endOfInput();
    EXPECT_TRUE(drain(seq).empty());
    EXPECT_FALSE(seq.deadline());
}

}  // namespace
}  // namespace brenk::platform
