// A page printers' module of the interface version before this one, as a module left from an
// earlier build offers it: its table holds the version and nothing else, so a loader that read
// anything but the version before checking it would fail here, not refuse.
#include "page_printers/module_interface.h"

extern "C" __attribute__((visibility("default"))) const brenk_page_printers_table*
brenk_page_printers_entry(void) {
    static const brenk_page_printers_table table = [] {
        brenk_page_printers_table earlier{};
        earlier.version = BRENK_PAGE_PRINTERS_VERSION - 1;
        return earlier;
    }();
    return &table;
}
