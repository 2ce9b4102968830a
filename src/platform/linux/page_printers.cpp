// Loading the page printers' module.
//
// The module is opened with RTLD_NOW (a missing symbol is found at the load, not in the middle
// of a report), RTLD_LOCAL (its libraries' symbols stay its own) and RTLD_NODELETE: libcups and
// fontconfig keep per-thread state and exit handlers that must outlive the objects, so the
// module stays mapped until the process ends. It is looked for only at the paths below, never
// through the environment, so nothing outside the installation decides what code is loaded.
#include "platform/linux/page_printers.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace brenk::platform::host {

namespace {

#ifndef BRENK_MODULE_DIR
#define BRENK_MODULE_DIR "../lib/brenk-report/modules"
#endif

std::string runningProgramDir() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return "";
    path.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

}  // namespace

std::string pagePrintersModulePath() {
    const std::string dir = runningProgramDir();
    // A path relative to the working directory would let that directory choose the code.
    if (dir.empty()) return "";
    const std::string beside = dir + "/" + kPagePrintersModule;
    if (::access(beside.c_str(), R_OK) == 0) return beside;
    return std::filesystem::path(dir + "/" BRENK_MODULE_DIR "/" + kPagePrintersModule)
        .lexically_normal()
        .string();
}

std::unique_ptr<PagePrinters> loadPagePrinters(const std::string& modulePath,
                                               const PagePrintersSetup& setup,
                                               std::string& problem) {
    if (modulePath.empty() || modulePath[0] != '/') {
        problem = "the page printers cannot be loaded: the running program's folder is unknown";
        return nullptr;
    }
    void* module = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) {
        const char* why = ::dlerror();
        problem = "the page printers cannot be loaded: " +
                  std::string(why != nullptr ? why : modulePath + ": " + std::strerror(errno));
        return nullptr;
    }
    auto make = reinterpret_cast<MakePagePrinters>(::dlsym(module, kMakePagePrinters));
    if (make == nullptr) {
        problem =
            "the page printers cannot be loaded: " + modulePath + " has no " + kMakePagePrinters;
        ::dlclose(module);
        return nullptr;
    }
    // The handle is closed again at once; RTLD_NODELETE keeps the module mapped.
    std::unique_ptr<PagePrinters> printers(make(&setup, &problem));
    ::dlclose(module);
    return printers;
}

}  // namespace brenk::platform::host
