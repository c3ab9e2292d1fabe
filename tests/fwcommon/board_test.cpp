// SPDX-License-Identifier: ISC
// The simulated board as the library reads it: state words, the scan and
// its directives, and every kind of bad input.
#include "board_files.h"
#include "board_writer.h"
#include "cell_table.h"
#include "fw_test.h"
#include <fwsys/fwcommon.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fwcells::bssid_text;
using fwcells::prepared_table;
using fwcells::table_size;
using fwcells::untouched;
using fwtest::read_file;

// Writes board files through fwboard and checks what the library's readers answer for the client
// state, the reset button and the scan. The files live in one directory shared by the tests, so
// SetUp removes all three and a test starts from a board without files. Scan tests hand
// get_wlan_cell_info a prefilled table, so an entry it should have left alone can be compared byte
// for byte. Counting of "not ready" answers is kept per process, which is why that test scans in
// forked children. The last tests turn to the writer: its exact format, its size limit and its
// escapes.
class Board : public ::testing::Test {
protected:
    void SetUp() override
    {
        fwboard::remove("wlan_sta");
        fwboard::remove("button");
        fwboard::remove("scan");
    }
};

// Runs the scan n times in a fresh child process and returns the results.
std::vector<int> scan_results_in_child(int n)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // The child only writes and the parent only reads, so both close the end they do not use.
        close(fds[0]);
        auto t = prepared_table();
        for (int i = 0; i < n; ++i) {
            // The result travels as raw int bytes, which is enough between two processes of the
            // same program.
            int r = get_wlan_cell_info(t.data(), table_size);
            if (::write(fds[1], &r, sizeof r) != sizeof r)
                _exit(1);
        }
        // _exit leaves without running the exit handlers and stdio flushes inherited from the test
        // program, which belong to the parent.
        _exit(0);
    }
    // The parent's copy of the write end must go before the loop below: while it is open, read
    // would never report end of file and the parent would hang.
    close(fds[1]);
    std::vector<int> results;
    int r;
    // Ends at end of file, when the child has exited. Draining the pipe before waitpid also means
    // the child cannot get stuck on a full pipe.
    while (read(fds[0], &r, sizeof r) == sizeof r)
        results.push_back(r);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A short write in the child ends it with status 1 and is reported here, not just as a shorter
    // list of results.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return results;
}

TEST_F(Board, StateWordsAndTheirBadForms)
{
    struct file_case {
        const char *text; // null: no file
        int expected;
    };
    // White space after the word is accepted, as in "connected \r\n", but not before it. Case
    // counts, and a shorter, longer or second word gives -1, as do an empty file and a missing
    // one.
    const std::vector<file_case> sta = {
        {nullptr, -1},          {"connected", 1},        {"connected\n", 1},   {"disconnected\n", 0},
        {"connected \r\n", 1},  {"Connected\n", -1},     {"connected x\n", -1}, {"", -1},
        {"\n", -1},             {"connect\n", -1},       {"connectedd\n", -1}, {" connected\n", -1},
    };
    for (const auto &c : sta) {
        SCOPED_TRACE(c.text ? c.text : "(no file)");
        if (c.text)
            fwboard::write("wlan_sta", c.text);
        else
            fwboard::remove("wlan_sta");
        EXPECT_EQ(get_wlan_sta_connstate(), c.expected);
    }
    // The whole file has to be one word: two valid lines, pressed and released, give -1 and
    // neither of them wins.
    const std::vector<file_case> button = {
        {nullptr, -1}, {"pressed\n", 1}, {"released\n", 0}, {"pressed\nreleased\n", -1}, {"1\n", -1},
    };
    for (const auto &c : button) {
        SCOPED_TRACE(c.text ? c.text : "(no file)");
        if (c.text)
            fwboard::write("button", c.text);
        else
            fwboard::remove("button");
        EXPECT_EQ(get_reset_button_state(), c.expected);
    }
    // Bytes a word never holds, and a file far larger than any word.
    fwboard::write("wlan_sta", std::string("connected\0", 10));
    // The explicit length of 10 keeps the NUL after the nine letters. A reader that compared C
    // strings would stop there and answer 1.
    EXPECT_EQ(get_wlan_sta_connstate(), -1);
    fwboard::write("button", std::string(100000, 'p'));
    EXPECT_EQ(get_reset_button_state(), -1);

    fwboard::set_wlan_sta(true);
    fwboard::set_button(true);
    EXPECT_EQ(get_wlan_sta_connstate(), 1);
    EXPECT_EQ(get_reset_button_state(), 1);
    // Both files already hold the "on" words, so this also shows that a new state replaces the old
    // text.
    fwboard::set_wlan_sta(false);
    fwboard::set_button(false);
    EXPECT_EQ(get_wlan_sta_connstate(), 0);
    EXPECT_EQ(get_reset_button_state(), 0);
}

