#include "print/channel.hpp"

#include <array>

#include "base/control_bytes.hpp"
#include "io/display.hpp"
#include "print/context.hpp"
#include "print/format.hpp"
#include "values/strings.hpp"

namespace brenk::print {

namespace {

using base::kBlank;
using base::kCarriageReturn;
using base::kTab;
constexpr std::uint8_t kTabStop = 8;

}  // namespace

namespace {

// The previous statement's copy of its format lives until the next statement begins.
[[gnu::noinline]] void dropFormatCopy(Context& run) {
    values::assignText(run.strings, kFormatCopy, values::ByteString{});
}

}  // namespace

void beginPrint(Context& run, Channel channel) {
    PrintStatement& statement = run.print.statement;
    if (statement.format) {
        // A constant or empty format was kept as it is and never went into kFormatCopy, so only a
        // variable one has a copy to drop.
        if (statement.format->formatText.kind() == values::TextKind::Variable) dropFormatCopy(run);
        statement.format.reset();
    }
    statement.channel = channel;
}

void beginPrint(Context& run, Channel channel, const values::ByteString& format) {
    beginPrint(run, channel);
    PrintStatement& statement = run.print.statement;
    const values::TextKind kind = format.kind();
    if (kind == values::TextKind::Constant || kind == values::TextKind::Empty) {
        // Constants never change: the statement may keep the text itself.
        statement.format.emplace(NumberFormat{format, 0, std::nullopt});
        return;
    }
    // A variable or a record field may change under the statement: keep a copy of its own.
    // A temporary is taken over by the copy and so consumed.
    values::assignText(run.strings, kFormatCopy, format);
    // The format refers to the copy, not to the caller's text. Scanning starts at 0 with no field
    // waiting, so the first number begins a new pass.
    statement.format.emplace(NumberFormat{run.strings.variable(kFormatCopy), 0, std::nullopt});
}

void beginPrint(Context& run, Channel channel, std::optional<values::ByteString> format) {
    if (format) {
        beginPrint(run, channel, *format);
    } else {
        beginPrint(run, channel);
    }
}

namespace {

// A text item on the display.
[[gnu::noinline]] void printTextOnScreen(Context& run, Channel channel,
                                         const values::ByteString& text, ItemEnding ending) {
    const int length = text.length();
    if (length > 0) {
        const int column = currentColumn(run, channel);
        const int room = lineWidth(run, channel) - column;
        // At column 70 of 80 there is room for 10 bytes: a text of 10 stays on the line, one of 11
        // starts a new one. At column 0 even a text longer than the line is written in place, as a
        // new line would give it no more room.
        if (length > room && column != 0) lineEnd(run, channel);
        putBytes(run, channel, run.strings.bytes(text));
        if (text.isTemporary()) values::releaseText(run.strings, text);
    }
    if (ending == ItemEnding::NewLine) lineEnd(run, channel);
}

}  // namespace

void printText(Context& run, const values::ByteString& text, ItemEnding ending) {
    const Channel channel = run.print.statement.channel;
    if (channel != Channel::Printer) return printTextOnScreen(run, channel, text, ending);
    const io::PrinterChannelState& state = run.printers.channel;
    const int length = text.length();
    if (length > 0) {
        // Writing a byte never places or moves a text, so the bytes stay where they are.
        io::printerWriteText(run, state, length, run.strings.bytes(text));
        if (text.isTemporary()) values::releaseText(run.strings, text);
    }
    if (ending == ItemEnding::NewLine) io::printerWrite(run, state, kCarriageReturn);
}

void printNumber(Context& run, values::Single value, ItemEnding ending) {
    PrintStatement& statement = run.print.statement;
    if (!statement.format) base::raiseError(base::ErrorCode::IllegalFunctionCall);
    // formatNumber moves the scan state inside the statement's format, so successive numbers use
    // successive fields: with "## ###" the first gets width 2, the second width 3, and a third
    // starts the format again.
    formatNumber(run, *statement.format, value, statement.channel);
    if (ending == ItemEnding::NewLine) lineEnd(run, statement.channel);
}

void tabTo(Context& run, std::int16_t column) {
    const Channel channel = run.print.statement.channel;
    const int target = tabColumn(column, lineWidth(run, channel));
    int current = currentColumn(run, channel);
    if (target < current) {
        lineEnd(run, channel);
        current = currentColumn(run, channel);
    }
    static constexpr std::array<std::uint8_t, 255> kBlanks = [] {
        std::array<std::uint8_t, 255> b{};
        b.fill(kBlank);
        return b;
    }();
    if (target > current)
        putBytes(run, channel,
                 std::span<const std::uint8_t>(kBlanks).first(
                     static_cast<std::size_t>(target - current)));
}

void putByte(Context& run, Channel channel, std::uint8_t byte) {
    if (channel == Channel::Printer) {
        io::printerWrite(run, run.printers.channel, byte);
        return;
    }
    // On the display a tab becomes blanks up to the next multiple of 8, always at least one: from
    // column 5 it writes 3, from column 8 it writes 8. The printer gets the tab byte itself.
    if (byte == kTab) {
        do {
            io::putScreenByte(run, kBlank);
        } while (currentColumn(run, Channel::Screen) % kTabStop != 0);
        return;
    }
    io::putScreenByte(run, byte);
}

void putBytes(Context& run, Channel channel, std::span<const std::uint8_t> bytes) {
    if (channel == Channel::Printer) {
        io::printerWriteBytes(run, run.printers.channel, bytes);
        return;
    }
    // Going byte by byte lets putByte expand the tabs within a text.
    for (const std::uint8_t byte : bytes) putByte(run, channel, byte);
}

void lineEnd(Context& run, Channel channel) {
    putByte(run, channel, kCarriageReturn);
}

std::uint8_t currentColumn(Context& run, Channel channel) {
    if (channel == Channel::Printer) return io::printerColumn(run, run.printers.channel);
    // The display's cursor counts columns from 1, while the callers here count from 0.
    return static_cast<std::uint8_t>(run.display.cursor.column - 1);
}

std::uint8_t lineWidth(Context& run, Channel channel) {
    if (channel == Channel::Printer) return io::printerWidth(run, run.printers.channel);
    return run.display.width;
}

}  // namespace brenk::print
