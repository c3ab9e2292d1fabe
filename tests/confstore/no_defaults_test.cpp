// SPDX-License-Identifier: ISC
// The store where the firmware ships no usable defaults image, in a sandbox
// whose store directory does not exist yet.
#include <fwsys/confstore.h>
#include "fw_test.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cstest;
using fwtest::file_exists;
using fwtest::read_file;
using fwtest::write_file;

namespace {

TEST(NoDefaults, StoreStartsEmptyAndItsDirectoryIsCreatedPrivate)
{
    ASSERT_FALSE(file_exists(STORE_DIR));
    EXPECT_EQ(nvram_status(), 0);
    EXPECT_EQ(nvram_get("wl0_ssid"), nullptr);
    EXPECT_EQ(nvram({"show"}).out, "");
    mode_t old = umask(0);
    ASSERT_EQ(nvram_set("wl0_ssid", "Own"), 0);
    ASSERT_EQ(nvram_commit(), 0);
    umask(old);
    EXPECT_EQ(mode_of(STORE_DIR), 0700);
    EXPECT_EQ(mode_of(STORE_FILE), 0600);
    EXPECT_EQ(nvram({"get", "wl0_ssid"}).out, "Own\n");
    // Without defaults, restoring empties the store.
    EXPECT_EQ(nvram({"restore"}).status, 0);
    EXPECT_EQ(nvram({"show"}).out, "");
}

TEST(NoDefaults, DamagedDefaultsAreReportedAndNeverWritten)
{
    ASSERT_EQ(nvram({"set", "keep=1"}).status, 0);
    const std::string store = read_file(STORE_FILE);
    write_file(DEFAULTS_FILE, "CFST broken");
    EXPECT_EQ(nvram_restore(), -1);
    EXPECT_EQ(errno, EBADMSG);
    auto r = nvram({"restore"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("damaged image"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(STORE_FILE), store);

    // First boot on damaged defaults, or no copy of the store that checks:
    // nothing to read, nothing written.
    for (const char *copy : {"", "CFST damaged"}) {
        SCOPED_TRACE(*copy == '\0' ? "no copy" : "damaged copies");
        for (const char *path : {STORE_FILE, STORE_PREV}) {
            unlink(path);
            if (*copy != '\0')
                write_file(path, copy);
        }
        EXPECT_EQ(nvram_status(), -1);
        EXPECT_EQ(errno, EBADMSG);
        EXPECT_EQ(nvram_set("a", "1"), 0);
        EXPECT_EQ(nvram_commit(), -1);
        EXPECT_EQ(read_file(STORE_FILE), copy);
        r = nvram({"get", "keep"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(std::string(DEFAULTS_FILE) + ": damaged image"), std::string::npos) << r.err;
    }
}

} // namespace
