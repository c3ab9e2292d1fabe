// SPDX-License-Identifier: ISC
#include "report.h"

#include "timeline.h"

#include <stdio.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr char UP[] = "#2e9d4e";
constexpr char DOWN[] = "#d64545";
constexpr char VALUE[] = "#4a78c2";
constexpr char ACTIVE[] = "#e08a1e";
constexpr char PROCESS[] = "#8a63c7";
constexpr char BUSY[] = "#d9a514";

// All sizes are in pixels. Time runs from x = 190 to x = 1170, which leaves 980 px for the whole
// run.
constexpr double WIDTH = 1200;
constexpr double LEFT = 190;  // lane titles
constexpr double RIGHT = 30;
constexpr double TOP = 92;    // title and flow names
// The name lines have their baselines at y = 52, 66 and 80, all above TOP; changing this count
// means checking that they still clear the title at y = 26.
constexpr int FLOW_NAME_LINES = 3;
constexpr double ROW = 20;
constexpr double LANE_GAP = 12;
constexpr double AXIS = 40;
constexpr double CHAR_WIDTH = 6.6; // of the 11 px labels, roughly
// A state or flow shorter than a pixel is drawn this wide, with a marker.
constexpr double MIN_WIDTH = 3;
// A label that does not fit where it belongs goes onto a line of its own
// under the lane, with a leader to what it names.
constexpr double CALLOUT = 13;
constexpr double LEGEND_ROW = 18;
constexpr char INK[] = "#1f2630";

// The mark before a flow's name: passed or failed, in the colours of up and
// down; room for one when the flow has not ended.
constexpr char PASS_MARK[] = "\u2713";
constexpr char FAIL_MARK[] = "\u2717";
constexpr double MARK_WIDTH = 12;

// What the colours and marks mean, below the axis.
struct legend_key {
    const char *color; // of the swatch, or of the glyph; null: a mark
    const char *mark;  // the mark's path, from its top centre
    double mark_top;   // of the mark, from the top of the key's swatch
    const char *glyph; // a character in color rather than a swatch
    const char *text;
};

// Both marks use relative path commands, so the same string can be drawn anywhere after an
// absolute M. The diamond is 10 wide and 14 high; the other is a triangle 6 wide and 5 high that
// points down.
constexpr char DIAMOND[] = "l5,7 l-5,7 l-5,-7 z";
constexpr char SHORT_MARK[] = "m-3,0 h6 l-3,5 z";

const legend_key LEGEND[] = {
    {UP, nullptr, 0, nullptr, "up, carrier, joined, booted"},
    {DOWN, nullptr, 0, nullptr, "down, no carrier, not connected, stopping"},
    {VALUE, nullptr, 0, nullptr, "the access point's channel"},
    {ACTIVE, nullptr, 0, nullptr, "armed, pressed"},
    {PROCESS, nullptr, 0, nullptr, "a PPP daemon, start to end"},
    {BUSY, nullptr, 0, nullptr, "powering on, booting"},
    {nullptr, DIAMOND, -2, nullptr, "a moment: a signal, an update"},
    {nullptr, SHORT_MARK, 2, nullptr, "shorter than a pixel, drawn 3 px wide"},
    {UP, nullptr, 0, PASS_MARK, "the flow passed"},
    {DOWN, nullptr, 0, FAIL_MARK, "the flow failed"},
};

// Times are in seconds on the timeline. A new segment has to equal to from; its end is filled in
// when the state changes, the daemon ends or the run is over.
struct segment {
    double from;
    double to;
    int row;
    std::string label;
    const char *color;
};

struct point {
    double at;
    std::string label;
};

// A label moved under its lane: its leader drops from what it names to the
// label's line, and the text stands beside the leader's foot, right of it
// or, where it would run off the chart, left of it.
struct callout {
    double anchor; // x of what it names, and of the leader
    bool leftward;
    int line;
    std::string text;
};

// States that last (segments, the last one open until the next change) and
// moments (points).
struct lane {
    const char *id;
    const char *title;
    int rows;
    std::vector<segment> segments;
    std::vector<point> points;
    // Whether the last segment is still running. Set by change(); the pppd lane leaves it false,
    // because its bars can overlap and are closed through ppp_daemon::alive.
    bool open;
    int callout_lines;
    std::vector<callout> callouts;
};

// The order has to match the list in fresh_chart, since the rules pick lanes by these indices;
// LANES is their number.
enum lane_index { L_BOOT, L_CARRIER, L_PPP0, L_PPPD, L_BUTTON, L_WLANTRACK, L_CLIENT, L_CHANNEL, L_SIGNALS, LANES };

