// A go-between for a program and a test's private print server (cups_server.hpp): it listens on
// a Unix socket of its own and passes every byte of every connection on to the server's socket
// and back, but for what a test asks it to do to the requests that make a job: hold them back
// (the server never sees them, and the program's request goes unanswered), or answer that the
// job the server made is pending where the server made it held (a server that ignores the
// hold). Its threads end when it is destroyed; it starts no process.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace brenk::test {

class PrintServerGoBetween {
  public:
    PrintServerGoBetween(std::string serverSocket, std::string ownSocket)
        : server_(std::move(serverSocket)), own_(std::move(ownSocket)) {
        if (::pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(own_);
        if (listen_ < 0 ||
            ::bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_, 16) != 0)
            throw std::runtime_error("cannot listen on " + own_);
        accepting_ = std::thread([this] { accept(); });
    }
    ~PrintServerGoBetween() {
        [[maybe_unused]] const ssize_t n = ::write(stop_[1], "x", 1);
        accepting_.join();
        for (std::thread& t : relays_) t.join();
        ::close(listen_);
        ::unlink(own_.c_str());
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    PrintServerGoBetween(const PrintServerGoBetween&) = delete;
    PrintServerGoBetween& operator=(const PrintServerGoBetween&) = delete;

    const std::string& socket() const { return own_; }
    // The requests that make a job are held back from now on.
    void holdJobRequests() { holdJobs_ = true; }
    // A job the server makes held is answered as pending from now on.
    void answerJobsPending() { pending_ = true; }
    // How many requests to make a job were held back.
    int jobRequestsHeld() const { return held_; }

  private:
    static sockaddr_un addressOf(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) throw std::runtime_error("path too long");
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        return address;
    }

    void accept() {
        for (;;) {
            pollfd fds[2] = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents != 0) return;
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            const int upstream = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = addressOf(server_);
            if (upstream < 0 || ::connect(upstream, reinterpret_cast<const sockaddr*>(&address),
                                          sizeof address) != 0) {
                ::close(client);
                if (upstream >= 0) ::close(upstream);
                continue;
            }
            relays_.emplace_back([this, client, upstream] { relay(client, upstream); });
        }
    }

    // Whether the bytes hold the start of a request to make a job: the end of the HTTP header,
    // then an IPP version (1.x or 2.x) and the operation Create-Job (5).
    static bool makesAJob(const std::vector<std::uint8_t>& bytes) {
        static constexpr std::uint8_t kEnd[] = {'\r', '\n', '\r', '\n'};
        for (auto at = std::search(bytes.begin(), bytes.end(), std::begin(kEnd), std::end(kEnd));
             at != bytes.end();
             at = std::search(at + 1, bytes.end(), std::begin(kEnd), std::end(kEnd))) {
            const auto body = at + 4;
            if (bytes.end() - body >= 4 && (body[0] == 1 || body[0] == 2) && body[2] == 0 &&
                body[3] == 5)
                return true;
        }
        return false;
    }

    // The job-state attribute "held" (4) in an answer becomes "pending" (3).
    static void answerPending(std::vector<std::uint8_t>& bytes) {
        static constexpr std::uint8_t kHeld[] = {0x23, 0,   9,   'j', 'o', 'b', '-', 's', 't',
                                                 'a',  't', 'e', 0,   4,   0,   0,   0,   4};
        for (auto at = std::search(bytes.begin(), bytes.end(), std::begin(kHeld), std::end(kHeld));
             at != bytes.end();
             at = std::search(at + 1, bytes.end(), std::begin(kHeld), std::end(kHeld)))
            at[17] = 3;
    }

    void relay(int client, int upstream) {
        bool holding = false;
        std::vector<std::uint8_t> bytes(1 << 16);
        for (;;) {
            pollfd fds[3] = {{client, static_cast<short>(holding ? 0 : POLLIN), 0},
                             {upstream, POLLIN, 0},
                             {stop_[0], POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0) continue;
            if (fds[2].revents != 0) break;
            for (int side = 0; side < 2; ++side) {
                if (fds[side].revents == 0) continue;
                const int from = side == 0 ? client : upstream;
                const int to = side == 0 ? upstream : client;
                const ssize_t n = ::read(from, bytes.data(), bytes.size());
                if (n <= 0) {
                    ::close(client);
                    ::close(upstream);
                    return;
                }
                std::vector<std::uint8_t> piece(bytes.begin(), bytes.begin() + n);
                if (side == 0 && holdJobs_ && makesAJob(piece)) {
                    holding = true;  // this connection's requests go no further
                    ++held_;
                    break;
                }
                if (side == 1 && pending_) answerPending(piece);
                for (std::size_t done = 0; done < piece.size();) {
                    const ssize_t w =
                        ::send(to, piece.data() + done, piece.size() - done, MSG_NOSIGNAL);
                    if (w <= 0) break;
                    done += static_cast<std::size_t>(w);
                }
            }
        }
        ::close(client);
        ::close(upstream);
    }

    std::string server_;
    std::string own_;
    int stop_[2] = {-1, -1};
    int listen_ = -1;
    std::atomic<bool> holdJobs_{false};
    std::atomic<bool> pending_{false};
    std::atomic<int> held_{0};
    std::thread accepting_;
    std::vector<std::thread> relays_;
};

}  // namespace brenk::test
