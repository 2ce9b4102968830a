// The printer ports and the byte rules of a printer channel.
#include "io/printer.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "runtime/error.hpp"
#include "runtime/run.hpp"
#include "values/control_bytes.hpp"

namespace brenk::io {

using runtime::ErrorCode;
using runtime::raiseError;

namespace {

using values::kCarriageReturn;
using values::kLineFeed;

PrinterPort& portOf(Run& run, const PrinterChannelState& channel) {
    // A channel names printer 0, 1 or 2; anything else is no port at all.
    return portOf(run.printers, channel);
}

// How many of the first `limit` bytes at p are counted bytes (32 and above), up to the first
// control byte. Eight bytes are tested at a time: a word holds a byte below 32 exactly when
// subtracting 32 from every byte borrows out of one whose top bit was clear.
std::size_t countedRun(const std::uint8_t* p, std::size_t limit) {
    constexpr std::uint64_t kLows = 0x2020202020202020ull;
    constexpr std::uint64_t kTops = 0x8080808080808080ull;
    std::size_t n = 0;
    for (; n + 8 <= limit; n += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + n, sizeof word);
        if (((word - kLows) & ~word & kTops) != 0) break;
    }
    while (n < limit && p[n] >= kFirstPrintable) ++n;
    return n;
}

bool fails(platform::PrinterStatus status) {
    return (status.value &
            (platform::PrinterStatus::kIoError | platform::PrinterStatus::kTimeOut)) != 0;
}

[[noreturn, gnu::noinline]] void raiseStatus(platform::PrinterStatus status) {
    raiseError(*printerStatusError(status));
}

// One firmware call for one byte; the failure the status reports is raised at once. Only the
// I/O error and time-out bits fail a byte (out of paper alone does not).
void sendByte(Run& run, std::uint8_t printer, std::uint8_t byte) {
    const platform::PrinterStatus status = run.pc.printer.send(printer, byte);
    run.printers.unflushed = true;
    if (fails(status)) raiseStatus(status);
}

}  // namespace

std::optional<runtime::ErrorCode> printerStatusError(platform::PrinterStatus status) {
    if (status.ioError() && status.outOfPaper()) return ErrorCode::OutOfPaper;
    if (status.ioError()) return ErrorCode::DeviceFault;
    if (status.timeOut()) return ErrorCode::DeviceTimeout;
    return std::nullopt;  // out of paper alone is no failure
}

void initPrinters(Run& run) {
    run.printers.lane = run.pc.printer.lane();
    for (int p = static_cast<int>(run.printers.ports.size()) - 1; p >= 0; --p) {
        const auto printer = static_cast<std::uint8_t>(p);
        if (printer == 0) run.printers.channel = PrinterChannelState{0, ChannelMode::Output, 80};
        PrinterPort& port = run.printers.ports[printer];
        port = PrinterPort{};
        if (run.pc.printer.portAddress(printer) == 0) continue;  // no such port
        port.available = true;
        (void)run.pc.printer.initialise(printer);  // its status is not looked at
    }
}

namespace {

// printerWrite on the channel's port, looked up once by the caller.
inline void writeByteToPort(Run& run, const PrinterChannelState& channel, PrinterPort& port,
                            std::uint8_t byte) {
    sendByte(run, channel.printer, byte);
    if (byte >= kFirstPrintable) {
        // A counted byte that brings the column to the width ends the line at once.
        ++port.column;
        if (channel.width != kEndlessWidth && port.column >= channel.width)
            printerWrite(run, channel, kCarriageReturn);
        return;
    }
    if (byte != kCarriageReturn) return;  // other control bytes leave the column alone
    if (!(channel.mode == ChannelMode::Random && channel.width == kEndlessWidth))
        sendByte(run, channel.printer, kLineFeed);
    port.column = 0;
}

}  // namespace

void printerWrite(Run& run, const PrinterChannelState& channel, std::uint8_t byte) {
    writeByteToPort(run, channel, portOf(run, channel), byte);
}

