// SPDX-License-Identifier: ISC
// The board's kernel has no 32-bit time calls: everything on the image runs
// on musl, which makes the 64-bit ones. This test alone is linked statically
// with the build's glibc, which still wakes futexes through the 32-bit futex
// call, so its first pthread_once (the C++ runtime's, at start) would abort
// on ENOSYS. Before the program's constructors run, a seccomp filter turns
// that one call into SIGSYS, whose handler makes it by its 64-bit number.
// The test's children inherit the filter; they are the board's musl
// programs, which never make that call.
#include <asm/unistd.h>
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <ucontext.h>
#include <unistd.h>

static_assert(_MIPS_SIM == _ABIO32, "the registers below are those of the o32 calling convention");

namespace {

struct time32_spec {
    int32_t tv_sec;
    int32_t tv_nsec;
};
// The kernel's struct __kernel_timespec.
struct time64_spec {
    int64_t tv_sec;
    int64_t tv_nsec;
};
static_assert(sizeof(time32_spec) == 8 && sizeof(time64_spec) == 16);

#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr uint32_t THIS_ARCH = AUDIT_ARCH_MIPS;
#else
constexpr uint32_t THIS_ARCH = AUDIT_ARCH_MIPSEL;
#endif

// Register numbers: the result in v0, the arguments in a0..a3, a3 set on
// return when v0 is an error number; the fifth and sixth arguments on the
// caller's stack, past the 16 bytes it keeps for the first four.
enum { REG_V0 = 2, REG_A0 = 4, REG_A3 = 7, REG_SP = 29 };

bool takes_timeout(uintptr_t op)
{
    switch (op & FUTEX_CMD_MASK) {
    case FUTEX_WAIT:
    case FUTEX_LOCK_PI:
    case FUTEX_WAIT_BITSET:
    case FUTEX_WAIT_REQUEUE_PI:
    case FUTEX_LOCK_PI2:
        return true;
    default:
        return false; // its fourth argument is a number, not a time
    }
}

void on_sigsys(int, siginfo_t *info, void *context)
{
    if (info->si_syscall != __NR_futex)
        abort();
    int saved = errno;
    greg_t *r = static_cast<ucontext_t *>(context)->uc_mcontext.gregs;
    const uint32_t *stack = reinterpret_cast<const uint32_t *>(static_cast<uintptr_t>(r[REG_SP]));
    uintptr_t arg[6];
    for (int i = 0; i < 4; ++i)
        arg[i] = static_cast<uintptr_t>(r[REG_A0 + i]);
    arg[4] = stack[4];
    arg[5] = stack[5];
    time64_spec timeout;
    if (arg[3] != 0 && takes_timeout(arg[1])) {
        const time32_spec *old = reinterpret_cast<const time32_spec *>(arg[3]);
        timeout = {old->tv_sec, old->tv_nsec};
        arg[3] = reinterpret_cast<uintptr_t>(&timeout);
    }
    long rc = syscall(__NR_futex_time64, arg[0], arg[1], arg[2], arg[3], arg[4], arg[5]);
    r[REG_V0] = static_cast<greg_t>(rc < 0 ? errno : rc);
    r[REG_A3] = rc < 0 ? 1 : 0;
    errno = saved;
}

// On a kernel that still has the 32-bit calls, or has no seccomp, nothing
// here is needed or possible: the test runs as it is.
void trap_time32_futex(int, char **, char **)
{
    struct sigaction action = {};
    action.sa_sigaction = on_sigsys;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, THIS_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_futex, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (sigaction(SIGSYS, &action, nullptr) == 0 && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
}

} // namespace

// Before every constructor, the C++ runtime's among them.
__attribute__((section(".preinit_array"), used)) void (*const time32_futex_trap)(int, char **, char **) =
    trap_time32_futex;