// A PPP daemon's life: its bar in the pppd lane.
struct ppp_daemon {
    // 0 when the pid of a re-dialled daemon could not be found.
    int pid;
    // An index rather than a pointer, as the segment vector moves its elements when it grows.
    size_t bar;
    bool alive;
};

struct chart {
    lane lanes[LANES];
    std::vector<ppp_daemon> daemons;
    // An index into daemons, not a pid.
    int holder; // the daemon that holds ppp0, -1 when none
    // The last channel announced, kept while the access point is off the air so that its return
    // can show it again.
    std::string channel;
    std::vector<int> redial_pids; // see redial_pids()
    size_t redials;               // re-dialled daemons so far
};

// Shared by RULES and redial_pids, so that both recognise the same start and end messages.
constexpr char PPPD_STARTED[] = "^started pppd\\[([0-9]+)\\]";
constexpr char PPPD_ENDED[] = "^pppd\\[([0-9]+)\\] (killed|exited)";

chart fresh_chart()
{
    return chart{{{"boot", "boots (init)", 1, {}, {}, false, 0, {}},
                  {"wan-carrier", "WAN carrier", 1, {}, {}, false, 0, {}},
                  {"ppp0", "ppp0", 1, {}, {}, false, 0, {}},
                  {"pppd", "pppd processes", 1, {}, {}, false, 0, {}},
                  {"button", "reset button", 1, {}, {}, false, 0, {}},
                  {"wlantrack", "WlanTrack", 1, {}, {}, false, 0, {}},
                  {"client", "wireless client", 1, {}, {}, false, 0, {}},
                  {"channel", "access point", 1, {}, {}, false, 0, {}},
                  {"signals", "signals to init", 1, {}, {}, false, 0, {}}},
                 {},
                 -1,
                 "",
                 {},
                 0};
}

// From at on, the lane shows label in color; nothing when color is null.
void change(lane *l, double at, const std::string &label, const char *color)
{
    // A repeated label leaves the running bar alone, so a message that restates the current state
    // does not split it.
    if (l->open && color != nullptr && l->segments.back().label == label)
        return;
    if (l->open)
        l->segments.back().to = at;
    // A null color closes the lane without starting a segment; on a lane already closed it changes
    // nothing.
    l->open = color != nullptr;
    if (color != nullptr)
        l->segments.push_back(segment{at, at, 0, label, color});
}

// init names the daemons it starts; wanwatch's re-dials do not, and init
// names them only when they end. Pids grow with every new process, so the
// ended daemons that init did not start, by pid, are the re-dialled ones in
// the order they were started.
std::vector<int> redial_pids()
{
    // With a start of pid 40 by init and ends of 40, 63 and 57, the result is 57, 63. A re-dialled
    // daemon whose end is not on the timeline does not appear.
    static const std::regex started(PPPD_STARTED), ended(PPPD_ENDED);
    std::vector<int> by_init, all;
    for (const event &e : timeline()) {
        std::smatch m;
        if (e.who == "init" && std::regex_search(e.what, m, started))
            by_init.push_back(std::stoi(m.str(1)));
        else if (e.who == "init" && std::regex_search(e.what, m, ended))
            all.push_back(std::stoi(m.str(1)));
    }
    std::vector<int> redialled;
    for (int pid : all) {
        if (std::find(by_init.begin(), by_init.end(), pid) == by_init.end())
            redialled.push_back(pid);
    }
    std::sort(redialled.begin(), redialled.end());
    return redialled;
}

// Takes the lowest row that no living daemon occupies. While pppd[40] lives on row 0, a second
// daemon goes to row 1; once 40 has ended, the next one reuses row 0. The lane's row count only
// grows, so earlier bars keep their place.
void daemon_started(chart *c, double at, int pid)
{
    lane &l = c->lanes[L_PPPD];
    int row = 0;
    while (std::any_of(c->daemons.begin(), c->daemons.end(),
                       [&](const ppp_daemon &d) { return d.alive && l.segments[d.bar].row == row; }))
        ++row;
    l.rows = std::max(l.rows, row + 1);
    l.segments.push_back(segment{at, at, row, pid > 0 ? "pppd[" + std::to_string(pid) + "]" : "pppd", PROCESS});
    c->daemons.push_back(ppp_daemon{pid, l.segments.size() - 1, true});
}

void daemon_redialled(chart *c, double at)
{
    // The n-th re-dial message is paired with the n-th pid in the list. Past its end the pid is 0,
    // the bar is labelled plain "pppd", and read_timeline draws it to the end of the run.
    int pid = c->redials < c->redial_pids.size() ? c->redial_pids[c->redials] : 0;
    ++c->redials;
    daemon_started(c, at, pid);
}

