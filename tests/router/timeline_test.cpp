// SPDX-License-Identifier: ISC
// Checks what the router printed, flow by flow: the demo's timeline and the
// transcript of the console driven through its standard input. Each flow
// must show its events in order, from the programs that make them.
#include "console_table.h"
#include "fw_test.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// An event line taken apart by split(): the time in seconds, the program in the second column, and
// the rest of the line. The checks compare who exactly and search what with a regex.
struct entry {
    double at;
    std::string who;
    std::string what;
};

// One part of the output: a demo flow (by name), "boot" before the first
// flow, "summary"; the console's transcript is one part. Lines that are not
// events (headings, answers, prompts) are kept as they are.
struct section {
    // Filled from the same lines: an event is in both vectors, so dump() shows the part whole,
    // with the lines that did not parse.
    std::vector<entry> events;
    std::vector<std::string> lines;
};

// Cuts the text into lines and files each under the last heading's name. A heading is not stored
// itself, so a flow with nothing after its heading gets no part, and a name that comes twice adds
// to the same part.
std::map<std::string, section> split(const std::string &text)
{
    // One decimal and exactly two spaces after the time: "  12.3  init   booting" gives 12.3,
    // "init" and "booting".
    static const std::regex event_line(R"(^ *([0-9]+\.[0-9])  (\S+) +(.*)$)");
    // The flow's number is optional and not captured: "== 2 wan-cable: ..." gives "wan-cable".
    static const std::regex heading(R"(^== (?:[0-9]+ )?([a-z-]+)\b.*$)");
    std::map<std::string, section> parts;
    std::string current = "boot";
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // A last line without its newline is still taken, and at then equals the size, which ends
        // the loop. A final newline adds no empty line.
        at = end == std::string::npos ? text.size() : end + 1;
        std::smatch m;
        if (std::regex_match(line, m, heading)) {
            current = m[1];
            continue;
        }
        parts[current].lines.push_back(line);
        if (std::regex_match(line, m, event_line))
            parts[current].events.push_back(entry{std::stod(m[1]), m[2], m[3]});
    }
    return parts;
}

std::string dump(const section &s)
{
    std::string text;
    for (const std::string &line : s.lines)
        text += "  | " + line + "\n";
    return text;
}

// Walks one section's events in order; the first event that is missing
// fails the test with the whole section shown.
class flow_check {
public:
    // Keeps a reference to the section, so the section must outlive the check. Those from
    // demo_part() are static and do.
    flow_check(const std::string &name, const section &s) : name_(name), s_(s) {}

    // The next event from who whose text matches re (a search); its
    // groups, [0] being the whole match.
    std::vector<std::string> next(const std::string &who, const std::string &re)
    {
        // After the first miss, the later calls neither search nor report, so one missing event
        // gives one failure. Ten empty strings let the callers go on indexing groups.
        if (failed_)
            return std::vector<std::string>(10);
        std::regex pattern(re);
        for (; pos_ < s_.events.size(); ++pos_) {
            std::smatch m;
            const entry &e = s_.events[pos_];
            if (e.who == who && std::regex_search(e.what, m, pattern)) {
                // Steps past the match before returning, so two calls cannot be satisfied by the
                // same event. Events that did not match are skipped for good, which is what
                // enforces the order.
                ++pos_;
                std::vector<std::string> groups(m.begin(), m.end());
                // Padded to at least ten, so an index up to [9] is valid whatever groups the
                // pattern has.
                groups.resize(std::max<size_t>(groups.size(), 10));
                return groups;
            }
        }
        failed_ = true;
        ADD_FAILURE() << name_ << ": no event from " << who << " matching /" << re << "/ in order:\n" << dump(s_);
        return std::vector<std::string>(10);
    }

    // Anywhere in the section, whatever the order.
    bool any(const std::string &who, const std::string &re) const
    {
        // Leaves pos_ and failed_ alone, so it can be called between two next() calls without
        // disturbing the order. An empty who accepts an event from whichever program.
        std::regex pattern(re);
        for (const entry &e : s_.events) {
            if ((who.empty() || e.who == who) && std::regex_search(e.what, pattern))
                return true;
        }
        return false;
    }

private:
    std::string name_;
    const section &s_;
    size_t pos_ = 0;
    bool failed_ = false;
};

const std::map<std::string, section> &demo()
{
    // Read and split at the first call, then shared by the tests of this process. The references
    // handed out stay valid because the map is not changed afterwards.
    static const std::map<std::string, section> parts = split(fwtest::read_file(DEMO_TIMELINE));
    return parts;
}

