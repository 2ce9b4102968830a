// A page printers' module of the next interface version: its table holds the version and
// nothing else, so a loader that read anything but the version before checking it would fail
// here, not refuse.
#include "page_printers/module_interface.h"

extern "C" __attribute__((visibility("default"))) const brenk_page_printers_table*
brenk_page_printers_entry(void) {
    static const brenk_page_printers_table table = {BRENK_PAGE_PRINTERS_VERSION + 1,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr};
    return &table;
}
