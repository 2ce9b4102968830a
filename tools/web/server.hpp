// brenk-web's server: civetweb's HTTP and WebSocket server with one guard before every handler
// (the Host names this server, the token is there, a request that changes something comes from
// this server's own page), the page's assets served from the package, and thin handlers that run
// the project's programs for a session.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brenk::web {

struct Config {
    std::string address = "127.0.0.1";  // where to listen
    int port = 0;                       // 0: a free port the system picks
    std::string token;                  // the access token
    bool tokenFromFile = false;
    std::vector<std::string> origins;  // more origins the page is reached by (a proxy's)
    std::optional<std::string> clock;  // --clock for every report
    std::filesystem::path programs;    // where brenk-report, brenk-scores are
    std::filesystem::path assets;      // the page's files
    std::filesystem::path scratch;     // where the private directory is made
    std::size_t maxSessions = 32;
    std::size_t uploadLimit = 8u << 20;
    std::chrono::seconds idle{1800};
    std::chrono::seconds runTimeout{120};
    std::chrono::seconds classicTimeout{1800};
};

class Server {
  public:
    explicit Server(Config config);
    ~Server();  // stops the runs, the server, and removes every session's files
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const;
    // The address to open: with the token, unless it was read from a file.
    std::string address() const;
    // The server's private directory (mode 0700), removed when the server ends.
    std::filesystem::path privateDirectory() const;
    // Ends the sessions that have been idle too long.
    void expireIdle();

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace brenk::web
