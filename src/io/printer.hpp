// The printer ports LPT1..LPT3 and the byte rules of a printer channel.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/services.hpp"
#include "runtime/error.hpp"

namespace brenk {
struct Run;
}

namespace brenk::io {

enum class ChannelMode : std::uint8_t { Output, Random };

struct PrinterPort {
    bool available = false;
    std::uint8_t defaultWidth = 80;
    std::uint8_t column = 0;  // printable bytes since the last carriage return
};

// A channel bound to a printer: the PrinterChannel, or a printer opened as a file.
struct PrinterChannelState {
    std::uint8_t printer = 0;  // 0..2 for LPT1..LPT3
    ChannelMode mode = ChannelMode::Output;
    std::uint8_t width = 80;
};

struct Printers {
    std::array<PrinterPort, 3> ports{};
    PrinterChannelState channel;  // the PrinterChannel, bound to LPT1
    bool unflushed = false;       // bytes sent since the last flush
};

// The port a channel is bound to; "Device unavailable" for a channel naming no port, or a port
// that is not there.
inline PrinterPort& portOf(Printers& printers, const PrinterChannelState& channel) {
    if (channel.printer >= printers.ports.size() || !printers.ports[channel.printer].available)
        runtime::raiseError(runtime::ErrorCode::DeviceUnavailable);
    return printers.ports[channel.printer];
}

void initPrinters(Run& run);
void printerWrite(Run& run, const PrinterChannelState& channel, std::uint8_t byte);
// printerWrite of each byte in turn; runs of two or more counted bytes that end no line go to
// the printer service together (a single byte takes its one-byte call).
void printerWriteBytes(Run& run, const PrinterChannelState& channel,
                       std::span<const std::uint8_t> bytes);
// A text item of `length` bytes (at least 1) whose bytes are `bytes` (none for a released
// temporary): a text that does not fit in the rest of a line that has begun goes to a new line
// first, then its bytes as printerWriteBytes writes them. The port is looked up once.
void printerWriteText(Run& run, const PrinterChannelState& channel, int length,
                      std::span<const std::uint8_t> bytes);
std::uint8_t printerColumn(Run& run, const PrinterChannelState& channel);
std::uint8_t printerWidth(Run& run, const PrinterChannelState& channel);
// Before anything is shown on the display: bytes sent to the printer so far are pushed to the
// sink, and a failure there is raised now (Out of Paper, Device Fault, Device Timeout).
void printerSync(Run& run);
// The failure a printer status byte reports, tested in the order Out of Paper (bits 5 and 3),
// Device Fault (bit 3), Device Timeout (bit 0); none for any other status.
std::optional<runtime::ErrorCode> printerStatusError(platform::PrinterStatus status);

}  // namespace brenk::io
