// SPDX-License-Identifier: ISC
// The order in which a commit and a restore reach the disk: a power loss at
// any moment must leave the old store or the new one. The new file's data
// is flushed before the rename makes it the store, the directory after it,
// and a store directory made for the first commit is flushed into its
// parent before anything is written in it. A restore makes its room first:
// the last good copy goes, then the store file, each removal flushed, so
// that a reader finds the store as it was or the defaults, never the older
// copy alone.
#include <fwsys/confstore.h>
#include "fw_test.h"
#include "store_calls.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

using namespace cstest;

namespace {

using calls = std::vector<std::string>;

calls recorded(const std::function<int()> &operation)
{
    store_calls_start();
    EXPECT_EQ(operation(), 0);
    store_calls_stop();
    calls out;
    for (int i = 0; i < store_calls_count(); ++i)
        out.push_back(store_calls_get(i));
    return out;
}

const std::string CLEAR_TEMP = std::string("unlink ") + STORE_TEMP;
const std::string WRITE_TEMP = std::string("write ") + STORE_TEMP;
const std::string FLUSH_TEMP = std::string("fsync ") + STORE_TEMP;
const std::string KEEP_PREVIOUS = std::string("rename ") + STORE_FILE + " " + STORE_PREV;
const std::string DROP_PREVIOUS = std::string("unlink ") + STORE_PREV;
const std::string DROP_STORE = std::string("unlink ") + STORE_FILE;
const std::string RENAME = std::string("rename ") + STORE_TEMP + " " + STORE_FILE;
const std::string FLUSH_DIR = std::string("fsync ") + STORE_DIR;

// The temporary name is cleared before the file is made, the store kept as
// the previous copy only once the new file is on the flash.
TEST(Durability, CommitAndRestoreFlushInOrder)
{
    ASSERT_FALSE(fwtest::file_exists(STORE_DIR));
    const calls first = {std::string("mkdir ") + STORE_DIR, std::string("fsync ") + STORE_PARENT,
                         CLEAR_TEMP, WRITE_TEMP, FLUSH_TEMP, RENAME, FLUSH_DIR};
    const calls next = {CLEAR_TEMP, WRITE_TEMP, FLUSH_TEMP, KEEP_PREVIOUS, RENAME, FLUSH_DIR};
    const calls restore = {DROP_PREVIOUS, FLUSH_DIR,  DROP_STORE, FLUSH_DIR, CLEAR_TEMP,
                           WRITE_TEMP,    FLUSH_TEMP, RENAME,     FLUSH_DIR};

    EXPECT_EQ(recorded([] { return nvram_set("a", "1") == 0 ? nvram_commit() : -1; }), first);
    EXPECT_EQ(recorded([] { return nvram_set("a", "2") == 0 ? nvram_commit() : -1; }), next);
    EXPECT_EQ(recorded(nvram_restore), restore);
}

// A file system that cannot flush a directory at all (EINVAL) or is
// read-only (EROFS) has nothing more to write; any other failure of the
// flush after the rename, EIO above all, fails the commit and keeps the
// changes pending for the next one.
TEST(Durability, FailedFlushOfTheDirectoryFailsTheCommitUnlessItCannotBeFlushed)
{
    const struct {
        int error;
        int result;
    } cases[] = {{EIO, -1}, {ENOSPC, -1}, {EINVAL, 0}, {EROFS, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(strerror(c.error));
        const std::string value = std::to_string(c.error);
        ASSERT_EQ(nvram_set("flushed", value.c_str()), 0);
        store_calls_fail_fsync(STORE_DIR, c.error);
        errno = 0;
        EXPECT_EQ(nvram_commit(), c.result);
        if (c.result < 0) {
            EXPECT_EQ(errno, c.error);
        }
        store_calls_fail_fsync("", 0);
        EXPECT_EQ(nvram_commit(), 0);
        EXPECT_EQ(nvram({"get", "flushed"}).out, value + "\n");
    }
}

// A restore holds once the old copies are gone from the flash: a new store
// file that cannot be made then (a full flash) leaves the defaults to every
// reader, and the restore succeeds. Before that it fails, and the store
// keeps this process's values.
TEST(Durability, RestoreHoldsOnceTheOldCopiesAreGone)
{
    const struct {
        const char *what;
        const char *failing;
        int result;
        bool store_written;
    } cases[] = {
        {"the new file cannot be flushed", STORE_TEMP, 0, false},
        {"the removals cannot be flushed", STORE_DIR, -1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(nvram_set("kept", "1"), 0);
        ASSERT_EQ(nvram_commit(), 0);
        ASSERT_EQ(nvram_set("kept", "2"), 0);
        ASSERT_EQ(nvram_commit(), 0);
        store_calls_fail_fsync(c.failing, EIO);
        EXPECT_EQ(nvram_restore(), c.result);
        store_calls_fail_fsync("", 0);
        EXPECT_EQ(fwtest::file_exists(STORE_FILE), c.store_written);
        EXPECT_FALSE(fwtest::file_exists(STORE_TEMP));
        EXPECT_EQ(nvram({"get", "kept"}).out, c.result == 0 ? "" : "2\n");
        EXPECT_EQ(nvram_get("kept") == nullptr, c.result == 0);
    }
}

} // namespace
