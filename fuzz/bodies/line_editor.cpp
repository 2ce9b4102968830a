// The fuzz target line_editor: host key bytes through the key decoder, the line editor and the
// line input (see targets.hpp).
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/sim/simulated_pc.hpp"
#include "input/line_input.hpp"
#include "io/display.hpp"
#include "oracles.hpp"
#include "platform/key_decoder.hpp"
#include "print/channel.hpp"
#include "runtime/run.hpp"
#include "targets.hpp"
#include "values/bytestring.hpp"
#include "values/string_space.hpp"

namespace brenk::fuzz {

// The first byte sets up the run and the rest are key bytes. Bit 0 picks the decoder's terminal
// setting, bit 1 feeding byte by byte, bits 2 to 4 the display mode: 0x0E gives no terminal, one
// byte at a time and mode (0x0E >> 2) & 7 = 3.
int lineEditor(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool terminal = (data[0] & 1) != 0;
    const bool oneAtATime = (data[0] & 2) != 0;
    const auto mode = static_cast<std::uint8_t>((data[0] >> 2) & 7);
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);

    platform::KeyDecoder decoder(terminal);
    // The keys are decoded once and gathered here, so both runs below replay the same sequence.
    std::vector<platform::KeyCode> keys;
    // This clock is a plain counter handed to the decoder, so the decoder's timing depends on the
    // input alone and a failing input can be repeated.
    std::uint64_t now_ms = 0;
    auto drain = [&] {
        while (std::optional<platform::KeyCode> key = decoder.next()) keys.push_back(*key);
    };
    if (oneAtATime) {
        // A byte a read, the key source found empty 10 ms after each.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            decoder.feed(bytes.subspan(i, 1));
            decoder.nothingWaiting(now_ms);
            drain();
            now_ms += 10;
            // Keys that this second call releases are not lost: the drain of the next round, or
            // the one after the loop, picks them up.
            decoder.nothingWaiting(now_ms);
        }
    } else {
        decoder.feed(bytes);
        decoder.nothingWaiting(now_ms);
        drain();
    }
    // A full second passes and then the input ends, with a drain after each, so keys released by
    // waiting and keys released by the end both reach the list in order.
    now_ms += 1000;
    decoder.nothingWaiting(now_ms);
    drain();
    decoder.endOfInput();
    drain();
    require(!decoder.deadline(), "the decoder holds bytes after the end of its input");

    // Every key straight into the editor, with the rules checked after each.
    {
        platform::sim::SimulatedPc pc(mode);
        // The program only notes a broken rule here and returns; the text is turned into a failure
        // after runReportGenerator has come back.
        std::string broken;
        auto program = [&](Run& run) {
            const int width = io::screenWidth(run);
            input::LineEditor& e = run.editor;
            input::beginLine(run);
            for (platform::KeyCode key : keys) {
                const std::optional<std::uint8_t> code = input::editorCode(key);
                if (!code) continue;
                // A real copy is needed, because e refers to the run's own editor, which editKey
                // changes in place.
                const input::LineEditor before = e;
                const input::EditResult result = input::editKey(run, *code);
                // The lengths are compared first, so the byte comparison runs only over a length
                // both states share. Bytes beyond the line's length may differ.
                if (result == input::EditResult::Refused || result == input::EditResult::Ignored) {
                    if (e.length != before.length || e.cursorIndex != before.cursorIndex ||
                        !std::equal(e.line.begin(), e.line.begin() + e.length, before.line.begin()))
                        broken = "a refused or ignored key changed the line";
                }
                // An index equal to the length is allowed: it is the place just after the last
                // character.
                if (e.cursorIndex > e.length) broken = "the cursor index passed the line's end";
                if (std::find(e.line.begin(), e.line.begin() + e.length, 0) !=
                    e.line.begin() + e.length)
                    broken = "the line holds a zero byte";
                if (!onScreen(io::cursorPosition(run), width) || !onScreen(e.start, width) ||
                    !onScreen(e.end, width))
                    broken = "an editor position left the screen";
                // This test comes before the one for a break, so a rule broken by the break key
                // itself is still reported.
                if (!broken.empty()) return;
                if (result == input::EditResult::Break) return;
                if (result == input::EditResult::Finished) {
                    // A finished line must yield an item that lies inside it. The screen then
                    // moves to a new line and the editor starts afresh, so the remaining keys are
                    // tested too.
                    const input::CutItem item =
                        input::cutItem(std::span<const std::uint8_t>(e.line.data(), e.length));
                    if (item.offset + item.length > e.length) broken = "the item passed the line";
                    print::lineEnd(run, print::Channel::Screen);
                    input::beginLine(run);
                }
            }
        };
        const std::uint8_t code = runReportGenerator(pc.machine(), program);
        require(broken.empty(), broken);
        // A break only makes the program return, so this run has to end with 0 whatever the keys
        // were.
        require(code == 0, "the editor run ended with " + std::to_string(code));
        checkHardwareCursor(pc);
    }

    // The same keys through the line input, asked for again and again: only the end of the key
    // source (which acts as the break key) or a typed break ends it.
    {
        // A fresh machine in the same mode, so nothing of the first run's screen or editor carries
        // over.
        platform::sim::SimulatedPc pc(mode);
        for (platform::KeyCode key : keys) pc.keyboard.pushKey(key);
        std::string broken;
        auto program = [&](Run& run) {
            static constexpr std::string_view kPrompt = "Enter name of Score file to print";
            for (;;) {
                const values::ByteString item =
                    input::inputLine(run, values::ByteString::constant(kPrompt), true, true);
                // This is a view into the string space, so both checks have to come before the
                // item is released.
                const std::span<const std::uint8_t> itemBytes = run.strings.bytes(item);
                if (itemBytes.size() > input::kMaxLineLength) broken = "an item longer than a line";
                if (std::find(itemBytes.begin(), itemBytes.end(), 0) != itemBytes.end())
                    broken = "an item holds a zero byte";
                run.strings.release(item);
                if (!broken.empty()) return;
            }
        };
        const std::uint8_t code = runReportGenerator(pc.machine(), program);
        require(broken.empty(), broken);
        // The loop returns only for a broken rule, so a good run must be ended from inside
        // inputLine, and that shows as 3 instead of 0.
        require(code == 3, "the line input ended with " + std::to_string(code));
        checkHardwareCursor(pc);
    }
    return 0;
}

}  // namespace brenk::fuzz
