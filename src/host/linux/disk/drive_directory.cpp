#include "host/linux/disk/drive_directory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "host/linux/names/host_file_names.hpp"

namespace brenk::platform::host {

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

int openBeneath(int dirfd, const std::string& name, int flags) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, dirfd, name.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    return ::openat(dirfd, name.c_str(), flags | O_NOFOLLOW);
}

int openRegular(int dirfd, const std::string& name, struct stat& st) {
    const int fd = openBeneath(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}

void forEachEntry(int dirfd, const std::function<void(const std::string&)>& visit) {
    const int copy = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return;
    }
    ::rewinddir(dir);  // the copy shares its place in the directory with the descriptor
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") visit(name);
    }
    ::closedir(dir);
}

std::vector<std::string> caseInsensitiveMatches(int dirfd, const std::string& codes) {
    std::vector<std::string> found;
    forEachEntry(dirfd, [&](const std::string& candidate) {
        if (sameCodesIgnoringCase(nameCodes(candidate), codes)) found.push_back(candidate);
    });
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace brenk::platform::host
