/*
 * Runs the fuzz targets: each turns arbitrary bytes into settings and content, drives the
 * program's code with them and checks the outcome against rules. A broken rule throws Violation
 * through require; an input that keeps them, or is too short to use, returns 0. The targets for
 * the editor, the whole run and the printed numbers work on simulated PCs made anew for each run,
 * so no machine state passes from one input to the next. Only the scratch directory outlives an
 * input, and it is emptied before each whole run.
 */
#include "targets.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "base/error.hpp"
#include "csv_export.hpp"
#include "csv_import.hpp"
#include "encodings.hpp"
#include "input/line_input.hpp"
#include "io/devices.hpp"
#include "io/display.hpp"
#include "platform/key_decoder.hpp"
#include "platform/linux/host_files.hpp"
#include "platform/sim/simulated_pc.hpp"
#include "print/channel.hpp"
#include "print/format.hpp"
#include "runtime/run.hpp"
#include "values/bytestring.hpp"
#include "values/number.hpp"
#include "values/string_space.hpp"

namespace brenk::fuzz {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The message is put together by the caller before the test, whether or not the rule holds, so it
// must be possible to build it in the passing case too.
void require(bool holds, const std::string& rule) {
    if (!holds) throw Violation(rule);
}

// The printer's rules: every carriage return is followed by a line feed, and no line holds more
// than 80 counted bytes (32 and above). A run that ended on a failed line feed may leave its
// last carriage return alone.
void checkPrinterStream(const Bytes& stream, bool mayEndOnCarriageReturn) {
    int counted = 0;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const std::uint8_t b = stream[i];
        if (b == 13) {
            // The end of the stream is tested first, since there is no next byte to read there.
            if (i + 1 == stream.size())
                require(mayEndOnCarriageReturn, "the printer stream ends on 13 without 10");
            else
                require(stream[i + 1] == 10,
                        "13 not followed by 10 at printer byte " + std::to_string(i));
            // A carriage return starts a new count and a line feed alone does not. Bytes below 32
            // are not counted, so a line may hold more than 80 bytes in all, but not 81 of 32 and
            // above.
            counted = 0;
        } else if (b >= 32) {
            ++counted;
            require(counted <= 80,
                    "more than 80 counted bytes on a printer line at byte " + std::to_string(i));
        }
    }
}

