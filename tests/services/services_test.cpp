// The firmware's plug-in in the sandbox with the real store: the WAN re-dial
// starts pppd (a recorder here) with the account from the store, the
// password only in the secrets files; apselect joins the simulated board's
// client to the access point the store names.
#include "board_writer.h"
#include "confstore.h"
#include "fw_test.h"
#include "launcher.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <string>

using namespace fwtest;

namespace {

const std::string SECRETS_DIR = PPP_SECRETS_DIR;

void set_store(const char *name, const char *value)
{
    ASSERT_EQ(nvram_set(name, value), 0);
}

void commit()
{
    ASSERT_EQ(nvram_commit(), 0);
}

std::string redial_and_record()
{
    remove(PPPD_RECORD);
    EXPECT_EQ(start_service("wan_redial"), 0);
    EXPECT_TRUE(wait_until([] { return file_exists(PPPD_RECORD); })) << "pppd was not started";
    return read_file(PPPD_RECORD);
}

bool logged(const std::string &text)
{
    for (const std::string &line : syslog_lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

mode_t mode_of(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(WanRedial, StartsPppdWithTheAccountAndKeepsThePasswordInTheSecretsFiles)
{
    // Quotes and backslashes must reach pppd's parser as themselves.
    set_store("wan_proto", "pppoe");
    set_store("wan_hwname", "wan0");
    set_store("pppoe_username", "user \"one\"\\x");
    set_store("pppoe_passwd", "pa ss\"\\word");
    commit();

    std::string record = redial_and_record();
    EXPECT_NE(record.find("\nnic-wan0\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\nuser\nuser \"one\"\\x\n"), std::string::npos) << record;
    EXPECT_EQ(record.find("word"), std::string::npos) << "password on the command line: " << record;
    EXPECT_NE(record.find("blocked=0 session_leader=1"), std::string::npos) << record;

    for (const char *name : {"/pap-secrets", "/chap-secrets"}) {
        EXPECT_EQ(read_file(SECRETS_DIR + name), "\"user \\\"one\\\"\\\\x\" * \"pa ss\\\"\\\\word\" *\n");
        EXPECT_EQ(mode_of(SECRETS_DIR + name), 0600u);
    }
}

TEST(WanRedial, RefusesAnAccountThatWouldBreakTheSecretsFile)
{
    set_store("wan_proto", "pppoe");
    set_store("wan_hwname", "wan0");
    set_store("pppoe_username", "user");
    set_store("pppoe_passwd", "line\nuser2 * secret *");
    commit();
    remove(PPPD_RECORD);
    remove((SECRETS_DIR + "/pap-secrets").c_str());

    EXPECT_EQ(start_service("wan_redial"), 0);
    EXPECT_TRUE(wait_until([] { return logged("cannot write the PPP secrets"); }));
    EXPECT_FALSE(file_exists(PPPD_RECORD));
    EXPECT_FALSE(file_exists(SECRETS_DIR + "/pap-secrets"));
}

TEST(WanRedial, StartsNothingForAnUnsupportedProtocol)
{
    set_store("wan_proto", "pptp");
    commit();
    remove(PPPD_RECORD);
    EXPECT_EQ(start_service("wan_redial"), 0);
    EXPECT_TRUE(wait_until([] { return logged("\"pptp\" is not supported"); }));
    EXPECT_FALSE(file_exists(PPPD_RECORD));
}

TEST(Apselect, TheClientJoinsOnlyAnAccessPointOnTheAirOnThatChannel)
{
    fwboard::set_scan({{{"02:00:00:00:00:01", 1, "Other"}, {"02:1A:2B:3C:4D:5E", 11, "UplinkNet"}}});
    struct row {
        const char *bssid;
        const char *channel;
        const char *ssid;
        const char *state;
    } rows[] = {
        {"02:1a:2b:3c:4d:5e", "11", "UplinkNet", "connected\n"},
        {"02:1A:2B:3C:4D:5E", "6", "UplinkNet", "disconnected\n"},
        {"02:1A:2B:3C:4D:5F", "11", "UplinkNet", "disconnected\n"},
        {"02:1A:2B:3C:4D:5E", "11", "Uplink", "disconnected\n"},
    };
    for (const row &r : rows) {
        set_store("apselect", r.bssid);
        set_store("apcli_channel", r.channel);
        set_store("apcli_ssid", r.ssid);
        commit();
        EXPECT_EQ(restart_service("apselect"), 0);
        EXPECT_EQ(read_file(fwboard::dir() + "/wlan_sta"), r.state) << r.bssid << " " << r.channel << " " << r.ssid;
    }
}

} // namespace
