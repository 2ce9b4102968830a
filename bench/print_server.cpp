// A private print server for bench/pages.sh: the tests' cupsd (tests/support/cups_server.hpp)
// with one queue, "brenk", whose device is a file. It prints the environment that points a
// print client at it (CUPS_SERVER, HOME, CUPS_SERVERROOT, one NAME=VALUE a line, then "ready"),
// and runs until its standard input ends, then stops the server.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "support/cups_server.hpp"

int main() {
    if (std::string why = brenk::test::CupsServer::cannotRunHere(); !why.empty()) {
        std::fprintf(stderr, "no private print server: %s\n", why.c_str());
        return 1;
    }
    brenk::test::CupsServer server;
    for (const char* name : {"CUPS_SERVER", "HOME", "CUPS_SERVERROOT"})
        std::printf("%s=%s\n", name, std::getenv(name));
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
