#include "web/sessions.hpp"

#include <sys/random.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace brenk::web {

namespace {

std::int64_t nowTicks() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

}  // namespace

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    std::size_t got = 0;
    while (got < raw.size()) {
        const ssize_t n = ::getrandom(raw.data() + got, raw.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr std::array<char, 17> kDigits{"0123456789abcdef"};
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char b : raw) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

Session::Session(std::string id, std::filesystem::path directory)
    : id_(std::move(id)), directory_(std::move(directory)), lastUsed_(nowTicks()) {}

Session::~Session() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void Session::touch() {
    lastUsed_ = nowTicks();
}

std::chrono::steady_clock::time_point Session::lastUsed() const {
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(lastUsed_.load()));
}

Sessions::Sessions(const std::filesystem::path& parent, std::size_t most) : most_(most) {
    std::string pattern = (parent / "brenk-web.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error(parent.string() +
                                 ": cannot make a private directory: " + std::strerror(errno));
    root_ = pattern;  // mkdtemp makes it 0700
}

Sessions::~Sessions() {
    endAll();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::shared_ptr<Session> Sessions::create() {
    std::lock_guard lock(mutex_);
    if (sessions_.size() >= most_) return nullptr;
    const std::filesystem::path dir = root_ / ("session-" + std::to_string(++made_));
    if (::mkdir(dir.c_str(), 0700) != 0) return nullptr;
    auto session = std::make_shared<Session>(randomHex(16), dir);
    sessions_.emplace(session->id(), session);
    return session;
}

std::shared_ptr<Session> Sessions::find(const std::string& id) {
    std::lock_guard lock(mutex_);
    const auto it = sessions_.find(id);
    if (it == sessions_.end()) return nullptr;
    it->second->touch();
    return it->second;
}

void Sessions::end(const std::string& id) {
    std::shared_ptr<Session> gone;  // removed outside the lock, once the last user lets go
    std::lock_guard lock(mutex_);
    const auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    gone = std::move(it->second);
    sessions_.erase(it);
}

void Sessions::expire(std::chrono::steady_clock::duration idle) {
    std::vector<std::shared_ptr<Session>> gone;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        Session& s = *it->second;
        std::unique_lock run(s.runLock(), std::try_to_lock);
        if (run.owns_lock() && !s.classicRunning && now - s.lastUsed() > idle) {
            run.unlock();
            gone.push_back(std::move(it->second));
            it = sessions_.erase(it);
        } else {
            ++it;
        }
    }
}

void Sessions::endAll() {
    std::map<std::string, std::shared_ptr<Session>> gone;
    std::lock_guard lock(mutex_);
    gone.swap(sessions_);
}

std::size_t Sessions::count() {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

}  // namespace brenk::web
