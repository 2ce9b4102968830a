#include "platform/linux/drive_directory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "platform/linux/host_file_names.hpp"

namespace brenk::platform::host {

Descriptor::~Descriptor() {
    // After release() the value is -1, so a descriptor handed on is not closed here.
    if (fd_ >= 0) ::close(fd_);
}

int openBeneath(int dirfd, const std::string& name, int flags) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, dirfd, name.c_str(), &how, sizeof how);
    // Only a missing system call leads to the fallback. Any other error, such as EXDEV for a link
    // that leads outside, is the final answer.
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    return ::openat(dirfd, name.c_str(), flags | O_NOFOLLOW);
}

int openRegular(int dirfd, const std::string& name, struct stat& st) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could turn it away.
    const int fd = openBeneath(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after the close, which may change errno itself.
        errno = ENOENT;
        return -1;
    }
    return fd;
}

std::vector<std::string> caseInsensitiveMatches(int dirfd, const std::string& codes) {
    std::vector<std::string> found;
    const int copy = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return found;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return found;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate = entry->d_name;
        if (candidate == "." || candidate == "..") continue;
        if (sameCodesIgnoringCase(nameCodes(candidate), codes)) found.emplace_back(candidate);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace brenk::platform::host
