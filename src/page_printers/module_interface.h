/* The interface of the page printers' module, brenk-page-printers.so: everything that passes
 * between the program and the module, in plain C. The module exports one function,
 * brenk_page_printers_entry, which returns its table of functions; the program loads the module
 * (dlopen) only when a pdf:, text: or cups printer is named.
 *
 * Only plain data crosses: texts as a pointer and a length (not NUL-terminated), ints, byte
 * spans, and buffers the caller owns for the module's messages. No C++ object and no exception
 * crosses in either direction, so each side may carry a C++ runtime of its own. A failure comes
 * back as a value: NULL, or an errno, with the message written into the caller's buffer.
 *
 * A message is written as snprintf writes: at most `capacity` bytes including a terminating NUL;
 * the function returns the length of the whole message, so a caller whose buffer was too small
 * can tell (and ask again with a larger one where asking again changes nothing).
 *
 * A change to anything here makes a new version. `version` is the first member of the table in
 * every version, so a loader reads it before anything else and refuses a module of another
 * version. */
#ifndef BRENK_PAGE_PRINTERS_MODULE_INTERFACE_H
#define BRENK_PAGE_PRINTERS_MODULE_INTERFACE_H

#include <stddef.h>

#include "module_types/module_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define BRENK_PAGE_PRINTERS_VERSION 5
#define BRENK_PAGE_PRINTERS_ENTRY "brenk_page_printers_entry"
#define BRENK_PAGE_PRINTERS_PORTS 3

/* What a port is to the module: no page printer (the port is raw or absent), the sheets as a
 * PDF file, as text appended to a file, or as a PDF job of the host's print system. The module
 * writes no file: a file port's document is made into bytes that the program takes
 * (take_output) and writes to the file itself, as it writes every other output. */
enum brenk_page_port_kind {
    BRENK_PAGE_PORT_NONE = 0,
    BRENK_PAGE_PORT_PDF = 1,
    BRENK_PAGE_PORT_TEXT = 2,
    BRENK_PAGE_PORT_CUPS = 3
};

struct brenk_page_port {
    int kind;                 /* enum brenk_page_port_kind */
    struct brenk_text target; /* the file's path (checked at the start); for the print system
                                 the queue, empty for the user's default destination */
    int standard_output;      /* not 0: a pdf or text port's bytes go to standard output, so no
                                 file is checked */
};

struct brenk_page_setup {
    struct brenk_page_port ports[BRENK_PAGE_PRINTERS_PORTS]; /* LPT1..LPT3 */
    /* The sheets' paper: a name libpaper knows, as the user gave it; empty for the paper that a
     * media (or PageSize) option of the print jobs names, else the host's paper setting. */
    struct brenk_text paper;
    /* The longest page the program prints, in columns and lines: a paper that cannot hold it
     * is refused. */
    int page_columns;
    int page_lines;
    const struct brenk_print_option* options; /* for the print system's jobs */
    size_t option_count;
    long timeout_ms;           /* how long the print server may take nothing, or not answer */
    struct brenk_wait wait;    /* what ends a wait at once; kept until close_printers */
    struct brenk_text creator; /* the program named as the documents' creator */
    /* Printed small with "Page N" in the margin of every sheet, as UTF-8 text (no control
     * character); empty for no label. open_printers refuses a label with a character that the
     * PDF forms' font lacks, naming it. */
    struct brenk_text label;
};

/* The date and time a document is stamped with: the machine's clock when it is begun. */
struct brenk_page_date {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

/* The module's objects, known to the program only by their address. */
struct brenk_page_printers;
struct brenk_page_document;

struct brenk_page_printers_table {
    int version; /* BRENK_PAGE_PRINTERS_VERSION; first in every version */

    /* Checks the set-up (each file destination can take its file, the font of the PDF forms is
     * there, each print queue is found and takes PDF documents) and returns the page printers,
     * or NULL with one line in `message` ("printer LPT1: ..."). */
    struct brenk_page_printers* (*open_printers)(const struct brenk_page_setup* setup,
                                                 char* message, size_t capacity);
    /* Ends the page printers; every document of theirs is ended before (end_document). */
    void (*close_printers)(struct brenk_page_printers* printers);

    /* The document of port `port` (0..2), begun at its first byte; NULL for a port that is no
     * page printer, a print job already used, or a document that cannot be begun. `job_name`
     * (UTF-8; empty for the report's title) names a print job's job and document, for what
     * they hold, unless a job-name option names them. */
    struct brenk_page_document* (*begin_document)(struct brenk_page_printers* printers, int port,
                                                  const struct brenk_page_date* date,
                                                  struct brenk_text job_name);
    /* Lays printer bytes out; each sheet finished is made into the document's bytes at once.
     * 0, or the errno of the first failure of the document's sink (ETIMEDOUT: a print server
     * that took nothing for the time-out; ECANCELED: a wait cut short because the run ends at
     * once). */
    int (*feed)(struct brenk_page_document* document, const unsigned char* bytes, size_t size);
    /* The host's output is due (the display is about to show something after bytes were
     * printed): what is certain of the document before its next sheet is finished is made (a
     * PDF's header, once a sheet holds text; a text sheet's final lines), so that the program
     * writes it now and a file that takes nothing fails now; and a print job's refusal by its
     * server is known now. 0, or the first failure as feed gives it. */
    int (*flush)(struct brenk_page_document* document);
    /* Completes the document with the sheets printed so far; 0 or the first failure. For a
     * print job, `cancel` (not 0: the run was ended by a signal) cuts the document off and
     * cancels the job instead. */
    int (*finish)(struct brenk_page_document* document, int cancel);
    /* After finish: one line about the print job ("request id is QUEUE-ID (1 file(s))" when it
     * was queued, else what went wrong), empty for a file; and whether it was queued (1 or 0). */
    size_t (*job_line)(const struct brenk_page_document* document, char* message, size_t capacity);
    int (*job_queued)(const struct brenk_page_document* document);
    /* After finish: the print server's id of the job (0 when none was made) and the queue it
     * went to, as the request id names it (QUEUE, without an instance); "" for a file. */
    int (*job_id)(const struct brenk_page_document* document);
    size_t (*job_queue)(const struct brenk_page_document* document, char* message, size_t capacity);
    /* The sheets the document holds so far. */
    int (*sheets)(const struct brenk_page_document* document);
    /* A failure that feed or finish returned, in the host's terms: "PATH: reason", or what the
     * print server said. */
    size_t (*failure)(const struct brenk_page_document* document, int error, char* message,
                      size_t capacity);
    /* Frees the document; finish completes it first. */
    void (*end_document)(struct brenk_page_document* document);

    /* A file port's bytes made so far: copies up to `capacity` of them into `buffer` and lets
     * those go. Returns how many were waiting before the call (so a capacity of 0 only asks).
     * A print job's document goes to the print server instead: always 0. */
    size_t (*take_output)(struct brenk_page_document* document, unsigned char* buffer,
                          size_t capacity);
};

/* The module's one exported function. */
typedef const struct brenk_page_printers_table* (*brenk_page_printers_entry_function)(void);

#ifdef __cplusplus
}
#endif

#endif
