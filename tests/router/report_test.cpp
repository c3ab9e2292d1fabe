// SPDX-License-Identifier: ISC
// The SVG charts of the demo and the console run: well-formed, a lane for
// everything that changes and the demo's flows, a legend for every colour,
// every label visible (moved under its lane when it does not fit, never on
// another, its leader through no other), each flow's outcome, nothing
// narrower than 3 px, and a real renderer's picture of
// them of the declared size, with the lanes' and the legend's colours in it.
// And the chart of a scripted timeline, where the order of events decides
// and every state but the last is shorter than a pixel.
#include "fw_test.h"
#include "report.h"
#include "timeline.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace {

const char *const LANES[] = {"boot", "wan-carrier", "ppp0", "pppd", "button",
                             "wlantrack", "client", "channel", "signals"};

// The lane's group in the chart: from its opening tag to the next lane.
std::string lane_of(const std::string &svg, const std::string &id)
{
    size_t at = svg.find("<g class=\"lane\" id=\"lane-" + id + "\"");
    if (at == std::string::npos)
        return "";
    size_t end = svg.find("<g class=\"lane\"", at + 1);
    return svg.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

size_t count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// What the first group of pattern matched, at each match in text.
std::vector<std::string> first_groups(const std::string &text, const std::regex &pattern)
{
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        found.push_back((*it)[1]);
    return found;
}

// The labels of the lane's states and moments, as their tooltips name them.
std::vector<std::string> states_of(const std::string &lane)
{
    static const std::regex state(R"re(<rect class="segment"[^>]*><title>([^:<]*):)re");
    return first_groups(lane, state);
}

std::vector<std::string> moments_of(const std::string &lane)
{
    static const std::regex moment(R"re(<path class="point"[^>]*><title>(.*?) at [0-9.]+ s</title>)re");
    return first_groups(lane, moment);
}

// x is where the text starts: an end-anchored text's x is where it ends.
struct label {
    double x;
    double y;
    std::string text;
    bool moved;
};

// 10 px text: under 6 px a character.
double width_of(const label &l)
{
    return 6.0 * double(l.text.size());
}

// The texts shown for the lane's states and moments, inside or moved.
std::vector<label> labels_of(const std::string &lane)
{
    static const std::regex text(
        R"re(<text class="label( moved)?" x="([0-9.]+)" y="([0-9.]+)"[^>]*?( text-anchor="end")?>([^<]*)</text>)re");
    std::vector<label> labels;
    for (std::sregex_iterator it(lane.begin(), lane.end(), text), end; it != end; ++it) {
        label l{std::stod((*it)[2]), std::stod((*it)[3]), (*it)[5], (*it)[1].matched};
        if ((*it)[4].matched)
            l.x -= width_of(l);
        labels.push_back(l);
    }
    return labels;
}

struct leader {
    double x;
    double top;
    double bottom;
};

std::vector<leader> leaders_of(const std::string &lane)
{
    static const std::regex line(R"re(<line class="leader" x1="([0-9.]+)" y1="([0-9.]+)" x2="[0-9.]+" y2="([0-9.]+)")re");
    std::vector<leader> leaders;
    for (std::sregex_iterator it(lane.begin(), lane.end(), line), end; it != end; ++it)
        leaders.push_back(leader{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
    return leaders;
}

// Whether the leader runs through the text (its glyphs' box, from 8 px
// above its baseline to 2 px under it).
bool runs_through(const leader &d, const label &l)
{
    return d.x > l.x && d.x < l.x + width_of(l) && d.top < l.y + 2 && d.bottom > l.y - 8;
}

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// Every state and moment of every lane has its label on the chart, the
// moved ones each on a line where it does not run into another; every bar
// is at least 3 px wide, and the legend has a key for each of their colours.
void check_labels_and_widths(const std::string &svg)
{
    for (const char *id : LANES) {
        std::string lane = lane_of(svg, id);
        std::vector<std::string> named = states_of(lane);
        for (const std::string &moment : moments_of(lane))
            named.push_back(moment);
        std::vector<label> labels = labels_of(lane);
        std::vector<std::string> shown;
        for (const label &l : labels)
            shown.push_back(l.text);
        EXPECT_EQ(sorted(shown), sorted(named)) << id;

        std::vector<label> moved;
        std::copy_if(labels.begin(), labels.end(), std::back_inserter(moved), [](const label &l) { return l.moved; });
        std::sort(moved.begin(), moved.end(),
                  [](const label &a, const label &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
        for (size_t i = 0; i + 1 < moved.size(); ++i) {
            if (moved[i].y == moved[i + 1].y) {
                EXPECT_LE(moved[i].x + width_of(moved[i]), moved[i + 1].x)
                    << id << ": \"" << moved[i].text << "\" runs into \"" << moved[i + 1].text << '"';
            }
        }
        std::vector<leader> leaders = leaders_of(lane);
        EXPECT_EQ(leaders.size(), moved.size()) << id << ": a leader to each moved label";
        for (const leader &d : leaders) {
            for (const label &l : labels)
                EXPECT_FALSE(runs_through(d, l)) << id << ": the leader at x " << d.x << " runs through \""
                                                 << l.text << '"';
        }
    }
    static const std::regex bar(R"re(<rect class="segment" x="[0-9.]+" y="[0-9.]+" width="([0-9.]+)"[^>]*fill="([^"]+)")re");
    size_t legend_at = svg.find("<g id=\"legend\"");
    ASSERT_NE(legend_at, std::string::npos) << "no legend";
    std::string legend = svg.substr(legend_at);
    for (std::sregex_iterator it(svg.begin(), svg.end(), bar), end; it != end; ++it) {
        EXPECT_GE(std::stod((*it)[1]), 3.0) << (*it)[0];
        EXPECT_NE(legend.find("fill=\"" + (*it)[2].str() + "\""), std::string::npos) << "no key for " << (*it)[2];
    }
    EXPECT_NE(legend.find("shorter than a pixel"), std::string::npos);
}

bool has(const std::vector<std::string> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

struct picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> rgba;
};

picture read_png(const std::string &path)
{
    picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return p;
    image.format = PNG_FORMAT_RGBA;
    p.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr))
        return picture{};
    p.width = image.width;
    p.height = image.height;
    return p;
}

// Pixels within a small distance of the colour #RRGGBB.
size_t pixels_like(const picture &p, unsigned rgb)
{
    size_t n = 0;
    for (size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
        int dr = p.rgba[i] - int(rgb >> 16), dg = p.rgba[i + 1] - int((rgb >> 8) & 0xFF),
            db = p.rgba[i + 2] - int(rgb & 0xFF);
        n += dr * dr + dg * dg + db * db < 300;
    }
    return n;
}

void check_rendered(const std::string &svg_path)
{
    std::string svg = fwtest::read_file(svg_path);
    std::smatch size;
    ASSERT_TRUE(std::regex_search(svg, size, std::regex(R"re(<svg [^>]*width="([0-9]+)" height="([0-9]+)")re")));
    std::string err;
    ASSERT_EQ(fwtest::run({XMLLINT, "--noout", svg_path}, nullptr, &err), 0) << err;
    std::string png = svg_path + ".png";
    ASSERT_EQ(fwtest::run({RSVG_CONVERT, "--output", png, svg_path}, nullptr, &err), 0) << err;
    picture p = read_png(png);
    EXPECT_EQ(p.width, std::stoul(size[1]));
    EXPECT_EQ(p.height, std::stoul(size[2]));
    size_t all = size_t(p.width) * p.height;
    size_t blank = pixels_like(p, 0xFFFFFF);
    EXPECT_GT(all - blank, all / 10) << "hardly anything drawn";
    for (unsigned colour : {0x2E9D4Eu, 0xD64545u, 0x4A78C2u})
        EXPECT_GT(pixels_like(p, colour), 200u) << std::hex << colour;
    // The legend's keys are drawn whatever the run showed.
    for (unsigned colour : {0xE08A1Eu, 0x8A63C7u, 0xD9A514u})
        EXPECT_GT(pixels_like(p, colour), 100u) << std::hex << colour;
}

// A forced re-dial whose new daemon fails while the old one still holds
// ppp0: the link goes down with the old daemon, not with the new one.
TEST(RouterReport, ScriptedTimeline)
{
    timeline_echo(false);
    timeline_start(nullptr);
    note("init", "power on: the configuration store gets the factory defaults");
    note("world", "WAN port wan0 cabled to modem0; access point \"A&B <net>\" 02:00:00:00:00:01 on channel 3");
    heading("1 re-dial: a flow <with> \"marks\" & more");
    note("init", "started pppd[14]: pppd wan0");
    note("pppd", "ppp0 up over wan0: local 192.0.2.2, remote 192.0.2.1");
    note("init", "pppd[14] killed by SIGKILL");
    note("wanwatch", "wan_redial: starting pppd on wan0");
    note("pppd", "ppp0 up over wan0: local 192.0.2.2, remote 192.0.2.1");
    note("wanwatch", "wan_redial: starting pppd on wan0");
    note("pppd", "[err] cannot bring up ppp0: Device or resource busy");
    note("init", "pppd[48] exited with status 1");
    note("init", "pppd[46] killed by SIGKILL");
    note("world", "access point \"A&B <net>\" goes off the air");
    note("init", "SIGTERM from buttond[18]: reboot");
    note("demo", "FAIL: ppp0 went down with the new daemon");
    heading("2 unended: a flow under way");
    const std::string path = "/tmp/scripted.svg";
    ASSERT_EQ(write_report(path.c_str()), 0);
    std::string svg = fwtest::read_file(path);

    EXPECT_EQ(states_of(lane_of(svg, "ppp0")), (std::vector<std::string>{"down", "up", "down", "up", "down"}));
    EXPECT_EQ(states_of(lane_of(svg, "pppd")), (std::vector<std::string>{"pppd[14]", "pppd[46]", "pppd[48]"}));
    EXPECT_EQ(states_of(lane_of(svg, "channel")), (std::vector<std::string>{"channel 3", "off the air"}));
    EXPECT_EQ(count(lane_of(svg, "signals"), "<title>TERM at"), 1u);
    // Within a millisecond of a 1 s chart: every state that ended is
    // shorter than a pixel, drawn wider and marked; so is the flow.
    EXPECT_EQ(count(lane_of(svg, "ppp0"), "class=\"short\""), 4u);
    EXPECT_EQ(count(lane_of(svg, "pppd"), "class=\"short\""), 3u);
    EXPECT_EQ(count(lane_of(svg, "channel"), "class=\"short\""), 1u);
    EXPECT_EQ(count(lane_of(svg, "boot"), "class=\"short\""), 0u) << "still powering on";
    check_labels_and_widths(svg);
    EXPECT_NE(svg.find("1 re-dial: a flow &lt;with&gt; &quot;marks&quot; &amp; more\nFAIL: ppp0 went down"),
              std::string::npos);
    // The failed flow is marked so; the one under way has no mark, and
    // the title no count.
    EXPECT_EQ(count(svg, "class=\"outcome fail\""), 1u);
    EXPECT_EQ(count(svg, "class=\"outcome pass\""), 0u);
    EXPECT_EQ(count(svg, "flows passed"), 0u);
    std::string err;
    EXPECT_EQ(fwtest::run({XMLLINT, "--noout", path}, nullptr, &err), 0) << err;
}

TEST(RouterReport, DemoChartHasEveryLaneAndFlow)
{
    std::string svg = fwtest::read_file(DEMO_REPORT);
    ASSERT_FALSE(svg.empty()) << DEMO_REPORT;
    for (const char *id : LANES) {
        std::string lane = lane_of(svg, id);
        EXPECT_GT(count(lane, "class=\"segment\"") + count(lane, "class=\"point\""), 0u) << id;
    }
    EXPECT_EQ(count(svg, "<g class=\"flow\">"), 7u);
    for (const char *flow : {"1 wlantrack", "2 wan-cable", "3 pppd-crash", "4 forced-redial", "5 short-press",
                             "6 long-press", "7 ap-late"})
        EXPECT_NE(svg.find(std::string(">") + flow + "</text>"), std::string::npos) << flow;
    // The demo passed (its test), so each flow shows it and the title counts them.
    EXPECT_EQ(count(svg, "class=\"outcome pass\""), 7u);
    EXPECT_NE(svg.find("7 of 7 flows passed</text>"), std::string::npos);

    auto carrier = states_of(lane_of(svg, "wan-carrier"));
    EXPECT_TRUE(has(carrier, "carrier") && has(carrier, "no carrier"));
    auto ppp0 = states_of(lane_of(svg, "ppp0"));
    EXPECT_TRUE(has(ppp0, "up") && has(ppp0, "down"));
    EXPECT_GE(count(lane_of(svg, "pppd"), "class=\"segment\""), 4u) << "a daemon a boot and a re-dial";
    EXPECT_EQ(count(lane_of(svg, "button"), "class=\"segment\""), 3u)
        << "a short press, a long one, and the short one of ap-late's reboot";
    EXPECT_TRUE(has(states_of(lane_of(svg, "wlantrack")), "armed"));
    EXPECT_EQ(count(lane_of(svg, "wlantrack"), "class=\"point\""), 3u)
        << "two updates, and one after the factory restore";
    auto boots = states_of(lane_of(svg, "boot"));
    EXPECT_TRUE(has(boots, "boot 1") && has(boots, "boot 2") && has(boots, "boot 3"));
    EXPECT_GE(states_of(lane_of(svg, "channel")).size(), 2u) << "the access point moved";
    std::string signals = lane_of(svg, "signals");
    EXPECT_GE(count(signals, "<title>USR1 at"), 2u);
    EXPECT_GE(count(signals, "<title>TERM at"), 2u);
    check_labels_and_widths(svg);
    check_rendered(DEMO_REPORT);
}

TEST(RouterReport, ConsoleChartRenders)
{
    std::string svg = fwtest::read_file(CONSOLE_REPORT);
    ASSERT_FALSE(svg.empty()) << CONSOLE_REPORT;
    EXPECT_EQ(count(svg, "<g class=\"flow\">"), 0u);
    EXPECT_TRUE(has(states_of(lane_of(svg, "channel")), "channel 6"));
    check_labels_and_widths(svg);
    check_rendered(CONSOLE_REPORT);
}

} // namespace