// One directory per process for the files of the whole-run target, emptied before each input.
class ScratchDirectory {
  public:
    // The pattern is held in a string of its own because mkdtemp writes the chosen name over the
    // six X characters.
    ScratchDirectory() {
        std::string pattern = (fs::temp_directory_path() / "brenk-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // Removal errors land in ec and are dropped, as a destructor must not throw.
    ~ScratchDirectory() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // The object owns the directory on disk, so two copies would both try to remove it.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const fs::path& path() const { return path_; }
    // Empties the directory but keeps it, so its path holds for the whole process. Unlike the
    // destructor this throws when a removal fails, so leftovers cannot slip unnoticed into the
    // next run.
    void clear() const {
        for (const fs::directory_entry& entry : fs::directory_iterator(path_))
            fs::remove_all(entry.path());
    }

  private:
    fs::path path_;
};

ScratchDirectory& scratch() {
    // A local static is built on first use, so a process that never reaches the whole-run target
    // makes no directory.
    static ScratchDirectory directory;
    return directory;
}

Bytes readWholeFile(const fs::path& path) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // result.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Rows and columns count from 1 here, while the hardware cursor below counts from 0: column 80 is
// the last on a screen 80 wide here, column 79 there.
bool onScreen(io::CursorPosition p, int width) {
    return p.row >= 1 && p.row <= io::kTextRows && p.column >= 1 && p.column <= width;
}

void checkHardwareCursor(const platform::sim::SimulatedPc& pc) {
    const platform::VideoMemory& m = pc.screen();
    require(m.cursorRow() >= 0 && m.cursorRow() < platform::kRows && m.cursorColumn() >= 0 &&
                m.cursorColumn() < m.width(),
            "the display cursor left the screen");
}

// ------------------------------------------------------------ rendering, worked independently

// The rendering of value v into a field of n positions for every case but the exponent form;
// none when the exponent form applies.
std::optional<std::string> expectedRendering(double v, int n) {
    // Halves are rounded away from zero, since the magnitude is rounded and the sign put back
    // later: 2.5 gives 3 and -2.5 gives -3.
    const double magnitude = std::floor(std::fabs(v) + 0.5);
    // The sign comes from v before rounding, so -0.3 still shows a minus in front of its zero.
    // Negative zero is not below 0 and gets none.
    const std::string sign = v < 0 ? "-" : "";
    const auto width = static_cast<std::size_t>(n);
    // -0.3 in a field of 3 gives one space and "-0". In a field of 1 the sign leaves no room for
    // the digit, and the minus stands alone.
    if (magnitude == 0) {
        if (sign.size() < width) return std::string(width - 1 - sign.size(), ' ') + sign + "0";
        return sign;
    }
    // A value within the range of a single has at most 39 digits before the point, so 64
    // characters are enough.
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.0f", magnitude);
    const std::string text = sign + digits;
    if (text.size() <= width) return std::string(width - text.size(), ' ') + text;
    // A text up to four positions too long is written whole behind a percent sign. In a field of
    // 3, 1234567 gives "%1234567", while 12345678 is one longer still and falls to the exponent
    // form, for which this function gives no text.
    if (text.size() <= width + 4) return "%" + text;
    return std::nullopt;
}

// A rendering matches the expected one; digits past the eighth significant digit may be any
// digit, since a single carries only about seven.
bool sameRendering(const std::string& got, const std::string& expected) {
    if (got.size() != expected.size()) return false;
    // Digits are counted in the expected text, so both texts must have digits in the same places.
    // Against 1234567890, 1234567812 matches, but a different eighth digit does not.
    int significant = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const bool digit = expected[i] >= '0' && expected[i] <= '9';
        if (digit) ++significant;
        if (digit && significant > 8) {
            if (got[i] < '0' || got[i] > '9') return false;
        } else if (got[i] != expected[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

// ------------------------------------------------------------ file names

int fileName(const std::uint8_t* data, std::size_t size) {
    // A longer input is cut to 32767 bytes, not skipped.
    const std::span<const std::uint8_t> name(data, std::min<std::size_t>(size, 32767));
    const auto colon = std::find(name.begin(), name.end(), std::uint8_t{':'});
    io::FileSpec parsed;
    // Refusing a name is a valid outcome, but only with one of these two codes. Any other code
    // breaks the rule, and after a refusal parsed has nothing to check.
    try {
        parsed = io::parseFileName(name);
    } catch (const base::RuntimeError& e) {
        require(e.code == base::ErrorCode::BadFileNumber || e.code == base::ErrorCode::BadFileName,
                "a file name raised " + std::to_string(static_cast<int>(e.code)));
        return 0;
    }
    require(parsed.drive <= 25, "drive beyond Y");
    if (colon == name.end()) {
        require(!parsed.device && parsed.drive == 0, "a name without a colon is not a disk file");
    } else {
        require(std::none_of(name.begin(), colon, [](std::uint8_t b) { return b < 0x20; }),
                "a control byte before the colon was accepted");
    }
    // A name without a colon has already been held to having no device, so colon points at a real
    // byte whenever com is true and std::next(colon) stays within the name.
    const bool com = parsed.device == io::Device::COM1 || parsed.device == io::Device::COM2;
    if (com) {
        const std::span<const std::uint8_t> rest(std::next(colon), name.end());
        // The order matters: both lengths are settled before std::equal reads that many bytes from
        // the options. If "COM1:9600" is taken as COM1, optionLength must be 4 and the text
        // "9600".
        require(parsed.optionLength <= io::kMaxOptionText && rest.size() == parsed.optionLength &&
                    std::equal(rest.begin(), rest.end(), parsed.options.begin()),
                "the option text is not the text after the colon");
        return 0;
    }
    // Spaces are let through as they may be padding. Any other slot must hold a byte of the input
    // unchanged, so turning "a" into "A" would break the rule.
    for (std::uint8_t slot : parsed.nameSlots) {
        require(slot >= 0x20, "a name slot holds a control byte");
        require(slot == ' ' || std::find(name.begin(), name.end(), slot) != name.end(),
                "a name slot holds a byte that was not in the name");
    }
    return 0;
}

// ------------------------------------------------------------ key decoder and line editor

int lineEditor(const std::uint8_t* data, std::size_t size) {
    // Bit 0 of the first byte picks terminal decoding, bit 1 feeding byte by byte, and bits 2 to 4
    // the display mode: 0x0B is a terminal, one byte at a time, in mode 2. The remaining bytes go
    // through the key decoder once, and the resulting keys drive both parts below.
    if (size == 0) return 0;
    const bool terminal = (data[0] & 1) != 0;
    const bool oneAtATime = (data[0] & 2) != 0;
    const auto mode = static_cast<std::uint8_t>((data[0] >> 2) & 7);
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);

    platform::KeyDecoder decoder(terminal);
    std::vector<platform::KeyCode> keys;
    // Time is a plain counter passed to the decoder, so an input decodes the same way on each run
    // however fast the machine is.
    std::uint64_t now_ms = 0;
    auto drain = [&] {
        while (std::optional<platform::KeyCode> key = decoder.next()) keys.push_back(*key);
    };
    if (oneAtATime) {
        // A byte a read, the key source found empty 10 ms after each.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            decoder.feed(bytes.subspan(i, 1));
            // The decoder is told twice that nothing waits, at the moment of the byte and 10 ms
            // later. Keys released by the second call are picked up by the next drain.
            decoder.nothingWaiting(now_ms);
            drain();
            now_ms += 10;
            decoder.nothingWaiting(now_ms);
        }
    } else {
        decoder.feed(bytes);
        decoder.nothingWaiting(now_ms);
        drain();
    }
    // A full second passes before the end of the input is announced, so sequences that wait for a
    // time limit are tried first, and endOfInput gets what is left.
    now_ms += 1000;
    decoder.nothingWaiting(now_ms);
    drain();
    decoder.endOfInput();
    drain();
    require(!decoder.deadline(), "the decoder holds bytes after the end of its input");

    // Every key straight into the editor, with the rules checked after each.
    {
        platform::sim::SimulatedPc pc(mode);
        // The program runs inside runReportGenerator, so a broken rule is noted here and raised
        // only once the run has returned.
        std::string broken;
        auto program = [&](Run& run) {
            const int width = io::screenWidth(run);
            // e is a reference and follows the editor through each key, whereas before, below, has
            // to be a copy to keep the old state.
            input::LineEditor& e = run.editor;
            input::beginLine(run);
            for (platform::KeyCode key : keys) {
                // Keys without an editor code never reach editKey.
                const std::optional<std::uint8_t> code = input::editorCode(key);
                if (!code) continue;
                const input::LineEditor before = e;
                const input::EditResult result = input::editKey(run, *code);
                if (result == input::EditResult::Refused || result == input::EditResult::Ignored) {
                    // Lengths are compared first, and then only the bytes in use, so what lies
                    // behind the end of the line does not count.
                    if (e.length != before.length || e.cursorIndex != before.cursorIndex ||
                        !std::equal(e.line.begin(), e.line.begin() + e.length, before.line.begin()))
                        broken = "a refused or ignored key changed the line";
                }
                // An index equal to the length is allowed: the cursor then stands just behind the
                // last byte.
                if (e.cursorIndex > e.length) broken = "the cursor index passed the line's end";
                if (std::find(e.line.begin(), e.line.begin() + e.length, 0) !=
                    e.line.begin() + e.length)
                    broken = "the line holds a zero byte";
                if (!onScreen(io::cursorPosition(run), width) || !onScreen(e.start, width) ||
                    !onScreen(e.end, width))
                    broken = "an editor position left the screen";
                // A broken rule ends the program before the result is acted on, so the message is
                // not replaced by that of a later key.
                if (!broken.empty()) return;
                if (result == input::EditResult::Break) return;
                // A finished line is not the end: the item is cut and checked, the screen moves to
                // a new line and editing begins afresh, so the keys that remain test the next line
                // in the same run. An item at offset 3 with length 4 needs a line of at least 7
                // bytes.
                if (result == input::EditResult::Finished) {
                    const input::CutItem item =
                        input::cutItem(std::span<const std::uint8_t>(e.line.data(), e.length));
                    if (item.offset + item.length > e.length) broken = "the item passed the line";
                    print::lineEnd(run, print::Channel::Screen);
                    input::beginLine(run);
                }
            }
        };
        const std::uint8_t code = runReportGenerator(pc.machine(), program);
        // The noted rule is raised before the exit code is looked at, since it says more. The
        // program returns normally even after a typed break, so 0 is the only code expected.
        require(broken.empty(), broken);
        require(code == 0, "the editor run ended with " + std::to_string(code));
        checkHardwareCursor(pc);
    }

    // The same keys through the line input, asked for again and again: only the end of the key
    // source (which acts as the break key) or a typed break ends it.
    {
        platform::sim::SimulatedPc pc(mode);
        // The keys are all queued before the run starts, so the loop below takes them line by line
        // until the source is empty.
        for (platform::KeyCode key : keys) pc.keyboard.pushKey(key);
        std::string broken;
        auto program = [&](Run& run) {
            static constexpr std::string_view kPrompt = "Enter name of Score file to print";
            for (;;) {
                const values::ByteString item =
                    input::inputLine(run, values::ByteString::constant(kPrompt), true, true);
                // itemBytes looks into the string space, so both tests come before the item is
                // released. Releasing it each time round keeps items from piling up over a long
                // input.
                const std::span<const std::uint8_t> itemBytes = run.strings.bytes(item);
                if (itemBytes.size() > input::kMaxLineLength) broken = "an item longer than a line";
                if (std::find(itemBytes.begin(), itemBytes.end(), 0) != itemBytes.end())
                    broken = "an item holds a zero byte";
                run.strings.release(item);
                // The only way the program itself leaves the loop. The run may then end with a
                // code other than 3, which is why broken is tested first after it.
                if (!broken.empty()) return;
            }
        };
        const std::uint8_t code = runReportGenerator(pc.machine(), program);
        require(broken.empty(), broken);
        require(code == 3, "the line input ended with " + std::to_string(code));
        checkHardwareCursor(pc);
    }
    return 0;
}

// ------------------------------------------------------------ a whole run

int wholeRun(const std::uint8_t* data, std::size_t size) {
    // Four bytes of settings come first: display mode, absent printer and status index in byte 0,
    // the moment of the status in bytes 1 and 2, the length of the typed name in byte 3. The name
    // follows, and the rest is the score file. The input is then run twice, without and with a
    // printer lane, and the two outcomes are compared.
    if (size < 4) return 0;
    // The index is masked to 0 to 7. Both end entries are 0x90, which scripts no failure below.
    static constexpr std::uint8_t kStatuses[8] = {0x90, 0x28, 0x08, 0x01, 0x20, 0x09, 0x21, 0x90};
    const auto mode = static_cast<std::uint8_t>(data[0] & 7);
    const bool noPrinter = (data[0] & 8) != 0;
    const std::uint8_t status = kStatuses[(data[0] >> 4) & 7];
    // Byte 1 is the low half and byte 2 the high half, so failAt runs from 0 to 65535.
    const std::size_t failAt = data[1] | (std::size_t{data[2]} << 8);
    // The length is cut to what is there, so the name cannot run past the input; the score file
    // may then be empty.
    const std::size_t nameLength = std::min<std::size_t>(data[3], size - 4);
    const std::span<const std::uint8_t> typed(data + 4, nameLength);
    const Bytes scoreFile(data + 4 + nameLength, data + size);

    const ScratchDirectory& dir = scratch();
    const fs::path scorePath = dir.path() / "SCORES.DAT";
    struct Outcome {
        std::uint8_t code = 0;
        Bytes printed;
        std::vector<std::string> rows;
    };
    // One run on a fresh directory holding the score file, the printer offering a lane of
    // `lane` bytes (none for 0).
    const auto runOnce = [&](std::size_t lane) {
        // Clearing here and not once per input gives the second run the same start as the first,
        // without files the first one created.
        dir.clear();
        {
            // The stream is closed at the end of this block, which flushes the score file to disk
            // before the run reads it.
            std::ofstream out(scorePath, std::ios::binary);
            out.write(reinterpret_cast<const char*>(scoreFile.data()),
                      static_cast<std::streamsize>(scoreFile.size()));
        }
        // The PC gets a function that builds its file layer. It captures dir by reference, which
        // holds because the directory outlives the PC.
        platform::sim::SimulatedPc pc(
            mode, [&dir](std::function<void(std::uint8_t)> criticalError) {
                return std::make_unique<platform::host::HostFiles>(
                    platform::host::DriveMap{dir.path(), {}}, std::move(criticalError));
            });
        pc.printer.offerLane(lane);
        platform::sim::SimPrinter::Port& lpt1 = pc.printer.port(0);
        lpt1.present = !noPrinter;
        // failAt entries of 0x90 come before the failing one, so 0 makes the first scripted status
        // the failure and 3 makes it the fourth.
        if (status != 0x90) {
            lpt1.statusScript.assign(failAt, 0x90);
            lpt1.statusScript.push_back(status);
        }
        // Typed bytes are queued ahead of the run, with a carriage return behind them to finish
        // the line.
        for (std::uint8_t b : typed) pc.keyboard.pushChar(b);
        pc.keyboard.pushChar('\r');

        Outcome out;
        out.code = runReportGenerator(pc.machine());
        require(out.code == 0 || out.code == 3 || out.code == 4,
                "the run ended with " + std::to_string(out.code));
        require(pc.system.completionCode == out.code, "the stored completion code differs");
        out.printed = pc.printed(0);
        // Rows are numbered from 1, so the last one is kRows itself.
        for (int row = 1; row <= platform::kRows; ++row) out.rows.push_back(pc.row(row));

        // The score file is only read, and a file the run creates stays empty.
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
            // The score file is compared byte by byte with the input. For other entries the type
            // is tested before file_size, which has no meaningful value for a directory.
            if (entry.path() == scorePath)
                require(readWholeFile(scorePath) == scoreFile, "the score file changed");
            else
                require(!entry.is_regular_file() || entry.file_size() == 0,
                        "the run wrote into a file it created");
        }
        return out;
    };

    // The run without a lane is the yardstick: it alone is checked against the printer's rules,
    // and the run with a lane must then equal it. The remainder plus 1 gives that run a lane of 1
    // to kLaneBytes, never the 0 that means none.
    const Outcome plain = runOnce(0);
    // A stream may stop between 13 and 10 only if the chosen status is an I/O error or a time-out.
    const platform::PrinterStatus failure{status};
    checkPrinterStream(plain.printed, failure.ioError() || failure.timeOut());
    if (plain.code == 0) {
        bool finished = false;
        // The text may stand on any row, but must start at its first column.
        for (const std::string& row : plain.rows)
            finished = finished || row.starts_with("REPORT FINISHED");
        require(finished, "a normal end without REPORT FINISHED on the display");
    }

    // A printer with a lane prints, shows and ends the same.
    const Outcome laned = runOnce(1 + (data[2] ^ data[1]) % platform::sim::SimPrinter::kLaneBytes);
    require(laned.code == plain.code, "a printer lane changed how the run ended");
    require(laned.printed == plain.printed, "a printer lane changed the printed bytes");
    require(laned.rows == plain.rows, "a printer lane changed the display");
    return 0;
}

// ------------------------------------------------------------ formatted numbers

int numberFormat(const std::uint8_t* data, std::size_t size) {
    // The first byte is the length of the format, cut to what is there. Behind the format come
    // items of five bytes, four for the value and one for its ending and width. With 20 bytes and
    // a length of 4, items start at 5, 10 and 15; a tail shorter than five bytes is dropped.
    if (size < 1) return 0;
    const std::size_t formatLength = std::min<std::size_t>(data[0], size - 1);
    const std::span<const std::uint8_t> format(data + 1, formatLength);
    struct Item {
        values::Single value;
        bool newLine;
        int width;
    };
    std::vector<Item> items;
    for (std::size_t at = 1 + formatLength; at + 5 <= size; at += 5) {
        float f = 0;
        const std::uint8_t le[4] = {data[at], data[at + 1], data[at + 2], data[at + 3]};
        // The bits are put together low byte first, so the same input gives the same value on a
        // host of either byte order, and memcpy moves them into the float without breaking the
        // aliasing rules.
        std::uint32_t bits = le[0] | (std::uint32_t{le[1]} << 8) | (std::uint32_t{le[2]} << 16) |
                             (std::uint32_t{le[3]} << 24);
        std::memcpy(&f, &bits, sizeof f);
        // NaN, infinities and magnitudes above kLargestSingle are left out, and the loop goes on
        // with the next item.
        if (!std::isfinite(f) || std::fabs(static_cast<double>(f)) > values::kLargestSingle)
            continue;
        // Bit 0 chooses the ending and the other seven bits a width of 1 to 24: 0x33 ends the line
        // and gives 25 % 24 + 1 = 2.
        items.push_back(Item{values::Single::constant(static_cast<double>(f)),
                             (data[at + 4] & 1) != 0, (data[at + 4] >> 1) % 24 + 1});
    }

    // The rendering on its own, for a width taken from the input.
    for (const Item& item : items) {
        std::array<char, print::kMaxRendering> out{};
        const std::size_t n = print::renderNumber(item.value.value(), item.width, out);
        // The length is capped so that a count too large for the buffer is reported by the next
        // rule, not read past its end.
        const std::string got(out.data(), std::min(n, out.size()));
        require(n >= 1 && n <= out.size(), "a rendering of no bytes or too many");
        require(got.find_first_not_of(" -%0123456789E+") == std::string::npos,
                "a rendering holds a byte no rule writes: " + got);
        // Without a percent sign the text must be exactly as wide as the field, neither shorter
        // nor longer.
        require(got[0] == '%' || n == static_cast<std::size_t>(item.width),
                "a rendering that fits does not fill its field: " + got);
        // When expectedRendering gives no text, only the shape is checked: a percent sign in front
        // and an E somewhere behind it.
        if (const std::optional<std::string> expected =
                expectedRendering(item.value.value(), item.width))
            require(sameRendering(got, *expected),
                    "rendering '" + got + "', expected '" + *expected + "'");
        else
            require(got[0] == '%' && got.find('E') != std::string::npos,
                    "a far too wide value not in the exponent form: " + got);
    }

    // The items through a print statement on the printer.
    platform::sim::SimulatedPc pc;
    // One print statement takes all the items. The item's own width plays no part here, since only
    // the format is passed to beginPrint.
    auto program = [&](Run& run) {
        print::beginPrint(run, print::Channel::Printer, values::ByteString::constant(format));
        for (const Item& item : items)
            print::printNumber(
                run, item.value,
                item.newLine ? print::ItemEnding::NewLine : print::ItemEnding::Continue);
    };
    const std::uint8_t code = runReportGenerator(pc.machine(), program);
    // The format is arbitrary, so ending with 3 is accepted beside 0. No printer failure is
    // scripted, so the stream must not stop on a bare carriage return in either case.
    require(code == 0 || code == 3, "the print run ended with " + std::to_string(code));
    checkPrinterStream(pc.printed(0), false);
    return 0;
}

// One byte of options, then the CSV. The text is imported, the counts and messages are checked,
// and if it was accepted, the score file goes out to a CSV and back four times and must return
// unchanged.
int scoresImport(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    scores::ImportOptions options;
    switch ((flags >> 4) & 3) {
        case 0:
            options.encoding = (flags & 1) != 0 ? scores::Encoding::Cp437 : scores::Encoding::Utf8;
            break;
        case 1:
            break;  // found from the bytes
        case 2:
            options.encoding = scores::Encoding::Utf16;
            break;
        default:
            options.encoding =
                (flags & 1) != 0 ? scores::Encoding::Latin1 : scores::Encoding::Windows1252;
            break;
    }
    // In cases 0 and 3 bit 0 is already spent on the encoding, so strict stays off there. 0x21 is
    // Utf16 and strict, 0x31 is Latin1 and not strict.
    options.strict = ((flags >> 4) & 3) == 1 || ((flags >> 4) & 3) == 2 ? (flags & 1) != 0 : false;
    switch ((flags >> 1) & 3) {
        case 1:
            options.separator = ',';
            break;
        case 2:
            options.separator = ';';
            break;
        default:
            break;
    }
    options.truncate = (flags & 8) != 0;
    options.transliterate = (flags & 0x40) != 0;
    options.ignoreExtraColumns = (flags & 0x80) != 0;
    const std::string_view csv(reinterpret_cast<const char*>(data + 1), size - 1);

    scores::TextConverter converter;
    const scores::ImportResult first = scores::importCsv(csv, options, converter);
    const std::vector<scores::Diagnostic> shown = first.diagnostics.shown();
    require(shown.size() <= options.shownLimit, "more problems shown than the limit");
    // Problems beyond the limit are counted though not listed: with 15 counted and 10 shown,
    // notShown() must be 5.
    require(shown.size() + first.diagnostics.notShown() ==
                first.diagnostics.errors() + first.diagnostics.warnings(),
            "problems shown and counted differ");
    for (const scores::Diagnostic& d : shown) {
        // A misplaced quote is named in its own cell, however many cells its row has.
        require(d.row >= 1 && d.column >= 1, "a problem outside the rows");
        for (const char c : d.message)
            require(static_cast<std::uint8_t>(c) >= 0x20 && c != 0x7F,
                    "a control byte in a message: " + d.message);
    }
    // The copy differs in strict alone, so any difference in the counts comes from that option.
    // One error and two warnings in the lenient import mean three errors in the strict one.
    if (options.strict) {
        require(first.diagnostics.warnings() == 0, "a warning under --strict");
        scores::ImportOptions lenient = options;
        lenient.strict = false;
        const scores::ImportResult loose = scores::importCsv(csv, lenient, converter);
        require(
            loose.diagnostics.errors() + loose.diagnostics.warnings() == first.diagnostics.errors(),
            "--strict does not make each warning an error");
    }
    // A refused text is a valid outcome, and the rules below apply only to a score file that was
    // accepted.
    if (!first.ok()) return 0;
    // This comes first because the loop over the records relies on whole blocks of 80 bytes. A
    // file of 160 bytes must be counted as 2 records.
    require(first.file.size() % 80 == 0, "a score file of partial records");
    require(first.file.size() / 80 == first.records, "records counted and written differ");
    for (std::size_t r = 0; r < first.file.size(); r += 80)
        for (std::size_t i = 76; i < 80; ++i)
            require(first.file[r + i] == 0, "an unused byte that is not zero");

    // Back through a CSV, in both encodings and both separators.
    for (const scores::Encoding encoding : {scores::Encoding::Utf8, scores::Encoding::Cp437}) {
        for (const char separator : {',', ';'}) {
            scores::ExportOptions out;
            out.encoding = encoding;
            out.separator = separator;
            // The mark goes with the semicolon in both encodings, so the four rounds also cover
            // its presence and absence.
            out.byteOrderMark = separator == ';';
            const scores::ExportResult exported = scores::exportCsv(first.file, out);
            // The importer is told the encoding but not the separator, and none of the switches
            // from the first byte are carried over.
            scores::ImportOptions in;
            in.encoding = encoding;
            const scores::ImportResult again = scores::importCsv(exported.csv, in, converter);
            const std::vector<scores::Diagnostic> problems = again.diagnostics.shown();
            // Warnings count as failure too, as text the exporter wrote should need no remark. The
            // list is tested for being empty because the message is built even when all is well.
            require(
                again.ok() && again.diagnostics.warnings() == 0,
                "an exported file is refused: " +
                    (problems.empty() ? std::string("too many problems") : problems[0].message));
            require(again.file == first.file, "export and import change the score file");
        }
    }
    return 0;
}

}  // namespace brenk::fuzz
