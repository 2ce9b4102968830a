#include "platform/linux/screen_dump.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/cp437.hpp"

namespace brenk::platform::host {

std::string screenDumpText(const VideoMemory& video) {
    std::string out;
    // Reserves three UTF-8 bytes a cell, one newline a row and 32 bytes for the cursor line: 25 *
    // (80 * 3 + 1) + 32 = 6057 at 80 columns.
    out.reserve(static_cast<std::size_t>(kRows) * (video.width() * 3 + 1) + 32);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < video.width(); ++c) {
            const std::uint8_t code = video.cell(r, c).ch;
            base::appendUtf8(out, code == 0 ? U' ' : base::cp437ToUnicode(code));
        }
        out.push_back('\n');
    }
    out += "cursor " + std::to_string(video.cursorRow() + 1) + " " +
           std::to_string(video.cursorColumn() + 1) +
           (video.cursorVisible() ? " shown\n" : " hidden\n");
    return out;
}

std::string writeScreenDump(const VideoMemory& video, const std::filesystem::path& path) {
    const std::string text = screenDumpText(video);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return "cannot write the screen dump " + path.string() + ": " + std::strerror(errno);
    std::size_t done = 0;
    int err = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
    if (err != 0)
        return "cannot write the screen dump " + path.string() + ": " + std::strerror(err);
    return "";
}

}  // namespace brenk::platform::host
