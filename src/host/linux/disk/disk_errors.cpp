#include "host/linux/disk/disk_errors.hpp"

#include <cerrno>

namespace brenk::platform::host {

std::uint8_t criticalErrorCode(int error, bool read) {
    switch (error) {
        case EROFS:
        case EACCES:
        case EPERM:
        case ETXTBSY:
            return kWriteProtect;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
        case EBUSY:
        case EAGAIN:
        case ETIMEDOUT:
        case ESTALE:
        case ENOTCONN:
        case ECONNREFUSED:
        case ECONNRESET:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ENOLINK:
            return kDriveNotReady;
        default:
            return read ? kReadFault : kGeneralFailure;
    }
}

bool nameNotFound(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case EXDEV:
        case EISDIR:
        case ENAMETOOLONG:
        case EINVAL:
        case EILSEQ:
            return true;
        default:
            return false;
    }
}

bool noRoom(int error) {
    switch (error) {
        case EEXIST:
        case ENOSPC:
        case EDQUOT:
        case EMFILE:
        case ENFILE:
            return true;
        default:
            return false;
    }
}

}  // namespace brenk::platform::host
