// SPDX-License-Identifier: ISC
#include "value_text.h"

#include "hex_digit.h"

namespace {

void print_escaped(FILE *out, const char *text, bool name)
{
    // Bytes are compared unsigned: as signed char, 0x80-0xFF would be negative, fall below 0x20
    // and be escaped.
    const auto *start = reinterpret_cast<const unsigned char *>(text);
    for (const auto *p = start; *p != 0; ++p) {
        if (*p == '\\')
            fputs("\\\\", out);
        else if (*p == '\n')
            fputs("\\n", out);
        else if (*p < 0x20 || *p == 0x7F || (name && p == start && *p == '#'))
            fprintf(out, "\\x%02X", *p);
        else
            fputc(*p, out);
    }
}

} // namespace

void text_print_name(FILE *out, const char *name)
{
    print_escaped(out, name, true);
}

void text_print_pair(FILE *out, const char *name, const char *value)
{
    text_print_name(out, name);
    fputc('=', out);
    print_escaped(out, value, false);
    fputc('\n', out);
}

// Writing in place is sound because every escape is longer than the byte it gives, so out never
// passes p. After -1 the text is left partly converted.
int text_unescape(char *text)
{
    char *out = text;
    for (const char *p = text; *p != 0;) {
        if (*p != '\\') {
            *out++ = *p++;
            continue;
        }
        if (p[1] == '\\' || p[1] == 'n') {
            *out++ = p[1] == 'n' ? '\n' : '\\';
            p += 2;
            continue;
        }
        // Testing p[1] first makes a lone backslash at the end fail before anything past the
        // terminator is read.
        if (p[1] != 'x' || hex_digit(p[2]) < 0 || hex_digit(p[3]) < 0)
            return -1;
        // For example \x1F gives 1 * 16 + 15 = 31.
        int byte = hex_digit(p[2]) * 16 + hex_digit(p[3]);
        if (byte == 0)
            return -1;
        *out++ = char(byte);
        p += 4;
    }
    *out = 0;
    return 0;
}
