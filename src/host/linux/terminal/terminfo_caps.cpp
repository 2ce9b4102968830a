#include "host/linux/terminal/terminfo_caps.hpp"

#include <term.h>

namespace brenk::platform::host {

namespace {

std::string capString(const char* name) {
    char* value = tigetstr(name);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): terminfo's (char*)-1, "not a string capability"
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

}  // namespace

std::string withParams(const std::string& capability, int a, int b) {
    return tiparm(capability.c_str(), a, b);
}

std::string withParam(const std::string& capability, int a) {
    return tiparm(capability.c_str(), a);
}

TerminalCaps TerminalCaps::ecma48() {
    TerminalCaps caps;
    caps.cursorStyle = "\x1b[%p1%d q";
    return caps;
}

TerminalCaps TerminalCaps::fromTerminfo(int fd) {
    TerminalCaps caps;
    int status = 0;
    if (setupterm(nullptr, fd, &status) != 0) return caps;
    caps.cursorAddress = capString("cup");
    if (std::string s = capString("civis"); !s.empty()) caps.cursorInvisible = s;
    if (std::string s = capString("cnorm"); !s.empty()) caps.cursorNormal = s;
    caps.cursorStyle = capString("Ss");
    caps.lastCellScrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    return caps;
}

}  // namespace brenk::platform::host
