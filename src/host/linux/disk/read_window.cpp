#include "host/linux/disk/read_window.hpp"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brenk::platform::host {

bool ReadWindow::serves(std::uint64_t at) const {
    if (stop_ == Stop::Empty || at < start_ || at - start_ >= kBytes) return false;
    return stop_ != Stop::Error || at - start_ + kBlock <= valid_;
}

void ReadWindow::fill(int fd, std::uint64_t from, std::uint64_t& hostReads) {
    if (!window_) window_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBytes);
    start_ = from;
    valid_ = 0;
    stop_ = Stop::Full;
    error_ = 0;
    while (valid_ < kBytes) {
        // After a short read the next one starts again at the block it stopped in, so that no
        // block is made of two reads.
        const std::size_t at = valid_ - valid_ % kBlock;
        ++hostReads;
        const ssize_t n =
            ::pread(fd, window_.get() + at, kBytes - at, static_cast<off_t>(from + at));
        if (n < 0) {
            if (errno == EINTR) continue;
            stop_ = Stop::Error;
            error_ = errno;
            return;
        }
        const std::size_t reached = at + static_cast<std::size_t>(n);
        if (reached <= valid_) {
            // Nothing past what the last read gave: the file ends here (or, cut short in the
            // meantime, where this read ended, which is all its block may take from it).
            valid_ = reached;
            stop_ = Stop::End;
            return;
        }
        valid_ = reached;
    }
}

std::optional<std::span<const std::uint8_t>> ReadWindow::head(int fd, std::size_t most,
                                                              std::uint64_t& hostReads) {
    if (stop_ == Stop::Empty || start_ != 0) fill(fd, 0, hostReads);
    if (stop_ == Stop::Error && valid_ < most) return std::nullopt;
    return std::span<const std::uint8_t>(window_.get(), std::min(valid_, most));
}

ReadWindow::Got ReadWindow::readOther(int fd, std::uint64_t at,
                                      std::span<std::uint8_t, kBlock> block,
                                      std::uint64_t& hostReads) {
    if (!serves(at)) fill(fd, at - at % kBytes, hostReads);
    // A failed byte before or in the block: the block is read on its own, from its start.
    if (!serves(at) && start_ != at) fill(fd, at, hostReads);

    const std::size_t in = static_cast<std::size_t>(at - start_);
    if (in + kBlock <= valid_) {  // the usual case: a whole block
        std::memcpy(block.data(), window_.get() + in, kBlock);
        return Got::Whole;
    }
    const std::size_t got = valid_ > in ? valid_ - in : 0;
    std::memcpy(block.data(), window_.get() + in, got);
    std::memset(block.data() + got, 0, kBlock - got);
    if (stop_ == Stop::Error) return Got::Failed;
    return got == 0 ? Got::Nothing : Got::Part;
}

}  // namespace brenk::platform::host
