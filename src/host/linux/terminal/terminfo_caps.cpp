// terminfo (ncurses' tinfo) is loaded the first time a terminal's capabilities are read or one
// is expanded (dlopen): a run whose screen is no terminal never maps the library, whose loading
// took about a tenth of such a run's start-up. Its functions are taken from the library by name
// with the types its header gives them.
#include "host/linux/terminal/terminfo_caps.hpp"

#include <term.h>

#include <optional>

#include "base/shared_library.hpp"

namespace brenk::platform::host {

namespace {

constexpr const char* kLibrary = "libtinfo.so.6";

struct Terminfo {
    decltype(&::setupterm) setup = nullptr;
    decltype(&::tigetstr) string = nullptr;
    decltype(&::tigetflag) flag = nullptr;
    decltype(&::tiparm) expand = nullptr;
};

std::optional<Terminfo> load() {
    // Kept mapped for the rest of the process: terminfo keeps the terminal it set up.
    base::SharedLibrary library(kLibrary);
    Terminfo functions;
    library.take(functions.setup, "setupterm");
    library.take(functions.string, "tigetstr");
    library.take(functions.flag, "tigetflag");
    library.take(functions.expand, "tiparm");
    if (!library.problem().empty()) return std::nullopt;
    return functions;
}

// The library's functions, loaded once for the process; none when it cannot be loaded, which
// is as a terminal that terminfo does not know.
const Terminfo* terminfo() {
    static const std::optional<Terminfo> functions = load();
    return functions ? &*functions : nullptr;
}

std::string capString(const Terminfo& lib, const char* name) {
    char* value = lib.string(name);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): terminfo's (char*)-1, "not a string capability"
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

}  // namespace

std::string withParams(const std::string& capability, int a, int b) {
    const Terminfo* lib = terminfo();
    if (lib == nullptr) return {};
    const char* expanded = lib->expand(capability.c_str(), a, b);
    return expanded != nullptr ? expanded : "";
}

std::string withParam(const std::string& capability, int a) {
    const Terminfo* lib = terminfo();
    if (lib == nullptr) return {};
    const char* expanded = lib->expand(capability.c_str(), a);
    return expanded != nullptr ? expanded : "";
}

TerminalCaps TerminalCaps::ecma48() {
    TerminalCaps caps;
    caps.cursorStyle = "\x1b[%p1%d q";
    return caps;
}

TerminalCaps TerminalCaps::fromTerminfo(int fd) {
    TerminalCaps caps;
    const Terminfo* lib = terminfo();
    int status = 0;
    if (lib == nullptr || lib->setup(nullptr, fd, &status) != 0) return caps;
    caps.cursorAddress = capString(*lib, "cup");
    if (std::string s = capString(*lib, "civis"); !s.empty()) caps.cursorInvisible = s;
    if (std::string s = capString(*lib, "cnorm"); !s.empty()) caps.cursorNormal = s;
    caps.cursorStyle = capString(*lib, "Ss");
    caps.lastCellScrolls = lib->flag("am") > 0 && lib->flag("xenl") <= 0;
    return caps;
}

}  // namespace brenk::platform::host
