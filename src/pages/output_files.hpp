// The files the pages are written to.
//  - ReplacedFile: a document that appears whole or not at all. It is written to a temporary
//    name beside PATH and renamed over PATH by commit(); nothing written leaves no file, and a
//    file that is not committed is removed. A PATH that is a FIFO or a device is written
//    directly instead (it cannot be replaced).
//  - AppendedFile: bytes appended to PATH, which is opened at the first byte (O_APPEND |
//    O_CREAT, mode 0666 less the umask), as the raw printer file is.
// Both collect bytes in a 64 KiB buffer. A descriptor that would block (a FIFO) is waited on
// for at most the stall limit; a reader that has gone is EPIPE, never SIGPIPE. The first
// failure is kept and returned by every later call.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pages/byte_sink.hpp"

namespace brenk::pages {

// A descriptor written through a buffer. The descriptor is not closed here.
class DescriptorSink : public ByteSink {
  public:
    static constexpr std::size_t kBufferBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds kStallLimit{30000};

    explicit DescriptorSink(int fd = -1, std::chrono::milliseconds stallLimit = kStallLimit);

    int write(std::span<const std::uint8_t> bytes) override;
    // Writes out what the buffer holds.
    int flush();

  protected:
    // Called before the first byte goes into the buffer; returns 0 or an errno value.
    virtual int prepare() { return 0; }
    int fd_;
    int failure_ = 0;

  private:
    int drain(const std::uint8_t* data, std::size_t size);

    std::chrono::milliseconds stallLimit_;
    std::vector<std::uint8_t> buffer_;
    bool prepared_ = false;
};

class ReplacedFile final : public DescriptorSink {
  public:
    explicit ReplacedFile(std::string path, std::chrono::milliseconds stallLimit = kStallLimit);
    ~ReplacedFile() override;
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // Makes the document PATH: the buffer written out, the file flushed to the disk and
    // renamed over PATH. Nothing written: nothing happens. On a failure (here or earlier) the
    // temporary file is removed and PATH is left as it was.
    int commit();
    // Drops what was written: the temporary file is removed.
    void abandon();

    // The temporary file while it exists ("" before the first byte and after the end).
    const std::string& temporaryPath() const { return temporary_; }

  private:
    int prepare() override;
    void closeFile();

    std::string path_;
    std::string target_;     // PATH, or the file a symbolic link PATH points to
    std::string temporary_;  // "" when writing to the target directly
    bool opened_ = false;
    bool done_ = false;
};

class AppendedFile final : public DescriptorSink {
  public:
    // separator: bytes written before the first ones when the file already holds some.
    explicit AppendedFile(std::string path, std::string separator = {},
                          std::chrono::milliseconds stallLimit = kStallLimit);
    ~AppendedFile() override;
    AppendedFile(const AppendedFile&) = delete;
    AppendedFile& operator=(const AppendedFile&) = delete;

    // Writes out the buffer and closes the file.
    int close();

  private:
    int prepare() override;

    std::string path_;
    std::string separator_;
};

enum class Destination {
    Replaced,  // a ReplacedFile: the directory must take a new file
    Appended,  // an AppendedFile: an existing file must be writable, or the directory
};

// Whether PATH can be used as the destination, checked before anything is printed: "" when it
// can, otherwise one line saying why ("the directory /x/y does not exist", "the directory
// /x/y is not writable", "/x/y/r.pdf is a directory").
std::string checkDestination(const std::string& path, Destination kind);

}  // namespace brenk::pages
