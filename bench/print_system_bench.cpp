// Streams a document of N MiB (argument, default 64) as one print job to a private print server
// (the tests' cupsd, see tests/support/cups_server.hpp) in 64 KiB writes, and prints the time
// from the first write to the server's answer at the finish, the rate, and the peak memory of
// this process. Run it with two sizes to see that memory does not grow with the document:
//   build/release/bench/print_system_bench 1
//   build/release/bench/print_system_bench 256
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "print_system/print_system.hpp"
#include "support/cups_server.hpp"

int main(int argc, char** argv) {
    using namespace brenk::page_printers;
    const long mib = argc > 1 ? std::atol(argv[1]) : 64;
    if (std::string why = brenk::test::CupsServer::cannotRunHere(); !why.empty()) {
        std::fprintf(stderr, "no private print server: %s\n", why.c_str());
        return 1;
    }
    brenk::test::CupsServer server;
    FoundPrintDestination found =
        brenk::test::onFreshThread([] { return findPrintDestination(std::string("brenk"), {}); });
    if (!found.destination) {
        std::fprintf(stderr, "%s\n", found.error.c_str());
        return 1;
    }
    PrintJob job(std::move(*found.destination));
    std::vector<std::uint8_t> piece(64 * 1024, 0x25);
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < mib * 16; ++i)
        if (job.write(piece) != 0) {
            std::fprintf(stderr, "%s\n", job.failure().c_str());
            return 1;
        }
    const PrintJobEnd end = job.finish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (end.outcome != PrintJobEnd::Outcome::Queued) {
        std::fprintf(stderr, "%s\n", end.line.c_str());
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld MiB in %.3f s: %.1f MiB/s; peak memory %ld KiB\n", mib, seconds,
                static_cast<double>(mib) / seconds, usage.ru_maxrss);
    return 0;
}
