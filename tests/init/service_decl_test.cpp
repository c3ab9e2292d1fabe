// SPDX-License-Identifier: ISC
// The reader of the services' declarations: what it refuses, where and why,
// at each bound and one past it; what it takes, field by field, the
// firmware's own daemons first; the store value's rules.
#include "service_decl.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// A declaration exactly size bytes long: its text, then a comment that
// fills it up.
std::string sized(const std::string &text, size_t size)
{
    // The '#' and the newline take the two bytes subtracted here, so size must be at least
    // text.size() + 2, or the unsigned count wraps to a huge length. For W, which is 10 bytes, a
    // size of 20 gives 8 'x's. The text must end in a newline, or the '#' would run on from its
    // last line instead of starting a comment line.
    std::string comment = "#" + std::string(size - text.size() - 2, 'x') + "\n";
    return text + comment;
}

// One declaration the parser must turn down. The text is a std::string, passed on with its size,
// so a case can hold a NUL byte in the middle.
struct refused_case {
    const char *what;
    std::string name;
    std::string text;
    int line;
    const char *reason;
};

const std::string W = "command w\n";
// Two of these take 2 * (95 + 1) = 192 bytes, which is accepted below; the refused case adds one
// 'a' and needs 193.
const std::string LONG_WORD(95, 'a'); // with its NUL, half of the text

// Most cases keep the rest of the declaration valid, so that only one rule can refuse them.
// 4294967301 is 2^32 + 5: cut to 32 bits it would read as a valid restart of 5, so it shows that a
// large number is refused and not wrapped. The 20-digit number does not fit in 64 bits either. The
// NUL case needs its s suffix, without which the literal would end at the NUL. The case with two
// faults expects the one on the earlier line.
const refused_case REFUSED[] = {
    {"no name", "", W, 0, "not a service name"},
    {"a name of 16 bytes", "abcdefghijklmnop", W, 0, "not a service name"},
    {"a capital in the name", "Timerd", W, 0, "not a service name"},
    {"a dot in the name", "a.b", W, 0, "not a service name"},
    {"a slash in the name", "../x", W, 0, "not a service name"},
    {"a file one byte too long", "s", sized(W, INIT_SERVICE_FILE_MAX + 1), 0, "a file too long"},
    {"an empty file", "s", "", 0, "no command"},
    {"comments only", "s", "# nothing\n\n", 0, "no command"},

    {"an unknown key", "s", W + "respawn yes\n", 2, "unknown key"},
    {"a key in capitals", "s", "Command w\n", 1, "unknown key"},
    {"a key run into its value", "s", "order=1\n" + W, 1, "unknown key"},
    {"command twice", "s", W + "\ncommand v\n", 3, "a key given twice"},
    {"order twice", "s", W + "order 1\norder 1\n", 3, "a key given twice"},

    {"command without a word", "s", "command \t\n", 1, "no command"},
    {"nine words", "s", "command a b c d e f g h i\n", 1, "too many words"},
    {"a command one byte too long", "s", "command " + LONG_WORD + "a " + LONG_WORD + "\n", 1, "a value too long"},
    {"a relative program", "s", "command bin/w\n", 1, "not an absolute path"},
    {"the program from the store", "s", "command $w\nstore w word x\n", 1, "a program from the store"},
    {"two words from the store", "s", "command w $x $x\nstore x word x\n", 1, "two words from the store"},

    {"order without its value", "s", W + "order\n", 2, "a value missing"},
    {"order with two", "s", W + "order 1 2\n", 2, "a value too many"},
    {"limit without its window", "s", W + "limit 5\n", 2, "a value missing"},
    {"store without its default", "s", W + "store x digits\n", 2, "a value missing"},
    {"background with two", "s", W + "background yes no\n", 2, "a value too many"},

    {"a leading +", "s", W + "order +1\n", 2, "not a number"},
    {"a leading -", "s", W + "order -1\n", 2, "not a number"},
    {"a leading zero", "s", W + "order 01\n", 2, "not a number"},
    {"trailing junk", "s", W + "restart 5s\n", 2, "not a number"},
    {"a hex number", "s", W + "restart 0x5\n", 2, "not a number"},
    {"order 100", "s", W + "order 100\n", 2, "out of range"},
    {"restart 0", "s", W + "restart 0\n", 2, "out of range"},
    {"restart 3601", "s", W + "restart 3601\n", 2, "out of range"},
    {"a number past int", "s", W + "restart 4294967301\n", 2, "out of range"},
    {"a number of 20 digits", "s", W + "order 99999999999999999999\n", 2, "out of range"},
    {"0 ends", "s", W + "limit 0 3600\n", 2, "out of range"},
    {"17 ends", "s", W + "limit 17 3600\n", 2, "out of range"},
    {"a window of 0 s", "s", W + "limit 5 0\n", 2, "out of range"},
    {"a window of 86401 s", "s", W + "limit 5 86401\n", 2, "out of range"},
    {"a bad window after good ends", "s", W + "limit 5 1h\n", 2, "not a number"},
    {"background Yes", "s", W + "background Yes\n", 2, "not yes or no"},
    {"early 1", "s", W + "early 1\n", 2, "not yes or no"},

    {"a CR", "s", "command w\r\n", 1, "a control byte"},
    {"a NUL", "s", W + "order 1\0\n"s, 2, "a control byte"},
    {"a DEL", "s", W + "\x7f\n", 2, "a control byte"},
    {"a vertical tab", "s", "command\vw\n", 1, "a control byte"},
    {"a control byte in a comment", "s", "# \x1b[0m\n" + W, 1, "a control byte"},
    {"a byte above 0x7e", "s", W + "# caf\xc3\xa9\n", 2, "a byte beyond ASCII"},
    {"0xff", "s", "command w \xff\n", 1, "a byte beyond ASCII"},
    {"a fault before a later one", "s", "order 1\r\nfoo\n", 1, "a control byte"},

    {"$NAME without a store line", "s", "command w $x\n", 1, "$NAME without its store line"},
    {"$NAME of another store line", "s", "command w $x\nstore y word x\n", 1, "$NAME without its store line"},
    {"a bare $", "s", "command w $\nstore x word x\n", 1, "$NAME without its store line"},
    {"a store line no word uses", "s", W + "store x digits 10\n", 2, "a store line no word uses"},
    {"a store name of 32 bytes", "s", "command w $x\nstore " + std::string(32, 'n') + " word x\n", 2, "a value too long"},
    {"a store name with '-'", "s", "command w $a-b\nstore a-b word x\n", 2, "not a store name"},
    {"an unknown rule", "s", "command w $x\nstore x number 1\n", 2, "an unknown rule"},
    {"a digits default of 6 digits", "s", "command w $x\nstore x digits 100000\n", 2, "a default its rule refuses"},
    {"a digits default not digits", "s", "command w $x\nstore x digits ten\n", 2, "a default its rule refuses"},
    {"a word default of 32 bytes", "s", "command w $x\nstore x word " + std::string(32, 'd') + "\n", 2,
     "a default its rule refuses"},
    {"a word default as an option", "s", "command w $x\nstore x word -x\n", 2, "a default its rule refuses"},

    {"ready without early", "s", W + "ready /dev/log\n", 2, "ready without early"},
    {"ready with early no", "s", W + "early no\nready /dev/log\n", 3, "ready without early"},
    {"a relative ready", "s", W + "early yes\nready dev/log\n", 3, "not an absolute path"},
    {"a ready of 64 bytes", "s", W + "early yes\nready /" + std::string(63, 'r') + "\n", 3, "a value too long"},
};

