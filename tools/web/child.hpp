// The project's programs run for a page: an argument vector (never a shell), in a directory the
// server made, standard input /dev/null, standard output and error kept up to a bound, in a
// process group of their own that is ended when the run takes longer than its time-out or the
// server is told to stop.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace brenk::web {

struct ChildResult {
    int exitCode = -1;  // the exit status, or -1 when it was ended by a signal
    int signal = 0;     // the signal that ended it
    bool timedOut = false;
    bool cutShort = false;   // ended because the server is stopping
    std::string out;         // standard output, at most `outputLimit` bytes
    std::string err;         // standard error, the same
    std::string startError;  // why it could not start, "" when it did
};

// The runs in progress, so that a stopping server can end them all; and the count of them.
class Children {
  public:
    // Sends SIGTERM to every group, then SIGKILL after `grace`; no new run starts after this.
    void stopAll(std::chrono::milliseconds grace);
    bool stopping();

    bool enter(pid_t group);
    void leave(pid_t group);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<pid_t> groups_;
    bool stopping_ = false;
};

struct ChildRequest {
    std::vector<std::string> argv;         // argv[0] is the program's path
    std::string directory;                 // the working directory
    std::vector<std::string> environment;  // NAME=VALUE added to the server's own
    std::chrono::milliseconds timeout{60000};
    std::size_t outputLimit = 1u << 20;
};

ChildResult runChild(const ChildRequest& request, Children& children);

}  // namespace brenk::web