// An end without a living bar of that pid is ignored.
void daemon_ended(chart *c, double at, int pid)
{
    auto it = std::find_if(c->daemons.begin(), c->daemons.end(),
                           [&](const ppp_daemon &d) { return d.alive && d.pid == pid; });
    if (it == c->daemons.end())
        return;
    c->lanes[L_PPPD].segments[it->bar].to = at;
    it->alive = false;
    // Only the holder's end takes ppp0 down; an older daemon that dies after a newer one took over
    // leaves the lane up. A holder of -1 matches no index.
    if (it - c->daemons.begin() == c->holder) {
        change(&c->lanes[L_PPP0], at, "down", DOWN);
        c->holder = -1;
    }
}

// The newest PPP daemon brought ppp0 up.
void link_up(chart *c, double at)
{
    // Walks backwards, since daemons are appended in the order they start, and stops at the first
    // one alive. With none alive the holder is unchanged, though ppp0 is still shown as up.
    for (size_t i = c->daemons.size(); i-- > 0;) {
        if (c->daemons[i].alive) {
            c->holder = static_cast<int>(i);
            break;
        }
    }
    change(&c->lanes[L_PPP0], at, "up", UP);
}

void channel_is(chart *c, double at, const std::string &channel)
{
    c->channel = channel;
    change(&c->lanes[L_CHANNEL], at, "channel " + channel, VALUE);
}

// What an event means for the chart: who said it, what it says (a search),
// and what it does. Every rule that matches applies.
struct rule {
    const char *who;
    const char *pattern;
    // Given the match, so a rule can use its captured groups. The lambdas in RULES capture
    // nothing, which lets them convert to this plain pointer.
    void (*apply)(chart *c, double at, const std::smatch &m);
};

// The patterns are tied to the wording of the timeline messages: a reworded message no longer
// matches and its change silently drops out of the chart. Rules for the same event run in the
// order listed.
const rule RULES[] = {
    {"init", "^power on", [](chart *c, double at, const std::smatch &) {
         change(&c->lanes[L_BOOT], at, "power on", BUSY);
         // Gives ppp0 a state from power-on, so the lane is not blank before the first link.
         change(&c->lanes[L_PPP0], at, "down", DOWN);
     }},
    {"init", "^booting", [](chart *c, double at, const std::smatch &) {
         change(&c->lanes[L_BOOT], at, "booting", BUSY);
     }},
    {"init", "^boot ([0-9]+) complete", [](chart *c, double at, const std::smatch &m) {
         change(&c->lanes[L_BOOT], at, "boot " + m.str(1), UP);
     }},
    {"init", "^stopping all processes", [](chart *c, double at, const std::smatch &) {
         change(&c->lanes[L_BOOT], at, "stopping", DOWN);
     }},
    {"init", "^power off", [](chart *c, double at, const std::smatch &) {
         change(&c->lanes[L_BOOT], at, "", nullptr);
     }},
    {"init", "^SIG(USR1|TERM) from", [](chart *c, double at, const std::smatch &m) {
         c->lanes[L_SIGNALS].points.push_back(point{at, m.str(1)});
     }},
    {"init", PPPD_STARTED, [](chart *c, double at, const std::smatch &m) {
         daemon_started(c, at, std::stoi(m.str(1)));
     }},
    {"wanwatch", "^wan_redial: starting pppd", [](chart *c, double at, const std::smatch &) {
         daemon_redialled(c, at);
     }},
    {"init", PPPD_ENDED, [](chart *c, double at, const std::smatch &m) {
         daemon_ended(c, at, std::stoi(m.str(1)));
     }},
    {"pppd", "^ppp0 up", [](chart *c, double at, const std::smatch &) { link_up(c, at); }},
    {"demo", "^arm WlanTrack", [](chart *c, double at, const std::smatch &) {
         change(&c->lanes[L_WLANTRACK], at, "armed", ACTIVE);
     }},
    // WlanTrack stops itself before it applies a change; its end ends it.
    {"timerd", "^WlanTrack update .*channel=\\[(-?[0-9]+)\\]", [](chart *c, double at, const std::smatch &m) {
         c->lanes[L_WLANTRACK].points.push_back(point{at, "update, channel " + m.str(1)});
         change(&c->lanes[L_WLANTRACK], at, "", nullptr);
     }},
    {"init", "^timerd\\[[0-9]+\\] (killed|exited)", [](chart *c, double at, const std::smatch &) {
         change(&c->lanes[L_WLANTRACK], at, "", nullptr);
     }},
    {"world", "^WAN port \\S+ cabled", [](chart *c, double at, const std::smatch &) {
         change(&c->lanes[L_CARRIER], at, "carrier", UP);
         // The client starts as not connected here, as the lane has no earlier state to show.
         change(&c->lanes[L_CLIENT], at, "not connected", DOWN);
     }},
    {"world", "^WAN cable pulled", [](chart *c, double at, const std::smatch &) {
         change(&c->lanes[L_CARRIER], at, "no carrier", DOWN);
     }},
    {"world", "^WAN cable plugged", [](chart *c, double at, const std::smatch &) {
         change(&c->lanes[L_CARRIER], at, "carrier", UP);
     }},
    {"world", "access point \".*\" \\S+ on channel (-?[0-9]+)$", [](chart *c, double at, const std::smatch &m) {
         channel_is(c, at, m.str(1));
     }},
    {"world", "^access point \".*\" moves to channel (-?[0-9]+)", [](chart *c, double at, const std::smatch &m) {
         channel_is(c, at, m.str(1));
     }},
    {"world", "^access point \".*\" goes off the air", [](chart *c, double at, const std::smatch &) {
         // c->channel is left as it is, for the rule below to restore.
         change(&c->lanes[L_CHANNEL], at, "off the air", DOWN);
     }},
    {"world", "^access point \".*\" is back on the air", [](chart *c, double at, const std::smatch &) {
         channel_is(c, at, c->channel);
     }},
    {"world", "^reset button (pressed|released)", [](chart *c, double at, const std::smatch &m) {
         // A release passes a null color, which ends the bar; the label is then unused.
         change(&c->lanes[L_BUTTON], at, "pressed", m.str(1) == "pressed" ? ACTIVE : nullptr);
     }},
    {"world", "^wireless client joined \\S+ on channel (-?[0-9]+)", [](chart *c, double at, const std::smatch &m) {
         change(&c->lanes[L_CLIENT], at, "joined, channel " + m.str(1), UP);
     }},
    {"world", "^wireless client lost", [](chart *c, double at, const std::smatch &) {
         change(&c->lanes[L_CLIENT], at, "not connected", DOWN);
     }},
};

