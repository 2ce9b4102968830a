// The printer ports and the byte rules of a printer channel.
#include "io/printer.hpp"

#include <optional>

#include "base/control_bytes.hpp"
#include "base/error.hpp"
#include "io/context.hpp"

namespace brenk::io {

using base::ErrorCode;
using base::kCarriageReturn;
using base::kFirstPrintable;
using base::kLineFeed;
using base::raiseError;

namespace {

// One firmware call for one byte; the failure the status reports is raised at once. Only the
// I/O error and time-out bits fail a byte (out of paper alone does not).
void sendByte(Context& run, std::uint8_t printer, std::uint8_t byte) {
    const platform::PrinterStatus status = run.pc.printer.send(printer, byte);
    run.printers.unflushed = true;
    if (status.fails()) raiseError(*printerStatusError(status));
}

// printerWrite on the channel's port, looked up once by the caller.
void writeByteToPort(Context& run, const PrinterChannelState& channel, PrinterPort& port,
                     std::uint8_t byte) {
    sendByte(run, channel.printer, byte);
    if (byte >= kFirstPrintable) {
        // A printable byte that brings the column to the width ends the line at once.
        ++port.column;
        if (channel.width != kEndlessWidth && port.column >= channel.width)
            writeByteToPort(run, channel, port, kCarriageReturn);
        return;
    }
    if (byte != kCarriageReturn) return;  // other control bytes leave the column alone
    if (channel.lineFeedAfterReturn()) sendByte(run, channel.printer, kLineFeed);
    port.column = 0;
}

// Bytes the lane could not take: each takes the byte rules, and whatever is left goes into the
// lane as soon as it can take it (the service opens its lane again after a call).
[[gnu::noinline]] void writeBytesToPort(Context& run, const PrinterChannelState& channel,
                                        PrinterPort& port, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        writeByteToPort(run, channel, port, bytes.front());
        bytes = bytes.subspan(1);
        if (writeInLane(run.printers, channel, bytes, false)) return;
    }
}

}  // namespace

std::optional<ErrorCode> printerStatusError(platform::PrinterStatus status) {
    if (status.ioError() && status.outOfPaper()) return ErrorCode::OutOfPaper;
    if (status.ioError()) return ErrorCode::DeviceFault;
    if (status.timeOut()) return ErrorCode::DeviceTimeout;
    return std::nullopt;  // out of paper alone is no failure
}

void initPrinters(Context& run) {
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

bool renewedLaneHasRoom(Context& run, const PrinterChannelState& channel, std::size_t n) {
    if (lanePort(run.printers, channel) == nullptr) return false;
    run.pc.printer.renewLane(channel.printer);
    const platform::PrinterLane& lane = *run.printers.lane;
    return lanePort(run.printers, channel) != nullptr &&
           static_cast<std::size_t>(lane.end - lane.next) >= n;
}

void printerWrite(Context& run, const PrinterChannelState& channel, std::uint8_t byte) {
    writeByteToPort(run, channel, portOf(run.printers, channel), byte);
}

void printerWriteBytes(Context& run, const PrinterChannelState& channel,
                       std::span<const std::uint8_t> bytes) {
    if (writeInLane(run.printers, channel, bytes, false)) return;
    writeBytesToPort(run, channel, portOf(run.printers, channel), bytes);
}

void printerWriteText(Context& run, const PrinterChannelState& channel, int length,
                      std::span<const std::uint8_t> bytes) {
    PrinterPort& port = portOf(run.printers, channel);
    if (length > channel.width - port.column && port.column != 0)
        writeByteToPort(run, channel, port, kCarriageReturn);
    if (writeInLane(run.printers, channel, bytes, false)) return;
    writeBytesToPort(run, channel, port, bytes);
}

std::uint8_t printerColumn(Context& run, const PrinterChannelState& channel) {
    return portOf(run.printers, channel).column;
}

std::uint8_t printerWidth(Context& run, const PrinterChannelState& channel) {
    (void)portOf(run.printers, channel);
    return channel.width;
}

void printerSync(Context& run) {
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
