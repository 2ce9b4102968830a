// The signals that end a process, sorted by what a program does on them: the lists the host's
// signal handling and the tools' clean-up of temporary files both go by.
#pragma once

#include <csignal>
#include <cstddef>

namespace brenk::base {

// Signals whose default action ends the process and that come from outside (a user, a parent, a
// timer, a limit): a run ends at once on them, as on SIGTERM.
inline constexpr int kEndingSignals[] = {SIGTERM,   SIGHUP,  SIGUSR1,   SIGUSR2, SIGALRM, SIGXCPU,
                                         SIGVTALRM, SIGPROF, SIGSTKFLT, SIGPWR,  SIGPOLL};

// Signals of a fault or an abort, and SIGQUIT: the process dies of them (with a core where that
// is enabled), after giving back what it must.
inline constexpr int kFaultSignals[] = {SIGQUIT, SIGSYS, SIGTRAP, SIGABRT,
                                        SIGBUS,  SIGFPE, SIGILL,  SIGSEGV};

// Whether `sig` is in `set`.
template <std::size_t N>
constexpr bool isAmong(const int (&set)[N], int sig) {
    for (const int s : set)
        if (s == sig) return true;
    return false;
}

}  // namespace brenk::base
