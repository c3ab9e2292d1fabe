// SPDX-License-Identifier: ISC
/* LD_PRELOAD library that counts each process's heap allocations (malloc,
 * calloc, realloc and the aligned ones) in the shared file named by
 * ALLOC_COUNT_FILE, one slot per process id; the allocations themselves are
 * the C library's. A process that forks counts its children apart. */
#define _GNU_SOURCE
#include "alloc_count.h"

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

// Counts each allocating call in a shared table, then hands its arguments unchanged to the C
// library. The wrappers call the __libc_ names, since calling malloc here would lead back into
// them. aligned_alloc, posix_memalign and valloc go through memalign, so each of their calls
// counts once. Until the constructor has mapped the table, or when it cannot, allocations work but
// go uncounted.
extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *p, size_t size);
extern void *__libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void *p);

static struct alloc_table *table;

__attribute__((constructor)) static void map_table(void)
{
    const char *path = getenv("ALLOC_COUNT_FILE");
    int fd = path != NULL ? open(path, O_RDWR | O_CLOEXEC) : -1;
    if (fd < 0)
        return;
    // Mapping does not lengthen the file: it must already hold a whole alloc_table, or touching a
    // slot past its last page raises SIGBUS.
    void *p = mmap(NULL, sizeof *table, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p != MAP_FAILED)
        table = p;
}

static void count(void)
{
    if (table == NULL)
        return;
    int saved = errno;
    int32_t pid = (int32_t)getpid();
    errno = saved;
    for (int i = 0; i < ALLOC_COUNT_SLOTS; ++i) {
        struct alloc_slot *s = &table->slot[i];
        int32_t owner = __atomic_load_n(&s->pid, __ATOMIC_ACQUIRE);
        int32_t none = 0;
        // The compare-exchange lets just one process claim a free slot; a process that loses the
        // race moves on to the next. With every slot taken by others, the loop ends and the call
        // goes uncounted.
        if (owner == 0 && __atomic_compare_exchange_n(&s->pid, &none, pid, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            owner = pid;
        if (owner == pid) {
            __atomic_fetch_add(&s->allocations, 1, __ATOMIC_RELAXED);
            return;
        }
    }
}

void *malloc(size_t size)
{
    count();
    return __libc_malloc(size);
}

void *calloc(size_t n, size_t size)
{
    count();
    return __libc_calloc(n, size);
}

void *realloc(void *p, size_t size)
{
    count();
    return __libc_realloc(p, size);
}

void free(void *p)
{
    __libc_free(p);
}

void *memalign(size_t alignment, size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size)
{
    void *p = memalign(alignment, size);
    // On failure the caller's pointer is left as it was.
    if (p == NULL)
        return ENOMEM;
    *out = p;
    return 0;
}

void *valloc(size_t size)
{
    return memalign((size_t)sysconf(_SC_PAGESIZE), size);
}
