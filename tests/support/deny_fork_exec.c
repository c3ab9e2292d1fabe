// SPDX-License-Identifier: ISC
/* deny_fork_exec PROGRAM [ARG]...: runs PROGRAM with every later fork and
 * vfork (of it and of what it runs) refused with EAGAIN, while threads can
 * still be made.
 *
 * qemu-user, which runs the mips tests, refuses a seccomp filter from the
 * program it runs and needs threads of its own; so the filter is installed
 * here, natively on the build machine, before the program starts. The host
 * tests take the same way. */
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <linux/sched.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__)
#define HOST_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define HOST_AUDIT_ARCH AUDIT_ARCH_AARCH64
#else
#error "name the audit architecture of this build machine"
#endif

#define DENY(err) BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (err))
#define ALLOW BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)
#define LOAD(field) BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, field))
#define IF_NR(nr, then_len) BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (nr), 0, (then_len))

int main(int argc, char **argv)
{
    struct sock_filter filter[] = {
        LOAD(arch),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, HOST_AUDIT_ARCH, 1, 0),
        ALLOW,
        LOAD(nr),
        /* clone3 "missing" makes the C library make threads with clone. */
        IF_NR(__NR_clone3, 1),
        DENY(ENOSYS),
#ifdef __NR_fork
        IF_NR(__NR_fork, 1),
        DENY(EAGAIN),
#endif
#ifdef __NR_vfork
        IF_NR(__NR_vfork, 1),
        DENY(EAGAIN),
#endif
        IF_NR(__NR_clone, 4),
        LOAD(args[0]), /* the flags; CLONE_THREAD is in the low word */
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
        ALLOW,
        DENY(EAGAIN),
        ALLOW,
    };
    struct sock_fprog prog = {sizeof filter / sizeof filter[0], filter};
    if (argc < 2) {
        fputs("usage: deny_fork_exec PROGRAM [ARG]...\n", stderr);
        return 2;
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) < 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) < 0) {
        perror("deny_fork_exec: seccomp");
        return 125;
    }
    execv(argv[1], argv + 1);
    perror(argv[1]);
    return 127;
}
