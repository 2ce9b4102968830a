/* The interface of the print system's module, brenk-print-system.so: everything that passes
 * between the page printers and the print system's client (libcups), in plain C. The page
 * printers load the module (dlopen) only when a cups printer is named; it exports one function,
 * brenk_print_system_entry, which returns its table of functions.
 *
 * As in page_printers/module_interface.h: only plain data crosses (texts as a pointer and a length,
 * ints, byte spans, buffers the caller owns for the module's messages, written as snprintf writes
 * them and returning the whole length), no C++ object and no exception, so each side may carry a
 * C++ runtime of its own. A failure comes back as a value: NULL or an errno, with the words in a
 * message.
 *
 * A change to anything here makes a new version. `version` is the first member of the table in
 * every version, so a loader reads it before anything else and refuses a module of another
 * version. */
#ifndef BRENK_PRINT_SYSTEM_INTERFACE_H
#define BRENK_PRINT_SYSTEM_INTERFACE_H

#include <stddef.h>

#include "module_types/module_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define BRENK_PRINT_SYSTEM_VERSION 3
#define BRENK_PRINT_SYSTEM_ENTRY "brenk_print_system_entry"

/* How a job ended. */
enum brenk_print_outcome {
    BRENK_PRINT_NO_JOB = 0,   /* nothing was written: no job was made */
    BRENK_PRINT_QUEUED = 1,   /* the server has the whole document */
    BRENK_PRINT_FAILED = 2,   /* refused, or the server went away or took nothing in time */
    BRENK_PRINT_CANCELLED = 3 /* cancelled: the run was ended by a signal */
};

struct brenk_print_request {
    struct brenk_text queue; /* NAME or NAME/INSTANCE; empty: the user's default destination */
    const struct brenk_print_option* options; /* the command line's job options */
    size_t option_count;
    long timeout_ms;        /* how long the server may take nothing, or not answer */
    struct brenk_wait wait; /* what ends a wait at once; kept for the job's life */
    /* The paper the user chose for the sheets, in points: the job's media unless one of the
     * options names a paper (media, PageSize); 0 by 0 for none. */
    double paper_width_pt;
    double paper_height_pt;
};

/* A print job of the module, known to the page printers only by its address. */
struct brenk_print_job;

struct brenk_print_system_table {
    int version; /* BRENK_PRINT_SYSTEM_VERSION; first in every version */

    /* The start-up check (the server answers, the destination exists, accepts jobs and takes
     * PDF documents) and a job for that destination, made on the server only when its document
     * begins; or NULL with one line in `message` ("print queue "NAME" ..."). */
    struct brenk_print_job* (*open_job)(const struct brenk_print_request* request, char* message,
                                        size_t capacity);
    /* The document begins: the job is asked for on the server, and the answer read when the
     * first bytes are written, so the server makes the job while the first sheets are laid
     * out. `job_name` (UTF-8) names the job and its document, unless a job-name option does;
     * empty: the report's title. 0, or the errno of a failure as write gives it. Optional:
     * write begins too, with the report's title. */
    int (*begin)(struct brenk_print_job* job, struct brenk_text job_name);
    /* Streams document bytes to the server. 0; EIO when the server refused the job or the
     * document, or went away; ETIMEDOUT when it took nothing for the time-out; ECANCELED when
     * the wait was cut short because the run ends at once. The first failure is kept and
     * returned again at once. */
    int (*write)(struct brenk_print_job* job, const unsigned char* bytes, size_t size);
    /* The page printers' output is due (the display is about to show something): the server's
     * answer to the job's request is read if it has not been, so that a refused job is known
     * now. 0, or the first failure as write gives it. */
    int (*check)(struct brenk_print_job* job);
    /* Ends the document and returns an enum brenk_print_outcome. `cancel` (not 0: the run was
     * ended by a signal) cuts the document off and cancels the job instead. A job that failed
     * is cancelled on the server, and never printed with part of its document. A second call
     * returns the first outcome. */
    int (*finish)(struct brenk_print_job* job, int cancel);
    /* After finish: one line for standard error ("request id is QUEUE-ID (1 file(s))" when
     * queued, as the print commands say it; else what went wrong), "" when no job was made. */
    size_t (*end_line)(const struct brenk_print_job* job, char* message, size_t capacity);
    /* The server's id of the job, 0 while none was made; and the queue it goes to, as the
     * request id names it (QUEUE, without an instance). */
    int (*job_id)(const struct brenk_print_job* job);
    size_t (*queue)(const struct brenk_print_job* job, char* message, size_t capacity);
    /* The first failure as one line, "" while there is none. */
    size_t (*failure)(const struct brenk_print_job* job, char* message, size_t capacity);
    /* Frees the job; one whose document is still open is cancelled first. */
    void (*close_job)(struct brenk_print_job* job);
};

/* The module's one exported function. */
typedef const struct brenk_print_system_table* (*brenk_print_system_entry_function)(void);

#ifdef __cplusplus
}
#endif

#endif
