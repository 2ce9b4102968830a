#include "platform/linux/printer_file.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "base/file_lock.hpp"

namespace brenk::platform::host {

bool openPrinterFile(const PrinterSpec& spec, PrinterSyscalls& sys, base::FileSink& sink,
                     const RunInputs* inputs, const WaitNote& note, int& fd) {
    const int noLink = spec.named ? 0 : O_NOFOLLOW;
    fd = sys.open(spec.target.c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noLink, 0666);
    if (fd < 0) {
        const int error = errno;
        sink.fail(error, spec.target + ": " + std::strerror(error));
        return false;
    }
    struct stat st {};
    if (inputs != nullptr && sys.fstat(fd, st) == 0) {
        if (const std::optional<std::string> input = inputs->which(st)) {
            // Appending to a file the run reads would print the report into its own input.
            sys.close(fd);
            fd = -1;
            sink.fail(EINVAL, spec.target + " is " + *input + ": nothing is printed into it");
            return false;
        }
    }
    sink.attach(fd, spec.target);
    // Another run printing to the same file holds it until its end; this one waits, so each
    // report comes out whole.
    base::lockForWriting(fd, sys, sink.waits(), [&] {
        if (note) note("waiting for " + spec.target + ", which another run is printing to");
    });
    return true;
}

RawFileSink::~RawFileSink() {
    if (fd_ >= 0) sys_.close(fd_);
}

bool RawFileSink::open(const PrinterSpec& spec, const RunInputs* inputs, const WaitNote& note) {
    return openPrinterFile(spec, sys_, out_, inputs, note, fd_);
}

std::string RawFileSink::finish(bool atOnce, std::string&) {
    if (!atOnce) out_.awaitReader();
    if (fd_ >= 0) sys_.close(fd_);
    fd_ = -1;
    return "";
}

}  // namespace brenk::platform::host
