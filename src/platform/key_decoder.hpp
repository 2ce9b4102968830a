// Turns the bytes a host key source sends into the keys of the PC keyboard service (character
// code and scan code). Pure: no I/O and no clock of its own. The caller feeds the bytes it
// reads and says, with the time in milliseconds, whenever it looked and found nothing more
// waiting; it asks for the deadline at which a held lone ESC resolves.
//
// Grammar of the byte stream (one key per production):
//
//   key     ::= csi | ss3 | lone-esc | utf8 | byte
//   csi     ::= ESC '[' params? final            ; params: bytes 0x30..0x3F ("1;5", "15")
//             | ESC '[' '[' letter               ; console function keys F1..F5
//   ss3     ::= ESC 'O' final                    ; final: one byte 0x40..0x7E
//   lone-esc::= ESC (not followed by '[' or 'O')   the Esc key; on its own at the end of what
//                                                  has come, it is held until more bytes come
//                                                  or, on a terminal, 25 ms pass counted from
//                                                  when nothing more was waiting (bytes found
//                                                  waiting later, after a busy spell, still
//                                                  belong to the sequence); from a pipe only
//                                                  the end of the input ends it
//   utf8    ::= lead continuation+               ; on a terminal only: one typed character
//                                                  in UTF-8, taken as the code page 437 code
//                                                  of the same glyph (128 to 255), or dropped
//                                                  whole when the display has no such glyph
//   byte    ::= any other byte                   ; CR is Enter; LF is Enter on a key source
//                                                  that is not a terminal (CR LF is one Enter)
//
// A csi or ss3 sequence that the tables lack is dropped whole; none of its bytes is typed. A
// sequence broken off by a control byte is dropped, and the control byte is decoded afresh.
// Sequences split across feeds decode as if they had come in one piece.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

#include "platform/services.hpp"

namespace brenk::platform {

// The key that types the character `code` on the PC keyboard, as the decoder makes it of a
// byte that is no control byte (or of CR, Enter): the code and its key's scan code (0 for the
// codes above 127, which the keyboard gives without one).
KeyCode keyOfCharacter(std::uint8_t code);

class KeyDecoder {
  public:
    // How long a lone ESC is held before it counts as the Esc key.
    static constexpr std::uint64_t kEscWait_ms = 25;

    // terminal: the key source is a terminal (LF is Ctrl+J there, not Enter).
    explicit KeyDecoder(bool terminal);

    // Takes bytes read from the key source; they go on with whatever is held.
    void feed(std::span<const std::uint8_t> bytes);
    // The caller looked at now_ms and nothing more was waiting. On a terminal, the first such
    // look after a held ESC or unfinished sequence starts its wait; a look once the wait has
    // run out resolves it: a lone ESC comes out as Esc, an unfinished sequence is dropped.
    void nothingWaiting(std::uint64_t now_ms);
    // The next decoded key, if any.
    std::optional<KeyCode> next();
    // When the caller should look again for a held ESC or unfinished sequence to resolve: its
    // wait's end, or 0 (at once) when nobody has looked since it began; none when nothing is
    // held or the key source is no terminal.
    std::optional<std::uint64_t> deadline() const;
    // The key source has ended: a held lone ESC becomes Esc, an unfinished sequence is dropped.
    void endOfInput();

  private:
    enum class State : std::uint8_t { Ground, Esc, Csi, CsiBracket, Ss3, Utf8 };

    void decodeByte(std::uint8_t b);
    void plainByte(std::uint8_t b);
    void utf8Byte(std::uint8_t b);
    void finishCsi(std::uint8_t final);
    void finishSs3(std::uint8_t final);
    void resolveHeld();

    bool terminal_;
    State state_ = State::Ground;
    std::string params_;      // parameter bytes of the sequence being read
    bool overlong_ = false;   // the parameters ran past any known sequence
    bool lastWasCr_ = false;  // for the CR LF pair of a key source that is not a terminal
    std::optional<std::uint64_t> heldSince_ms_;  // the first look that found nothing more
    char32_t utf8Code_ = 0;                      // the character being read in UTF-8
    int utf8Left_ = 0;                           // continuation bytes still to come
    std::deque<KeyCode> out_;
};

}  // namespace brenk::platform
