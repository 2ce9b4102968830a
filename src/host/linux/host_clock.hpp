// The host's clock as the date and time services: the local time with hundredths, or one fixed
// instant (--clock) that every reading returns.
#pragma once

#include <ctime>
#include <functional>
#include <optional>

#include "host/linux/host_config.hpp"
#include "platform/services.hpp"

namespace brenk::platform::host {

class HostClock final : public ClockService {
  public:
    // The host's local time.
    HostClock();
    explicit HostClock(std::optional<FixedClock> fixed);
    // For tests: the realtime reading comes from `now` (seconds since the epoch and
    // nanoseconds), broken down in the local time zone.
    explicit HostClock(std::function<timespec()> now);

    DosDate getDate() override;
    DosTime getTime() override;

  private:
    std::optional<FixedClock> fixed_;
    std::function<timespec()> now_;
};

// Breaks a host instant down as the date and time services give it. Years outside 1980 to
// 2099, which the date service cannot deliver, are held at the nearest end of that range.
FixedClock breakDown(const timespec& instant);

}  // namespace brenk::platform::host
