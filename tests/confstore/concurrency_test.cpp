// SPDX-License-Identifier: ISC
// Processes that die while committing, and processes that commit at the
// same time. A kill at any moment must leave the old or the new committed
// store, whole and readable; concurrent commits must never drop another
// process's variable.
#include <fwsys/confstore.h>
#include "fw_test.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>

using namespace cstest;
using fwtest::read_file;

namespace {

constexpr int VARIABLES = 8;

std::string var_name(int i)
{
    return "gen" + std::to_string(i);
}

// Commits generations first, first+1, ... for ever: every variable of a
// generation holds its number, padded so that each image takes a while to
// write. Reports each finished commit as one line on fd.
int commit_forever(int first, int fd)
{
    for (int gen = first;; ++gen) {
        std::string value = std::to_string(gen) + std::string(size_t(300 + gen % 7), '.');
        for (int i = 0; i < VARIABLES; ++i)
            nvram_set(var_name(i).c_str(), value.c_str());
        if (nvram_commit() < 0)
            return 1;
        std::string line = std::to_string(gen) + "\n";
        if (write(fd, line.data(), line.size()) < 0)
            return 1;
    }
}

// The generation the store holds now: 0 before the first commit, -1 when
// the file is damaged or mixes generations. A commit killed between its two
// renames leaves no store file: the previous copy is then the store.
int stored_generation()
{
    std::vector<std::pair<std::string, std::string>> vars;
    const char *path = fwtest::file_exists(STORE_FILE) ? STORE_FILE : STORE_PREV;
    if (!fwtest::file_exists(path))
        return 0;
    if (!decode_image(read_file(path), &vars))
        return -1;
    std::map<std::string, std::string> by_name(vars.begin(), vars.end());
    int gen = -2;
    for (int i = 0; i < VARIABLES; ++i) {
        auto it = by_name.find(var_name(i));
        int this_gen = it == by_name.end() ? 0 : atoi(it->second.c_str());
        if (gen != -2 && this_gen != gen)
            return -1;
        gen = this_gen;
    }
    return gen;
}

int last_reported(const std::string &lines)
{
    size_t end = lines.rfind('\n');
    if (end == std::string::npos)
        return -1;
    size_t start = lines.rfind('\n', end - 1);
    return atoi(lines.c_str() + (start == std::string::npos ? 0 : start + 1));
}

TEST(Concurrency, KillDuringCommitLeavesOldOrNewStore)
{
    reset_store();
    std::random_device seed_source;
    const unsigned seed = seed_source();
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    int committed = 0;
    for (int round = 0; round < 100; ++round) {
        int pipe_fd[2];
        ASSERT_EQ(pipe(pipe_fd), 0);
        fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            close(pipe_fd[0]);
            _exit(commit_forever(committed + 1, pipe_fd[1]));
        }
        close(pipe_fd[1]);
        // Let a random number of commits finish, then kill at a random
        // moment of the ones that follow.
        const size_t wait_for = rng() % 3;
        std::string reports;
        char buf[256];
        while (size_t(std::count(reports.begin(), reports.end(), '\n')) < wait_for) {
            ssize_t n = read(pipe_fd[0], buf, sizeof buf);
            ASSERT_GT(n, 0) << "the committing process ended";
            reports.append(buf, size_t(n));
        }
        usleep(rng() % 3000);
        kill(child, SIGKILL);
        int status = fwtest::wait_status(child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        for (ssize_t n; (n = read(pipe_fd[0], buf, sizeof buf)) > 0;)
            reports.append(buf, size_t(n));
        close(pipe_fd[0]);

        const int reported = reports.empty() ? committed : last_reported(reports);
        const int found = stored_generation();
        ASSERT_TRUE(found == reported || found == reported + 1)
            << "round " << round << ": store holds generation " << found << ", last commit reported "
            << reported;
        ASSERT_EQ(nvram_status(), 0);
        ASSERT_EQ(nvram_geti(var_name(0).c_str()), found);
        committed = found;
    }
    // A commit after all those deaths still works, stale files and all.
    ASSERT_EQ(nvram_set("after", "1"), 0);
    EXPECT_EQ(nvram_commit(), 0);
    EXPECT_EQ(nvram({"get", "after"}).out, "1\n");
}

// Each of two processes commits its own new variable over and over; the
// store must end with all of both.
TEST(Concurrency, ConcurrentCommitsKeepEveryVariable)
{
    reset_store();
    constexpr int COMMITS = 100;
    auto committer = [](const char *prefix) {
        return [prefix] {
            for (int i = 0; i < COMMITS; ++i) {
                std::string name = prefix + std::to_string(i);
                if (nvram_set(name.c_str(), name.c_str()) < 0 || nvram_set("shared", prefix) < 0 ||
                    nvram_commit() < 0)
                    return 1;
            }
            return 0;
        };
    };
    fflush(nullptr);
    pid_t a = fork();
    if (a == 0)
        _exit(committer("a")());
    pid_t b = fork();
    if (b == 0)
        _exit(committer("b")());
    EXPECT_EQ(fwtest::wait_status(a), 0);
    EXPECT_EQ(fwtest::wait_status(b), 0);

    std::vector<std::pair<std::string, std::string>> vars;
    ASSERT_TRUE(decode_image(read_file(STORE_FILE), &vars));
    std::map<std::string, std::string> by_name(vars.begin(), vars.end());
    for (const char *prefix : {"a", "b"}) {
        for (int i = 0; i < COMMITS; ++i) {
            std::string name = prefix + std::to_string(i);
            EXPECT_EQ(by_name[name], name);
        }
    }
    EXPECT_TRUE(by_name["shared"] == "a" || by_name["shared"] == "b");
    EXPECT_EQ(by_name["wl0_ssid"], "HomeAP");
}

} // namespace
