// The printer ports LPT1..LPT3 and the byte rules of a printer channel.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "platform/byte_runs.hpp"
#include "platform/services.hpp"
#include "runtime/error.hpp"
#include "values/control_bytes.hpp"

namespace brenk {
struct Run;
}

namespace brenk::io {

enum class ChannelMode : std::uint8_t { Output, Random };

// Bytes from 32 up are counted in a line's column; a channel of this width never ends a line
// by itself.
inline constexpr std::uint8_t kFirstPrintable = 32;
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
        runtime::raiseError(runtime::ErrorCode::DeviceUnavailable);
    return printers.ports[channel.printer];
}

void initPrinters(Run& run);

// Whether all n bytes at p are counted bytes.
[[gnu::always_inline]] inline bool allCounted(const std::uint8_t* p, std::size_t n) {
    constexpr std::uint64_t kLows = 0x2020202020202020ull;
    constexpr std::uint64_t kTops = 0x8080808080808080ull;
    if (n < 4) {
        if (n == 0) return true;
        // The first, the middle and the last byte are every byte of a run of 1 to 3.
        return std::min(std::min(p[0], p[n / 2]), p[n - 1]) >= kFirstPrintable;
    }
    // Eight bytes are tested at a time (the first and last four for a run of 4 to 7, the last
    // eight overlapping the others for longer runs): a word holds a byte below 32 exactly when
    // subtracting 32 from every byte borrows out of one whose top bit was clear.
    if (n < 8) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        const std::uint64_t word = head | (std::uint64_t{tail} << 32);
        return ((word - kLows) & ~word & kTops) == 0;
    }
    std::uint64_t flags = 0;
    std::uint64_t word;
    for (std::size_t at = 0; at + 8 < n; at += 8) {
        std::memcpy(&word, p + at, 8);
        flags |= (word - kLows) & ~word;
    }
    std::memcpy(&word, p + n - 8, 8);
    flags |= (word - kLows) & ~word;
    return (flags & kTops) == 0;
}

// The usual piece of a printer line, written into the printer's lane without a call: `bytes`,
// all counted and leaving the column below the width, then a carriage return (and its line
// feed) when `endLine`. Under those conditions no rule of the channel puts in a byte of its
// own, so this is what printerWriteText or printerWriteBytes, and printerWrite of 13, would
// send. Returns false, having done nothing, when the lane is not open to the channel's port,
// lacks the room, or any condition fails.
[[gnu::always_inline]] inline bool writeInLane(Printers& printers,
                                               const PrinterChannelState& channel,
                                               std::span<const std::uint8_t> bytes, bool endLine) {
    platform::PrinterLane* const lane = printers.lane;
    const std::uint8_t printer = channel.printer;
    if (lane == nullptr || lane->printer != printer || printer >= printers.ports.size())
        return false;
    PrinterPort& port = printers.ports[printer];
    const std::size_t n = bytes.size();
    const std::size_t lineEnd = endLine ? 2 : 0;
    if (!port.available || port.column + n >= channel.width || n > 32 ||
        static_cast<std::size_t>(lane->end - lane->next) < n + lineEnd)
        return false;
    // A random-access printer file of endless width ends a line with 13 alone.
    if (endLine && channel.mode == ChannelMode::Random && channel.width == kEndlessWidth)
        return false;
    if (!allCounted(bytes.data(), n)) return false;
    std::uint8_t* const to = lane->next;
    platform::copyShortRun(to, bytes.data(), n);
    if (endLine) {
        to[n] = values::kCarriageReturn;
        to[n + 1] = values::kLineFeed;
        port.column = 0;
    } else {
        port.column = static_cast<std::uint8_t>(port.column + n);
    }
    lane->next = to + n + lineEnd;
    printers.unflushed = true;
    return true;
}

void printerWrite(Run& run, const PrinterChannelState& channel, std::uint8_t byte);
// printerWrite of each byte in turn: the usual piece of a line through the lane (writeInLane);
// otherwise runs of two or more counted bytes that end no line go to the printer service
// together (a single byte takes its one-byte call).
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
