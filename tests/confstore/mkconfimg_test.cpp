// SPDX-License-Identifier: ISC
// mkconfimg, the build machine's defaults image builder, as a black box.
#include "fw_test.h"
#include "store_fixture.h"
#include "tool_child.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using fwtest::read_file;
using fwtest::write_file;

namespace {

// Runs the MKCONFIMG binary on small lists written to /tmp and checks its exit status, its
// messages and the image it leaves. A table drives one parameterized test: the list goes into
// /tmp/list, the capacity is passed on as the raw word, and the run must end with the row's
// status, 1 for a list that is refused and 2 for a capacity that is. The tests after it look at
// the image itself: its decoded content, its mode, what a failed write leaves behind and the copy
// sent to standard output. The paths are shared, so a test that needs a list writes its own first.
struct list_case {
    const char *what;
    std::string list;
    const char *capacity;
    int status;
    const char *err_has;
};

// An empty err_has is found in any text, so the rows with status 0 check the status alone. Two
// rows mark the border of the capacity: a name of 1 byte with a value of 100 makes an image of 123
// bytes, so 123 is accepted and 100 is refused.
const list_case CASES[] = {
    {"no '='", "a=1\nnoequals\n", "4096", 1, "mkconfimg: /tmp/list:2: no '='"},
    {"empty name", "=x\n", "4096", 1, "mkconfimg: /tmp/list:1: bad name"},
    {"escaped '=' in a name", "a\\x3Db=1\n", "4096", 1, "mkconfimg: /tmp/list:1: bad name"},
    {"bad escape", "a=\\q\n", "4096", 1, "mkconfimg: /tmp/list:1: bad escape"},
    {"escaped NUL", "a=x\\x00y\n", "4096", 1, "mkconfimg: /tmp/list:1: bad escape"},
    {"name twice", "b=1\na=2\nb=3\nb=4\n", "4096", 1, "mkconfimg: /tmp/list:3: b is given twice (first on line 1)\n"},
    {"name twice, escaped", "\\x23a\\n\\x01=1\n\\x23a\\n\\x01=2\n", "4096", 1,
     "mkconfimg: /tmp/list:2: \\x23a\\n\\x01 is given twice (first on line 1)\n"},
    {"over capacity", "a=" + std::string(100, 'x') + "\n", "100", 1, "mkconfimg: /tmp/list: the defaults need 123 bytes"},
    // An editor of another system: the value would end in "\r", the first
    // name would begin with the mark.
    {"CRLF line ends", "a=1\r\nb=2\r\n", "4096", 1, "mkconfimg: /tmp/list:1: carriage return at the end of the line"},
    {"one CRLF line", "a=1\nb=2\r\nc=3\n", "4096", 1, "mkconfimg: /tmp/list:2: carriage return"},
    {"CRLF on the last line, no newline", "a=1\nb=2\r", "4096", 1, "mkconfimg: /tmp/list:2: carriage return"},
    {"a UTF-8 byte order mark", "\xEF\xBB\xBF" "a=1\n", "4096", 1, "mkconfimg: /tmp/list:1: byte order mark"},
    {"a BOM before a comment", "\xEF\xBB\xBF# defaults\n", "4096", 1, "mkconfimg: /tmp/list:1: byte order mark"},
    {"those bytes inside a value", "a=\xEF\xBB\xBF\nb=x\\x0D\n", "4096", 0, ""},
    {"bad capacity", "a=1\n", "lots", 2, "mkconfimg: bad capacity: 'lots'"},
    {"capacity -1", "a=1\n", "-1", 2, "mkconfimg: bad capacity: '-1'"},
    {"capacity 0", "a=1\n", "0", 2, "mkconfimg: bad capacity: '0'"},
    {"capacity past 64 bits", "a=1\n", "18446744073709551616", 2, "bad capacity"},
    {"capacity past what an image holds", "a=1\n", "4294967296", 2, "bad capacity"},
    {"capacity with a sign", "a=1\n", "+4096", 2, "bad capacity"},
    {"exactly full", "a=" + std::string(100, 'x') + "\n", "123", 0, ""},
    {"empty list", "", "4096", 0, ""},
    {"comments only", "# nothing yet\n\n", "4096", 0, ""},
};

class Mkconfimg : public ::testing::TestWithParam<list_case> {};

TEST_P(Mkconfimg, Builds)
{
    const list_case &c = GetParam();
    SCOPED_TRACE(c.what);
    write_file("/tmp/list", c.list);
    // Starts without an image; in a row that succeeds, the second pass of the loop then writes
    // over the image of the first.
    unlink("/tmp/image");
    // "-1" is a capacity, also without "--".
    for (bool dashes : {false, true}) {
        SCOPED_TRACE(dashes ? "after --" : "without --");
        std::vector<std::string> argv{MKCONFIMG, c.capacity, "/tmp/list", "/tmp/image"};
        // Gives mkconfimg -- -1 /tmp/list /tmp/image, which must end just as it does without the
        // dashes.
        if (dashes)
            argv.insert(argv.begin() + 1, "--");
        std::string err;
        EXPECT_EQ(fwtest::run(argv, nullptr, &err), c.status);
        EXPECT_NE(err.find(c.err_has), std::string::npos) << err;
    }
}

// Without a name generator the rows are numbered from 0, so the trace of c.what is what tells a
// failing row apart.
INSTANTIATE_TEST_SUITE_P(Cases, Mkconfimg, ::testing::ValuesIn(CASES));

// Whatever follows it, and before the other words are counted.
TEST(Mkconfimg, ABadCapacityIsNamedFirst)
{
    // The first list spells out its type so that the loop can deduce one; the nested braces after
    // it take that type over. None of the three has the full count of words, yet the message must
    // be about the capacity.
    for (const std::vector<std::string> &words : {std::vector<std::string>{"-1", "/tmp/list"}, {"-1"}, {"x", "l"}}) {
        SCOPED_TRACE(words[0] + " with " + std::to_string(words.size() - 1) + " more");
        std::vector<std::string> argv{MKCONFIMG};
        argv.insert(argv.end(), words.begin(), words.end());
        std::string out, err;
        EXPECT_EQ(fwtest::run(argv, &out, &err), 2);
        EXPECT_EQ(err, "mkconfimg: bad capacity: '" + words[0] + "'\nTry 'mkconfimg --help'.\n");
    }
}

TEST(MkconfimgImage, HoldsTheListSortedWithEscapesTurnedIntoBytes)
{
    write_file("/tmp/list", "# comment\n\nwl0_ssid=a=b\\n\\x01\\\\ \xC3\xA9 \nb=\n\\x23hash=1\nA=upper\n");
    ASSERT_EQ(fwtest::run({MKCONFIMG, "4096", "/tmp/list", "/tmp/image"}), 0);
    std::vector<std::pair<std::string, std::string>> vars;
    ASSERT_TRUE(cstest::decode_image(read_file("/tmp/image"), &vars));
    // Byte order puts # (0x23) before A (0x41), b and w. Only the first = splits a line, so the
    // value keeps its own, and its trailing space stays.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"#hash", "1"}, {"A", "upper"}, {"b", ""}, {"wl0_ssid", "a=b\n\x01\\ \xC3\xA9 "}};
    EXPECT_EQ(vars, expected);
}

// It holds the default Wi-Fi key.
TEST(MkconfimgImage, IsOwnerOnlyWhateverTheUmask)
{
    write_file("/tmp/list", "wl0_wpa_psk=secret\n");
    write_file("/tmp/image", "an older image");
    chmod("/tmp/image", 0644);
    for (bool exists : {true, false}) {
        SCOPED_TRACE(exists);
        if (!exists)
            unlink("/tmp/image");
        // The child inherits the umask. With 0 nothing is masked off, so 0600 can come only from
        // the tool, both over an older image of mode 0644 and for a new file.
        const mode_t old = umask(0);
        EXPECT_EQ(fwtest::run({MKCONFIMG, "4096", "/tmp/list", "/tmp/image"}), 0);
        umask(old);
        EXPECT_EQ(cstest::mode_of("/tmp/image"), 0600);
    }
}

TEST(MkconfimgImage, FileErrorsNameTheToolAndTheFile)
{
    write_file("/tmp/list", "a=1\n");
    std::string err;
    EXPECT_EQ(fwtest::run({MKCONFIMG, "4096", "/tmp/nosuch", "/tmp/image"}, nullptr, &err), 1);
    EXPECT_EQ(err, "mkconfimg: /tmp/nosuch: No such file or directory\n");
    // The message must carry the image path as it was given, not the name of a temporary file.
    EXPECT_EQ(fwtest::run({MKCONFIMG, "4096", "/tmp/list", "/tmp/nosuch/image"}, nullptr, &err), 1);
    EXPECT_EQ(err, "mkconfimg: /tmp/nosuch/image: No such file or directory\n");
}

// mkconfimg with a file size limit of limit bytes: its exit status.
int run_with_file_limit(rlim_t limit, const std::vector<std::string> &args)
{
    std::vector<std::string> argv{MKCONFIMG};
    argv.insert(argv.end(), args.begin(), args.end());
    return cstest::run_set_up(argv, [limit] {
        rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
        // A write past the limit raises SIGXFSZ, which kills by default. Ignored, a state that
        // exec keeps, it lets the write fail with EFBIG, so the tool's own error handling is what
        // runs.
        signal(SIGXFSZ, SIG_IGN);
    });
}

TEST(MkconfimgImage, AFailedWriteLeavesTheOldImage)
{
    // The image needs 1023 bytes, well within the capacity of 4096 but past the file size limit of
    // 100, so the run gets as far as writing and fails there.
    write_file("/tmp/list", "a=" + std::string(1000, 'x') + "\n");
    rmdir("/tmp/images");
    ASSERT_EQ(mkdir("/tmp/images", 0700), 0);
    write_file("/tmp/images/image", "the old image");
    EXPECT_EQ(run_with_file_limit(100, {"4096", "/tmp/list", "/tmp/images/image"}), 1);
    EXPECT_EQ(read_file("/tmp/images/image"), "the old image");
    // Nothing left beside it.
    EXPECT_EQ(unlink("/tmp/images/image"), 0);
    // rmdir succeeds only on an empty directory, so a temporary file left behind would fail it.
    EXPECT_EQ(rmdir("/tmp/images"), 0);
}

TEST(MkconfimgImage, DashIsStandardOutput)
{
    write_file("/tmp/list", "b=2\na=1\n");
    ASSERT_EQ(fwtest::run({MKCONFIMG, "4096", "/tmp/list", "/tmp/image"}), 0);
    std::string out, err;
    ASSERT_EQ(fwtest::run({MKCONFIMG, "4096", "/tmp/list", "-"}, &out, &err), 0);
    EXPECT_EQ(out, read_file("/tmp/image"));
    EXPECT_EQ(err, "");
    // A dash taken for a file name would have made this file in the working directory.
    EXPECT_FALSE(fwtest::file_exists("-"));
}

} // namespace