chart read_timeline(double end)
{
    // Compiled once and kept in the order of RULES, so patterns[i] belongs to RULES[i].
    static const std::vector<std::regex> patterns = [] {
        std::vector<std::regex> all;
        for (const rule &r : RULES)
            all.emplace_back(r.pattern);
        return all;
    }();
    chart c = fresh_chart();
    // Collected in a pass of its own before the replay, because a re-dialled daemon's pid appears
    // on the timeline only when it ends, after its bar has been started.
    c.redial_pids = redial_pids();
    for (const event &e : timeline()) {
        for (size_t i = 0; i < std::size(RULES); ++i) {
            std::smatch m;
            if (e.who == RULES[i].who && std::regex_search(e.what, m, patterns[i]))
                RULES[i].apply(&c, e.at, m);
        }
    }
    // States still open last to the end of the chart. The pppd lane is closed by the loop after
    // this one, from the daemons still alive.
    for (lane &l : c.lanes) {
        if (l.open)
            l.segments.back().to = end;
    }
    for (const ppp_daemon &d : c.daemons) {
        if (d.alive)
            c.lanes[L_PPPD].segments[d.bar].to = end;
    }
    return c;
}

// A lane with states and moments shows the moments on a row of their own;
// the moved labels' lines come last.
double rows_height(const lane &l)
{
    // A lane with one row of bars and some moments is 40 px high, the moments on the lower 20; a
    // lane with moments alone stays at 20.
    bool own_row = !l.points.empty() && !l.segments.empty();
    return (l.rows + (own_row ? 1 : 0)) * ROW;
}

double lane_height(const lane &l)
{
    // One row with two lines of moved labels takes 20 + 26 + 4 = 50 px. Valid once place_callouts
    // has set callout_lines.
    return rows_height(l) + l.callout_lines * CALLOUT + (l.callout_lines > 0 ? 4 : 0);
}

// For text content and double-quoted attributes alike; a label or heading holding one of these
// characters would otherwise break the XML.
std::string escaped(const std::string &text)
{
    std::string out;
    for (char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += ch;
        }
    }
    return out;
}

std::string number(double v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// Seconds between two ticks of the axis: at most about fifteen ticks.
double tick_step(double end)
{
    // For a run of 100 s, steps 1, 2 and 5 would give 100, 50 and 20 intervals; 10 gives 10 and is
    // taken. Runs longer than 9000 s fall through to 1200.
    for (double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0}) {
        if (end / step <= 15)
            return step;
    }
    return 1200;
}

