// A host errno as the disk sees it. A failure of the disk is sorted into the platform's
// critical-error classes:
//   write protect (code 0, "Disk Write Protect"): EROFS, EACCES, EPERM, ETXTBSY: the host
//     refuses access to the disk or the file;
//   drive not ready (code 2, "Disk not Ready"): a drive letter that is not mapped, a drive
//     directory that is missing or is no directory, and ENXIO, ENODEV, ENOMEDIUM, EBUSY,
//     EAGAIN, ETIMEDOUT, ESTALE, ENOTCONN, ECONNREFUSED, ECONNRESET, EHOSTDOWN, EHOSTUNREACH,
//     ENETDOWN, ENETUNREACH, ENOLINK: the medium or the path to it is not there right now;
//   media error (code 0Bh read fault while reading, 0Ch general failure otherwise, both "Disk
//     Media Error"): EIO and every other errno.
// What is no failure of the disk but of the name is answered as the platform answers it: not
// found (ENOENT, ELOOP, EXDEV, EISDIR, ENAMETOOLONG, EINVAL, EILSEQ, ENOTDIR), and for a create
// also no room (EEXIST, ENOSPC, EDQUOT, EMFILE, ENFILE), which the system reports as "Too many
// files".
#pragma once

#include <cstdint>

namespace brenk::platform::host {

// The platform's critical-error codes the host's failures are sorted into.
inline constexpr std::uint8_t kWriteProtect = 0x00;
inline constexpr std::uint8_t kDriveNotReady = 0x02;
inline constexpr std::uint8_t kReadFault = 0x0B;
inline constexpr std::uint8_t kGeneralFailure = 0x0C;

// The critical-error code for a host errno met while reading (read = true) or while opening or
// creating a file.
std::uint8_t criticalErrorCode(int error, bool read);

// Whether an errno says the name is not there (or not usable as a plain file): not found.
bool nameNotFound(int error);

// Whether an errno is one that a create answers with "no room".
bool noRoom(int error);

}  // namespace brenk::platform::host
