// SPDX-License-Identifier: ISC
// The reader of nvram's staged changes over files of any bytes, as a
// killed run or a full /run may leave them: in a directory of the
// harness's own. A file is read as changes (each a set or an unset of a
// good name, within the file's bytes) or reported and moved aside; and
// saving what was read gives back the same bytes.
#include "nvram_staged.h"
#include "staged.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string_view>

namespace {

bool write_input(const uint8_t *data, size_t size)
{
    int fd = open(fuzz_nvram_staged, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    return ok;
}

std::string_view file_bytes()
{
    static char buffer[1 << 16];
    int fd = open(fuzz_nvram_staged, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        abort();
    ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    if (n < 0)
        abort();
    return std::string_view(buffer, static_cast<size_t>(n));
}

void check_changes(const staged_changes &s, size_t size)
{
    for (int i = 0; i < s.count; ++i) {
        const command &c = s.cmds[i];
        if ((c.kind != CMD_SET && c.kind != CMD_UNSET) || c.name[0] == '\0' || strchr(c.name, '=') != nullptr ||
            c.name < s.data || c.name >= s.data + size || (c.kind == CMD_SET) != (c.value != nullptr))
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_staged_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16 || !write_input(data, size))
        return 0;
    staged_changes s;
    if (staged_begin(&s) < 0)
        abort();
    // Read, or moved aside: one of the two.
    const bool still_there = access(fuzz_nvram_staged, F_OK) == 0;
    if (s.present == s.damaged || still_there != s.present)
        abort();
    check_changes(s, size);
    if (s.present) {
        if (staged_save(&s, nullptr, 0) < 0)
            abort();
        std::string_view saved = file_bytes();
        if (saved.size() != size || memcmp(saved.data(), data, size) != 0)
            abort();
    }
    staged_end(&s);
    fuzz_staged_clear();
    return 0;
}