TEST(ServiceDecl, RefusedWithTheirLineAndReason)
{
    for (const refused_case &c : REFUSED) {
        SCOPED_TRACE(c.what);
        init_service service;
        // No case expects -1 or a null reason, so a refusal that leaves the error unfilled is
        // caught.
        init_service_error error = {-1, nullptr};
        // A failed ASSERT leaves the whole test, so the cases after it do not run; the EXPECT
        // checks let the loop go on.
        ASSERT_EQ(init_service_parse(c.name.c_str(), c.text.data(), c.text.size(), &service, &error), -1);
        EXPECT_EQ(error.line, c.line);
        ASSERT_NE(error.reason, nullptr);
        EXPECT_STREQ(error.reason, c.reason);
    }
}

// What a declaration should give; the defaults unless a case says.
struct taken {
    // The program comes first. A word taken from the store stays in its "$NAME" form, as parsing
    // does not put a value in its place.
    std::vector<std::string> words;
    // Index into words of the "$NAME" word, or -1 when there is none; the three store fields below
    // are compared only when it is not -1.
    int store_word = -1;
    std::string store_name;
    init_store_rule store_rule = INIT_STORE_DIGITS;
    std::string store_default;
    bool background = false;
    bool early = false;
    // Empty when the declaration has no ready line.
    std::string ready;
    int order = 50;
    // Milliseconds, while the file gives seconds: the default is restart 5, and the largest value,
    // 3600, becomes 3600000.
    int restart_ms = 5000;
    int limit_ends = 5;
    // Also in milliseconds. The longest window, 86400 s, becomes 86400000, which still fits a
    // 32-bit int.
    int limit_window_ms = 3600000;
};

