// How the printer ports let the host's signals in: the host is asked to deliver what came
// before a port is initialised, every kPollEvery bytes sent and whenever a signal comes while
// a sink or a printer file's lock is waited for, so a SIGTERM in the middle of a long report
// ends it at once. Once the run ends at once (an ending signal came), nothing is waited for.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "base/file_sink.hpp"

namespace brenk::platform::host {

class PrinterSignals {
  public:
    // Bytes sent between two looks for signals.
    static constexpr int kPollEvery = 4096;

    void setPoll(std::function<void()> poll) { poll_ = std::move(poll); }
    // wakeFd: readable when a signal has come (-1 for none); ending: whether the run ends at
    // once; breaks: how many times the break key has been pressed (a wait during which the
    // count grows gives up); beforeWait: called when a wait begins, to draw the display first.
    void setSignals(int wakeFd, std::function<bool()> ending,
                    std::function<unsigned long()> breaks = {},
                    std::function<void()> beforeWait = {}) {
        wakeFd_ = wakeFd;
        ending_ = std::move(ending);
        breaks_ = std::move(breaks);
        beforeWait_ = std::move(beforeWait);
    }

    // Delivers what came (it may end the run at once: the host's poll throws then).
    void poll() const {
        if (poll_) poll_();
    }
    bool endingAtOnce() const { return ending_ && ending_(); }

    // One byte is sent: every kPollEvery bytes, a look for signals.
    void countByte() {
        if (--untilPoll_ == 0) {
            untilPoll_ = kPollEvery;
            poll();
        }
    }
    // A look for signals now, ahead of the count, which starts again.
    void pollNow() {
        untilPoll_ = kPollEvery;
        poll();
    }
    // Bytes that may still be counted before the next look, the one that looks included: at
    // least 1, so the first byte looks.
    int untilPoll() const { return untilPoll_; }
    // Bytes counted in one go (the lane's), none of them the one that looks.
    void countBytes(int bytes) { untilPoll_ -= bytes; }

    // How the ports' sinks wait: for at most `timeout`, the signals delivered meanwhile, and
    // not at all once the run ends at once.
    base::SinkWaits sinkWaits(std::chrono::milliseconds timeout) const {
        return base::SinkWaits{timeout,
                               wakeFd_,
                               [this] { poll(); },
                               [this] { return endingAtOnce(); },
                               breaks_
                                   ? std::function<unsigned long()>([this] { return breaks_(); })
                                   : std::function<unsigned long()>(),
                               [this] {
                                   if (beforeWait_) beforeWait_();
                               }};
    }

  private:
    std::function<void()> poll_;
    int wakeFd_ = -1;
    std::function<bool()> ending_;
    std::function<unsigned long()> breaks_;
    std::function<void()> beforeWait_;
    int untilPoll_ = 1;
};

}  // namespace brenk::platform::host
