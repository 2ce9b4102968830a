// A print system's module of the next interface version: its table holds the version and
// nothing else, so a loader that read anything but the version before checking it would fail
// here, not refuse.
#include "print_system/print_system_interface.h"

extern "C" __attribute__((visibility("default"))) const brenk_print_system_table*
brenk_print_system_entry(void) {
    static const brenk_print_system_table table = [] {
        brenk_print_system_table next{};
        next.version = BRENK_PRINT_SYSTEM_VERSION + 1;
        return next;
    }();
    return &table;
}
