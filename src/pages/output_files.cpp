#include "pages/output_files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/quiet_write.hpp"

namespace brenk::pages {

namespace {

// The directory part of a path ("." for a bare name, "/" for a name in the root).
std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string randomSuffix() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        const auto seed =
            static_cast<unsigned long>(::getpid()) ^
            static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(seed >> (i * 7));
    }
    std::string suffix;
    for (const unsigned char b : bytes) suffix += kLetters[b % (sizeof kLetters - 1)];
    return suffix;
}

bool isWritable(const std::string& path, int mode) {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

// Why a directory cannot take a new file, or "".
std::string directoryProblem(const std::string& directory) {
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0) {
        if (errno == ENOENT) return "the directory " + directory + " does not exist";
        return "the directory " + directory + " cannot be used: " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return directory + " is not a directory";
    if (!isWritable(directory, W_OK | X_OK)) {
        if (errno == EROFS) return "the directory " + directory + " is on a read-only file system";
        return "the directory " + directory + " is not writable";
    }
    return "";
}

}  // namespace

// ---- DescriptorSink -----------------------------------------------------------------------

DescriptorSink::DescriptorSink(int fd, std::chrono::milliseconds stallLimit)
    : fd_(fd), stallLimit_(stallLimit) {}

int DescriptorSink::drain(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = base::writeQuietly(fd_, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd_, POLLOUT, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(stallLimit_.count()));
            if (ready > 0) continue;
            if (ready < 0 && errno == EINTR) continue;
            return ready == 0 ? ETIMEDOUT : errno;
        }
        return n < 0 ? errno : EIO;
    }
    return 0;
}

int DescriptorSink::write(std::span<const std::uint8_t> bytes) {
    if (failure_ != 0) return failure_;
    if (!prepared_) {
        prepared_ = true;
        failure_ = prepare();
        if (failure_ != 0) return failure_;
        buffer_.reserve(kBufferBytes);
    }
    if (buffer_.size() + bytes.size() > kBufferBytes) {
        if (flush() != 0) return failure_;
        if (bytes.size() >= kBufferBytes) {
            failure_ = drain(bytes.data(), bytes.size());
            return failure_;
        }
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return 0;
}

int DescriptorSink::flush() {
    if (failure_ != 0 || buffer_.empty()) return failure_;
    failure_ = drain(buffer_.data(), buffer_.size());
    buffer_.clear();
    return failure_;
}

// ---- ReplacedFile -------------------------------------------------------------------------

ReplacedFile::ReplacedFile(std::string path, std::chrono::milliseconds stallLimit)
    : DescriptorSink(-1, stallLimit), path_(std::move(path)) {}

ReplacedFile::~ReplacedFile() {
    if (!done_) abandon();
}

int ReplacedFile::prepare() {
    opened_ = true;
    target_ = path_;
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // The file the link points to is replaced; the link stays.
        char resolved[PATH_MAX];
        if (::realpath(path_.c_str(), resolved)) target_ = resolved;
    }
    if (::stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        return fd_ < 0 ? errno : 0;
    }
    const std::string prefix = directoryOf(target_) + "/." + baseNameOf(target_) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + randomSuffix();
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temporary_ = name;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

void ReplacedFile::closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void ReplacedFile::abandon() {
    done_ = true;
    closeFile();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

int ReplacedFile::commit() {
    if (done_) return failure_;
    if (!opened_) {
        done_ = true;
        return 0;
    }
    if (flush() == 0 && !temporary_.empty() && ::fsync(fd_) != 0) failure_ = errno;
    if (failure_ == 0 && fd_ >= 0 && ::close(fd_) != 0) failure_ = errno;
    fd_ = -1;
    if (failure_ == 0 && !temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0)
        failure_ = errno;
    if (failure_ == 0) temporary_.clear();
    abandon();
    return failure_;
}

// ---- AppendedFile -------------------------------------------------------------------------

AppendedFile::AppendedFile(std::string path, std::string separator,
                           std::chrono::milliseconds stallLimit)
    : DescriptorSink(-1, stallLimit), path_(std::move(path)), separator_(std::move(separator)) {}

AppendedFile::~AppendedFile() {
    close();
}

int AppendedFile::prepare() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                 0666);
    if (fd_ < 0) return errno;
    struct stat st {};
    if (!separator_.empty() && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        return DescriptorSink::write(
            {reinterpret_cast<const std::uint8_t*>(separator_.data()), separator_.size()});
    return 0;
}

int AppendedFile::close() {
    flush();
    if (fd_ >= 0 && ::close(fd_) != 0 && failure_ == 0) failure_ = errno;
    fd_ = -1;
    return failure_;
}

// ---- checkDestination ---------------------------------------------------------------------

std::string checkDestination(const std::string& path, Destination kind) {
    if (path.empty()) return "no file name given";
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return path + " is a directory";
        // A file that is written in place (appended to, or a FIFO or device) must take bytes.
        if (kind == Destination::Appended || !S_ISREG(st.st_mode)) {
            if (!isWritable(path, W_OK)) return path + " is not writable";
            return "";
        }
    } else if (errno != ENOENT) {
        if (errno == ENOTDIR) return directoryOf(path) + " is not a directory";
        return path + " cannot be used: " + std::strerror(errno);
    }
    // A new file, or one replaced by a renamed one: the directory must take it.
    std::string target = path;
    char resolved[PATH_MAX];
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
        ::realpath(path.c_str(), resolved))
        target = resolved;
    return directoryProblem(directoryOf(target));
}

}  // namespace brenk::pages