struct canvas {
    FILE *out;
    double end;   // seconds shown
    double top;   // of the lanes
    double bottom;

    // Linear in time: with end = 100, the moment 50 falls at 190 + 0.5 * 980 = 680. end has to be
    // above 0, which write_report ensures.
    double x(double at) const { return LEFT + at / end * (WIDTH - LEFT - RIGHT); }
};

// Lets the layout code use the canvas's own formula before an output file is open, so labels are
// placed where the bars will be drawn.
double x_of(double end, double at)
{
    return canvas{nullptr, end, 0, 0}.x(at);
}

double text_width(const std::string &text)
{
    // An estimate from the number of bytes, not a measurement: 10 characters count as 66 px, and a
    // multi-byte character counts more than once.
    return static_cast<double>(text.size()) * CHAR_WIDTH;
}

// Where a state's bar is drawn: at least MIN_WIDTH wide.
struct bar {
    double from;
    double width;
    bool short_event; // shorter than a pixel
};

bar bar_of(double end, double from, double to)
{
    double x = x_of(end, from);
    double width = x_of(end, to) - x;
    // At 1 px per second, a state of 0.5 s is widened to 3 px and marked as short; one of 2 s is
    // widened too but gets no marker. The widened bar may cover the start of the next.
    return bar{x, std::max(width, MIN_WIDTH), width < 1};
}

bool label_fits(const segment &s, const bar &b)
{
    // The 6 px cover the 4 px indent of the text and a little room after it. "booting" needs a bar
    // wider than 7 * 6.6 + 6 = 52.2 px.
    return text_width(s.label) + 6 < b.width;
}

// A moment's label goes right of it when it ends before the next moment and
// inside the chart, or left of it at the chart's right edge.
bool point_label_fits(const lane &l, size_t i, double end)
{
    double x = x_of(end, l.points[i].at);
    // The last moment gets the full width as room, since draw_lane can turn its label to the left.
    // The 10 px added below are the 7 px offset from the mark and a 3 px gap.
    double room = i + 1 < l.points.size() ? x_of(end, l.points[i + 1].at) - x : WIDTH;
    return room >= text_width(l.points[i].label) + 10;
}

// From the leader to its text.
constexpr double CALLOUT_GAP = 4;

double callout_left(const callout &c)
{
    return c.leftward ? c.anchor - CALLOUT_GAP - text_width(c.text) : c.anchor + CALLOUT_GAP;
}

double callout_right(const callout &c)
{
    return c.leftward ? c.anchor - CALLOUT_GAP : c.anchor + CALLOUT_GAP + text_width(c.text);
}

// Whether a leader at x, on its way to a line further down, would run
// through c's text.
bool crosses(const callout &c, double x)
{
    return x > callout_left(c) - CALLOUT_GAP + 1 && x < callout_right(c) + CALLOUT_GAP - 1;
}

// Whether c can go on line: clear of the texts on it, its leader clear of
// the texts on the lines above, its text clear of the leaders that pass
// on to the lines below.
bool line_free_for(const std::vector<callout> &placed, const callout &c, int line)
{
    double from = std::min(callout_left(c), c.anchor), to = std::max(callout_right(c), c.anchor);
    for (const callout &p : placed) {
        if (p.line == line && from < std::max(callout_right(p), p.anchor) + 8 &&
            std::min(callout_left(p), p.anchor) < to + 8)
            return false;
        if (p.line < line && crosses(p, c.anchor))
            return false;
        if (p.line > line && crosses(c, p.anchor))
            return false;
    }
    return true;
}

