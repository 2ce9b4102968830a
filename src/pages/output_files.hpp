// The files brenk-printout writes its pages to, through the system's file sink
// (base/file_sink.hpp), and the start-up check of a page printer's destination:
//  - DescriptorSink: a descriptor the caller holds (standard output).
//  - ReplacedFile: a document that replaces PATH whole or not at all (base/replaced_output.hpp):
//    written to a temporary file beside PATH from the first byte on and renamed over PATH by
//    commit(), so nothing written leaves no file and a file not committed is removed. A FIFO
//    or a device is written in place, and a symbolic link leads to the file replaced.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/file_sink.hpp"
#include "base/replaced_output.hpp"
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

class ReplacedFile final : public ByteSink {
  public:
    explicit ReplacedFile(std::string path, base::SinkWaits waits = {});
    ~ReplacedFile() override;
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    int write(std::span<const std::uint8_t> bytes) override;
    // Makes the document PATH (nothing written: nothing happens). Returns 0 or the errno of
    // the first failure, here or earlier; PATH is then as it was.
    int commit(const base::ReplacedOutput::Refusal& refusal = {});
    // Drops what was written: the temporary file is removed.
    void abandon();

    // The temporary file while it exists ("" before the first byte and after the end).
    const std::string& temporaryPath() const { return output_.temporaryPath(); }
    // The first failure in one line ("PATH: No space left on device").
    const std::string& failure() const { return output_.failure(); }

  private:
    base::FileSink sink_;
    base::ReplacedOutput output_;
    bool opened_ = false;
    bool done_ = false;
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
