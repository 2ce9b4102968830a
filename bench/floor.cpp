// The floor a whole run is measured against: the host's work of a run that fetches every block
// on its own. It reads the score file block by block (records of 80 bytes out of 128-byte
// blocks, one pread per block a record touches, for records 1 to count + 1 as the record loop
// does) and writes the report's bytes, taken from a real run's printer file, in 64 KiB writes.
// Prints the time of that work in milliseconds. (The host's file service reads a window of
// many blocks at a time, so a run can take less than this floor.)
//   brenk-bench-floor SCORES.DAT PRINTED OUTPUT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: brenk-bench-floor SCORES.DAT PRINTED OUTPUT\n");
        return 2;
    }
    std::ifstream printedFile(argv[2], std::ios::binary);
    const std::vector<char> printed(std::istreambuf_iterator<char>(printedFile),
                                    std::istreambuf_iterator<char>{});

    const auto start = std::chrono::steady_clock::now();
    const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    const int out = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) {
        std::perror("open");
        return 1;
    }
    struct stat st {};
    ::fstat(in, &st);
    const auto length = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t count = (length + 40) / 80;

    constexpr std::uint64_t kBlock = 128;
    constexpr std::uint64_t kRecord = 80;
    unsigned char block[kBlock];
    unsigned char record[kRecord];
    std::uint64_t checksum = 0;
    for (std::uint64_t n = 1; n <= count + 1; ++n) {
        const std::uint64_t first = (n - 1) * kRecord;
        const std::uint64_t last = first + kRecord - 1;
        for (std::uint64_t b = first / kBlock; b <= last / kBlock; ++b) {
            std::memset(block, 0, sizeof block);
            const ssize_t got = ::pread(in, block, kBlock, static_cast<off_t>(b * kBlock));
            if (got < 0) {
                std::perror("pread");
                return 1;
            }
            const std::uint64_t from = std::max(first, b * kBlock);
            const std::uint64_t to = std::min(last + 1, (b + 1) * kBlock);
            std::memcpy(record + (from - first), block + (from - b * kBlock), to - from);
        }
        checksum += record[0] + record[kRecord - 1];
    }

    constexpr std::size_t kChunk = 64 * 1024;
    for (std::size_t at = 0; at < printed.size();) {
        const std::size_t n = std::min(kChunk, printed.size() - at);
        const ssize_t put = ::write(out, printed.data() + at, n);
        if (put <= 0) {
            std::perror("write");
            return 1;
        }
        at += static_cast<std::size_t>(put);
    }
    ::close(out);
    ::close(in);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f %llu\n", ms, static_cast<unsigned long long>(checksum & 1));
    return 0;
}
