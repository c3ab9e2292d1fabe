// SPDX-License-Identifier: ISC
// liblauncher against what it wraps, with the plug-in open and a caller that
// has a handler installed (as the daemons do), in processor time of the
// caller and its children per call: start_service against dlsym
// and a call; the child-process calls against a bare fork or vfork whose
// child does what the contract asks (the caller's handler back to default,
// the entry looked up and called, the same way out) and a waitpid.
#include "bench_common.h"
#include "bench_services.h"

#include <fwsys/launcher.h>

#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int INPROC_CALLS = 20000;
constexpr int CHILDREN = 200;
constexpr int ADV_ARG = 7;

// The baseline's own handle on the plug-in that liblauncher opened.
void *plugin;

void caller_handler(int)
{
}

using start_entry = void (*)();
using adv_entry = int (*)(int);

int bare_start()
{
    reinterpret_cast<start_entry>(dlsym(plugin, "start_bench"))();
    return 0;
}

int bare_adv()
{
    return reinterpret_cast<adv_entry>(dlsym(plugin, "startadv_bench"))(ADV_ARG);
}

void reap(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
}

template <int (*child)()> void bare_fork()
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGUSR1, SIG_DFL);
        exit(child());
    }
    reap(pid);
}

// Not wrapped as the fork is: the child borrows this very frame until it
// ends.
void bare_vfork_adv()
{
    pid_t pid = vfork();
    if (pid == 0) {
        signal(SIGUSR1, SIG_DFL);
        _exit(bare_adv());
    }
    reap(pid);
}

struct pair {
    series ours;
    series baseline;
};

template <typename Ours, typename Bare> void measure(pair *p, int calls, Ours ours, Bare bare)
{
    measure_pair(CPU_CLOCK, &p->ours, &p->baseline, calls, 1000, ours, bare);
}

} // namespace

int main()
{
    if (init_service() < 0)
        bench_fail("no plug-in at /lib/services.so");
    plugin = dlopen("/lib/services.so", RTLD_LAZY);
    if (plugin == nullptr || dlsym(plugin, "start_bench") == nullptr)
        bench_fail("the plug-in lacks start_bench");
    signal(SIGUSR1, caller_handler);

    pair inproc{}, forked{}, adv_fork{}, adv_vfork{};
    for (int round = 0; round < bench_rounds(); ++round) {
        measure(&inproc, INPROC_CALLS, [] { start_service(BENCH_SERVICE); }, bare_start);
        measure(&forked, CHILDREN, [] { start_service_fork(BENCH_SERVICE, 1); }, bare_fork<bare_start>);
        measure(&adv_fork, CHILDREN, [] { start_advservice(BENCH_SERVICE, ADV_ARG, 1, 1); }, bare_fork<bare_adv>);
        measure(&adv_vfork, CHILDREN, [] { start_advservice(BENCH_SERVICE, ADV_ARG, 2, 1); }, bare_vfork_adv);
    }
    print_row("start_service", "us/call", &inproc.ours, &inproc.baseline);
    print_row("start_service_fork", "us/call", &forked.ours, &forked.baseline);
    print_row("advservice_fork", "us/call", &adv_fork.ours, &adv_fork.baseline);
    print_row("advservice_vfork", "us/call", &adv_vfork.ours, &adv_vfork.baseline);
    return 0;
}
