// The printer ports and the byte rules of a printer channel.
#include "io/printer.hpp"

#include <optional>

#include "runtime/error.hpp"
#include "runtime/run.hpp"

namespace brenk::io {

using runtime::ErrorCode;
using runtime::raiseError;

namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kFirstPrintable = 32;
constexpr std::uint8_t kEndlessWidth = 255;

PrinterPort& portOf(Run& run, const PrinterChannelState& channel) {
    PrinterPort& port = run.printers.ports[channel.printer % run.printers.ports.size()];
    if (!port.available) raiseError(ErrorCode::DeviceUnavailable);
    return port;
}

// One firmware call for one byte; the failure the status reports is raised at once.
void sendByte(Run& run, std::uint8_t printer, std::uint8_t byte) {
    const platform::PrinterStatus status = run.pc.printer.send(printer, byte);
    run.printers.unflushed = true;
    if (const auto error = printerStatusError(status)) raiseError(*error);
}

}  // namespace

std::optional<runtime::ErrorCode> printerStatusError(platform::PrinterStatus status) {
    if (status.ioError() && status.outOfPaper()) return ErrorCode::OutOfPaper;
    if (status.ioError()) return ErrorCode::DeviceFault;
    if (status.timeOut()) return ErrorCode::DeviceTimeout;
    return std::nullopt;  // out of paper alone is no failure
}

void initPrinters(Run& run) {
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

void printerWrite(Run& run, const PrinterChannelState& channel, std::uint8_t byte) {
    PrinterPort& port = portOf(run, channel);
    sendByte(run, channel.printer, byte);
    if (byte == kCarriageReturn) {
        if (!(channel.mode == ChannelMode::Random && channel.width == kEndlessWidth))
            sendByte(run, channel.printer, kLineFeed);
        port.column = 0;
        return;
    }
    if (byte < kFirstPrintable) return;  // control bytes leave the column alone
    ++port.column;
    if (channel.width != kEndlessWidth && port.column >= channel.width)
        printerWrite(run, channel, kCarriageReturn);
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
