// Loading the print system's module. It is opened with RTLD_LAZY: libcups's libraries bind their
// functions when first called rather than all at the load, which saves about a fifth of the
// load (the module itself is linked with -z defs, so nothing it calls is missing); RTLD_LOCAL;
// and RTLD_NODELETE, as libcups keeps per-thread state and exit handlers. It is looked for only
// in the folder of the code that loads it.
#include "page_printers/print_jobs.hpp"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>

namespace brenk::page_printers {

namespace {

// The folder this code was loaded from, or "".
std::string ownFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&openPrintJob), &info) == 0 || !info.dli_fname)
        return "";
    const std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || path[0] != '/' ? "" : path.substr(0, slash);
}

}  // namespace

std::unique_ptr<PrintJobStream> openPrintJob(const PrintJobRequest& request, std::string& problem) {
    const std::string folder = ownFolder();
    const std::string path = folder + "/" + kPrintSystemModule;
    if (folder.empty()) {
        problem =
            "the print system's client cannot be loaded: the page printers' folder is unknown";
        return nullptr;
    }
    void* module = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) {
        const char* why = ::dlerror();
        problem = "the print system's client cannot be loaded: " +
                  std::string(why != nullptr ? why : path + ": " + std::strerror(errno));
        return nullptr;
    }
    auto open = reinterpret_cast<OpenPrintJob>(::dlsym(module, kOpenPrintJob));
    if (open == nullptr) {
        problem =
            "the print system's client cannot be loaded: " + path + " has no " + kOpenPrintJob;
        ::dlclose(module);
        return nullptr;
    }
    std::unique_ptr<PrintJobStream> job(open(&request, &problem));
    // RTLD_NODELETE keeps the module mapped.
    ::dlclose(module);
    return job;
}

}  // namespace brenk::page_printers
