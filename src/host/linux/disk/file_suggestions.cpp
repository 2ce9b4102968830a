#include "host/linux/disk/file_suggestions.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "base/cp437.hpp"
#include "base/file_contents.hpp"
#include "host/linux/disk/drive_directory.hpp"
#include "host/linux/names/host_file_names.hpp"

namespace brenk::platform::host {

std::size_t nameDistance(std::string_view a, std::string_view b) {
    const auto same = [](char x, char y) {
        return base::cp437Upper(static_cast<std::uint8_t>(x)) ==
               base::cp437Upper(static_cast<std::uint8_t>(y));
    };
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

std::vector<std::string> filesOfWholeRecords(int dirfd, std::uint64_t recordBytes) {
    std::vector<std::string> names;
    if (recordBytes == 0) return names;
    forEachEntry(dirfd, [&](const std::string& name) {
        struct stat st {};
        if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size <= 0 || static_cast<std::uint64_t>(st.st_size) % recordBytes != 0)
            return;
        // A size alone makes no score file (a log of 800 bytes): its first bytes must be records,
        // not text. One that cannot be read is none the report could read either.
        const Descriptor file(::openat(dirfd, name.c_str(),
                                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return;
        if (base::contentsOf(file.get()) == base::Contents::ScoreRecords) names.push_back(name);
    });
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> similarNames(int dirfd, const std::string& spelled) {
    std::vector<std::pair<std::size_t, std::string>> near;
    const std::string codes = nameCodes(spelled);
    forEachEntry(dirfd, [&](const std::string& candidate) {
        if (candidate == spelled) return;
        const std::size_t distance = nameDistance(nameCodes(candidate), codes);
        struct stat st {};
        if (distance <= 2 && ::fstatat(dirfd, candidate.c_str(), &st, 0) == 0 &&
            S_ISREG(st.st_mode) && st.st_size > 0)
            near.emplace_back(distance, candidate);
    });
    std::sort(near.begin(), near.end());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < near.size() && i < 3; ++i) names.push_back(near[i].second);
    return names;
}

}  // namespace brenk::platform::host