TEST_F(Board, ScanPassesOverHiddenNetworks)
{
    fwboard::set_scan({{{"02:00:00:00:00:01", 1, ""}, {"02:00:00:00:00:02", 6, "Named"}, {"02:00:00:00:00:03", 11, ""}}});
    auto t = prepared_table();
    // Three networks are in the file but the two without a name take no entry and are not counted,
    // so the named one, second in the file, lands at index 0.
    ASSERT_EQ(get_wlan_cell_info(t.data(), table_size), 1);
    EXPECT_STREQ(t[0].ssid, "Named");
    EXPECT_TRUE(untouched(t[1]));
}

TEST_F(Board, ScanFillsEntriesWithEveryAwkwardSsid)
{
    std::string all_bytes;
    // Steps through 1, 9, 17 up to 249, which is exactly 32 values: the longest SSID, with bytes
    // from the whole range but no NUL, which would end the string in the comparison below.
    for (int b = 1; b < 256 && all_bytes.size() < 32; b += 8)
        all_bytes += static_cast<char>(b);
    // The address starting with FF matters because prepared tables mark empty entries with that
    // byte; a network that really has it must still be reported. Channel -1 shows that negative
    // numbers are read too.
    const std::vector<fwboard::access_point> aps = {
        {"02:1a:2b:3c:4d:5e", 6, "HomeNet"},
        {"02:00:00:00:00:02", 11, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"}, // 32 bytes
        {"02:00:00:00:00:03", 1, " lead and trail "},
        {"02:00:00:00:00:04", 36, "a=b\n\"q\"\\x41\t\xC3\xA9\xFF"},
        {"02:00:00:00:00:05", 165, "x"},
        {"FF:00:00:00:00:06", 2, "marked empty"},
        {"02:00:00:00:00:07", -1, all_bytes},
    };
    fwboard::set_scan({aps});
    auto t = prepared_table();
    ASSERT_EQ(get_wlan_cell_info(t.data(), table_size), static_cast<int>(aps.size()));
    for (size_t i = 0; i < aps.size(); ++i) {
        SCOPED_TRACE(i);
        // bssid_text gives capital letters, so the address is raised to match; the first one is
        // written in lower case.
        std::string upper = aps[i].bssid;
        for (auto &ch : upper)
            ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(bssid_text(t[i]), upper);
        EXPECT_EQ(t[i].channel, aps[i].channel);
        // Fatal on purpose: the next check reads ssid as a C string, and without this terminator
        // it could run past the field.
        ASSERT_EQ(t[i].ssid[32], '\0');
        EXPECT_EQ(std::string(t[i].ssid), aps[i].ssid);
        // The field is 34 bytes long, two more than the longest SSID, and the last byte has to be
        // cleared as well.
        EXPECT_EQ(t[i].ssid[33], '\0');
        const unsigned char zero[sizeof t[i].reserved] = {};
        // The prepared table holds 0xA5 here, so zeros prove that the library cleared the reserved
        // bytes of an entry it filled.
        EXPECT_EQ(memcmp(t[i].reserved, zero, sizeof zero), 0);
    }
    // Seven networks fill entries 0 to 6; entries 7 to 31 must keep their prepared bytes.
    for (size_t i = aps.size(); i < t.size(); ++i)
        EXPECT_TRUE(untouched(t[i])) << i;
}

TEST_F(Board, ScanFillsAtMostCountEntries)
{
    fwboard::scan s;
    // 40 networks are more than either table below is offered for, so count is what stops the
    // filling.
    for (int i = 0; i < 40; ++i) {
        char bssid[18];
        // 17 characters and the NUL fill the buffer exactly; the last address ends in 27, which is
        // 39 in hexadecimal.
        snprintf(bssid, sizeof bssid, "02:00:00:00:00:%02X", i);
        s.access_points.push_back({bssid, i + 1, "net" + std::to_string(i)});
    }
    fwboard::set_scan(s);
    // The caller's memory beyond count is never written.
    auto t = prepared_table(40);
    // The table has 40 entries but count says 3. The answer is the number of entries filled, not
    // the number of networks in the file.
    ASSERT_EQ(get_wlan_cell_info(t.data(), 3), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::string(t[i].ssid), "net" + std::to_string(i));
    for (size_t i = 3; i < t.size(); ++i)
        EXPECT_TRUE(untouched(t[i])) << i;

    auto full = prepared_table();
    EXPECT_EQ(get_wlan_cell_info(full.data(), table_size), table_size);
    // Entries follow the order of the file, so the 32nd network is the last to fit and net32 to
    // net39 are dropped.
    EXPECT_EQ(std::string(full[31].ssid), "net31");
}

TEST_F(Board, ScanWithoutAccessPointsGivesZero)
{
    // Comment lines and blank lines are valid content, so this is a successful scan that found
    // nothing.
    fwboard::write("scan", "# nothing around\n\n");
    auto t = prepared_table();
    EXPECT_EQ(get_wlan_cell_info(t.data(), table_size), 0);
    fwboard::write("scan", "");
    // An empty file also counts as zero networks, unlike a missing one, which gives -1 in the next
    // test.
    EXPECT_EQ(get_wlan_cell_info(t.data(), table_size), 0);
    for (const auto &c : t)
        EXPECT_TRUE(untouched(c));
}

TEST_F(Board, MalformedScanFailsAndWritesNothing)
{
    const std::string good = "02:00:00:00:00:01 6 HomeNet\n";
    // Several entries sit just past a limit: 2147483648 is one more than the largest int, and 32
    // letters followed by \x41 decode to 33 bytes. The explicit length of 28 keeps the raw NUL in
    // its line. The run of 20000 # signs would be a comment but for its size, which is over the 16
    // KiB a scan file may have.
    const std::vector<std::string> bad = {
        "garbage\n",
        "02:00:00:00:00 6 HomeNet\n",
        "02:00:00:00:00:0G 6 HomeNet\n",
        "02-00-00-00-00-01 6 HomeNet\n",
        "002:00:00:00:00:01 6 HomeNet\n",
        "02:00:00:00:00:01:7 6 HomeNet\n",
        "02:00:00:00:00:01\n",
        "02:00:00:00:00:01 \n",
        "02:00:00:00:00:01  6 HomeNet\n",
        "02:00:00:00:00:01 six HomeNet\n",
        "02:00:00:00:00:01 6a HomeNet\n",
        "02:00:00:00:00:01 99999999999 HomeNet\n",
        "02:00:00:00:00:01 2147483648 HomeNet\n",
        "02:00:00:00:00:01 6 ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456\n", // 33 bytes
        "02:00:00:00:00:01 6 ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\\x41\n",
        "02:00:00:00:00:01 6 bad\\qescape\n",
        "02:00:00:00:00:01 6 short\\x4\n",
        "02:00:00:00:00:01 6 nul\\x00byte\n",
        "02:00:00:00:00:01 6 trailing\\\n",
        std::string("02:00:00:00:00:01 6 raw\0nul\n", 28),
        "not_ready\n",
        "not_ready x\n",
        "not_ready -1\n",
        "not_ready 3 4\n",
        "fail now\n",
        "fail \n",
        "NOT_READY 2\n",
        std::string(20000, '#'),
    };
    for (const auto &text : bad) {
        SCOPED_TRACE(text);
        // The bad line comes last: the good one before it is not written.
        fwboard::write("scan", good + text);
        // A new table for each text, so a write caused by one case cannot show up in the next.
        auto t = prepared_table();
        EXPECT_EQ(get_wlan_cell_info(t.data(), table_size), -1);
        for (const auto &c : t)
            EXPECT_TRUE(untouched(c));
    }
    fwboard::remove("scan");
    auto t = prepared_table();
    EXPECT_EQ(get_wlan_cell_info(t.data(), table_size), -1);
    EXPECT_TRUE(untouched(t[0]));
    // With a valid file in place, the failures below can only come from the null table and the
    // zero count.
    fwboard::write("scan", good);
    EXPECT_EQ(get_wlan_cell_info(nullptr, table_size), -1);
    EXPECT_EQ(get_wlan_cell_info(t.data(), 0), -1);
    EXPECT_TRUE(untouched(t[0]));
}

TEST_F(Board, ScanFileOfUpTo16KiBIsRead)
{
    const std::string good = "02:00:00:00:00:01 6 HomeNet\n";
    for (size_t size : {16383, 16384, 16385}) {
        SCOPED_TRACE(size);
        // The good line has 28 bytes and # and the newline add 2, so the filler is size minus 30:
        // 16354 letters for a file of 16384 bytes.
        fwboard::write("scan", good + "#" + std::string(size - good.size() - 2, 'x') + "\n");
        auto t = prepared_table();
        // One byte over the limit fails the whole scan, although the network itself stands well
        // within the first 16 KiB.
        EXPECT_EQ(get_wlan_cell_info(t.data(), table_size), size <= 16384 ? 1 : -1);
    }
}

TEST_F(Board, NotReadyCountsCallsOfEachProcess)
{
    fwboard::set_scan({{{"02:00:00:00:00:01", 6, "HomeNet"}}, 3});
    // not_ready 3 makes the first three calls answer -2; from the fourth on, the results come and
    // keep coming.
    const std::vector<int> expected = {-2, -2, -2, 1, 1};
    EXPECT_EQ(scan_results_in_child(5), expected);
    // A second process counts from the start again, as each WlanTrack
    // child does.
    EXPECT_EQ(scan_results_in_child(5), expected);

    // WlanTrack's limit: ten answers of -2, then results on the eleventh.
    fwboard::set_scan({{{"02:00:00:00:00:01", 6, "HomeNet"}}, 10});
    auto results = scan_results_in_child(11);
    EXPECT_EQ(std::vector<int>(results.begin(), results.end() - 1), std::vector<int>(10, -2));
    EXPECT_EQ(results.back(), 1);

    // With both directives the waiting comes first: two answers of -2, then -1 on every further
    // call, and the network in the file is not reported.
    fwboard::set_scan({{{"02:00:00:00:00:01", 6, "HomeNet"}}, 2, true});
    EXPECT_EQ(scan_results_in_child(4), (std::vector<int>{-2, -2, -1, -1}));
    fwboard::set_scan({{{"02:00:00:00:00:01", 6, "HomeNet"}}, 0, true});
    EXPECT_EQ(scan_results_in_child(2), (std::vector<int>{-1, -1}));
    // Written by hand because set_scan leaves the directive out when the count is 0; the reader
    // must accept it and answer at once.
    fwboard::write("scan", "# hand-written\nnot_ready 0\n02:00:00:00:00:01 6 HomeNet\n");
    EXPECT_EQ(scan_results_in_child(1), std::vector<int>{1});
}

// The names in the board directory, hidden ones included.
std::vector<std::string> board_names()
{
    std::vector<std::string> names;
    DIR *d = opendir(fwboard::dir().c_str());
    // If the directory cannot be opened, d is null, the loop ends at once and the list comes back
    // empty.
    while (dirent *e = d != nullptr ? readdir(d) : nullptr) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    }
    if (d != nullptr)
        closedir(d);
    // readdir gives names in no fixed order, so they are sorted to compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// The files as every writer (tests, router simulator, sim join) lays them
// out, byte for byte, with no temporary file left beside them.
TEST_F(Board, WriterKeepsTheFormatByteForByte)
{
    struct word_case {
        void (*set)(bool);
        bool on;
        const char *name;
        const char *text;
    };
    const std::vector<word_case> words = {
        {fwboard::set_wlan_sta, true, "wlan_sta", "connected\n"},
        {fwboard::set_wlan_sta, false, "wlan_sta", "disconnected\n"},
        {fwboard::set_button, true, "button", "pressed\n"},
        {fwboard::set_button, false, "button", "released\n"},
    };
    for (const auto &c : words) {
        SCOPED_TRACE(c.text);
        c.set(c.on);
        // Reads the raw file instead of asking the library, so a mistake shared by writer and
        // reader would still show.
        EXPECT_EQ(read_file(fwboard::dir() + "/" + c.name), c.text);
    }

    // The explicit length of 5 keeps the NUL inside the SSID: a, backslash, b, NUL and 0x7F.
    const fwboard::scan s = {
        {{"02:1A:2B:3C:4D:5E", 6, "HomeNet"},
         {"02:00:00:00:00:07", 11, "Caf\xC3\xA9 Wi-Fi"},
         {"02:00:00:00:00:08", -1, std::string("a\\b\0\x7F", 5)},
         {"02:00:00:00:00:09", 2147483647, ""}},
        2,
        true};
    // Directives come before the networks. Spaces are written as \x20 although the reader takes
    // them literally, and a network without a name keeps the space after its channel.
    const std::string expected = "not_ready 2\n"
                                 "fail\n"
                                 "02:1A:2B:3C:4D:5E 6 HomeNet\n"
                                 "02:00:00:00:00:07 11 Caf\\xC3\\xA9\\x20Wi-Fi\n"
                                 "02:00:00:00:00:08 -1 a\\\\b\\x00\\x7F\n"
                                 "02:00:00:00:00:09 2147483647 \n";
    EXPECT_EQ(fwboard::scan_text(s), expected);
    fwboard::set_scan(s);
    EXPECT_EQ(read_file(fwboard::dir() + "/scan"), expected);
    // The loop above left button and wlan_sta behind and set_scan added scan; a fourth name would
    // be a leftover temporary file.
    EXPECT_EQ(board_names(), (std::vector<std::string>{"button", "scan", "wlan_sta"}));
}

// A scan that would not fit the readers' 16 KiB is never written cut short.
TEST_F(Board, WriterRefusesAnOverlongScan)
{
    // A valid scan is in place first, so that the refused write can be seen to leave it alone.
    fwboard::set_scan({{{"02:00:00:00:00:01", 6, "HomeNet"}}});
    static board_scan_text scan;
    board_scan_start(&scan);
    const std::string ssid(32, '~');
    // Adds the same network until the text is full; overflow is the only sign of that, as the
    // return value is not looked at here.
    while (!scan.overflow)
        board_scan_access_point(&scan, "02:00:00:00:00:02", 1, ssid.data(), ssid.size());
    // The line that did not fit must not have pushed the length past the limit.
    EXPECT_LE(scan.len, BOARD_SCAN_MAX);
    EXPECT_EQ(board_write_scan(fwboard::dir().c_str(), &scan), -1);
    EXPECT_EQ(errno, EFBIG);
    // The refusal must come before the old file is touched, so readers still find the earlier
    // scan.
    EXPECT_EQ(read_file(fwboard::dir() + "/scan"), "02:00:00:00:00:01 6 HomeNet\n");
    EXPECT_EQ(board_names(), std::vector<std::string>{"scan"});
}

TEST_F(Board, EscapedSsidsRoundTrip)
{
    // The writer uses capital hexadecimal digits, 0A for the newline, and doubles a backslash.
    EXPECT_EQ(fwboard::escape_ssid("a b\\c\n"), "a\\x20b\\\\c\\x0A");
    // Hand-written escapes in either case and literal spaces.
    fwboard::write("scan", "02:00:00:00:00:01 6 My Net\\x2a\\x2A\\\\\n");
    auto t = prepared_table();
    ASSERT_EQ(get_wlan_cell_info(t.data(), table_size), 1);
    // Both \x2a and \x2A decode to an asterisk and the doubled backslash to one, while the space
    // inside the name stays part of it.
    EXPECT_STREQ(t[0].ssid, "My Net**\\");
}

} // namespace
