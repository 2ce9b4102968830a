// Where a writer's bytes go.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brenk::pages {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Takes all the bytes; returns 0, or an errno value (ENOSPC for a full disk). After a
    // failure a sink may refuse everything else with the same value.
    virtual int write(std::span<const std::uint8_t> bytes) = 0;
};

// Bytes held until whoever writes them takes them: a page printer's document for a file, whose
// bytes the host writes to the file itself. What is held is never more than the writer made
// since the last take.
class HeldBytes final : public ByteSink {
  public:
    int write(std::span<const std::uint8_t> bytes) override {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return 0;
    }
    std::size_t waiting() const { return bytes_.size() - taken_; }
    // Copies up to into.size() of the bytes held into `into` and lets them go; how many.
    std::size_t take(std::span<std::uint8_t> into);

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t taken_ = 0;  // bytes_ before this were taken
};

}  // namespace brenk::pages
