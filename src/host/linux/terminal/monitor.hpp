// What mirrors video memory to the user: a terminal renderer, or nothing when standard output
// is not a terminal. The host calls refresh() before it waits for a key, now and then while
// output goes on, and at the end of the run.
#pragma once

namespace brenk::platform::host {

class Monitor {
  public:
    virtual ~Monitor() = default;
    // Draws what changed since the last refresh.
    virtual void refresh() = 0;
    // Draws everything again (start, resume after Ctrl+Z, window change).
    virtual void repaint() = 0;
    // The run is over: last refresh, cursor left below the display's last text row in use,
    // terminal modes given back. Returns a note for standard error ("" for none), e.g. that
    // the terminal was too small and the display was clipped.
    virtual const char* finish() = 0;
    // The program is about to stop (Ctrl+Z): cursor visible with its plain shape, left below
    // the display, so the shell can write; a repaint() draws everything again on resume.
    virtual void suspend() {}
};

}  // namespace brenk::platform::host
