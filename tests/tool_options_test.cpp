// SPDX-License-Identifier: ISC
// The command-line conventions every tool shares, as black boxes: -h and
// --help, --version, options named in their errors under the tool's own
// name (whatever path started it), exit status 2 for a usage error.
#include "fw_test.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// One program under test. Its name is what its messages must carry, even though it is started by
// path, and a null option_with_value leaves out the missing-argument case.
struct tool {
    const char *name;
    std::string path;
    const char *option_with_value; // an option that requires a value
};

// mkconfimg and the sandbox run on the build machine: a cross build tests
// the target's tools only.
std::vector<tool> tools()
{
    std::vector<tool> all = {{"nvram", NVRAM_TOOL, nullptr}, {"timerctl", TIMERCTL_TOOL, "--interval"}};
#ifdef MKCONFIMG_TOOL
    all.push_back({"mkconfimg", MKCONFIMG_TOOL, nullptr});
    all.push_back({"sandbox", SANDBOX_TOOL, "--bind"});
#endif
    return all;
}

struct result {
    int status;
    std::string out;
    std::string err;
};

// Takes the options only, as a copy it is free to change; an empty list runs the tool with no
// arguments at all.
result run(const tool &t, std::vector<std::string> args)
{
    // The path goes in front as the program to start, so a tool that named itself after argv[0]
    // would fail the message checks.
    args.insert(args.begin(), t.path);
    result r;
    r.status = fwtest::run(args, &r.out, &r.err);
    return r;
}

// The whole expected error text, compared exactly. For timerctl and "invalid option -- 'Z'" it is
// "timerctl: invalid option -- 'Z'", a newline, "Try 'timerctl --help'." and a final newline.
std::string usage_error(const tool &t, const std::string &what)
{
    return std::string(t.name) + ": " + what + "\nTry '" + t.name + " --help'.\n";
}

TEST(ToolOptions, HelpIsTheUsageOnStandardOutput)
{
    for (const tool &t : tools()) {
        for (const char *help : {"-h", "--help"}) {
            SCOPED_TRACE(std::string(t.name) + " " + help);
            result r = run(t, {help});
            EXPECT_EQ(r.status, 0);
            // Searching backwards from position 0 can match only at the start, so a result of 0
            // means the output begins with this text.
            EXPECT_EQ(r.out.rfind(std::string("usage: ") + t.name + " ", 0), 0u) << r.out;
            EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST(ToolOptions, VersionNamesTheToolAndTheRelease)
{
    for (const tool &t : tools()) {
        SCOPED_TRACE(t.name);
        result r = run(t, {"--version"});
        EXPECT_EQ(r.status, 0);
        // FW_VERSION is joined to the literals on either side at compile time, so it has to be a
        // macro for a string literal.
        EXPECT_EQ(r.out, std::string(t.name) + " (fwsys) " FW_VERSION "\n");
        EXPECT_EQ(r.err, "");
    }
}

// The answer to --help or --version that does not reach standard output (a
// full disk, a closed descriptor) fails the run, as any other output does.
TEST(ToolOptions, AnAnswerThatCannotBeWrittenFails)
{
    const std::string err_path = "/tmp/.tool-options.err";
    for (const tool &t : tools()) {
        for (const char *option : {"--help", "--version"}) {
            for (bool closed : {false, true}) {
                SCOPED_TRACE(std::string(t.name) + " " + option + (closed ? ", closed" : ", /dev/full"));
                fflush(nullptr);
                pid_t pid = fork();
                if (pid == 0) {
                    dup2(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
                    dup2(open("/dev/full", O_WRONLY), 1);
                    if (closed)
                        close(1);
                    execl(t.path.c_str(), t.path.c_str(), option, static_cast<char *>(nullptr));
                    _exit(127);
                }
                int status = fwtest::wait_status(pid);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
                EXPECT_EQ(fwtest::read_file(err_path).rfind(std::string(t.name) + ": standard output: ", 0), 0u)
                    << fwtest::read_file(err_path);
            }
        }
    }
    unlink(err_path.c_str());
}

TEST(ToolOptions, BadOptionsAreNamedAndExitWithTwo)
{
    for (const tool &t : tools()) {
        struct bad_case {
            std::vector<std::string> args;
            std::string message;
        };
        std::vector<bad_case> cases = {
            {{"--bogus"}, "unrecognized option '--bogus'"},
            {{"--bogus=1"}, "unrecognized option '--bogus=1'"},
            {{"-Z"}, "invalid option -- 'Z'"},
            {{"--help=yes"}, "option '--help' doesn't allow an argument"},
        };
        // The option stands last with nothing after it, so the tool finds no value to take.
        if (t.option_with_value != nullptr)
            cases.push_back({{t.option_with_value},
                             std::string("option '") + t.option_with_value + "' requires an argument"});
        for (const bad_case &c : cases) {
            SCOPED_TRACE(std::string(t.name) + " " + c.args.back());
            result r = run(t, c.args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, usage_error(t, c.message));
        }
    }
}

TEST(ToolOptions, NothingToDoIsAUsageError)
{
    for (const tool &t : tools()) {
        SCOPED_TRACE(t.name);
        result r = run(t, {});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // Only the name in front and the hint further on are fixed here; the reason given between
        // them may differ from tool to tool.
        EXPECT_EQ(r.err.rfind(std::string(t.name) + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("Try '" + std::string(t.name) + " --help'."), std::string::npos) << r.err;
    }
}

} // namespace