const section &demo_part(const std::string &name)
{
    // Stands in for a missing part: the failure is not fatal, so the caller still needs a section
    // to refer to, and its own checks then fail on an empty one.
    static const section none;
    auto it = demo().find(name);
    EXPECT_NE(it, demo().end()) << "no part " << name << " in " << DEMO_TIMELINE;
    return it == demo().end() ? none : it->second;
}

std::string quoted(const std::string &text)
{
    // Puts a backslash before each regex metacharacter, so text from the output can be put into a
    // pattern: "[a.b]" becomes "\[a\.b\]".
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

TEST(RouterDemo, BootsTheFactoryConfigurationAndStartsEveryDaemon)
{
    flow_check f("boot", demo_part("boot"));
    f.next("init", "^power on: the configuration store gets the factory defaults$");
    f.next("world", R"re(^WAN port \S+ cabled to modem0; access point ".*" [0-9A-F:]{17} on channel [0-9]+$)re");
    f.next("init", "^booting$");
    f.next("init", R"(^started pppd\[[0-9]+\])");
    f.next("init", R"(^started timerd\[[0-9]+\]$)");
    f.next("init", R"(^started wanwatch\[[0-9]+\]: wanwatch [0-9]+$)");
    f.next("init", R"(^started buttond\[[0-9]+\]$)");
    f.next("init", "^boot 1 complete$");
}

TEST(RouterDemo, WlanTrackSelectsTheAccessPointThenFollowsItsMove)
{
    // The names and the starting channel come from the boot part, not from constants here, so the
    // test follows whatever access point the demo set up.
    auto board = flow_check("boot", demo_part("boot"))
                     .next("world", R"re(access point "(.*)" ([0-9A-F:]{17}) on channel ([0-9]+)$)re");
    const std::string ssid = board[1], bssid = board[2], first = board[3];
    flow_check f("wlantrack", demo_part("wlantrack"));
    // One whole round from the timer to the joined client. It captures f by reference, so the
    // second call searches on from where the first one stopped.
    auto update = [&](const std::string &channel) {
        f.next("demo", "^arm WlanTrack: timerctl 11 --interval 2 --fork --repeat$");
        // The syslog line exactly, at priority info (others are marked).
        std::string line = "^";
        // The brackets of the message would be character classes in a regex, hence quoted(). With
        // the anchors at both ends, nothing may stand before or after the message.
        line += quoted("WlanTrack update STA to apselect=[" + bssid + "] ssid=[" + ssid + "] channel=[" + channel + "]");
        line += '$';
        f.next("timerd", line);
        f.next("init", R"(^SIGUSR1 from .*: action_service=apselect$)");
        f.next("init", "^apply apselect$");
        f.next("init", "^wireless client: join \"" + quoted(ssid) + "\" " + bssid + " on channel " + channel + "$");
        f.next("world", "^wireless client joined " + bssid + " on channel " + channel + "$");
    };
    update(first);
    std::string moved = f.next("world", R"(moves to channel ([0-9]+)$)")[1];
    // The move must be a real one: with the same channel, the second round would not show that the
    // store followed anything.
    EXPECT_NE(moved, first);
    f.next("world", "^wireless client lost its access point$");
    update(moved);
    f.next("demo", "^PASS: the store followed the access point to channel " + moved + "$");
}

TEST(RouterDemo, PulledCableKillsPppdAndThePluggedCableRedials)
{
    const section &s = demo_part("wan-cable");
    flow_check f("wan-cable", s);
    f.next("world", "^WAN cable pulled$");
    f.next("init", R"(^pppd\[[0-9]+\] killed by SIGKILL$)");
    f.next("world", "^WAN cable plugged back in$");
    f.next("wanwatch", R"(^wan_redial: starting pppd on \S+$)");
    f.next("pppd", "^ppp0 up over ");
    f.next("demo", "^PASS");
    // No re-dial while the cable was out.
    bool out = false;
    // Replays the cable's state: "WAN cable pulled" sets out, the next "WAN cable" event from
    // world clears it, and an event from wanwatch in between fails.
    for (const entry &e : s.events) {
        if (e.who == "world" && e.what.starts_with("WAN cable"))
            out = e.what == "WAN cable pulled";
        EXPECT_FALSE(out && e.who == "wanwatch") << e.what << "\n" << dump(s);
    }
}

TEST(RouterDemo, CrashedPppdIsRedialledByTheCountdown)
{
    flow_check f("pppd-crash", demo_part("pppd-crash"));
    // The pid ties the two lines together: if pppd[48] crashes, it is pppd[48] that init must
    // report killed, not some other daemon.
    std::string pid = f.next("demo", R"(^pppd\[([0-9]+)\] crashes$)")[1];
    f.next("init", "^pppd\\[" + pid + "\\] killed by SIGKILL$");
    f.next("wanwatch", R"(^wan_redial: starting pppd on )");
    f.next("pppd", "^ppp0 up over ");
    f.next("demo", "^PASS");
}

TEST(RouterDemo, SigusrOneForcesARedialOfAnUpConnection)
{
    const section &s = demo_part("forced-redial");
    flow_check f("forced-redial", s);
    f.next("demo", R"(^SIGUSR1 to wanwatch\[[0-9]+\]: re-dial now$)");
    // The old daemon is killed before the re-dial; init may reap it after.
    EXPECT_TRUE(f.any("init", R"(^pppd\[[0-9]+\] killed by SIGKILL$)")) << dump(s);
    f.next("wanwatch", R"(^wan_redial: starting pppd on )");
    f.next("pppd", "^ppp0 up over ");
    f.next("demo", "^PASS");
}

// What every reboot shows: the request, all stopped, all started again.
void rebooted(flow_check &f, int boot)
{
    f.next("init", R"(^SIGTERM from buttond\[[0-9]+\]: reboot$)");
    f.next("init", "^stopping all processes$");
    f.next("init", "^booting$");
    f.next("init", R"(^started pppd\[)");
    f.next("init", R"(^started timerd\[)");
    f.next("init", R"(^started wanwatch\[)");
    f.next("init", R"(^started buttond\[)");
    f.next("init", "^boot " + std::to_string(boot) + " complete$");
}

TEST(RouterDemo, ShortPressRebootsAndKeepsTheConfiguration)
{
    const section &s = demo_part("short-press");
    flow_check f("short-press", s);
    f.next("world", "^reset button pressed$");
    // The release must come before buttond's answer here. The long press asks for no release, so
    // there it may come on either side of the restore.
    f.next("world", "^reset button released$");
    f.next("buttond", "^Reboot$");
    rebooted(f, 2);
    f.next("demo", "^PASS: rebooted, configuration kept, client associated and WAN up again$");
    EXPECT_FALSE(f.any("buttond", "Restore")) << dump(s);
}

TEST(RouterDemo, LongPressRestoresTheFactoryConfigurationAndReboots)
{
    flow_check f("long-press", demo_part("long-press"));
    f.next("world", "^reset button pressed$");
    f.next("buttond", "^Restore to factory default\\.$");
    rebooted(f, 3);
    f.next("demo", "^PASS: factory configuration restored, rebooted$");
}

TEST(RouterDemo, AnAccessPointOffThroughTheBootIsJoinedOnceItIsBack)
{
    const section &s = demo_part("ap-late");
    flow_check f("ap-late", s);
    f.next("world", "goes off the air$");
    // Since next() goes forward, the whole reboot must be complete before the access point's
    // return can match.
    rebooted(f, 4);
    f.next("world", "is back on the air$");
    f.next("world", "^wireless client joined ");
    f.next("demo", "^PASS: the access point came up 90 s after the boot; the client associated without a reboot$");
    // Not associated while the access point was off.
    bool off = false;
    // Both of the access point's events contain " the air", and the ending tells them apart. A
    // join while off is set fails, whichever program reports it.
    for (const entry &e : s.events) {
        if (e.who == "world" && e.what.find(" the air") != std::string::npos)
            off = e.what.ends_with("goes off the air");
        EXPECT_FALSE(off && e.what.starts_with("wireless client joined")) << dump(s);
    }
}

TEST(RouterDemo, SummaryPassesEveryFlow)
{
    const section &s = demo_part("summary");
    std::string text;
    // Searched in the lines, not the events: a result line has no time in front, so split() does
    // not make an event of it.
    for (const std::string &line : s.lines)
        text += line + "\n";
    for (const char *flow :
         {"wlantrack", "wan-cable", "pppd-crash", "forced-redial", "short-press", "long-press", "ap-late"})
        EXPECT_NE(text.find(std::string("  PASS  ") + flow + ": "), std::string::npos) << flow << "\n" << text;
    EXPECT_NE(text.find("7 of 7 flows passed"), std::string::npos) << text;
}

TEST(RouterDemo, TimeNeverRunsBackwards)
{
    double last = 0;
    // Listed by hand in the order of the run, because the map would give the parts by name. last
    // carries over from part to part, and equal times pass, as a tenth of a second can hold
    // several events.
    for (const char *part : {"boot", "wlantrack", "wan-cable", "pppd-crash", "forced-redial", "short-press",
                             "long-press", "ap-late"}) {
        for (const entry &e : demo_part(part).events) {
            EXPECT_GE(e.at, last) << part << ": " << e.who << " " << e.what;
            last = e.at;
        }
    }
}

// The console: every command's answer follows its prompt line.
class RouterConsole : public testing::Test {
protected:
    // Runs once before the suite's tests, which then share the transcript and do not change it.
    static void SetUpTestSuite() { text = fwtest::read_file(CONSOLE_TRANSCRIPT); }

    // The output between the prompt of command and the next prompt.
    static std::string answer(const std::string &command)
    {
        // Finds the first prompt with this command, so a repeated command gives its first answer.
        // The newline keeps "show" from matching a longer command.
        size_t at = text.find("router> " + command + "\n");
        // The message differs from an empty answer, so a command that was not run cannot pass a
        // check for "".
        if (at == std::string::npos)
            return "(no prompt for " + command + ")";
        at = text.find('\n', at) + 1;
        // Without a further prompt the length is huge, and substr() stops at the end of the text.
        return text.substr(at, text.find("router> ", at) - at);
    }

    static std::string text;
};

std::string RouterConsole::text;

TEST_F(RouterConsole, HelpListsTheTablesCommands)
{
    std::string help;
    // Built from the console's own table, so a new command needs no change here, but the order and
    // the text must match exactly.
    for (const console_command &c : CONSOLE_COMMANDS)
        help += console_help_line(c) + "\n";
    EXPECT_EQ(answer("help"), help);
}

TEST_F(RouterConsole, StoreVariablesAreReadAndWrittenThroughTheFirmware)
{
    EXPECT_TRUE(std::regex_search(answer("get wan_hwname"), std::regex(R"(^wan_hwname=\S+\n)")))
        << answer("get wan_hwname");
    // The two spaces must survive: the value is compared as a whole, not word by word.
    EXPECT_EQ(answer("get console_note"), "console_note=hello  world\n");
    EXPECT_NE(answer("show").find("console_note=hello  world\n"), std::string::npos);
    // WlanTrack moved the client to channel 6, and the reboot kept it.
    EXPECT_NE(answer("show").find("apcli_channel=6\n"), std::string::npos) << answer("show");
}

TEST_F(RouterConsole, CommandsDriveTheBoardAndTheDaemons)
{
    EXPECT_NE(answer("status").find("WAN connection up"), std::string::npos) << answer("status");
    EXPECT_NE(answer("ap channel 6").find("moves to channel 6"), std::string::npos);
    EXPECT_NE(answer("wait channel=[6] 90").find("WlanTrack update STA to apselect=["), std::string::npos)
        << answer("wait channel=[6] 90");
    EXPECT_NE(answer("wait killed by SIGKILL 90").find("killed by SIGKILL"), std::string::npos);
    EXPECT_NE(answer("wan redial").find("SIGUSR1 to wanwatch["), std::string::npos);
    // A wait's answer holds the events printed meanwhile, so buttond's line shows that the button
    // caused this reboot.
    EXPECT_NE(answer("wait boot 2 complete 90").find("buttond   Reboot"), std::string::npos)
        << answer("wait boot 2 complete 90");
}

TEST_F(RouterConsole, WatchOffKeepsEventsForTheLog)
{
    // Nothing printed while the watch is off, but log shows what happened.
    EXPECT_EQ(answer("pppd kill"), "");
    std::string log = answer("log 4");
    EXPECT_NE(log.find("wan_redial: starting pppd on "), std::string::npos) << log;
    // The argument of log is a number of lines: four asked for, four newlines.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;
}

TEST_F(RouterConsole, EveryCommandSucceeded)
{
    EXPECT_EQ(text.find("error:"), std::string::npos) << text;
    // Shows that the session got as far as its last command. A transcript cut short could be free
    // of errors too.
    EXPECT_NE(text.find("router> quit\n"), std::string::npos);
}

} // namespace
