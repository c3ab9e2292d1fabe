/* SPDX-License-Identifier: ISC */
/* A service declaration: one small text file of the firmware's read-only
 * /etc/services.d, named after the service, that tells process 1 how to
 * run one supervised program. Parsed once at boot, strictly: a file with
 * anything the parser does not know is refused whole (the file and line
 * say why) and the service is not started; the others are.
 *
 *   # The WAN link watchdog, with its countdown from the store.
 *   command wanwatch $wanwatch_countdown
 *   store wanwatch_countdown digits 10
 *   order 30
 *
 * One "KEY VALUE..." a line, words apart by spaces or tabs; blank lines
 * (or of spaces and tabs only) and lines whose first word begins with '#'
 * are skipped. Every byte is printable ASCII, a space or a tab (a control
 * byte, CR included, or one above 0x7e refuses the file); the last line
 * needs no newline. Each key at most once, with exactly its values; command
 * is the one that must be there. A number is decimal digits without a sign
 * or a leading zero ("0" itself is one).
 *   command PROGRAM [ARG...]  the program (searched in PATH, or an absolute
 *                             path when it holds a '/') and its arguments,
 *                             at most INIT_SERVICE_ARGS_MAX words that fit
 *                             in INIT_SERVICE_TEXT_MAX bytes with a NUL
 *                             after each, taken as they are (no quotes, no
 *                             escapes); an ARG "$NAME" is the value of the
 *                             store variable NAME, which the store line
 *                             must describe: at most one such word, never
 *                             the program
 *   store NAME RULE DEFAULT   what that value may be: NAME 1 to 31 letters,
 *                             digits or '_'; RULE "digits" (1 to 5 decimal
 *                             digits) or "word" (1 to INIT_SERVICE_VALUE_MAX
 *                             letters, digits, '.', '_', ':' or '-', not
 *                             beginning with '-', so never an option); an
 *                             unset value or one its rule refuses gives
 *                             DEFAULT, which the rule must take; a store
 *                             line no word uses is refused
 *   background yes|no         the program puts itself in the background:
 *                             it forks the service and ends with 0 (no)
 *   order N                   services start by ascending N, 0 to 99, then
 *                             by name (50)
 *   early yes|no              started before the WAN link is dialled, as
 *                             the log daemon is (no)
 *   ready PATH                with early: the boot goes on once the
 *                             absolute PATH (at most INIT_SERVICE_READY_MAX
 *                             bytes) exists, up to 10 s
 *   restart SECONDS           an ended service starts again this much later,
 *                             1 to 3600 (5)
 *   limit ENDS SECONDS        given up when it ended ENDS times within
 *                             SECONDS, 1 to INIT_SERVICE_ENDS_MAX and 1 to
 *                             86400 (5 3600)
 */
#ifndef INIT_SERVICE_DECL_H
#define INIT_SERVICE_DECL_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The firmware's bounds: the core's struct holds this many services. */
#define INIT_SERVICE_MAX 16
/* A service's name, the declaration's file name: 1 to 15 of 'a'-'z',
 * '0'-'9', '_' and '-' (the kernel's process names are 15 bytes). */
#define INIT_SERVICE_NAME_MAX 15
/* A declaration file, in bytes; longer is refused. */
#define INIT_SERVICE_FILE_MAX 1024
/* The program and its arguments. */
#define INIT_SERVICE_ARGS_MAX 8
/* The words of the command, each ended by a NUL. */
#define INIT_SERVICE_TEXT_MAX 192
#define INIT_SERVICE_STORE_NAME_MAX 31
/* The longest value the word rule takes, the store's value included. */
#define INIT_SERVICE_VALUE_MAX 31
#define INIT_SERVICE_READY_MAX 63
#define INIT_SERVICE_ENDS_MAX 16

enum init_store_rule { INIT_STORE_DIGITS, INIT_STORE_WORD };

struct init_service {
    char name[INIT_SERVICE_NAME_MAX + 1];
    char text[INIT_SERVICE_TEXT_MAX];     /* the command's words, NUL-ended, as written ("$NAME" too) */
    unsigned char word_at[INIT_SERVICE_ARGS_MAX]; /* where each begins in text */
    unsigned char words;                  /* 1 to INIT_SERVICE_ARGS_MAX */
    signed char store_word;               /* the word taken from the store; -1: none */
    char store_name[INIT_SERVICE_STORE_NAME_MAX + 1];
    enum init_store_rule store_rule;
    char store_default[INIT_SERVICE_VALUE_MAX + 1];
    bool background;
    bool early;
    char ready[INIT_SERVICE_READY_MAX + 1]; /* "": none */
    int order;
    int restart_ms;
    int limit_ends;
    int limit_window_ms;
};

/* Where a declaration was refused: its line (0 for the file as a whole:
 * its name, its size, a missing command) and why, a constant text. */
struct init_service_error {
    int line;
    const char *reason;
};

/* Parses the declaration text (size bytes, no NUL needed) of the service
 * name into *service: 0, or -1 with *error filled and *service undefined. */
int init_service_parse(const char *name, const char *text, size_t size, struct init_service *service,
                       struct init_service_error *error);

/* Whether value may stand for the store word under rule. */
bool init_service_value_ok(enum init_store_rule rule, const char *value);

#ifdef __cplusplus
}
#endif

#endif
