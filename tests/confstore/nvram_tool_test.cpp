// The nvram command as a black box: runs of it, in order, from a fresh
// store, with their exit status, output and messages.
#include "fw_test.h"
#include "store_fixture.h"
#include "value_text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>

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
    {"a damaged store is reported and kept", std::string(DAMAGED, sizeof DAMAGED - 1),
     {{{"get", "wl0_ssid"}, 1, "", "nvram.img: damaged image"},
      {{"show"}, 1, "", "damaged image"},
      {{"set", "a=1"}, 1, "", "damaged image"},
      {{"unset", "a"}, 1, "", "damaged image"},
      {{"commit"}, 1, "", "damaged image"},
      {{"restore"}, 0, "", ""},
      {{"get", "wl0_ssid"}, 0, "HomeAP\n", ""}}},
};

class NvramTool : public ::testing::TestWithParam<tool_case> {};

TEST_P(NvramTool, Runs)
{
    const tool_case &c = GetParam();
    SCOPED_TRACE(c.what);
    reset_store();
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

} // namespace