// Puts the labels that do not fit onto lines under the lane, each on the
// first line where neither it nor its leader runs into another label.
// Leaders run straight down, so a leader must pass beside every text above
// its foot: texts that stand right of their leaders go from the rightmost
// leader down to the left, texts left of them from the leftmost down to the
// right. A text would hide a leader of the other kind that starts inside it
// from either line, so it stands on the other side too. Taken in that
// order, each label finds a line, a new one at the bottom at the latest.
void place_callouts(lane *l, double end)
{
    std::vector<callout> moved;
    for (const segment &s : l->segments) {
        bar b = bar_of(end, s.from, s.to);
        if (!label_fits(s, b))
            moved.push_back(callout{b.from + b.width / 2, false, 0, s.label});
    }
    for (size_t i = 0; i < l->points.size(); ++i) {
        if (!point_label_fits(*l, i, end))
            moved.push_back(callout{x_of(end, l->points[i].at), false, 0, l->points[i].label});
    }
    for (callout &c : moved)
        c.leftward = callout_right(c) > WIDTH - 4;
    for (bool flipped = true; flipped;) {
        flipped = false;
        for (callout &c : moved) {
            bool hides = std::any_of(moved.begin(), moved.end(),
                                     [&](const callout &o) { return o.leftward && crosses(c, o.anchor); });
            if (!c.leftward && hides) {
                c.leftward = true;
                flipped = true;
            }
        }
    }
    std::sort(moved.begin(), moved.end(), [](const callout &a, const callout &b) {
        if (a.leftward != b.leftward)
            return !a.leftward;
        return a.leftward ? a.anchor < b.anchor : a.anchor > b.anchor;
    });
    std::vector<callout> placed;
    int lines = 0;
    for (callout c : moved) {
        c.line = 0;
        while (!line_free_for(placed, c, c.line))
            ++c.line;
        lines = std::max(lines, c.line + 1);
        placed.push_back(c);
    }
    l->callout_lines = lines;
    l->callouts = placed;
}

void draw_short_mark(FILE *out, double x, double top)
{
    // Starts 5 px above top, so the tip of the triangle just touches the top edge of what it
    // marks.
    fprintf(out, "<path class=\"short\" d=\"M%s,%s %s\" fill=\"%s\"/>\n", number(x).c_str(),
            number(top - 5).c_str(), SHORT_MARK, INK);
}

// A flow of the demo: its heading and how it ended, read back from the
// timeline, where every flow that ends notes one "PASS:" or "FAIL:" line
// (none while it is under way).
struct flow_mark {
    double at;
    std::string title;
    std::string name;
    std::string outcome; // the line, empty when none
};

std::vector<flow_mark> flow_marks()
{
    // The demo's flows are its numbered headings; the summary is not one.
    std::vector<flow_mark> flows;
    for (const heading_mark &h : timeline_headings()) {
        if (!h.text.empty() && h.text[0] >= '0' && h.text[0] <= '9')
            flows.push_back(flow_mark{h.at, h.text, h.text.substr(0, h.text.find(':')), ""});
    }
    size_t ended = 0;
    for (const event &e : timeline()) {
        if (e.who == "demo" && (e.what.starts_with("PASS: ") || e.what.starts_with("FAIL: ")) &&
            ended < flows.size())
            flows[ended++].outcome = e.what;
    }
    return flows;
}

bool passed(const flow_mark &f)
{
    return f.outcome.starts_with("PASS");
}


void draw_flows(const canvas &cv, const std::vector<flow_mark> &flows)
{
    // Flows can be short: a name goes on the first of the lines above the
    // bands where it does not run into the name before it.
    double line_free[FLOW_NAME_LINES] = {};
    std::vector<double> name_y;
    for (const flow_mark &f : flows) {
        double from = cv.x(f.at);
        double width = MARK_WIDTH + static_cast<double>(f.name.size()) * CHAR_WIDTH + 8;
        int line = 0;
        while (line + 1 < FLOW_NAME_LINES && line_free[line] > from)
            ++line;
        line_free[line] = from + width;
        name_y.push_back(TOP - 12 - (FLOW_NAME_LINES - 1 - line) * 14.0);
    }
    fputs("<g id=\"flows\">\n", cv.out);
    for (size_t i = 0; i < flows.size(); ++i) {
        bar b = bar_of(cv.end, flows[i].at, i + 1 < flows.size() ? flows[i + 1].at : cv.end);
        fprintf(cv.out, "<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"%s\"/>\n",
                number(b.from).c_str(), number(name_y[i] - 11).c_str(), number(b.width).c_str(),
                number(cv.bottom - name_y[i] + 11).c_str(), i % 2 == 0 ? "#eef2f7" : "#f7f9fb");
        if (b.short_event)
            draw_short_mark(cv.out, b.from + b.width / 2, cv.top);
    }
    for (size_t i = 0; i < flows.size(); ++i) {
        const flow_mark &f = flows[i];
        double from = cv.x(f.at);
        double y = name_y[i];
        std::string title = f.outcome.empty() ? f.title : f.title + "\n" + f.outcome;
        fprintf(cv.out,
                "<g class=\"flow\"><title>%s</title>"
                "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#8895a7\" stroke-dasharray=\"3,3\"/>",
                escaped(title).c_str(), number(from).c_str(), number(y - 11).c_str(), number(from).c_str(),
                number(cv.bottom).c_str());
        if (!f.outcome.empty())
            fprintf(cv.out,
                    "<text class=\"outcome %s\" x=\"%s\" y=\"%s\" font-size=\"12\" font-weight=\"bold\" "
                    "fill=\"%s\">%s</text>",
                    passed(f) ? "pass" : "fail", number(from + 3).c_str(), number(y).c_str(), passed(f) ? UP : DOWN,
                    passed(f) ? PASS_MARK : FAIL_MARK);
        fprintf(cv.out, "<text x=\"%s\" y=\"%s\" font-size=\"11\" fill=\"#394150\">%s</text></g>\n",
                number(from + 3 + MARK_WIDTH).c_str(), number(y).c_str(), escaped(f.name).c_str());
    }
    fputs("</g>\n", cv.out);
}

