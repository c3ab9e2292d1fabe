// SPDX-License-Identifier: ISC
// Reading the simulated board's files (format in board_files.h), and the
// reset button, which is one of them.
#include "board_read.h"

#include "board_files.h"
#include "exported.h"
#include "file_text.h"

#include <stdio.h>
#include <string.h>

int board_read(const char *name, char *buf, size_t size)
{
    char path[256];
    int n = snprintf(path, sizeof path, "%s/%s", FW_BOARD_DIR, name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path)
        return -1;
    return read_text(path, buf, size);
}

int board_word(const char *name, const char *const words[], int n)
{
    char text[64];
    int len = board_read(name, text, sizeof text);
    if (len < 0)
        return -1;
    size_t used = trimmed_length(text, static_cast<size_t>(len));
    for (int i = 0; i < n; ++i) {
        if (strlen(words[i]) == used && memcmp(words[i], text, used) == 0)
            return i;
    }
    return -1;
}

int get_reset_button_state(void)
{
    return board_word(BOARD_BUTTON, BOARD_BUTTON_WORDS, 2);
}
