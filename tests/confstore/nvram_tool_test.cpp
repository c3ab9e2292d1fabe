// The nvram command as a black box: runs of it, in order, from a fresh
// store, with their exit status, output and messages.
#include "confstore.h"
#include "fw_test.h"
#include "store_fixture.h"
#include "value_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

using namespace cstest;
using fwtest::read_file;
using fwtest::write_file;

namespace {

constexpr const char *ANY = "\x01any";

struct step {
    std::vector<std::string> args;
    int status;
    std::string out;        // exact, or ANY
    std::string err_has;    // a part of standard error; "" when it must be empty
};

struct tool_case {
    const char *what;
    std::string store; // bytes written as the store first; none when empty
    std::vector<step> steps;
};

constexpr char DAMAGED[] = "CFST\x00\x01\x00\x00 not an image";

// A fresh store and no staged changes.
void fresh()
{
    reset_store();
    unlink(FW_NVRAM_STAGED);
}

// The variables of the committed store, as every other process reads them.
std::map<std::string, std::string> committed()
{
    std::vector<std::pair<std::string, std::string>> vars;
    EXPECT_TRUE(decode_image(read_file(STORE_FILE), &vars));
    return std::map<std::string, std::string>(vars.begin(), vars.end());
}

const tool_case CASES[] = {
    {"help is the documentation", "",
     {{{"--help"}, 0, ANY, ""}}},
    {"usage errors do nothing", "",
     {{{}, 2, "", "no command"},
      {{"frob"}, 2, "", "unknown command: frob"},
      {{"get"}, 2, "", "missing argument after get"},
      {{"get", "a=b"}, 2, "", "bad name: a=b"},
      {{"unset", ""}, 2, "", "bad name"},
      {{"set", "novalue"}, 2, "", "set wants NAME=VALUE"},
      {{"set", "=x"}, 2, "", "set wants NAME=VALUE"},
      {{"set", "wl0_ssid=x", "bogus"}, 2, "", "unknown command: bogus"},
      {{"get", "wl0_ssid"}, 0, "HomeAP\n", ""}}},
    {"get prints the value as stored", "",
     {{{"get", "wl0_ssid"}, 0, "HomeAP\n", ""},
      {{"get", "action_service"}, 0, "\n", ""},
      {{"get", "nosuch"}, 1, "", ""}}},
    {"set and unset are committed by their own run", "",
     {{{"set", "lan_ipaddr=192.0.2.10"}, 0, "", ""},
      {{"get", "lan_ipaddr"}, 0, "192.0.2.10\n", ""},
      {{"set", "x==a=b"}, 0, "", ""},
      {{"get", "x"}, 0, "=a=b\n", ""},
      {{"set", "empty="}, 0, "", ""},
      {{"get", "empty"}, 0, "\n", ""},
      {{"unset", "wan_proto"}, 0, "", ""},
      {{"get", "wan_proto"}, 1, "", ""},
      {{"unset", "nosuch"}, 0, "", ""}}},
    {"commands chain in one run and one commit", "",
     {{{"set", "a=1", "set", "b=2", "get", "a", "unset", "a", "get", "b"}, 0, "1\n2\n", ""},
      {{"get", "b"}, 0, "2\n", ""},
      {{"get", "a"}, 1, "", ""},
      {{"set", "c=3", "commit", "set", "d=4", "commit"}, 0, "", ""},
      {{"get", "d"}, 0, "4\n", ""},
      {{"commit"}, 0, "", ""}}},
    {"a failing command stops the run and commits nothing", "",
     {{{"set", "a=1", "get", "nosuch", "set", "b=2"}, 1, "", ""},
      {{"get", "a"}, 1, "", ""},
      {{"get", "b"}, 1, "", ""}}},
    {"restore", "",
     {{{"set", "wl0_ssid=Mine", "set", "extra=1"}, 0, "", ""},
      {{"restore"}, 0, "", ""},
      {{"get", "wl0_ssid", "get", "wan_hwname"}, 0, "HomeAP\nwan0\n", ""},
      {{"get", "extra"}, 1, "", ""},
      {{"set", "lost=1", "restore", "get", "wl0_ssid"}, 0, "HomeAP\n", ""},
      {{"get", "lost"}, 1, "", ""}}},
    {"options come before the commands", "",
     {{{"set", "a=1", "-n"}, 2, "", "nvram: unknown command: -n"},
      {{"get", "a"}, 1, "", ""}}},
    {"-n stages changes that later runs read", "",
     {{{"-n", "set", "a=1", "unset", "wl0_ssid"}, 0, "", ""},
      {{"get", "a"}, 0, "1\n", ""},
      {{"get", "wl0_ssid"}, 1, "", ""},
      {{"--no-commit", "set", "a=2", "get", "a"}, 0, "2\n", ""},
      {{"commit"}, 0, "", ""},
      {{"get", "a", "get", "wl0_ssid"}, 1, "2\n", ""}}},
    {"a damaged store is reported, set aside and replaced by the next commit",
     std::string(DAMAGED, sizeof DAMAGED - 1),
     {{{"get", "wl0_ssid"}, 0, "HomeAP\n", "nvram.img: damaged image"},
      {{"show"}, 0, ANY, "damaged image"},
      {{"commit"}, 0, "", "damaged image"},
      {{"set", "a=1"}, 0, "", "damaged image"},
      {{"get", "a", "get", "wl0_ssid"}, 0, "1\nHomeAP\n", ""}}},
};

class NvramTool : public ::testing::TestWithParam<tool_case> {};

TEST_P(NvramTool, Runs)
{
    const tool_case &c = GetParam();
    SCOPED_TRACE(c.what);
    fresh();
    if (!c.store.empty())
        write_file(STORE_FILE, c.store);
    const std::string before = read_file(STORE_FILE);
    for (const auto &s : c.steps) {
        std::string cmd;
        for (const auto &a : s.args)
            cmd += " '" + a + "'";
        SCOPED_TRACE("nvram" + cmd);
        auto r = nvram(s.args);
        EXPECT_EQ(r.status, s.status);
        if (s.out != ANY) {
            EXPECT_EQ(r.out, s.out);
        }
        if (s.err_has.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(s.err_has), std::string::npos) << r.err;
        }
        if (s.status == 2) {
            EXPECT_EQ(read_file(STORE_FILE), before);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NvramTool, ::testing::ValuesIn(CASES));

TEST(NvramToolOutput, HelpDocumentsEveryCommandAndThePaths)
{
    auto r = nvram({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char *part : {"usage: nvram", "get NAME", "set NAME=VALUE", "unset NAME", "show", "commit",
                             "restore", STORE_FILE, DEFAULTS_FILE, "Exit status"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
}

TEST(NvramToolOutput, ShowPrintsTheDefaultsListForm)
{
    reset_store();
    ASSERT_EQ(nvram({"set", "wl0_ssid=two\nlines \\ \x01=\xC3\xA9", "set", "#x=1"}).status, 0);
    auto r = nvram({"show"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\\x23x=1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("wl0_ssid=two\\nlines \\\\ \\x01=\xC3\xA9\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nwan_proto=pppoe\n"), std::string::npos) << r.out;
    // One variable a line, in name order.
    std::vector<std::string> names;
    for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
    {
        std::string name = r.out.substr(at, r.out.find('=', at) - at);
        ASSERT_EQ(text_unescape(name.data()), 0) << name;
        names.push_back(name.c_str());
    }
    EXPECT_TRUE(std::adjacent_find(names.begin(), names.end(), std::greater_equal<>()) == names.end())
        << r.out;
}

TEST(NvramToolOutput, ShowEndsWithTheSizeLineOnStandardError)
{
    fresh();
    auto line = [](size_t used) {
        return used <= STORE_CAPACITY
                   ? "size: " + std::to_string(used) + " bytes (" + std::to_string(STORE_CAPACITY - used) + " left)\n"
                   : "size: " + std::to_string(used) + " bytes (" + std::to_string(used - STORE_CAPACITY) +
                         " over the capacity)\n";
    };
    auto r = nvram({"show"});
    EXPECT_EQ(r.err, line(read_file(DEFAULTS_FILE).size()));
    EXPECT_EQ(r.out.find("size:"), std::string::npos);

    ASSERT_EQ(nvram({"set", "big=" + std::string(1000, 'x'), "unset", "wan_proto"}).status, 0);
    EXPECT_EQ(nvram({"show"}).err, line(read_file(STORE_FILE).size()));

    // Staged changes that would not fit: the line says by how much.
    ASSERT_EQ(nvram({"-n", "set", "huge=" + std::string(STORE_CAPACITY, 'y')}).status, 0);
    EXPECT_EQ(nvram({"show"}).err, line(read_file(STORE_FILE).size() + 4 + 1 + STORE_CAPACITY + 1));
    EXPECT_EQ(nvram({"commit"}).status, 1);
}

TEST(NvramStaged, OtherProcessesSeeTheBatchOnlyOnceItIsCommitted)
{
    fresh();
    ASSERT_EQ(nvram({"-n", "set", "a=1", "unset", "wl0_ssid"}).status, 0);
    ASSERT_EQ(nvram({"--no-commit", "set", "b=two\nlines"}).status, 0);
    EXPECT_FALSE(fwtest::file_exists(STORE_FILE));
    EXPECT_EQ(mode_of(FW_NVRAM_STAGED), 0600);
    EXPECT_EQ(nvram({"get", "a", "get", "b"}).out, "1\n" "two\nlines\n");
    EXPECT_EQ(in_child([] { return nvram_get("a") == nullptr && nvram_get("wl0_ssid") != nullptr ? 0 : 1; }), 0);

    ASSERT_EQ(nvram({"commit"}).status, 0);
    auto vars = committed();
    EXPECT_EQ(vars["a"], "1");
    EXPECT_EQ(vars["b"], "two\nlines");
    EXPECT_EQ(vars.count("wl0_ssid"), 0u);
    EXPECT_EQ(read_file(FW_NVRAM_STAGED), "");
}

TEST(NvramStaged, AChangingRunCommitsTheBatchAReadingRunLeavesIt)
{
    fresh();
    ASSERT_EQ(nvram({"-n", "set", "a=1"}).status, 0);
    ASSERT_EQ(nvram({"get", "a", "show"}).status, 0);
    EXPECT_FALSE(fwtest::file_exists(STORE_FILE));
    ASSERT_EQ(nvram({"set", "c=3"}).status, 0);
    auto vars = committed();
    EXPECT_EQ(vars["a"], "1");
    EXPECT_EQ(vars["c"], "3");
    EXPECT_EQ(read_file(FW_NVRAM_STAGED), "");
}

TEST(NvramStaged, AFailedRunStagesNothingRestoreDropsTheBatch)
{
    fresh();
    ASSERT_EQ(nvram({"-n", "set", "a=1"}).status, 0);
    EXPECT_EQ(nvram({"-n", "set", "b=2", "get", "nosuch"}).status, 1);
    EXPECT_EQ(nvram({"get", "b"}).status, 1);
    EXPECT_EQ(nvram({"get", "a"}).out, "1\n");
    ASSERT_EQ(nvram({"restore"}).status, 0);
    EXPECT_EQ(nvram({"get", "a"}).status, 1);
    EXPECT_EQ(read_file(FW_NVRAM_STAGED), "");
}

// Runs waiting for the lock on path, from /proc/locks ("N: -> FLOCK ...
// MAJ:MIN:INODE ...").
int lock_waiters(const char *path)
{
    struct stat st;
    if (stat(path, &st) < 0)
        return -1;
    std::istringstream locks(read_file("/proc/locks"));
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    int n = 0;
    for (std::string line; std::getline(locks, line);)
        n += line.find(" -> ") != std::string::npos && line.find(inode) != std::string::npos;
    return n;
}

TEST(NvramStaged, RunsTakeTurns)
{
    fresh();
    int fd = open(FW_NVRAM_STAGED, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    pid_t a = fwtest::spawn({NVRAM_TOOL, "-n", "set", "a=1"});
    pid_t b = fwtest::spawn({NVRAM_TOOL, "-n", "set", "b=2"});
    EXPECT_TRUE(fwtest::wait_until([] { return lock_waiters(FW_NVRAM_STAGED) == 2; }));
    // Staged while both wait: neither may lose it, nor the other's change.
    const char staged[] = "set\0x=9";
    ASSERT_EQ(write(fd, staged, sizeof staged), static_cast<ssize_t>(sizeof staged));
    close(fd);
    EXPECT_EQ(fwtest::wait_status(a), 0);
    EXPECT_EQ(fwtest::wait_status(b), 0);
    EXPECT_EQ(nvram({"get", "a", "get", "b", "get", "x"}).out, "1\n2\n9\n");
}

} // namespace
