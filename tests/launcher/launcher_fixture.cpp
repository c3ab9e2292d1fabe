// SPDX-License-Identifier: ISC
#include "launcher_fixture.h"

#include "fw_test.h"
#include <fwsys/launcher.h>
#include "plugin_paths.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

namespace {

// Turns the plug-in's call log into records that tests can compare, and gives each test the same
// starting state. Entries append lines to the log from whichever process they run in;
// read_call_log() parses them, and the lists of entries and of loading pids are filtered from its
// result. SetUp() installs a handler for SIGCHLD and ignores SIGUSR1, and the two record checks
// rely on exactly that pair to tell a child's reset from the caller's untouched state.
void caller_sigchld_handler(int) {}

void set_disposition(int sig, void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(sig, &sa, nullptr), 0);
}

std::vector<std::string> split(const std::string &line, char sep)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep))
        fields.push_back(field);
    // std::getline yields no last field after a trailing separator, and a record with empty text
    // ends in one: "<load>|0|7|fn|ign|" gives five fields above and needs this sixth to pass the
    // count in read_call_log().
    if (!line.empty() && line.back() == sep)
        fields.push_back("");
    return fields;
}

} // namespace

std::vector<call_record> read_call_log()
{
    std::vector<call_record> records;
    std::istringstream in(fwtest::read_file(CALL_LOG_PATH));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f = split(line, '|');
        if (f.size() != 6) {
            ADD_FAILURE() << "malformed call record: " << line;
            continue;
        }
        records.push_back({f[0], atoll(f[1].c_str()), static_cast<pid_t>(atoi(f[2].c_str())), f[3], f[4], f[5]});
    }
    return records;
}

std::vector<std::string> entries_called()
{
    std::vector<std::string> names;
    for (const call_record &r : read_call_log())
        if (r.entry != "<load>")
            names.push_back(r.entry);
    return names;
}

std::vector<pid_t> plugin_loads()
{
    std::vector<pid_t> pids;
    for (const call_record &r : read_call_log())
        if (r.entry == "<load>")
            pids.push_back(r.pid);
    return pids;
}

void clear_call_log()
{
    unlink(CALL_LOG_PATH);
}

bool plugin_mapped()
{
    return fwtest::read_file("/proc/self/maps").find("/services.so") != std::string::npos;
}

std::string long_service_name(size_t n)
{
    std::string name;
    for (size_t i = 0; i < n; ++i)
        name += static_cast<char>('a' + i % 26);
    return name;
}

std::vector<int> reap_children()
{
    std::vector<int> statuses;
    for (;;) {
        int status;
        pid_t pid = waitpid(-1, &status, 0);
        // A death by signal is reported as 128 plus its number, so SIGKILL (9) gives 137. EINTR
        // only repeats the wait; the loop normally ends with ECHILD, once no child is left.
        if (pid > 0)
            statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        else if (errno != EINTR)
            return statuses;
    }
}

void launcher_test::SetUp()
{
    release_service();
    clear_call_log();
    unlink(GATE_PATH);
    set_disposition(SIGCHLD, caller_sigchld_handler);
    set_disposition(SIGUSR1, SIG_IGN);
}

void launcher_test::TearDown()
{
    // A test that failed may leave a child waiting at the gate.
    fwtest::write_file(GATE_PATH, "");
    // The gate has to be open by now: waitpid() blocks, and a gated child would hold it until its
    // own deadline.
    reap_children();
    set_disposition(SIGCHLD, SIG_DFL);
    set_disposition(SIGUSR1, SIG_DFL);
    release_service();
}

void launcher_test::expect_child_records(const std::vector<call_record> &records)
{
    for (const call_record &r : records) {
        // A load is logged by whichever process opened the plug-in, so its pid says nothing about
        // where the entry ran.
        if (r.entry == "<load>")
            continue;
        EXPECT_NE(r.pid, getpid()) << r.entry << " ran in the caller";
        EXPECT_EQ(r.sigchld, "dfl") << r.entry << ": SIGCHLD handler not reset in the child";
        EXPECT_EQ(r.sigusr1, "dfl") << r.entry << ": ignored SIGUSR1 not reset in the child";
    }
}

void launcher_test::expect_caller_records(const std::vector<call_record> &records)
{
    for (const call_record &r : records) {
        if (r.entry == "<load>")
            continue;
        EXPECT_EQ(r.pid, getpid()) << r.entry << " did not run in the caller";
        EXPECT_EQ(r.sigchld, "fn") << r.entry;
        EXPECT_EQ(r.sigusr1, "ign") << r.entry;
    }
}
