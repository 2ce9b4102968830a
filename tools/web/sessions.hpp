// The sessions of the page: each one a directory of its own inside the server's private
// directory, named by the server; a client holds only the session's random id. Bounded in
// number; one run at a time in each; removed when the client ends it, after an idle time, and
// when the server stops.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace brenk::web {

// A fresh random id of 32 hexadecimal digits (128 bits from the kernel's generator).
std::string randomHex(std::size_t bytes);

struct ImportChoices {
    std::string encoding;  // "" found from the bytes, else a name --encoding takes
    bool transliterate = false;
    bool truncate = false;
    bool ignoreExtraColumns = false;
};

class Session {
  public:
    Session(std::string id, std::filesystem::path directory);
    ~Session();  // removes the directory
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::string& id() const { return id_; }
    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path file(std::string_view name) const { return directory_ / name; }

    // Held for the length of a run: one run of a session at a time.
    std::mutex& runLock() { return run_; }

    void touch();
    std::chrono::steady_clock::time_point lastUsed() const;

    // What was uploaded and how it was read; guarded by the run lock.
    std::string uploadName;  // the name the client gave, for what the page shows
    bool scoreFileUploaded = false;
    bool hasUpload = false;
    ImportChoices choices;
    // Whether the classic screen runs for this session (one at a time).
    std::atomic<bool> classicRunning{false};

  private:
    std::string id_;
    std::filesystem::path directory_;
    std::mutex run_;
    std::atomic<std::int64_t> lastUsed_;
};

class Sessions {
  public:
    // Makes the server's private directory (mode 0700) under `parent`.
    Sessions(const std::filesystem::path& parent, std::size_t most);
    ~Sessions();  // every session, and the private directory, removed
    Sessions(const Sessions&) = delete;
    Sessions& operator=(const Sessions&) = delete;

    // A new session, or none when there are `most` already.
    std::shared_ptr<Session> create();
    std::shared_ptr<Session> find(const std::string& id);
    void end(const std::string& id);
    // Ends the sessions unused for longer than `idle` that have no run in progress.
    void expire(std::chrono::steady_clock::duration idle);
    void endAll();
    std::size_t count();
    const std::filesystem::path& root() const { return root_; }

  private:
    std::filesystem::path root_;
    std::size_t most_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Session>> sessions_;
    std::size_t made_ = 0;
};

}  // namespace brenk::web