void draw_axis(const canvas &cv)
{
    double step = tick_step(cv.end);
    fputs("<g id=\"axis\" font-size=\"11\" fill=\"#394150\">\n", cv.out);
    for (double t = 0; t <= cv.end + 1e-9; t += step) {
        fprintf(cv.out,
                "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#d5dbe3\"/>"
                "<text x=\"%s\" y=\"%s\" text-anchor=\"middle\">%.0f s</text>\n",
                number(cv.x(t)).c_str(), number(cv.top).c_str(), number(cv.x(t)).c_str(),
                number(cv.bottom + 4).c_str(), number(cv.x(t)).c_str(), number(cv.bottom + 18).c_str(), t);
    }
    fprintf(cv.out, "<text x=\"%s\" y=\"%s\">seconds since power-on</text>\n</g>\n", number(LEFT).c_str(),
            number(cv.bottom + 34).c_str());
}

void draw_lane(const canvas &cv, const lane &l, double y)
{
    double rows = rows_height(l);
    fprintf(cv.out,
            "<g class=\"lane\" id=\"lane-%s\">"
            "<text x=\"12\" y=\"%s\" font-size=\"12\" font-weight=\"bold\" fill=\"%s\">%s</text>\n",
            l.id, number(y + rows / 2 + 4).c_str(), INK, escaped(l.title).c_str());
    for (const segment &s : l.segments) {
        bar b = bar_of(cv.end, s.from, s.to);
        double top = y + s.row * ROW + 2;
        fprintf(cv.out,
                "<rect class=\"segment\" x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" rx=\"%s\" fill=\"%s\">"
                "<title>%s: %s to %s s</title></rect>\n",
                number(b.from).c_str(), number(top).c_str(), number(b.width).c_str(), number(ROW - 4).c_str(),
                b.width < 8 ? "1" : "3", s.color, escaped(s.label).c_str(), number(s.from).c_str(),
                number(s.to).c_str());
        if (b.short_event)
            draw_short_mark(cv.out, b.from + b.width / 2, top);
        if (label_fits(s, b))
            fprintf(cv.out, "<text class=\"label\" x=\"%s\" y=\"%s\" font-size=\"11\" fill=\"#ffffff\">%s</text>\n",
                    number(b.from + 4).c_str(), number(top + ROW - 8).c_str(), escaped(s.label).c_str());
    }
    for (size_t i = 0; i < l.points.size(); ++i) {
        const point &p = l.points[i];
        double x = cv.x(p.at);
        double mid = y + rows - ROW / 2;
        fprintf(cv.out,
                "<path class=\"point\" d=\"M%s,%s %s\" fill=\"%s\">"
                "<title>%s at %s s</title></path>\n",
                number(x).c_str(), number(mid - 7).c_str(), DIAMOND, INK, escaped(p.label).c_str(),
                number(p.at).c_str());
        if (!point_label_fits(l, i, cv.end))
            continue;
        bool left = x + 7 + text_width(p.label) > WIDTH - 8;
        fprintf(cv.out, "<text class=\"label\" x=\"%s\" y=\"%s\" font-size=\"10\" fill=\"%s\"%s>%s</text>\n",
                number(left ? x - 7 : x + 7).c_str(), number(mid + 4).c_str(), INK,
                left ? " text-anchor=\"end\"" : "", escaped(p.label).c_str());
    }
    for (const callout &c : l.callouts) {
        double base = y + rows + 2 + (c.line + 1) * CALLOUT - 3;
        fprintf(cv.out,
                "<line class=\"leader\" x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#8895a7\"/>"
                "<text class=\"label moved\" x=\"%s\" y=\"%s\" font-size=\"10\" fill=\"%s\"%s>%s</text>\n",
                number(c.anchor).c_str(), number(y + rows - 2).c_str(), number(c.anchor).c_str(),
                number(base - 3).c_str(), number(c.leftward ? callout_right(c) : callout_left(c)).c_str(),
                number(base).c_str(), INK, c.leftward ? " text-anchor=\"end\"" : "", escaped(c.text).c_str());
    }
    fputs("</g>\n", cv.out);
}

