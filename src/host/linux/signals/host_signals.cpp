// The signal handlers of the host. A POSIX signal handler can reach only process-wide state, so
// the little it needs (the self-pipe, one flag per signal, the emergency restore function) sits
// in this file's anonymous namespace, owned by the one HostSignals object that exists at a time.
// Handlers only set flags and write one byte to the self-pipe; the main line acts on the signals
// in dispatch(), called from the platform's service calls.
#include "host/linux/signals/host_signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <iterator>
#include <stdexcept>

#include "base/signal_sets.hpp"
#include "base/temporary_files.hpp"

namespace brenk::platform::host {

namespace {

volatile std::sig_atomic_t gInterrupt = 0;  // SIGINT: the break interrupt
volatile std::sig_atomic_t gEnd = 0;        // SIGTERM or SIGHUP: which one (0 none)
volatile std::sig_atomic_t gRepaint = 0;    // SIGWINCH, SIGCONT, resumed after a stop
volatile std::sig_atomic_t gAny = 0;
int gWritePipe = -1;
std::atomic<void (*)()> gRestore{nullptr};
std::atomic<bool> gInstalled{false};

// The ending signals end the run at once, as SIGTERM does; on a fault signal the terminal is
// given back and the process dies of it.
using base::isAmong;
using base::kEndingSignals;
using base::kFaultSignals;

// The break, the repaints, the stop, the two that are ignored.
constexpr int kOthers[] = {SIGINT, SIGWINCH, SIGCONT, SIGTSTP, SIGPIPE, SIGXFSZ};

constexpr std::size_t kCaughtSize =
    std::size(kOthers) + std::size(kEndingSignals) + std::size(kFaultSignals);
constexpr int kCaughtCount = static_cast<int>(kCaughtSize);
constexpr std::array<int, kCaughtSize> kCaught = [] {
    std::array<int, kCaughtSize> all{};
    std::size_t n = 0;
    for (const int sig : kOthers) all[n++] = sig;
    for (const int sig : kEndingSignals) all[n++] = sig;
    for (const int sig : kFaultSignals) all[n++] = sig;
    return all;
}();

void wake() {
    gAny = 1;
    if (gWritePipe >= 0) {
        const char b = 1;
        // A full pipe already says "something came"; nothing more to do.
        [[maybe_unused]] const ssize_t n = ::write(gWritePipe, &b, 1);
    }
}

void emergencyRestore() {
    if (void (*restore)() = gRestore.load()) restore();
}

// Dies of `sig` the ordinary way, after giving the terminal back and removing the temporary
// files of the outputs not yet renamed into place (a PDF, the sound file, the screen dump).
void dieNow(int sig) {
    emergencyRestore();
    base::removeTemporaryFiles();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void onSignal(int sig) {
    const int savedErrno = errno;
    if (sig == SIGINT) {
        gInterrupt = 1;
    } else if (isAmong(kEndingSignals, sig)) {
        // A second ending signal before the main line acted on the first: end at once.
        if (gEnd != 0) dieNow(sig);
        gEnd = sig;
    } else {
        gRepaint = 1;
    }
    wake();
    errno = savedErrno;
}

// SIGQUIT keeps its usual meaning (end at once, with a core where that is enabled), and so does
// a fault or an abort, but the terminal is given back first.
void onFatal(int sig) {
    dieNow(sig);
}

// Stop the usual way with the terminal given back; on resume, ask for raw mode and a repaint.
void onStop(int) {
    const int savedErrno = errno;
    emergencyRestore();
    struct sigaction dfl {
    }, mine{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &mine);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);  // stops here until SIGCONT
    sigprocmask(SIG_BLOCK, &set, nullptr);
    sigaction(SIGTSTP, &mine, nullptr);
    gRepaint = 1;
    wake();
    errno = savedErrno;
}

struct Saved {
    struct sigaction old[kCaughtCount];
    bool installed[kCaughtCount];
    int pipe[2] = {-1, -1};
};
Saved gSaved{};

}  // namespace

HostSignals::HostSignals() {
    if (gInstalled.exchange(true)) throw std::logic_error("only one HostSignals at a time");
    if (::pipe2(gSaved.pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gInstalled = false;
        throw std::runtime_error("cannot make the signal pipe");
    }
    gInterrupt = 0;
    gEnd = 0;
    gRepaint = 0;
    gAny = 0;
    gWritePipe = gSaved.pipe[1];
    for (int i = 0; i < kCaughtCount; ++i) {
        const int sig = kCaught[static_cast<std::size_t>(i)];
        gSaved.installed[i] = false;
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        // A signal ignored by whoever started us stays ignored (a hang-up under nohup, a stop
        // in a shell without job control: nobody would be there to resume us), but for the
        // break and the terminate signal, which must reach the run.
        if (sig != SIGINT && sig != SIGTERM && old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESTART;
        // SIGPIPE: a printer pipe whose reader has gone answers EPIPE. SIGXFSZ: a printer file
        // past the file size limit answers EFBIG (Out of Paper) instead of killing the run.
        act.sa_handler = sig == SIGPIPE || sig == SIGXFSZ ? SIG_IGN
                         : sig == SIGTSTP                 ? onStop
                         : isAmong(kFaultSignals, sig)    ? onFatal
                                                          : onSignal;
        if (sigaction(sig, &act, &gSaved.old[i]) == 0) gSaved.installed[i] = true;
    }
}

HostSignals::~HostSignals() {
    for (int i = kCaughtCount - 1; i >= 0; --i)
        if (gSaved.installed[i])
            sigaction(kCaught[static_cast<std::size_t>(i)], &gSaved.old[i], nullptr);
    gRestore = nullptr;
    gWritePipe = -1;
    ::close(gSaved.pipe[0]);
    ::close(gSaved.pipe[1]);
    gSaved.pipe[0] = gSaved.pipe[1] = -1;
    gInstalled = false;
}

int HostSignals::wakeFd() const {
    return gSaved.pipe[0];
}

void HostSignals::dispatch() {
    char buffer[64];
    while (::read(gSaved.pipe[0], buffer, sizeof buffer) > 0) {
    }
    gAny = 0;
    if (const int sig = gEnd; sig != 0 && !endDelivered_) {
        endDelivered_ = true;
        throw EndAtOnce{sig};
    }
    if (gInterrupt != 0) {
        gInterrupt = 0;
        ++breaksDelivered_;
        if (breakHandler_) breakHandler_();
    }
    if (gRepaint != 0) {
        gRepaint = 0;
        if (repaintHook_) repaintHook_();
    }
}

void HostSignals::poll() {
    if (gAny != 0) dispatch();
}

int HostSignals::endSignal() const {
    return gEnd;
}

unsigned long HostSignals::breaks() const {
    return breaksDelivered_ + (gInterrupt != 0 ? 1 : 0) + (breakKeys_ ? breakKeys_() : 0);
}

void HostSignals::setBreakKeys(std::function<unsigned long()> count) {
    breakKeys_ = std::move(count);
}

void HostSignals::setBeforeWait(std::function<void()> hook) {
    beforeWait_ = std::move(hook);
}

void HostSignals::beforeWait() const {
    if (beforeWait_) beforeWait_();
}

void HostSignals::setBreakHandler(std::function<void()> handler) {
    breakHandler_ = std::move(handler);
}

void HostSignals::setRepaintHook(std::function<void()> hook) {
    repaintHook_ = std::move(hook);
}

void HostSignals::setEmergencyRestore(void (*restore)()) {
    gRestore = restore;
}

}  // namespace brenk::platform::host
