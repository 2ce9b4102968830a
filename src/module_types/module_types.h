/* The plain C types that the modules' interfaces (page_printers/module_interface.h,
 * print_system/print_system_interface.h) share: a text as a pointer and a length, what cuts
 * a wait short, a job option of the print system. A change to one of them makes a new
 * version of both interfaces. */
#ifndef BRENK_MODULE_TYPES_H
#define BRENK_MODULE_TYPES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes and their count; not NUL-terminated. */
struct brenk_text {
    const char* data;
    size_t size;
};

/* What cuts a wait for a sink short: the run is told to end at once (SIGTERM, SIGHUP), or the
 * break key is pressed. While a print job waits for the print server, it looks at `wake_fd` (-1
 * for none), which becomes readable when a signal has come, and asks `ending` (NULL for never)
 * whether the run ends at once, and `breaks` (NULL for none) how many times the break key has
 * been pressed so far: when the run ends, or when the count has grown since the wait began, the
 * wait gives up at once. `waiting` (NULL for nothing) is called when a wait begins to take time
 * (the server has not answered at once), so that the display is drawn as it stands before the
 * program waits. Each is called from the waiting thread, not from a signal handler, with
 * `context` as given; none may raise. */
struct brenk_wait {
    int wake_fd;
    int (*ending)(void* context);
    unsigned long (*breaks)(void* context);
    void (*waiting)(void* context);
    void* context;
};

/* A job option of the print system, as `lp -o NAME=VALUE` takes it. */
struct brenk_print_option {
    struct brenk_text name;
    struct brenk_text value;
};

#ifdef __cplusplus
}
#endif

#endif
