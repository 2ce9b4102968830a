// The classic screen: brenk-report's own run on a pseudo-terminal, its output and keys carried
// over a WebSocket to a terminal emulator in the page. The pseudo-terminal's size is the
// display's, 80 columns by 25 rows; the run's directory is the session's, its drive 0.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct mg_context;
struct mg_connection;

namespace brenk::web {

class Children;
class Session;

class Classics {
  public:
    using Admit = std::function<std::shared_ptr<Session>(const mg_connection*)>;
    using Command = std::function<std::vector<std::string>(Session&)>;

    // At most `most` runs at once.
    Classics(Children& children, std::size_t most) : children_(children), most_(most) {}
    ~Classics();
    Classics(const Classics&) = delete;
    Classics& operator=(const Classics&) = delete;

    // Serves /classic?session=ID: `admit` gives the session of a request the guard lets pass.
    void install(mg_context* context, Admit admit, Command command, std::chrono::seconds timeout);
    // Ends every run and waits for their threads.
    void endAll();

    struct Run;

  private:
    friend struct Callbacks;
    Children& children_;
    std::size_t most_;
    Admit admit_;
    Command command_;
    std::chrono::seconds timeout_{1800};
    std::mutex mutex_;
    std::vector<std::shared_ptr<Run>> runs_;
};

}  // namespace brenk::web
