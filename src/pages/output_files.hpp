// The files brenk-printout writes its pages to, through the system's file sink
// (base/file_sink.hpp), and the start-up check of a page printer's destination:
//  - DescriptorSink: a descriptor the caller holds (standard output).
//  - FileReplacementSink: a byte sink that opens a base::FileReplacement of PATH at its first
//    byte (base/replace_file.hpp, the one way a file is replaced: beside PATH, renamed over it
//    by commit(); a FIFO or a device in place, a symbolic link leads to the file replaced), so
//    nothing written leaves no file and a file not committed is removed.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/file_sink.hpp"
#include "base/replace_file.hpp"
#include "pages/byte_sink.hpp"

namespace brenk::pages {

class DescriptorSink final : public ByteSink {
  public:
    // `name` names the descriptor in failures ("standard output").
    DescriptorSink(int fd, std::string name, base::SinkWaits waits = {});

    int write(std::span<const std::uint8_t> bytes) override { return sink_.write(bytes); }
    // Writes out what the buffer holds (and waits for a pipe's reader).
    int flush() { return sink_.flush(); }
    const std::string& failure() const { return sink_.detail(); }

  private:
    base::FileSink sink_;
};

class FileReplacementSink final : public ByteSink {
  public:
    explicit FileReplacementSink(std::string path, base::SinkWaits waits = {});

    int write(std::span<const std::uint8_t> bytes) override;
    // Commits the replacement (nothing written: nothing happens). Returns 0 or the errno of
    // the first failure, here or earlier; PATH is then as it was.
    int commit(const base::FileReplacement::Refusal& refusal = {});
    // Drops what was written: the temporary file is removed.
    void abandon() { replacement_.abandon(); }

    // The temporary file while it exists ("" before the first byte and after the end).
    const std::string& temporaryPath() const { return replacement_.temporaryPath(); }
    // The first failure of the replacement in one line ("PATH: No space left on device").
    const std::string& failure() const { return replacement_.failure(); }

  private:
    base::FileSink sink_;
    base::FileReplacement replacement_;
    bool opened_ = false;
};

enum class Destination {
    Replaced,  // a document that replaces the file: the directory must take a new file
    Appended,  // text appended: an existing file must be writable, or the directory
};

// Whether PATH can be used as the destination, checked before anything is printed: "" when it
// can, otherwise one line saying why ("the directory /x/y does not exist", "the directory
// /x/y is not writable", "/x/y/r.pdf is a directory", "/x/r.pdf may not be written by this
// user, so it is not replaced").
std::string checkDestination(const std::string& path, Destination kind);

}  // namespace brenk::pages
