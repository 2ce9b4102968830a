// Opening a file in a drive's directory: every file is opened on a descriptor of the directory
// and resolved beneath it (openat2 with RESOLVE_BENEATH), so a typed name never reaches outside
// it: a symbolic link is followed only while it stays inside the directory (where the kernel
// has no openat2, no symbolic link is followed at all), and only a regular file is taken.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace brenk::platform::host {

// A descriptor closed when it goes.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// Opens `name` in the directory, resolved beneath it: a symbolic link that stays inside the
// directory is followed, one that leads out of it fails with EXDEV. Where the kernel has no
// openat2, no symbolic link is followed (ELOOP).
int openBeneath(int dirfd, const std::string& name, int flags);

// Opens an existing regular file read-only, beneath the directory; -1 with errno set otherwise
// (ENOENT for anything that is not a regular file).
int openRegular(int dirfd, const std::string& name, struct stat& st);

// Calls `visit` with the name of every entry of the directory (but "." and ".."), read through a
// descriptor of its own, so the directory's descriptor is left as it was.
void forEachEntry(int dirfd, const std::function<void(const std::string&)>& visit);

// The names in the directory that stand for the codes `codes` apart from the case of their
// letters, sorted so the choice among several does not depend on the directory's order.
std::vector<std::string> caseInsensitiveMatches(int dirfd, const std::string& codes);

}  // namespace brenk::platform::host
