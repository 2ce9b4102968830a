// The printer ports LPT1..LPT3 and the byte rules of a printer channel.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "base/byte_runs.hpp"
#include "base/control_bytes.hpp"
#include "base/error.hpp"
#include "platform/services.hpp"

namespace brenk::io {
struct Context;
}

namespace brenk::io {

enum class ChannelMode : std::uint8_t { Output, Random };

// A channel of this width never ends a line by itself.
inline constexpr std::uint8_t kEndlessWidth = 255;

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

    // A random-access printer file of endless width ends a line with the carriage return alone;
    // every other channel follows it with a line feed.
    bool lineFeedAfterReturn() const {
        return !(mode == ChannelMode::Random && width == kEndlessWidth);
    }
};

struct Printers {
    std::array<PrinterPort, 3> ports{};
    PrinterChannelState channel;            // the PrinterChannel, bound to LPT1
    bool unflushed = false;                 // bytes sent since the last flush
    platform::PrinterLane* lane = nullptr;  // the printer service's, if it has one
};

// The port a channel is bound to; "Device unavailable" for a channel naming no port, or a port
// that is not there.
inline PrinterPort& portOf(Printers& printers, const PrinterChannelState& channel) {
    if (channel.printer >= printers.ports.size() || !printers.ports[channel.printer].available)
        base::raiseError(base::ErrorCode::DeviceUnavailable);
    return printers.ports[channel.printer];
}

void initPrinters(Context& run);

// The usual piece of a printer line: `n` bytes, all printable, that leave the column below the
// channel's width, then a carriage return with its line feed when `endLine` (on a channel that
// follows a return with a line feed). Under those conditions no byte rule puts in a byte of its
// own, so the piece's bytes and the line end are what printerWrite of each byte in turn sends.
// This tests all but the bytes themselves (base::printableRun).
[[gnu::always_inline]] inline bool usualPiece(std::uint8_t column, std::size_t n,
                                              const PrinterChannelState& channel, bool endLine) {
    return column + n < channel.width && (!endLine || channel.lineFeedAfterReturn());
}

// The port a channel's bytes may go to through the printer service's lane; none when the lane
// is not open to the channel's port or the port is not there.
[[gnu::always_inline]] inline PrinterPort* lanePort(Printers& printers,
                                                    const PrinterChannelState& channel) {
    platform::PrinterLane* const lane = printers.lane;
    const std::uint8_t printer = channel.printer;
    if (lane == nullptr || lane->printer != printer || printer >= printers.ports.size())
        return nullptr;
    PrinterPort& port = printers.ports[printer];
    return port.available ? &port : nullptr;
}

// The printer's one fast path: the usual piece of a printer line (usualPiece), written into the
// printer service's lane without a call. Returns false, having done nothing, when the lane is
// not open to the channel's port, lacks the room, or the piece is not the usual one; the caller
// then takes the byte rules.
[[gnu::always_inline]] inline bool writeInLane(Printers& printers,
                                               const PrinterChannelState& channel,
                                               std::span<const std::uint8_t> bytes, bool endLine) {
    PrinterPort* const port = lanePort(printers, channel);
    if (port == nullptr) return false;
    platform::PrinterLane& lane = *printers.lane;
    const std::size_t n = bytes.size();
    const std::size_t lineEnd = endLine ? 2 : 0;
    if (!usualPiece(port->column, n, channel, endLine) ||
        static_cast<std::size_t>(lane.end - lane.next) < n + lineEnd)
        return false;
    if (!base::allPrintable(bytes.data(), n)) return false;
    std::uint8_t* const to = lane.next;
    if (n <= 32) {
        base::copyShortRun(to, bytes.data(), n);
    } else {
        std::memcpy(to, bytes.data(), n);
    }
    if (endLine) {
        to[n] = base::kCarriageReturn;
        to[n + 1] = base::kLineFeed;
        port->column = 0;
    } else {
        port->column = static_cast<std::uint8_t>(port->column + n);
    }
    lane.next = to + n + lineEnd;
    printers.unflushed = true;
    return true;
}

// For a caller that found too little room in the lane for `n` bytes: the printer service is
// asked to open the lane anew (a call that sends nothing, where the host may look for signals),
// and whether it is then open to the port of `channel` with room for them.
bool renewedLaneHasRoom(Context& run, const PrinterChannelState& channel, std::size_t n);

// Sends one byte with the byte rules: a printable byte moves the column and ends the line when
// the column reaches the width; a carriage return is followed by a line feed (but on a
// random-access file of endless width) and sets the column to 0; other control bytes pass.
void printerWrite(Context& run, const PrinterChannelState& channel, std::uint8_t byte);
// printerWrite of each byte in turn, through the lane when it can take them.
void printerWriteBytes(Context& run, const PrinterChannelState& channel,
                       std::span<const std::uint8_t> bytes);
// A text item of `length` bytes (at least 1) whose bytes are `bytes` (none for a released
// temporary): a text that does not fit in the rest of a line that has begun goes to a new line
// first, then its bytes as printerWriteBytes writes them.
void printerWriteText(Context& run, const PrinterChannelState& channel, int length,
                      std::span<const std::uint8_t> bytes);
std::uint8_t printerColumn(Context& run, const PrinterChannelState& channel);
std::uint8_t printerWidth(Context& run, const PrinterChannelState& channel);
// Before anything is shown on the display: bytes sent to the printer so far are pushed to the
// sink, and a failure there is raised now (Out of Paper, Device Fault, Device Timeout).
void printerSync(Context& run);
// The failure a printer status byte reports, tested in the order Out of Paper (bits 5 and 3),
// Device Fault (bit 3), Device Timeout (bit 0); none for any other status.
std::optional<base::ErrorCode> printerStatusError(platform::PrinterStatus status);

}  // namespace brenk::io
