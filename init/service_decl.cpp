// SPDX-License-Identifier: ISC
// The strict reader of a service declaration: a file is taken whole or
// refused at its first fault, so that a service never starts from half of
// what its file says.
#include "service_decl.h"

#include <string.h>

namespace {

constexpr int DIGITS_MAX = 5;
constexpr int ORDER_MAX = 99;
constexpr int RESTART_MAX_S = 3600;
constexpr int WINDOW_MAX_S = 86400;
// More digits than this are out of every range, and fit an int.
constexpr size_t NUMBER_DIGITS_MAX = 9;

constexpr int DEFAULT_ORDER = 50;
constexpr int DEFAULT_RESTART_S = 5;
constexpr int DEFAULT_ENDS = 5;
constexpr int DEFAULT_WINDOW_S = 3600;

static_assert(INIT_SERVICE_TEXT_MAX <= 256, "word_at holds every place in text");
static_assert(INIT_SERVICE_ARGS_MAX <= 127, "store_word holds every word's index");
static_assert(DIGITS_MAX <= INIT_SERVICE_VALUE_MAX, "store_default holds every rule's value");
static_assert(WINDOW_MAX_S * 1000LL <= 2147483647, "a window in ms fits an int");

struct word {
    const char *at;
    size_t len;
};

// A line's key and its values: one more than the command may have, to tell
// a line with too many.
constexpr size_t LINE_WORDS = 1 + INIT_SERVICE_ARGS_MAX + 1;

// The keys, in the order of KEYS.
enum key_id { KEY_COMMAND, KEY_STORE, KEY_BACKGROUND, KEY_ORDER, KEY_EARLY, KEY_READY, KEY_RESTART, KEY_LIMIT, KEY_COUNT };

struct parse {
    init_service *service;
    int line[KEY_COUNT]; // where each key was given; 0: not given
};

bool is(word w, const char *text)
{
    return w.len == strlen(text) && memcmp(w.at, text, w.len) == 0;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_alnum(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Copies w with its NUL when it fits in size bytes; never a part of it.
bool copy_word(char *to, size_t size, word w)
{
    if (w.len >= size)
        return false;
    memcpy(to, w.at, w.len);
    to[w.len] = '\0';
    return true;
}

// Why the line's bytes are refused; null when each is printable, a space or
// a tab.
const char *bad_byte(const char *line, size_t len)
{
    for (size_t i = 0; i < len; ++i) {
        auto c = static_cast<unsigned char>(line[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return "a control byte";
        if (c > 0x7f)
            return "a byte beyond ASCII";
    }
    return nullptr;
}

// The line's words, at most LINE_WORDS of them; LINE_WORDS also when there
// are more.
size_t split(const char *line, size_t len, word *words)
{
    size_t n = 0;
    size_t i = 0;
    while (n < LINE_WORDS) {
        while (i < len && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == len)
            break;
        size_t start = i;
        while (i < len && line[i] != ' ' && line[i] != '\t')
            ++i;
        words[n++] = word {line + start, i - start};
    }
    return n;
}

// Decimal, without a sign or a leading zero: one way to write each number.
const char *number(word w, int min, int max, int *out)
{
    for (size_t i = 0; i < w.len; ++i) {
        if (!is_digit(w.at[i]))
            return "not a number";
    }
    if (w.len > 1 && w.at[0] == '0')
        return "not a number";
    if (w.len > NUMBER_DIGITS_MAX)
        return "out of range";
    int value = 0;
    for (size_t i = 0; i < w.len; ++i)
        value = value * 10 + (w.at[i] - '0');
    if (value < min || value > max)
        return "out of range";
    *out = value;
    return nullptr;
}

const char *yes_no(word w, bool *out)
{
    if (!is(w, "yes") && !is(w, "no"))
        return "not yes or no";
    *out = is(w, "yes");
    return nullptr;
}

const char *command(parse *p, const word *values, size_t count)
{
    init_service *s = p->service;
    if (count == 0)
        return "no command";
    if (count > INIT_SERVICE_ARGS_MAX)
        return "too many words";
    if (values[0].at[0] == '$')
        return "a program from the store";
    if (memchr(values[0].at, '/', values[0].len) != nullptr && values[0].at[0] != '/')
        return "not an absolute path";
    size_t used = 0;
    for (size_t i = 0; i < count; ++i) {
        if (values[i].at[0] == '$') {
            if (s->store_word >= 0)
                return "two words from the store";
            s->store_word = static_cast<signed char>(i);
        }
        if (!copy_word(s->text + used, sizeof s->text - used, values[i]))
            return "a value too long";
        s->word_at[i] = static_cast<unsigned char>(used);
        used += values[i].len + 1;
    }
    s->words = static_cast<unsigned char>(count);
    return nullptr;
}

const char *store(parse *p, const word *values, size_t)
{
    init_service *s = p->service;
    if (!copy_word(s->store_name, sizeof s->store_name, values[0]))
        return "a value too long";
    for (size_t i = 0; i < values[0].len; ++i) {
        if (!is_alnum(values[0].at[i]) && values[0].at[i] != '_')
            return "not a store name";
    }
    if (is(values[1], "digits"))
        s->store_rule = INIT_STORE_DIGITS;
    else if (is(values[1], "word"))
        s->store_rule = INIT_STORE_WORD;
    else
        return "an unknown rule";
    if (!copy_word(s->store_default, sizeof s->store_default, values[2]) ||
        !init_service_value_ok(s->store_rule, s->store_default))
        return "a default its rule refuses";
    return nullptr;
}

const char *background(parse *p, const word *values, size_t)
{
    return yes_no(values[0], &p->service->background);
}

const char *early(parse *p, const word *values, size_t)
{
    return yes_no(values[0], &p->service->early);
}

const char *order(parse *p, const word *values, size_t)
{
    return number(values[0], 0, ORDER_MAX, &p->service->order);
}

const char *ready(parse *p, const word *values, size_t)
{
    if (values[0].at[0] != '/')
        return "not an absolute path";
    if (!copy_word(p->service->ready, sizeof p->service->ready, values[0]))
        return "a value too long";
    return nullptr;
}

const char *restart(parse *p, const word *values, size_t)
{
    int seconds = 0;
    const char *why = number(values[0], 1, RESTART_MAX_S, &seconds);
    p->service->restart_ms = seconds * 1000;
    return why;
}

const char *limit(parse *p, const word *values, size_t)
{
    const char *why = number(values[0], 1, INIT_SERVICE_ENDS_MAX, &p->service->limit_ends);
    int seconds = 0;
    if (why == nullptr)
        why = number(values[1], 1, WINDOW_MAX_S, &seconds);
    p->service->limit_window_ms = seconds * 1000;
    return why;
}

struct key {
    const char *name;
    int values; // -1: the command's, any number
    const char *(*take)(parse *p, const word *values, size_t count);
};
constexpr key KEYS[] = {
    {"command", -1, command}, {"store", 3, store}, {"background", 1, background}, {"order", 1, order},
    {"early", 1, early},      {"ready", 1, ready}, {"restart", 1, restart},       {"limit", 2, limit},
};
static_assert(sizeof KEYS / sizeof KEYS[0] == KEY_COUNT, "a row for every key");

const char *take_line(parse *p, int line, const word *words, size_t count)
{
    if (words[0].at[0] == '#')
        return nullptr;
    for (int k = 0; k < KEY_COUNT; ++k) {
        const key &row = KEYS[k];
        if (!is(words[0], row.name))
            continue;
        if (p->line[k] != 0)
            return "a key given twice";
        p->line[k] = line;
        size_t values = count - 1;
        if (row.values >= 0 && values < static_cast<size_t>(row.values))
            return "a value missing";
        if (row.values >= 0 && values > static_cast<size_t>(row.values))
            return "a value too many";
        return row.take(p, words + 1, values);
    }
    return "unknown key";
}

// What the lines say together, once all are read.
const char *check_whole(const parse *p, int *line)
{
    const init_service *s = p->service;
    *line = p->line[KEY_COMMAND];
    if (*line == 0)
        return "no command";
    const char *store_word = s->store_word >= 0 ? s->text + s->word_at[s->store_word] + 1 : nullptr;
    if (store_word != nullptr && (p->line[KEY_STORE] == 0 || strcmp(store_word, s->store_name) != 0))
        return "$NAME without its store line";
    *line = p->line[KEY_STORE];
    if (*line != 0 && store_word == nullptr)
        return "a store line no word uses";
    *line = p->line[KEY_READY];
    if (*line != 0 && !s->early)
        return "ready without early";
    return nullptr;
}

bool name_ok(const char *name)
{
    size_t len = 0;
    for (; name[len] != '\0'; ++len) {
        char c = name[len];
        if (len == INIT_SERVICE_NAME_MAX || !((c >= 'a' && c <= 'z') || is_digit(c) || c == '_' || c == '-'))
            return false;
    }
    return len > 0;
}

int refuse(init_service_error *error, int line, const char *reason)
{
    error->line = line;
    error->reason = reason;
    return -1;
}

} // namespace

int init_service_parse(const char *name, const char *text, size_t size, init_service *service,
                       init_service_error *error)
{
    if (!name_ok(name))
        return refuse(error, 0, "not a service name");
    if (size > INIT_SERVICE_FILE_MAX)
        return refuse(error, 0, "a file too long");
    *service = init_service {};
    strcpy(service->name, name);
    service->store_word = -1;
    service->order = DEFAULT_ORDER;
    service->restart_ms = DEFAULT_RESTART_S * 1000;
    service->limit_ends = DEFAULT_ENDS;
    service->limit_window_ms = DEFAULT_WINDOW_S * 1000;
    parse p = {service, {}};
    int line = 0;
    for (size_t at = 0; at < size;) {
        ++line;
        const char *end = static_cast<const char *>(memchr(text + at, '\n', size - at));
        size_t len = end != nullptr ? static_cast<size_t>(end - (text + at)) : size - at;
        const char *why = bad_byte(text + at, len);
        word words[LINE_WORDS];
        size_t count = why == nullptr ? split(text + at, len, words) : 0;
        if (why == nullptr && count > 0)
            why = take_line(&p, line, words, count);
        if (why != nullptr)
            return refuse(error, line, why);
        at += len + 1;
    }
    const char *why = check_whole(&p, &line);
    if (why != nullptr)
        return refuse(error, line, why);
    return 0;
}

bool init_service_value_ok(init_store_rule rule, const char *value)
{
    int max = rule == INIT_STORE_DIGITS ? DIGITS_MAX : INIT_SERVICE_VALUE_MAX;
    if (rule == INIT_STORE_WORD && value[0] == '-')
        return false;
    int len = 0;
    for (; value[len] != '\0'; ++len) {
        char c = value[len];
        bool fits = rule == INIT_STORE_DIGITS ? is_digit(c) : is_alnum(c) || c == '.' || c == '_' || c == ':' || c == '-';
        if (len == max || !fits)
            return false;
    }
    return len > 0;
}
