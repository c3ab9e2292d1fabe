// SPDX-License-Identifier: ISC
// The console's commands' table, and the board's console shell held to it:
// every command the table gives both consoles is a function of
// commands.sh and nothing else is, the shell's help is the table's, and
// its defaults are the table's. The simulator's console compiles the table
// in: a command without its handler does not build, and its help is checked
// on the console's transcript (timeline_test.cpp).
#include "console_table.h"
#include "fw_test.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr char COMMANDS_SH[] = WORLD_SHARE_DIR "/commands.sh";

std::string fallback(const char *name)
{
    return console_find(name)->fallback;
}

TEST(ConsoleTable, EveryDefaultIsANumberThatItsHelpShows)
{
    for (const console_command &c : CONSOLE_COMMANDS) {
        double value;
        EXPECT_EQ(console_number({c.name}, 1, &value), c.fallback[0] != '\0') << c.name;
        EXPECT_EQ(strstr(c.help, "%s") != nullptr, c.fallback[0] != '\0') << c.name;
        EXPECT_EQ(strchr(c.help, '"'), nullptr) << c.name;
        EXPECT_EQ(strchr(c.synopsis, '"'), nullptr) << c.name;
    }
}

TEST(ConsoleTable, NumbersFallBackToTheCommandsDefault)
{
    struct {
        console_args words;
        size_t word;
        bool ok;
        double value; // what out holds afterwards; it starts at 99
    } cases[] = {
        {{"press"}, 1, true, strtod(fallback("press").c_str(), nullptr)},
        {{"arm", "2"}, 2, true, strtod(fallback("arm").c_str(), nullptr)},
        {{"press", "2.5"}, 1, true, 2.5},
        {{"sleep"}, 1, false, 99},            // no default
        {{"press", "-1"}, 1, false, 99},      // below 0
        {{"press", "2s"}, 1, false, 99},      // not all a number
        {{"wait", "lost", "it"}, 2, false, 99}, // the last word of TEXT keeps wait's default
    };
    for (const auto &c : cases) {
        double value = 99;
        std::string line = c.words[0] + " / word " + std::to_string(c.word);
        EXPECT_EQ(console_number(c.words, c.word, &value), c.ok) << line;
        EXPECT_EQ(value, c.value) << line;
    }
}

// commands.sh run by sh on a copy of the board's files where the world and
// the programs it calls print how they were called.
class BoardConsole : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char dir[] = "/tmp/board-console-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        share = dir;
        ASSERT_EQ(symlink(WORLD_SHARE_DIR "/settings", (share + "/settings").c_str()), 0);
        ASSERT_EQ(symlink(CONSOLE_TABLE, (share + "/commands.def").c_str()), 0);
        ASSERT_EQ(mkdir((share + "/bin").c_str(), 0755), 0);
        stub("world", "echo world \"$@\"");
        stub("bin/timerctl", "echo timerctl \"$@\"");
        stub("bin/logread", "seq 30");
        setenv("WORLD_SHARE", share.c_str(), 1);
        setenv("PATH", (share + "/bin:" + getenv("PATH")).c_str(), 1);
    }

    static void stub(const std::string &name, const std::string &body)
    {
        fwtest::write_file(share + "/" + name, "#!/bin/sh\n" + body + "\n");
        ASSERT_EQ(chmod((share + "/" + name).c_str(), 0755), 0);
    }

    // What the console prints for line.
    static std::string run(const std::string &line)
    {
        std::string out;
        EXPECT_EQ(fwtest::run({"/bin/sh", "-c", ". \"$0\"\n" + line, COMMANDS_SH}, &out), 0) << line;
        return out;
    }

    static std::string share;
};

std::string BoardConsole::share;

TEST_F(BoardConsole, EveryCommandOfBothIsAShellFunctionAndNothingElseIs)
{
    std::set<std::string> table, shell;
    for (const console_command &c : CONSOLE_COMMANDS) {
        if (c.consoles == CONSOLE_both)
            table.insert(c.name);
    }
    // Functions, and the alias of the set a function cannot replace; the
    // shell's helpers start with "_".
    std::string text = fwtest::read_file(COMMANDS_SH);
    std::regex defined(R"(^(?:([a-z][a-z_]*)\(\) *\{|alias ([a-z]+)=))", std::regex::multiline);
    for (std::sregex_iterator m(text.begin(), text.end(), defined), end; m != end; ++m)
        shell.insert((*m)[1].matched ? (*m)[1].str() : (*m)[2].str());
    EXPECT_EQ(shell, table);
}

TEST_F(BoardConsole, HelpIsTheTables)
{
    std::string help;
    for (const console_command &c : CONSOLE_COMMANDS) {
        if (c.consoles == CONSOLE_both)
            help += console_help_line(c) + "\n";
    }
    EXPECT_EQ(run("help"), help);
}

TEST_F(BoardConsole, DefaultsAreTheTables)
{
    std::string last_log;
    for (int i = 31 - std::stoi(fallback("log")); i <= 30; ++i)
        last_log += std::to_string(i) + "\n";
    struct {
        const char *line;
        std::string out;
    } cases[] = {
        {"press", "world press " + fallback("press") + "\n"},
        {"press 3", "world press 3\n"},
        {"hold", "world press " + fallback("hold") + "\n"},
        {"arm 2", "timerctl " + fallback("arm") + " --interval 2 --fork --repeat\n"},
        {"arm 5 2", "timerctl 5 --interval 2 --fork --repeat\n"},
        {"stop", "timerctl " + fallback("stop") + " stop\n"},
        {"log", last_log},
        {"log 2", "29\n30\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(c.line), c.out) << c.line;
    // What the runs above cannot reach, such as wait's limit, has no
    // number of its own in the shell either.
    std::string text = fwtest::read_file(COMMANDS_SH);
    EXPECT_FALSE(std::regex_search(text, std::regex(R"(:-[0-9])")));
}

} // namespace
