// The blocks of an open file, read through a window of it. A block (128 bytes at block * 128)
// is served from the window: 80 KiB of the file at a multiple of 80 KiB, filled by one pread()
// when a block falls outside it and kept until another block does. A fill reads again only
// when the host gives fewer bytes than asked without having reached the end of the file, and
// then from the start of the block it stopped in, so the bytes of every block come from a
// single pread() (EINTR retried). What the file does not hold (past its end, or cut short since
// the open) is left as zero bytes, and the result is the whole block, part of it or nothing as
// the fill found the file. A failed read keeps what came before the failing byte: blocks wholly
// before it are served, and any other block is read again as it would be on its own (a fill at
// its window, then at the block itself), so a read error is the failure of the block whose
// read fails. A change to the file shows from the next fill on; until then the window gives
// the file as it was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

namespace brenk::platform::host {

class ReadWindow {
  public:
    static constexpr std::size_t kBlock = 128;
    // 640 blocks: also 1,024 records of 80 bytes, so a file of such records read in order never
    // takes one record from two fills.
    static constexpr std::size_t kBytes = 640 * kBlock;

    enum class Got : std::uint8_t {
        Whole,    // the whole block
        Part,     // the part of it the file holds, the rest zero
        Nothing,  // the block lies past the end: all zero
        Failed,   // the host's read failed (error() says why): what came before, the rest zero
    };

    // The block at file offset `at` (a multiple of kBlock) of the file open on `fd`, into
    // `block`. `hostReads` counts the reads of the host made for it. The window is made at
    // the first read.
    Got read(int fd, std::uint64_t at, std::span<std::uint8_t, kBlock> block,
             std::uint64_t& hostReads) {
        // The usual case, kept inline: a whole block the window holds (none before its first
        // fill, when it holds no byte; a failed fill holds the bytes before the failing one).
        if (at >= start_ && at - start_ + kBlock <= valid_) {
            std::memcpy(block.data(), window_.get() + (at - start_), kBlock);
            return Got::Whole;
        }
        return readOther(fd, at, block, hostReads);
    }
    // The file's first bytes, at most `most` (up to kBytes), as a fill of the window from the
    // file's start reads them; none when the host's read fails before `most` bytes. The
    // window is filled there if it is not already, so a file looked at first and then read
    // from its start is read once.
    std::optional<std::span<const std::uint8_t>> head(int fd, std::size_t most,
                                                      std::uint64_t& hostReads);
    // The errno of the failed read.
    int error() const { return error_; }

  private:
    // Why a fill stopped where it did.
    enum class Stop : std::uint8_t {
        Empty,  // never filled
        Full,   // the window holds kBytes bytes of the file
        End,    // the file ends at start + valid
        Error,  // the host's read failed at start + valid, with `error`
    };

    // True when the window holds all of the block at file offset `at` that a read of the host
    // would give now: the block lies in the window and not at or past a failed byte.
    bool serves(std::uint64_t at) const;
    // Any other block: the window filled where it must be first. Out of line, so that the
    // usual case is a few instructions where the read is served.
    [[gnu::noinline]] Got readOther(int fd, std::uint64_t at, std::span<std::uint8_t, kBlock> block,
                                    std::uint64_t& hostReads);
    // Fills the window with the file from offset `from` on.
    void fill(int fd, std::uint64_t from, std::uint64_t& hostReads);

    std::unique_ptr<std::uint8_t[]> window_;
    std::uint64_t start_ = 0;  // the file offset of the window's first byte
    std::size_t valid_ = 0;    // bytes of the file the window holds from its start
    Stop stop_ = Stop::Empty;
    int error_ = 0;
};

}  // namespace brenk::platform::host
