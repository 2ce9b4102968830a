#include "scores/input_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/replace_file.hpp"
#include "scores/words.hpp"

namespace brenk::scores {

namespace {

std::string failure(const std::string& path, int error) {
    return shownPath(path) + ": " + std::strerror(error);
}

class Descriptor {
  public:
    // `probe`: the open does not wait (for a FIFO without a writer); only a regular file is
    // read after such an open.
    Descriptor(const std::string& path, bool probe)
        : fd_(path == "-" ? STDIN_FILENO
                          : ::open(path.c_str(),
                                   O_RDONLY | O_NOCTTY | O_CLOEXEC | (probe ? O_NONBLOCK : 0))),
          owned_(path != "-") {}
    // Standard input stays open, since this object did not open it.
    ~Descriptor() {
        if (owned_ && fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
    bool owned_;
};

// Reads until the end or until more than `limit` bytes came; keeps at most `limit` of them.
std::optional<std::string> readUpTo(int fd, const std::string& path, std::size_t limit,
                                    Input& input, std::uint64_t& total) {
    std::vector<std::uint8_t> chunk(1 << 16);
    total = 0;
    // One byte beyond the limit is asked for, so that an input of exactly `limit` bytes can be
    // told from a longer one.
    while (total <= limit) {
        const std::size_t want = std::min<std::uint64_t>(chunk.size(), limit + 1 - total);
        const ssize_t n = ::read(fd, chunk.data(), want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure(path, errno);
        }
        if (n == 0) break;
        total += static_cast<std::uint64_t>(n);
        // With a limit of 100 and 90 bytes held, at most 11 are requested; if 11 come, 10 are kept
        // and total becomes 101, which ends the loop.
        const std::size_t keep =
            std::min(static_cast<std::size_t>(n), limit - std::min(limit, input.bytes.size()));
        input.bytes.insert(input.bytes.end(), chunk.begin(),
                           chunk.begin() + static_cast<std::ptrdiff_t>(keep));
    }
    return std::nullopt;
}

// The opened file's status.
std::optional<std::string> openInput(const std::string& path, const Descriptor& fd, Input& input) {
    // This is the errno left by the open in Descriptor's constructor, so nothing that may change
    // errno can come between the two.
    if (fd.get() < 0) return failure(path, errno);
    if (::fstat(fd.get(), &input.status) != 0) return failure(path, errno);
    if (S_ISDIR(input.status.st_mode)) return failure(path, EISDIR);
    return std::nullopt;
}

}  // namespace

std::string shownPath(const std::string& path) {
    return path == "-" ? "(standard input)" : path;
}

std::optional<std::string> readWhole(const std::string& path, std::size_t limit, Input& input) {
    const Descriptor fd(path, false);
    if (auto error = openInput(path, fd, input)) return error;
    std::uint64_t total = 0;
    if (auto error = readUpTo(fd.get(), path, limit, input, total)) return error;
    // input.bytes already holds the first `limit` bytes here, so a caller must not use them after
    // the error.
    if (total > limit)
        return shownPath(path) + ": larger than " + grouped(limit) + " bytes; not read";
    input.size = total;
    return std::nullopt;
}

std::optional<std::string> readScoreFile(const std::string& path, std::size_t limit, Input& input) {
    const Descriptor fd(path, true);
    if (auto error = openInput(path, fd, input)) return error;
    const bool regular = S_ISREG(input.status.st_mode);
    if (path != "-" && !regular)
        return path + " is " + base::fileKindName(input.status.st_mode) +
               ", not a regular file: the report opens only a regular file as its score file";
    std::uint64_t total = 0;
    if (auto error = readUpTo(fd.get(), path, limit, input, total)) return error;
    if (regular) {
        // The length comes from the status, not from the bytes read: a 3,000-byte file under a
        // limit of 1,000 gives size 3,000 with 1,000 bytes kept, and cut stays false.
        input.size = static_cast<std::uint64_t>(input.status.st_size);
    } else {
        input.cut = total > limit;
        input.size = total;
    }
    return std::nullopt;
}

std::string spreadsheetRefusalFor(base::Contents contents, const std::string& path) {
    if (path == "-") return base::spreadsheetRefusal(contents, shownPath(path), "-", "SCORES.DAT");
    const std::filesystem::path file(path);
    const std::string made =
        (file.parent_path() / base::scoreFileNameFor(file.filename().string())).string();
    return base::spreadsheetRefusal(contents, path, path, made);
}

}  // namespace brenk::scores
