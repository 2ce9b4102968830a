/*
 * Runs each incoming byte through a small state machine and queues the finished keys until next()
 * takes them out. Escape sequences gather their bytes and are looked up whole in constant tables,
 * UTF-8 characters are assembled and mapped to code page 437, and the remaining bytes become keys
 * directly. Because the state lives in the object, a sequence may span several calls of feed(). On
 * a terminal, nothingWaiting() and deadline() together put a time limit on a held ESC or
 * unfinished sequence, while endOfInput() settles it at once.
 */
#include "platform/key_decoder.hpp"

#include <array>
#include <string_view>

#include "base/control_bytes.hpp"
#include "base/cp437.hpp"

namespace brenk::platform {

namespace {

using base::kEscape;

// Scan codes of the PC keyboard.
constexpr std::uint8_t kScanEsc = 1;
constexpr std::uint8_t kScanBackspace = 14;
constexpr std::uint8_t kScanTab = 15;
constexpr std::uint8_t kScanEnter = 28;
constexpr std::uint8_t kScanJ = 36;

// Character code 0 marks a key that types no character, so the scan code alone tells such keys
// apart.
constexpr KeyCode extended(std::uint8_t scan) {
    return KeyCode{0, scan};
}

// Extended keys of the PC keyboard, by scan code.
constexpr KeyCode kF1 = extended(59), kF2 = extended(60), kF3 = extended(61), kF4 = extended(62),
                  kF5 = extended(63), kF6 = extended(64), kF7 = extended(65), kF8 = extended(66),
                  kF9 = extended(67), kF10 = extended(68);
constexpr KeyCode kHome = extended(71), kUp = extended(72), kPgUp = extended(73),
                  kLeft = extended(75), kRight = extended(77), kEnd = extended(79),
                  kDown = extended(80), kPgDn = extended(81), kIns = extended(82),
                  kDel = extended(83);
constexpr KeyCode kCtrlLeft = extended(115), kCtrlRight = extended(116), kCtrlEnd = extended(117),
                  kCtrlPgDn = extended(118), kCtrlHome = extended(119), kCtrlPgUp = extended(132),
                  kCtrlUp = extended(141), kCtrlDown = extended(145);

struct Sequence {
    std::string_view text;  // parameter bytes and the final byte
    KeyCode key;
};

// ESC '[' ... sequences (xterm and its relatives).
constexpr std::array<Sequence, 38> kCsi{{
    {"A", kUp},           {"B", kDown},        {"C", kRight},       {"D", kLeft},
    {"H", kHome},         {"F", kEnd},         {"1~", kHome},       {"7~", kHome},
    {"4~", kEnd},         {"8~", kEnd},        {"2~", kIns},        {"3~", kDel},
    {"5~", kPgUp},        {"6~", kPgDn},       {"1;5A", kCtrlUp},   {"1;5B", kCtrlDown},
    {"1;5C", kCtrlRight}, {"1;5D", kCtrlLeft}, {"1;5H", kCtrlHome}, {"1;5F", kCtrlEnd},
    {"7;5~", kCtrlHome},  {"8;5~", kCtrlEnd},  {"5;5~", kCtrlPgUp}, {"6;5~", kCtrlPgDn},
    {"11~", kF1},         {"12~", kF2},        {"13~", kF3},        {"14~", kF4},
    {"15~", kF5},         {"17~", kF6},        {"18~", kF7},        {"19~", kF8},
    {"20~", kF9},         {"21~", kF10},       {"1P", kF1},         {"1Q", kF2},
    {"1R", kF3},          {"1S", kF4},
}};

// ESC '[' '[' letter: the Linux console's F1 to F5.
constexpr std::array<Sequence, 5> kCsiBracket{{
    {"A", kF1},
    {"B", kF2},
    {"C", kF3},
    {"D", kF4},
    {"E", kF5},
}};

// ESC 'O' final: application cursor keys, F1 to F4, the keypad's Enter.
constexpr std::array<Sequence, 11> kSs3{{
    {"A", kUp},
    {"B", kDown},
    {"C", kRight},
    {"D", kLeft},
    {"H", kHome},
    {"F", kEnd},
    {"P", kF1},
    {"Q", kF2},
    {"R", kF3},
    {"S", kF4},
    {"M", KeyCode{base::kCarriageReturn, kScanEnter}},
}};

// Longest parameter text of any known sequence; beyond it a sequence can only be dropped.
constexpr std::size_t kMaxParams = 8;

// Only an exact match of the whole text counts, final byte included. The callers queue nothing on
// an empty result, which is how an unknown sequence gets dropped.
template <std::size_t N>
std::optional<KeyCode> lookUp(const std::array<Sequence, N>& table, std::string_view text) {
    for (const Sequence& s : table)
        if (s.text == text) return s.key;
    return std::nullopt;
}

// Scan codes of the printable keys (US layout), by character code.
constexpr std::array<std::uint8_t, 128> makeScanTable() {
    std::array<std::uint8_t, 128> t{};
    // Pairs the two strings by position, so the shifted one must be at least as long as the plain
    // one. The keys of a row have consecutive scan codes: in the row that starts at 16, 'e' stands
    // at index 2, so both 'e' and 'E' get 18.
    auto row = [&t](std::string_view plain, std::string_view shifted, std::uint8_t first) {
        for (std::size_t i = 0; i < plain.size(); ++i) {
            t[static_cast<std::uint8_t>(plain[i])] = static_cast<std::uint8_t>(first + i);
            t[static_cast<std::uint8_t>(shifted[i])] = static_cast<std::uint8_t>(first + i);
        }
    };
    row("1234567890-=", "!@#$%^&*()_+", 2);
    row("qwertyuiop[]", "QWERTYUIOP{}", 16);
    row("asdfghjkl;'`", "ASDFGHJKL:\"~", 30);
    row("\\zxcvbnm,./", "|ZXCVBNM<>?", 43);
    t[' '] = 57;
    // Control characters: Ctrl with the key of the letter (or sign) they belong to.
    for (std::uint8_t c = 1; c <= 26; ++c) t[c] = t['a' + c - 1];
    // These copy entries made by the rows above and so must come after them: code 30 takes the 7
    // of the '6' key. Codes that nothing sets, such as 0, 27 and 127, keep scan code 0.
    t[28] = t['\\'];
    t[29] = t[']'];
    t[30] = t['6'];
    t[31] = t['-'];
    return t;
}

constexpr std::array<std::uint8_t, 128> kScan = makeScanTable();

}  // namespace

KeyCode keyOfCharacter(std::uint8_t code) {
    // Needs its own case because the table holds CR as Ctrl+M, with the scan code of the M key
    // (50) instead of Enter's 28.
    if (code == base::kCarriageReturn) return KeyCode{code, kScanEnter};
    // The table ends at 127, so the test also keeps the index in range.
    return KeyCode{code, code < 128 ? kScan[code] : std::uint8_t{0}};
}

KeyDecoder::KeyDecoder(bool terminal) : terminal_(terminal) {}

void KeyDecoder::feed(std::span<const std::uint8_t> bytes) {
    // An empty read must not clear heldSince_ms_, or repeated empty feeds would keep putting off
    // the end of the wait.
    if (bytes.empty()) return;
    for (std::uint8_t b : bytes) decodeByte(b);
    // What is held now waits from the next look that finds nothing more.
    heldSince_ms_.reset();
}

// The first call after bytes arrived only notes the time, and a later one resolves. With a first
// look at 1000, a look at 1024 changes nothing and one at 1025 resolves. The wait covers a
// half-read UTF-8 character too, since any state but Ground counts as held.
void KeyDecoder::nothingWaiting(std::uint64_t now_ms) {
    if (!terminal_ || state_ == State::Ground) return;
    if (!heldSince_ms_) {
        heldSince_ms_ = now_ms;
    } else if (now_ms >= *heldSince_ms_ + kEscWait_ms) {
        resolveHeld();
    }
}

std::optional<KeyCode> KeyDecoder::next() {
    if (out_.empty()) return std::nullopt;
    KeyCode key = out_.front();
    out_.pop_front();
    return key;
}

std::optional<std::uint64_t> KeyDecoder::deadline() const {
    if (!terminal_ || state_ == State::Ground) return std::nullopt;
    // The 0 makes the caller look at once, and that look, through nothingWaiting(), starts the
    // wait.
    return heldSince_ms_ ? *heldSince_ms_ + kEscWait_ms : 0;
}

void KeyDecoder::endOfInput() {
    // Needs no check of the state: in Ground this queues nothing and only resets fields.
    resolveHeld();
}

void KeyDecoder::resolveHeld() {
    // A lone ESC is the Esc key; an unfinished sequence is dropped whole.
    if (state_ == State::Esc) out_.push_back(KeyCode{kEscape, kScanEsc});
    // The UTF-8 fields need no reset, as the next lead byte sets both of them.
    state_ = State::Ground;
    params_.clear();
    overlong_ = false;
    heldSince_ms_.reset();
}

// Handles one byte according to the state. A byte that does not fit what is held is decoded again,
// but only after the state has gone back to Ground, where no branch calls this method, so the
// recursion is one level deep at most. ESC in the middle of a CSI sequence thus drops that
// sequence and starts a new one.
void KeyDecoder::decodeByte(std::uint8_t b) {
    switch (state_) {
        case State::Ground:
            if (b == kEscape) {
                // Something now stands between a CR and any later LF, so that LF must count as an
                // Enter of its own.
                lastWasCr_ = false;
                state_ = State::Esc;
            } else if (terminal_ && b >= 0x80) {
                lastWasCr_ = false;
                utf8Byte(b);
            } else {
                plainByte(b);
            }
            return;
        case State::Utf8:
            if ((b & 0xC0) == 0x80) {
                utf8Byte(b);
            } else {
                // Broken off: the character is dropped, the byte counts on its own.
                resolveHeld();
                decodeByte(b);
            }
            return;
        case State::Esc:
            lastWasCr_ = false;
            if (b == '[') {
                state_ = State::Csi;
                params_.clear();
                overlong_ = false;
            } else if (b == 'O') {
                state_ = State::Ss3;
            } else {
                // The ESC stood alone; the byte after it is a key of its own.
                out_.push_back(KeyCode{kEscape, kScanEsc});
                state_ = State::Ground;
                decodeByte(b);
            }
            return;
        case State::Csi:
            // Only a '[' directly after ESC '[' selects the console's form. After a parameter it
            // falls in the range of final bytes and ends the sequence.
            if (b == '[' && params_.empty() && !overlong_) {
                state_ = State::CsiBracket;
            } else if (b >= 0x20 && b <= 0x3F) {
                // Parameter and intermediate bytes.
                if (params_.size() < kMaxParams) {
                    params_.push_back(static_cast<char>(b));
                } else {
                    // The excess bytes are not stored, but the state stays Csi, so the rest up to
                    // the final byte is swallowed and not typed as text.
                    overlong_ = true;
                }
            } else if (b >= 0x40 && b <= 0x7E) {
                finishCsi(b);
            } else {
                // Broken off: the sequence is dropped, the byte counts on its own.
                resolveHeld();
                decodeByte(b);
            }
            return;
        case State::CsiBracket:
        case State::Ss3:
            if (b >= 0x40 && b <= 0x7E) {
                if (state_ == State::Ss3) {
                    finishSs3(b);
                } else {
                    const char text[1] = {static_cast<char>(b)};
                    if (auto key = lookUp(kCsiBracket, std::string_view(text, 1)))
                        out_.push_back(*key);
                    state_ = State::Ground;
                }
            } else {
                resolveHeld();
                decodeByte(b);
            }
            return;
    }
}

void KeyDecoder::finishCsi(std::uint8_t final) {
    if (!overlong_) {
        // The table's texts end with the final byte, so it is appended before the search: "1;5"
        // and 'A' make "1;5A", which is Ctrl+Up. An overlong sequence skips the search because its
        // stored text is incomplete.
        params_.push_back(static_cast<char>(final));
        if (auto key = lookUp(kCsi, params_)) out_.push_back(*key);
    }
    state_ = State::Ground;
    params_.clear();
    overlong_ = false;
}

void KeyDecoder::finishSs3(std::uint8_t final) {
    const char text[1] = {static_cast<char>(final)};
    if (auto key = lookUp(kSs3, std::string_view(text, 1))) out_.push_back(*key);
    state_ = State::Ground;
}

// Called in Ground with a byte from 0x80 up, or in Utf8 with a continuation byte; decodeByte()
// makes sure of both. Each continuation byte adds six bits: 0xC3 leaves 3 with one byte to come,
// then 0xA9 gives 3 * 64 + 0x29 = 0xE9.
void KeyDecoder::utf8Byte(std::uint8_t b) {
    if (state_ != State::Utf8) {
        // A lead byte gives the length; a stray continuation byte or an invalid lead is dropped.
        if ((b & 0xE0) == 0xC0) {
            utf8Code_ = b & 0x1Fu;
            utf8Left_ = 1;
        } else if ((b & 0xF0) == 0xE0) {
            utf8Code_ = b & 0x0Fu;
            utf8Left_ = 2;
        } else if ((b & 0xF8) == 0xF0) {
            utf8Code_ = b & 0x07u;
            utf8Left_ = 3;
        } else {
            return;
        }
        state_ = State::Utf8;
        return;
    }
    utf8Code_ = (utf8Code_ << 6) | (b & 0x3Fu);
    if (--utf8Left_ > 0) return;
    state_ = State::Ground;
    // A character without a counterpart in the code page queues nothing. Scan code 0 agrees with
    // what keyOfCharacter() gives for codes above 127.
    if (const auto code = base::unicodeToCp437High(utf8Code_)) out_.push_back(KeyCode{*code, 0});
}

void KeyDecoder::plainByte(std::uint8_t b) {
    // The flag is read and cleared first, so it reaches only the byte right after the CR. From a
    // pipe, CR LF LF gives two Enters: one for the CR, none for the first LF, one for the second.
    const bool afterCr = lastWasCr_;
    lastWasCr_ = false;
    switch (b) {
        case base::kCarriageReturn:
            lastWasCr_ = true;
            out_.push_back(KeyCode{base::kCarriageReturn, kScanEnter});
            return;
        case base::kLineFeed:
            if (terminal_) {
                out_.push_back(KeyCode{base::kLineFeed, kScanJ});  // Ctrl+J
            } else if (!afterCr) {
                out_.push_back(KeyCode{base::kCarriageReturn, kScanEnter});
            }
            return;
        case base::kBackspace:
        case base::kDelete:
            // Both bytes come out as the same key, with the backspace character. Left to the
            // default case, the backspace byte would get the scan code of Ctrl+H.
            out_.push_back(KeyCode{base::kBackspace, kScanBackspace});
            return;
        case base::kTab:
            out_.push_back(KeyCode{base::kTab, kScanTab});
            return;
        case base::kNul:
            out_.push_back(extended(3));  // Ctrl+2: no character
            return;
        default:
            out_.push_back(keyOfCharacter(b));
            return;
    }
}

}  // namespace brenk::platform
