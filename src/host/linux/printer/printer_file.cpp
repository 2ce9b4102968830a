#include "host/linux/printer/printer_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_lock.hpp"
#include "base/replace_file.hpp"

namespace brenk::platform::host {

namespace {

constexpr const char* kStandardOutput = "standard output";

// Standard output for the port's own writes (see printer_file.hpp); -1 with errno set.
int openStandardOutput(PrinterSyscalls& sys) {
    struct stat st {};
    if (sys.fstat(STDOUT_FILENO, st) == 0 && S_ISFIFO(st.st_mode)) {
        const int fd = sys.open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
        if (fd >= 0) return fd;
    }
    return ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
}

}  // namespace

bool openPrinterFile(const PrinterSpec& printerSpec, PrinterSyscalls& sys, base::FileSink& sink,
                     const RunInputs* inputs, const WaitNote& note, int& fd) {
    const std::string name = printerSpec.standardOutput ? kStandardOutput : printerSpec.target;
    const int noLink = printerSpec.named ? 0 : O_NOFOLLOW;
    // A link someone else put in a shared directory is not followed, as the kernel's rule for
    // such directories has it (where the kernel is not told to keep it).
    if (!printerSpec.standardOutput && printerSpec.named) {
        if (std::string why = base::plantedLinkRefusal(printerSpec.target); !why.empty()) {
            fd = -1;
            sink.fail(EACCES, std::move(why));
            return false;
        }
    }
    fd = printerSpec.standardOutput
             ? openStandardOutput(sys)
             : sys.open(printerSpec.target.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noLink,
                        0666);
    if (fd < 0) {
        const int error = errno;
        sink.fail(error, name + ": " + std::strerror(error));
        return false;
    }
    struct stat st {};
    if (inputs != nullptr && sys.fstat(fd, st) == 0) {
        if (const std::optional<std::string> input = inputs->which(st)) {
            // Appending to a file the run reads would print the report into its own input.
            sys.close(fd);
            fd = -1;
            sink.fail(EINVAL, name + " is " + *input + ": nothing is printed into it");
            return false;
        }
    }
    sink.attach(fd, name);
    if (printerSpec.standardOutput) return true;
    // Another run printing to the same file holds it until its end; this one waits, so each
    // report comes out whole: for the printer time-out at most, and the break key ends the wait.
    const std::string held = printerSpec.target + ", which another run is printing to";
    bool waited = false;
    const base::LockWait locked = base::lockForWriting(fd, sys, sink.waits(), [&] {
        waited = true;
        if (note.begins) note.begins("waiting for " + held);
    });
    if (waited && note.ends) note.ends();
    if (locked == base::LockWait::TimedOut || locked == base::LockWait::Broken) {
        sys.close(fd);
        fd = -1;
        if (locked == base::LockWait::TimedOut)
            sink.fail(ETIMEDOUT, printerSpec.target + ": another run held it locked for " +
                                     base::timeoutText(sink.waits().timeout));
        else
            sink.fail(EINTR, base::breakEndedWaitFor(held));
        return false;
    }
    return true;
}

std::uint64_t sizeBefore(PrinterSyscalls& sys, int fd) {
    struct stat st {};
    if (sys.fstat(fd, st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

RawFileSink::~RawFileSink() {
    if (fd_ >= 0) sys_.close(fd_);
}

bool RawFileSink::open(const PrinterSpec& printerSpec, const RunInputs* inputs,
                       const WaitNote& note) {
    if (!openPrinterFile(printerSpec, sys_, out_, inputs, note, fd_)) return false;
    // Locked: what the file holds now is what earlier runs printed.
    if (!printerSpec.standardOutput) delivery_.sizeBefore = sizeBefore(sys_, fd_);
    return true;
}

std::string RawFileSink::finish(bool atOnce, std::string&) {
    if (!atOnce) out_.awaitReader();
    if (fd_ >= 0) sys_.close(fd_);
    fd_ = -1;
    return "";
}

}  // namespace brenk::platform::host