// The legend's keys in rows from the left, as many to a row as fit.
struct key_place {
    double x;
    int row;
};

std::vector<key_place> legend_places()
{
    std::vector<key_place> places;
    key_place at{12, 0};
    for (const legend_key &k : LEGEND) {
        // 22 px for the swatch and its gap, the text scaled down from the 11 px that CHAR_WIDTH
        // assumes, then 20 px before the next key. "armed, pressed" takes 22 + 84 + 20 = 126.
        double width = 22 + text_width(k.text) * 10 / 11 + 20; // 10 px text
        if (at.x + width > WIDTH - RIGHT)
            at = key_place{12, at.row + 1};
        places.push_back(at);
        at.x += width;
    }
    return places;
}

int legend_rows()
{
    // Keys are placed in order, so the last has the highest row. LEGEND must not be empty, or
    // back() has nothing to return.
    return legend_places().back().row + 1;
}

void draw_legend(const canvas &cv)
{
    std::vector<key_place> places = legend_places();
    fputs("<g id=\"legend\" font-size=\"10\">\n", cv.out);
    for (size_t i = 0; i < std::size(LEGEND); ++i) {
        const legend_key &k = LEGEND[i];
        double x = places[i].x;
        double top = cv.bottom + AXIS + 6 + places[i].row * LEGEND_ROW;
        if (k.glyph != nullptr)
            fprintf(cv.out,
                    "<text class=\"key\" x=\"%s\" y=\"%s\" font-size=\"12\" font-weight=\"bold\" "
                    "text-anchor=\"middle\" fill=\"%s\">%s</text>",
                    number(x + 8).c_str(), number(top + 10).c_str(), k.color, k.glyph);
        else if (k.color != nullptr)
            fprintf(cv.out, "<rect class=\"key\" x=\"%s\" y=\"%s\" width=\"16\" height=\"10\" rx=\"2\" fill=\"%s\"/>",
                    number(x).c_str(), number(top).c_str(), k.color);
        else
            fprintf(cv.out, "<path class=\"key\" d=\"M%s,%s %s\" fill=\"%s\"/>", number(x + 8).c_str(),
                    number(top + k.mark_top).c_str(), k.mark, INK);
        fprintf(cv.out, "<text x=\"%s\" y=\"%s\" fill=\"%s\">%s</text>\n", number(x + 22).c_str(),
                number(top + 9).c_str(), INK, escaped(k.text).c_str());
    }
    fputs("</g>\n", cv.out);
}

// ", N of M flows passed" once every flow has ended; empty without flows.
std::string flows_passed(const std::vector<flow_mark> &flows)
{
    if (flows.empty() || flows.back().outcome.empty())
        return "";
    size_t n = static_cast<size_t>(std::count_if(flows.begin(), flows.end(), passed));
    return ", " + std::to_string(n) + " of " + std::to_string(flows.size()) + " flows passed";
}

} // namespace

int write_report(const char *path)
{
    double end = std::max(timeline_now(), timeline().empty() ? 0.0 : timeline().back().at);
    end = std::max(end, 1.0);
    chart c = read_timeline(end);
    std::vector<flow_mark> flows = flow_marks();
    double lanes_height = 0;
    for (lane &l : c.lanes) {
        place_callouts(&l, end);
        lanes_height += lane_height(l) + LANE_GAP;
    }
    canvas cv{fopen(path, "we"), end, TOP, TOP + lanes_height};
    if (cv.out == nullptr) {
        perror(path);
        return -1;
    }
    double height = cv.bottom + AXIS + legend_rows() * LEGEND_ROW + 10;
    fprintf(cv.out,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
            "font-family=\"DejaVu Sans, sans-serif\">\n"
            "<title>The simulated router's run</title>\n"
            "<rect width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n"
            "<text x=\"12\" y=\"26\" font-size=\"17\" font-weight=\"bold\" fill=\"#1f2630\">"
            "The simulated router: %s s from power-on%s</text>\n",
            WIDTH, height, WIDTH, height, WIDTH, height, number(end).c_str(), flows_passed(flows).c_str());
    draw_flows(cv, flows);
    draw_axis(cv);
    draw_legend(cv);
    double y = cv.top;
    for (const lane &l : c.lanes) {
        draw_lane(cv, l, y);
        y += lane_height(l) + LANE_GAP;
    }
    fputs("</svg>\n", cv.out);
    if (fclose(cv.out) != 0) {
        perror(path);
        return -1;
    }
    return 0;
}