// The name is both given to the parser and expected back in the parsed service.
struct accepted_case {
    const char *what;
    std::string name;
    std::string text;
    taken want;
};

// Starts from the defaults of taken, so a case sets just the fields in which its declaration
// differs.
taken with_words(std::vector<std::string> words)
{
    taken t;
    t.words = words;
    return t;
}

// The firmware's own daemons, as their files ship.
const char SYSLOGD[] = "# The log daemon, first: the others log to it.\n"
                       "command syslogd -n -C\n"
                       "early yes\n"
                       "ready /dev/log\n"
                       "order 10\n";
const char TIMERD[] = "command timerd\n"
                      "order 20\n";
// The name has a '$' in the command but none on the store line; the two must match for the
// declaration to be accepted.
const char WANWATCH[] = "# The WAN link watchdog, with its countdown from the store.\n"
                        "command wanwatch $wanwatch_countdown\n"
                        "store wanwatch_countdown digits 10\n"
                        "order 30\n";
const char BUTTOND[] = "# It forks the daemon and ends.\n"
                       "command buttond\n"
                       "background yes\n"
                       "order 40\n";

std::vector<accepted_case> accepted_cases()
{
    std::vector<accepted_case> cases;
    taken syslogd = with_words({"syslogd", "-n", "-C"});
    // Needed along with ready, which is refused without early yes.
    syslogd.early = true;
    syslogd.ready = "/dev/log";
    syslogd.order = 10;
    cases.push_back({"syslogd", "syslogd", SYSLOGD, syslogd});

    taken timerd = with_words({"timerd"});
    timerd.order = 20;
    cases.push_back({"timerd", "timerd", TIMERD, timerd});

    taken wanwatch = with_words({"wanwatch", "$wanwatch_countdown"});
    // Word 0 is the program, which may not come from the store, so 1 is the lowest index possible
    // here. The store rule is left at its default, digits, which is what the file says.
    wanwatch.store_word = 1;
    wanwatch.store_name = "wanwatch_countdown";
    wanwatch.store_default = "10";
    wanwatch.order = 30;
    cases.push_back({"wanwatch", "wanwatch", WANWATCH, wanwatch});

    taken buttond = with_words({"buttond"});
    buttond.background = true;
    buttond.order = 40;
    cases.push_back({"buttond", "buttond", BUTTOND, buttond});

    cases.push_back({"the defaults, no newline at the end", "a", "command w", with_words({"w"})});

    // Spaces and tabs may lead, trail and separate words in any mix. This case also holds the
    // lowest order and restart and the highest limit values, while the next one holds the opposite
    // ends.
    taken tabs = with_words({"/usr/bin/w", "-a", "b"});
    tabs.order = 0;
    tabs.restart_ms = 1000;
    tabs.limit_ends = 16;
    tabs.limit_window_ms = 86400000;
    // Same as the default, but here the file says no outright.
    tabs.background = false;
    cases.push_back({"tabs, comments and blank lines", "a_b-0",
                     "\n \t\n#comment\n\t# indented\ncommand\t/usr/bin/w\t-a  b \t\n"
                     "restart\t1\norder 0\nlimit 16  86400\t\nbackground no\n",
                     tabs});

    // Eight words, the most a command may have, with the store word last at index 7. The names and
    // the default of 31 bytes are one short of the 32 that REFUSED turns down.
    taken edges = with_words({"w", "1", "2", "3", "4", "5", "6", "$" + std::string(31, 'n')});
    edges.store_word = 7;
    edges.store_name = std::string(31, 'n');
    edges.store_rule = INIT_STORE_WORD;
    edges.store_default = std::string(31, 'd');
    edges.early = true;
    // 63 bytes with the slash; one more is refused.
    edges.ready = "/" + std::string(62, 'r');
    edges.order = 99;
    edges.restart_ms = 3600000;
    edges.limit_ends = 1;
    edges.limit_window_ms = 1000;
    // The name has the full 15 bytes, and sized() pads the text to exactly INIT_SERVICE_FILE_MAX;
    // the refused file is one byte longer. The text takes its ready path from edges, so the input
    // and the expected value cannot drift apart.
    cases.push_back({"every bound reached", "abcdefghijklmno",
                     sized("command w 1 2 3 4 5 6 $" + std::string(31, 'n') + "\nstore " + std::string(31, 'n') +
                               " word " + std::string(31, 'd') + "\nearly yes\nready " + edges.ready +
                               "\norder 99\nrestart 3600\nlimit 1 1\n",
                           INIT_SERVICE_FILE_MAX),
                     edges});

    // The store line comes before the command that uses it, so a "$NAME" can be matched only once
    // both lines are known. 99999 is the largest default the digits rule takes.
    taken digits = with_words({"w", "$x"});
    digits.store_word = 1;
    digits.store_name = "x";
    digits.store_default = "99999";
    cases.push_back({"a digits default of 5 digits", "s", "store x digits 99999\ncommand w $x\n", digits});

    cases.push_back({"the longest command", "s", "command " + LONG_WORD + " " + LONG_WORD + "\n",
                     with_words({LONG_WORD, LONG_WORD})});
    return cases;
}

