// The host printer's lane (platform::PrinterLane): a window into one port's buffer that the
// print statements store bytes in directly, as send() would take them with a ready status.
// While the lane is open to a port, the bytes stored in it are the next bytes of the port's
// buffer; close() counts them before anything else looks at the buffer, and the port opens it
// again after each call, over as many bytes as may go in before the buffer must go out or the
// next look for signals is due (the last of those is left for send()).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/services.hpp"

namespace brenk::platform::host {

class LaneWindow {
  public:
    PrinterLane* lane() { return &lane_; }

    // Opens the lane to `printer` over `room` bytes from `at` (no lane for room 0).
    void open(std::uint8_t printer, std::uint8_t* at, std::size_t room) {
        if (room == 0) return;
        lane_.printer = printer;
        lane_.next = at;
        lane_.end = at + room;
        start_ = at;
    }

    // Closes the lane: the port it was open to (PrinterLane::kNone when it was closed) and the
    // bytes stored in it.
    struct Stored {
        std::uint8_t printer;
        std::size_t bytes;
    };
    Stored close() {
        const Stored stored{lane_.printer, static_cast<std::size_t>(lane_.next - start_)};
        lane_ = PrinterLane{};
        start_ = nullptr;
        return stored;
    }

  private:
    PrinterLane lane_;
    std::uint8_t* start_ = nullptr;
};

}  // namespace brenk::platform::host
