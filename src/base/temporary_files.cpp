// The temporary files that an ending signal removes sit in a small table of this file: a signal
// handler can reach only process-wide state, so the table is the one thing of the replacements
// that lives outside their objects. A slot is claimed by a replacement for its temporary file's
// path and given back when the file is renamed or removed; the handler reads only slots marked
// ready.
#include "base/temporary_files.hpp"

#include <limits.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <iterator>

#include "base/signal_sets.hpp"

namespace brenk::base {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler reads the slots");

struct TemporarySlot {
    std::atomic<bool> claimed{false};
    std::atomic<bool> ready{false};
    char path[PATH_MAX] = {};
};

// A program replaces one file at a time or a few; a replacement that finds no free slot still
// works, only without the removal on a signal.
std::array<TemporarySlot, 16> gTemporaries;

}  // namespace

int claimTemporarySlot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (std::size_t i = 0; i < gTemporaries.size(); ++i) {
        bool expected = false;
        if (!gTemporaries[i].claimed.compare_exchange_strong(expected, true)) continue;
        std::memcpy(gTemporaries[i].path, path.c_str(), path.size() + 1);
        gTemporaries[i].ready.store(true);
        return static_cast<int>(i);
    }
    return -1;
}

void releaseTemporarySlot(int slot) {
    if (slot < 0) return;
    auto& s = gTemporaries[static_cast<std::size_t>(slot)];
    s.ready.store(false);
    s.claimed.store(false);
}

void removeTemporaryFiles() noexcept {
    for (TemporarySlot& slot : gTemporaries)
        if (slot.ready.load()) ::unlink(slot.path);
}

namespace {

// Every signal that ends a process: the ending and fault signals, the break and a broken pipe.
constexpr std::size_t kCleanedUpCount = std::size(kEndingSignals) + std::size(kFaultSignals) + 2;
constexpr std::array<int, kCleanedUpCount> kCleanedUp = [] {
    std::array<int, kCleanedUpCount> all{SIGINT, SIGPIPE};
    std::size_t n = 2;
    for (const int sig : kEndingSignals) all[n++] = sig;
    for (const int sig : kFaultSignals) all[n++] = sig;
    return all;
}();
static_assert(kCleanedUpCount + 1 == TemporaryFileCleanup::kSignals);

void removeAndEnd(int sig) {
    removeTemporaryFiles();
    // SA_RESETHAND gave the signal its default action back and SA_NODEFER left it unblocked:
    // raising it again ends the process by it.
    ::raise(sig);
}

}  // namespace

TemporaryFileCleanup::TemporaryFileCleanup() {
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    std::size_t n = 0;
    for (const int sig : kCleanedUp) {
        // A signal the program was started with ignored (nohup, a background job's SIGINT)
        // stays ignored.
        sigaction(sig, nullptr, &previous_[n]);
        if (previous_[n++].sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previous_[n]);
}

TemporaryFileCleanup::~TemporaryFileCleanup() {
    std::size_t n = 0;
    for (const int sig : kCleanedUp) sigaction(sig, &previous_[n++], nullptr);
    sigaction(SIGXFSZ, &previous_[n], nullptr);
}

EndingSignalsHeld::EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int sig : kCleanedUp) sigaddset(&held, sig);
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() {
    ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace brenk::base
