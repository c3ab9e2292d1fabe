// SPDX-License-Identifier: ISC
// The services' declarations as process 1 reads them from the firmware's
// files: the input is a declaration's text, read in place (no NUL after
// it). A refusal must say why, at a line the input has; a declaration
// taken must give a record whose every field is within its bounds, as the
// init relies on without checking again.
#include "service_decl.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr char NAME[] = "fuzzed";

// Whether the field holds a NUL within its size.
bool ended(const char *field, size_t size)
{
    return memchr(field, '\0', size) != nullptr;
}

void check_words(const init_service &s)
{
    if (s.words < 1 || s.words > INIT_SERVICE_ARGS_MAX)
        abort();
    size_t at = 0;
    for (int i = 0; i < s.words; ++i) {
        // Each word follows the one before it, whole and NUL-ended.
        if (s.word_at[i] != at || !ended(s.text + at, sizeof s.text - at))
            abort();
        const char *word = s.text + at;
        size_t len = strlen(word);
        if (len == 0 || strpbrk(word, " \t") != nullptr)
            abort();
        for (size_t k = 0; k < len; ++k) {
            if (word[k] < 0x21 || word[k] > 0x7e)
                abort();
        }
        if (word[0] == '$' && i != s.store_word)
            abort();
        at += len + 1;
    }
    // The program, the first word, is a bare name or an absolute path.
    if (strchr(s.text, '/') != nullptr && s.text[0] != '/')
        abort();
}

void check_store(const init_service &s)
{
    if (s.store_word == -1)
        return;
    if (s.store_word < 1 || s.store_word >= s.words)
        abort();
    if (!ended(s.store_name, sizeof s.store_name) || !ended(s.store_default, sizeof s.store_default))
        abort();
    if (strcmp(s.text + s.word_at[s.store_word] + 1, s.store_name) != 0)
        abort();
    if (s.store_rule != INIT_STORE_DIGITS && s.store_rule != INIT_STORE_WORD)
        abort();
    if (!init_service_value_ok(s.store_rule, s.store_default))
        abort();
}

void check_taken(const init_service &s)
{
    if (strcmp(s.name, NAME) != 0)
        abort();
    check_words(s);
    check_store(s);
    if (!ended(s.ready, sizeof s.ready) || (s.ready[0] != '\0' && (s.ready[0] != '/' || !s.early)))
        abort();
    if (s.order < 0 || s.order > 99)
        abort();
    if (s.restart_ms < 1000 || s.restart_ms > 3600000 || s.restart_ms % 1000 != 0)
        abort();
    if (s.limit_ends < 1 || s.limit_ends > INIT_SERVICE_ENDS_MAX)
        abort();
    if (s.limit_window_ms < 1000 || s.limit_window_ms > 86400000 || s.limit_window_ms % 1000 != 0)
        abort();
}

int lines_of(const char *text, size_t size)
{
    int lines = 0;
    for (size_t i = 0; i < size; ++i)
        lines += text[i] == '\n';
    return size > 0 && text[size - 1] != '\n' ? lines + 1 : lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *text = reinterpret_cast<const char *>(data);
    init_service service;
    init_service_error error = {-1, nullptr};
    if (init_service_parse(NAME, text, size, &service, &error) == 0) {
        if (size > INIT_SERVICE_FILE_MAX)
            abort();
        check_taken(service);
    } else if (error.reason == nullptr || error.line < 0 || error.line > lines_of(text, size) ||
               (size > INIT_SERVICE_FILE_MAX && error.line != 0)) {
        abort();
    }
    return 0;
}
