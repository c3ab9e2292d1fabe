// SPDX-License-Identifier: ISC
// mkconfimg: builds the read-only defaults image of the configuration store
// from the factory defaults list, on the build machine. The image has a
// defined byte order, so the same bytes serve every target.
#include "image.h"
#include "tool_options.h"
#include "value_text.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char usage_text[] =
    "usage: mkconfimg [OPTION]... CAPACITY LIST IMAGE\n"
    "Builds the configuration store image IMAGE from the defaults list LIST\n"
    "(NAME=VALUE lines with backslash escapes, '#' comments). Fails when a\n"
    "line is malformed (CRLF line ends and a byte order mark included), a\n"
    "name is given twice or the image would be larger than CAPACITY bytes.\n"
    "IMAGE is replaced whole or left as it was; an IMAGE of '-' is standard\n"
    "output.\n"
    "\n"
    "  -h, --help     show this text\n"
    "      --version  show the version\n"
    "\n"
    "Exit status: 0 when the image is written; 1 when the list is refused or\n"
    "the image (or this text) cannot be written, with a message; 2 for a usage\n"
    "error.\n";

constexpr option OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

// A variable of the list and the line that gave it.
struct entry {
    nv_pair pair;
    int line_no;
};

struct entry_list {
    entry *items;
    size_t count;
    size_t room;
};

// By name, then by line: a name given twice comes first where it was
// first given.
int by_name(const void *a, const void *b)
{
    auto x = static_cast<const entry *>(a);
    auto y = static_cast<const entry *>(b);
    int cmp = strcmp(x->pair.name, y->pair.name);
    return cmp != 0 ? cmp : (x->line_no > y->line_no) - (x->line_no < y->line_no);
}

int add_entry(entry_list *list, const char *name, const char *value, int line_no)
{
    if (list->count == list->room) {
        size_t room = list->room * 2 + 16;
        auto items = static_cast<entry *>(realloc(list->items, room * sizeof(entry)));
        if (items == nullptr)
            return -1;
        list->items = items;
        list->room = room;
    }
    const char *name_copy = strdup(name);
    const char *value_copy = strdup(value);
    list->items[list->count++] = entry{{name_copy, value_copy}, line_no};
    return name_copy != nullptr && value_copy != nullptr ? 0 : -1;
}

void free_list(entry_list *list)
{
    for (size_t i = 0; i < list->count; ++i) {
        free(const_cast<char *>(list->items[i].pair.name));
        free(const_cast<char *>(list->items[i].pair.value));
    }
    free(list->items);
}

// One line without its newline; 0 when taken or skipped, -1 when malformed.
int parse_line(entry_list *list, const char *path, int line_no, char *line)
{
    if (line[0] == '\0' || line[0] == '#')
        return 0;
    char *eq = strchr(line, '=');
    if (eq == nullptr) {
        fprintf(stderr, "mkconfimg: %s:%d: no '=' in the line\n", path, line_no);
        return -1;
    }
    *eq = '\0';
    char *value = eq + 1;
    if (text_unescape(line) < 0 || text_unescape(value) < 0) {
        fprintf(stderr, "mkconfimg: %s:%d: bad escape (\\\\, \\n or \\xHH other than \\x00)\n", path, line_no);
        return -1;
    }
    if (!image_name_ok(line)) {
        fprintf(stderr, "mkconfimg: %s:%d: bad name (empty or holding '=')\n", path, line_no);
        return -1;
    }
    return add_entry(list, line, value, line_no);
}

int file_error(const char *path)
{
    fprintf(stderr, "mkconfimg: %s: %s\n", path, strerror(errno));
    return -1;
}

// What an editor of another system leaves in a list, which would end up
// silently in a value (a carriage return) or in the first name (a byte
// order mark). NULL when the line is clean.
const char *foreign_text(const char *line, size_t len, int line_no)
{
    if (line_no == 1 && strncmp(line, "\xEF\xBB\xBF", 3) == 0)
        return "byte order mark at the start of the list";
    if (len > 0 && line[len - 1] == '\r')
        return "carriage return at the end of the line (CRLF line ends)";
    return nullptr;
}

int read_list(const char *path, entry_list *list)
{
    FILE *in = fopen(path, "r");
    if (in == nullptr)
        return file_error(path);
    char *line = nullptr;
    size_t room = 0;
    ssize_t n;
    int line_no = 0, rc = 0;
    while (rc == 0 && (n = getline(&line, &room, in)) >= 0) {
        ++line_no;
        if (n > 0 && line[n - 1] == '\n')
            line[--n] = '\0';
        const char *foreign = foreign_text(line, size_t(n), line_no);
        if (strlen(line) != size_t(n)) {
            fprintf(stderr, "mkconfimg: %s:%d: NUL byte in the line\n", path, line_no);
            rc = -1;
        } else if (foreign != nullptr) {
            fprintf(stderr, "mkconfimg: %s:%d: %s\n", path, line_no, foreign);
            rc = -1;
        } else {
            rc = parse_line(list, path, line_no, line);
        }
    }
    if (rc == 0 && ferror(in))
        rc = file_error(path);
    free(line);
    fclose(in);
    return rc;
}

int write_all(FILE *out, const unsigned char *data, size_t size)
{
    bool ok = fwrite(data, 1, size, out) == size;
    return fclose(out) == 0 && ok ? 0 : -1;
}

