// The system service on Linux: the break interrupt is SIGINT (and the end of a key source that
// is not a terminal); the critical-error and division-fault handlers are kept for the file
// service and the number code; the firmware words are plain values; the completion code is
// kept for the process's exit status.
#pragma once

#include <cstdint>
#include <functional>

#include "host/linux/signals/host_signals.hpp"
#include "platform/basic_system.hpp"

namespace brenk::platform::host {

class HostSystem final : public BasicSystem {
  public:
    // videoMode: the mode the display is found in, which the equipment word reflects.
    HostSystem(HostSignals& signals, std::uint8_t videoMode)
        : BasicSystem(videoMode), signals_(signals) {}

    // SIGINT calls the break handler too.
    void setBreakHandler(std::function<void()> handler) override {
        signals_.setBreakHandler(handler);
        BasicSystem::setBreakHandler(std::move(handler));
    }

  private:
    HostSignals& signals_;
};

}  // namespace brenk::platform::host
