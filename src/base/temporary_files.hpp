// The temporary files of the replacements under way (base/replace_file.hpp), removed when a
// signal ends the process: the table a replacement notes its temporary file in, and the signal
// handling of a program that has none of its own.
#pragma once

#include <signal.h>

#include <array>
#include <cstddef>
#include <string>

namespace brenk::base {

// Notes `path` as a temporary file to remove on an ending signal; the slot's number, or -1 when
// the table is full (the file is then not removed on a signal) or the path too long.
int claimTemporarySlot(const std::string& path);
// Forgets the file of `slot` (-1: nothing): it was renamed or removed.
void releaseTemporarySlot(int slot);

// Holds back, while the object lives, every signal that TemporaryFileCleanup handles: a
// temporary file made and claimed while they are held is in the table before one of them can
// end the process and look there. A signal that comes meanwhile is delivered at the end.
class EndingSignalsHeld {
  public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();  // gives the previous mask back
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  private:
    sigset_t previous_{};
};

// Removes every temporary file of a FileReplacement that exists now. Async-signal-safe: a
// signal handler that ends the process calls it first.
void removeTemporaryFiles() noexcept;

// For a program with no signal handlers of its own, while the object lives: every signal that
// ends a process (the ending and fault signals of signal_sets.hpp, SIGINT, SIGPIPE) first removes
// the temporary files and then ends the process by the same signal, so the parent sees the real
// cause; SIGXFSZ is ignored, so that a write past the file size limit fails with EFBIG and is
// reported like any other failed write. A signal the program was started with ignored (nohup's
// SIGHUP) stays ignored.
class TemporaryFileCleanup {
  public:
    TemporaryFileCleanup();
    ~TemporaryFileCleanup();  // gives the previous handlers back
    TemporaryFileCleanup(const TemporaryFileCleanup&) = delete;
    TemporaryFileCleanup& operator=(const TemporaryFileCleanup&) = delete;

    static constexpr std::size_t kSignals = 22;

  private:
    std::array<struct sigaction, kSignals> previous_{};
};

}  // namespace brenk::base