// Through a fresh name beside path, renamed over it once complete, so that
// a failed write (a full disk) leaves the old image rather than a cut one.
// Owner only, whatever the umask, like the store and the installed image:
// the defaults hold the Wi-Fi key.
int replace_file(const char *path, const unsigned char *data, size_t size)
{
    size_t len = strlen(path);
    auto temp = static_cast<char *>(malloc(len + sizeof ".XXXXXX"));
    if (temp == nullptr)
        return file_error(path);
    memcpy(temp, path, len);
    memcpy(temp + len, ".XXXXXX", sizeof ".XXXXXX");
    int fd = mkstemp(temp);
    FILE *out = fd >= 0 && fchmod(fd, 0600) == 0 ? fdopen(fd, "wb") : nullptr;
    int rc = out != nullptr ? write_all(out, data, size) : -1;
    if (rc == 0 && rename(temp, path) < 0)
        rc = -1;
    if (rc < 0) {
        file_error(path);
        if (out == nullptr && fd >= 0)
            close(fd);
        if (fd >= 0)
            unlink(temp);
    }
    free(temp);
    return rc;
}

int write_image(const char *path, const unsigned char *data, size_t size)
{
    if (strcmp(path, "-") != 0)
        return replace_file(path, data, size);
    if (write_all(stdout, data, size) == 0)
        return 0;
    return file_error("standard output");
}

// Decimal digits only, from 1 to the largest image the format describes:
// strtoul alone would take "-1" or an overflowing number for a capacity
// that no list exceeds.
int parse_capacity(const char *text, size_t *capacity)
{
    if (text[0] < '0' || text[0] > '9')
        return -1;
    char *end;
    errno = 0;
    unsigned long long value = strtoull(text, &end, 10);
    if (*end != '\0' || errno != 0 || value == 0 || value > UINT32_MAX)
        return -1;
    *capacity = size_t(value);
    return 0;
}

// Sorts the list; 0, or -1 after a message when a name is given twice.
int sort_list(entry_list *list, const char *list_path)
{
    // An empty list has no array at all, and qsort's may not be null.
    if (list->count > 0)
        qsort(list->items, list->count, sizeof(entry), by_name);
    for (size_t i = 1; i < list->count; ++i) {
        const entry &first = list->items[i - 1], &again = list->items[i];
        if (strcmp(first.pair.name, again.pair.name) == 0) {
            fprintf(stderr, "mkconfimg: %s:%d: ", list_path, again.line_no);
            text_print_name(stderr, again.pair.name);
            fprintf(stderr, " is given twice (first on line %d)\n", first.line_no);
            return -1;
        }
    }
    return 0;
}

// The image of pairs (count of them, sorted), written to path; 0 or 1.
int write_pairs(const nv_pair *pairs, size_t count, size_t capacity, const char *list_path, const char *path)
{
    size_t size = image_size(pairs, count);
    if (size > capacity) {
        fprintf(stderr, "mkconfimg: %s: the defaults need %zu bytes, the store holds %zu\n", list_path, size,
                capacity);
        return 1;
    }
    auto data = static_cast<unsigned char *>(malloc(size));
    if (data == nullptr)
        return 1;
    image_encode(pairs, count, data);
    int rc = write_image(path, data, size) < 0 ? 1 : 0;
    free(data);
    return rc;
}

// The image of the list, sorted, written to path; 0 or 1.
int build_image(entry_list *list, size_t capacity, const char *list_path, const char *path)
{
    if (sort_list(list, list_path) < 0)
        return 1;
    auto pairs = static_cast<nv_pair *>(malloc(list->count * sizeof(nv_pair) + 1));
    if (pairs == nullptr)
        return 1;
    for (size_t i = 0; i < list->count; ++i)
        pairs[i] = list->items[i].pair;
    int rc = write_pairs(pairs, list->count, capacity, list_path, path);
    free(pairs);
    return rc;
}

// A word that begins with '-' and a digit is a capacity (a bad one), not
// options: "-1" would otherwise be refused as an unknown option "-1".
bool negative_number(const char *word)
{
    return word[0] == '-' && word[1] >= '0' && word[1] <= '9';
}

} // namespace

int main(int argc, char **argv)
{
    tool_begin(argv, "mkconfimg");
    // Options come first ('+'): the words after them are the operands.
    for (int opt; (optind >= argc || !negative_number(argv[optind])) &&
                  (opt = getopt_long(argc, argv, "+h", OPTIONS, nullptr)) != -1;) {
        if (opt == 'h')
            return tool_help(usage_text);
        if (opt == OPT_VERSION)
            return tool_version();
        return tool_usage_error(nullptr);
    }
    char **args = argv + optind;
    // A bad capacity is named first, whatever follows it.
    size_t capacity = 0;
    if (optind < argc && parse_capacity(args[0], &capacity) < 0)
        return tool_usage_error("bad capacity: '%s'", args[0]);
    if (argc - optind != 3)
        return tool_usage_error("wants CAPACITY LIST IMAGE");
    entry_list list{nullptr, 0, 0};
    int rc = read_list(args[1], &list) == 0 ? build_image(&list, capacity, args[1], args[2]) : 1;
    free_list(&list);
    return rc;
}
