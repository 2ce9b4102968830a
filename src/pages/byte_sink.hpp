// Where a writer's bytes go.
#pragma once

#include <cstdint>
#include <span>

namespace brenk::pages {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Takes all the bytes; returns 0, or an errno value (ENOSPC for a full disk). After a
    // failure a sink may refuse everything else with the same value.
    virtual int write(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace brenk::pages
