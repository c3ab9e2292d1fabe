// SPDX-License-Identifier: ISC
#include "fuzz_args.h"

#include <getopt.h>
#include <stdlib.h>
#include <string.h>

namespace {

char *copy_text(const uint8_t *data, size_t size)
{
    // The extra byte holds the terminator, so an empty line still gets a one-byte block.
    auto text = static_cast<char *>(malloc(size + 1));
    if (text == nullptr)
        abort();
    memcpy(text, data, size);
    text[size] = '\0';
    return text;
}

} // namespace

void fuzz_argv_make(const uint8_t *data, size_t size, const char *program, fuzz_argv *out)
{
    out->argc = 0;
    out->blocks[out->argc++] = copy_text(reinterpret_cast<const uint8_t *>(program), strlen(program));
    const uint8_t *p = data, *end = data + size;
    // The program name takes blocks[0], so argc may reach FUZZ_ARGS_MAX + 1, which fills blocks
    // and leaves argv one slot for the null.
    while (p < end && out->argc <= FUZZ_ARGS_MAX) {
        auto nl = static_cast<const uint8_t *>(memchr(p, '\n', size_t(end - p)));
        const uint8_t *line_end = nl != nullptr ? nl : end;
        out->blocks[out->argc++] = copy_text(p, size_t(line_end - p));
        // Input "a\n\nb" gives a, an empty argument and b; a final newline adds none.
        p = nl != nullptr ? nl + 1 : end;
    }
    for (int i = 0; i < out->argc; ++i)
        out->argv[i] = out->blocks[i];
    out->argv[out->argc] = nullptr;
    // Zero, unlike 1, makes glibc's getopt reinitialise its scanning state.
    optind = 0;
}

void fuzz_argv_free(fuzz_argv *args)
{
    for (int i = 0; i < args->argc; ++i)
        free(args->blocks[i]);
    args->argc = 0;
}