namespace {

// A run that cannot go out in one piece: it reaches the width, holds a control byte, or the
// service took only part of it.
[[gnu::noinline]] void writeBytesInPieces(Run& run, const PrinterChannelState& channel,
                                          PrinterPort& port, const std::uint8_t* next,
                                          const std::uint8_t* end) {
    while (next != end) {
        // The counted bytes that leave the column below the width go out as one run; the byte
        // that reaches the width, and every control byte, take the single path.
        std::size_t room = static_cast<std::size_t>(end - next);
        if (channel.width != kEndlessWidth)
            room = port.column + 1u < channel.width
                       ? std::min<std::size_t>(room, channel.width - 1u - port.column)
                       : 0;
        const std::size_t n = countedRun(next, room);
        if (n == 0) {
            printerWrite(run, channel, *next++);
            continue;
        }
        const auto sent = run.pc.printer.sendBytes(channel.printer, {next, n});
        run.printers.unflushed = true;
        if (fails(sent.status)) {
            // The failing byte is not counted.
            port.column = static_cast<std::uint8_t>(port.column + sent.count - 1);
            raiseStatus(sent.status);
        }
        port.column = static_cast<std::uint8_t>(port.column + sent.count);
        next += sent.count;
    }
}

}  // namespace

namespace {

// What follows a one-piece send that failed or was taken only in part.
[[gnu::noinline]] void afterShortSend(Run& run, const PrinterChannelState& channel,
                                      PrinterPort& port, std::span<const std::uint8_t> bytes,
                                      platform::PrinterService::Sent sent) {
    if (fails(sent.status)) {
        // The failing byte is not counted.
        port.column = static_cast<std::uint8_t>(port.column + sent.count - 1);
        raiseStatus(sent.status);
    }
    port.column = static_cast<std::uint8_t>(port.column + sent.count);
    writeBytesInPieces(run, channel, port, bytes.data() + sent.count, bytes.data() + bytes.size());
}

// printerWriteBytes on the channel's port, looked up once by the caller.
inline void writeBytesToPort(Run& run, const PrinterChannelState& channel, PrinterPort& port,
                             std::span<const std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    // A single byte, such as a blank between fields, takes the printer's one-byte call.
    if (size == 1) return writeByteToPort(run, channel, port, bytes[0]);
    // The usual item: 1 to 32 counted bytes that leave the column below the width, taken
    // whole. Longer runs go out in one piece too, through writeBytesInPieces.
    if (size - 1 < 32 && (channel.width == kEndlessWidth || port.column + size < channel.width) &&
        allCounted(bytes.data(), size)) {
        const auto sent = run.pc.printer.sendBytes(channel.printer, bytes);
        run.printers.unflushed = true;
        if (sent.count == size && !fails(sent.status)) [[likely]] {
            port.column = static_cast<std::uint8_t>(port.column + size);
            return;
        }
        afterShortSend(run, channel, port, bytes, sent);
        return;
    }
    if (size != 0) writeBytesInPieces(run, channel, port, bytes.data(), bytes.data() + size);
}

}  // namespace

void printerWriteBytes(Run& run, const PrinterChannelState& channel,
                       std::span<const std::uint8_t> bytes) {
    if (writeInLane(run.printers, channel, bytes, false)) return;
    writeBytesToPort(run, channel, portOf(run, channel), bytes);
}

void printerWriteText(Run& run, const PrinterChannelState& channel, int length,
                      std::span<const std::uint8_t> bytes) {
    PrinterPort& port = portOf(run, channel);
    if (length > channel.width - port.column && port.column != 0)
        printerWrite(run, channel, kCarriageReturn);
    writeBytesToPort(run, channel, port, bytes);
}

std::uint8_t printerColumn(Run& run, const PrinterChannelState& channel) {
    return portOf(run, channel).column;
}

std::uint8_t printerWidth(Run& run, const PrinterChannelState& channel) {
    (void)portOf(run, channel);
    return channel.width;
}

void printerSync(Run& run) {
    if (!run.printers.unflushed) return;
    run.printers.unflushed = false;
    std::optional<ErrorCode> first;
    for (std::size_t p = 0; p < run.printers.ports.size(); ++p) {
        if (!run.printers.ports[p].available) continue;
        const auto error = printerStatusError(run.pc.printer.flush(static_cast<std::uint8_t>(p)));
        if (error && !first) first = error;
    }
    if (first) raiseError(*first);
}

}  // namespace brenk::io
