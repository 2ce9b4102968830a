#include "base/standard_descriptors.hpp"

#include <fcntl.h>

#include <cerrno>

namespace brenk::base {

bool openStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the one just found closed.
        const int opened = ::open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_NOCTTY);
        if (opened != fd) return false;
    }
    return true;
}

}  // namespace brenk::base
