// The host's signals as the PC's interrupts: SIGINT is the break interrupt; SIGTERM, SIGHUP and
// every other signal from outside whose default is to end the process (SIGUSR1, SIGALRM, ...)
// end the run at once; SIGWINCH and SIGCONT ask for a full repaint; SIGPIPE and SIGXFSZ are
// ignored so a printer pipe reports EPIPE and a printer file past the size limit EFBIG; SIGQUIT,
// a fault or an abort give the terminal back and end the process by the signal. Handlers only
// note the signal and write to a self-pipe; the platform delivers them from its service calls
// (dispatch).
#pragma once

#include <csignal>
#include <functional>

#include "platform/services.hpp"

namespace brenk::platform::host {

class HostSignals {
  public:
    HostSignals();   // installs the handlers
    ~HostSignals();  // gives the previous handlers back
    HostSignals(const HostSignals&) = delete;
    HostSignals& operator=(const HostSignals&) = delete;

    // Readable whenever a signal has come and not yet been dispatched (for poll()).
    int wakeFd() const;
    // Delivers what came: SIGINT calls the break handler; an ending signal throws EndAtOnce
    // (once); SIGWINCH and SIGCONT call the repaint hook.
    void dispatch();
    // dispatch() when anything has come; cheap enough to call from every service call.
    void poll();
    // The ending signal that has come (delivered or not yet), 0 for none: whatever waits on the
    // host stops waiting once there is one.
    int endSignal() const;

    // How many times the break key has come so far: the break interrupt (SIGINT), delivered
    // or not yet, and the terminal's Ctrl+C that the keyboard counts while the run reads no
    // key (setBreakKeys). A wait on the host gives up when it grows while it waits.
    unsigned long breaks() const;
    void setBreakKeys(std::function<unsigned long()> count);

    void setBreakHandler(std::function<void()> handler);
    // What brings the display up to date before the host waits for a printer (none before
    // the display is made), and the call that does it.
    void setBeforeWait(std::function<void()> hook);
    void beforeWait() const;
    void setRepaintHook(std::function<void()> hook);
    // Called from the signal handler itself (async-signal-safe work only) before the process
    // stops or ends: restores the terminal modes.
    void setEmergencyRestore(void (*restore)());

  private:
    std::function<void()> breakHandler_;
    std::function<void()> repaintHook_;
    std::function<void()> beforeWait_;
    std::function<unsigned long()> breakKeys_;
    unsigned long breaksDelivered_ = 0;
    bool endDelivered_ = false;  // EndAtOnce is thrown once; the end is then under way
};

}  // namespace brenk::platform::host