TEST(ServiceDecl, AcceptedFieldByField)
{
    for (const accepted_case &c : accepted_cases()) {
        SCOPED_TRACE(c.what);
        init_service s;
        // With this fill an unwritten int reads 0x5a5a5a5a, so even the defaults, and the -1 of
        // store_word, must be written by the parser.
        memset(&s, 0x5a, sizeof s); // nothing left from before may pass
        init_service_error error = {-1, nullptr};
        ASSERT_EQ(init_service_parse(c.name.c_str(), c.text.data(), c.text.size(), &s, &error), 0)
            << error.line << ": " << (error.reason != nullptr ? error.reason : "");
        EXPECT_STREQ(s.name, c.name.c_str());
        std::vector<std::string> words;
        // The words lie in one buffer, text, each ended by its own NUL; word_at holds the offset
        // at which each begins.
        for (int i = 0; i < s.words; ++i)
            words.emplace_back(s.text + s.word_at[i]);
        EXPECT_EQ(words, c.want.words);
        EXPECT_EQ(s.store_word, c.want.store_word);
        // Without a store word the other store fields are not checked, so nothing may be relied on
        // in them.
        if (c.want.store_word >= 0) {
            EXPECT_EQ(s.store_name, c.want.store_name);
            EXPECT_EQ(s.store_rule, c.want.store_rule);
            EXPECT_EQ(s.store_default, c.want.store_default);
        }
        EXPECT_EQ(s.background, c.want.background);
        EXPECT_EQ(s.early, c.want.early);
        EXPECT_EQ(s.ready, c.want.ready);
        EXPECT_EQ(s.order, c.want.order);
        EXPECT_EQ(s.restart_ms, c.want.restart_ms);
        EXPECT_EQ(s.limit_ends, c.want.limit_ends);
        EXPECT_EQ(s.limit_window_ms, c.want.limit_window_ms);
    }
}

struct value_case {
    init_store_rule rule;
    std::string value;
    bool ok;
};

// Digits takes one to five digits and nothing else, not even a leading space. Word takes 1 to 31
// bytes and allows '.', ':', '_' and '-', though not '-' in front, where the value would look like
// an option; a space, ';' and '/' are refused.
const value_case VALUES[] = {
    {INIT_STORE_DIGITS, "", false},
    {INIT_STORE_DIGITS, "0", true},
    {INIT_STORE_DIGITS, "99999", true},
    {INIT_STORE_DIGITS, "100000", false},
    {INIT_STORE_DIGITS, "1a", false},
    {INIT_STORE_DIGITS, " 1", false},
    {INIT_STORE_WORD, "", false},
    {INIT_STORE_WORD, "-x", false},
    {INIT_STORE_WORD, "x-", true},
    {INIT_STORE_WORD, "wan0", true},
    {INIT_STORE_WORD, "eth0.2:a_b", true},
    {INIT_STORE_WORD, std::string(31, 'w'), true},
    {INIT_STORE_WORD, std::string(32, 'w'), false},
    {INIT_STORE_WORD, "a b", false},
    {INIT_STORE_WORD, "a;b", false},
    {INIT_STORE_WORD, "a/b", false},
};

TEST(ServiceDecl, StoreValueRules)
{
    for (const value_case &c : VALUES) {
        // The quotes make an empty value or a leading space visible in a failure message.
        SCOPED_TRACE((c.rule == INIT_STORE_DIGITS ? "digits \"" : "word \"") + c.value + "\"");
        EXPECT_EQ(init_service_value_ok(c.rule, c.value.c_str()), c.ok);
    }
}

} // namespace
