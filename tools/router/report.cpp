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

constexpr double WIDTH = 1200;
constexpr double LEFT = 190;  // lane titles
constexpr double RIGHT = 30;
constexpr double TOP = 92;    // title and flow names
constexpr int FLOW_NAME_LINES = 3;
constexpr double ROW = 20;
constexpr double LANE_GAP = 12;
constexpr double AXIS = 40;
constexpr double CHAR_WIDTH = 6.6; // of the 11 px labels, roughly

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

// States that last (segments, the last one open until the next change) and
// moments (points).
struct lane {
    const char *id;
    const char *title;
    int rows;
    std::vector<segment> segments;
    std::vector<point> points;
    bool open;
};

enum lane_index { L_BOOT, L_CARRIER, L_PPP0, L_PPPD, L_BUTTON, L_WLANTRACK, L_CLIENT, L_CHANNEL, L_SIGNALS, LANES };

// A PPP daemon's life: its bar in the pppd lane.
struct ppp_daemon {
    int pid;
    size_t bar;
    bool alive;
};

struct chart {
    lane lanes[LANES];
    std::vector<ppp_daemon> daemons;
    int holder; // the daemon that holds ppp0, -1 when none
    std::string channel;
    std::vector<int> redial_pids; // see redial_pids()
    size_t redials;               // re-dialled daemons so far
};

constexpr char PPPD_STARTED[] = "^started pppd\\[([0-9]+)\\]";
constexpr char PPPD_ENDED[] = "^pppd\\[([0-9]+)\\] (killed|exited)";

chart fresh_chart()
{
    return chart{{{"boot", "boots (init)", 1, {}, {}, false},
                  {"wan-carrier", "WAN carrier", 1, {}, {}, false},
                  {"ppp0", "ppp0", 1, {}, {}, false},
                  {"pppd", "pppd processes", 1, {}, {}, false},
                  {"button", "reset button", 1, {}, {}, false},
                  {"wlantrack", "WlanTrack", 1, {}, {}, false},
                  {"client", "wireless client", 1, {}, {}, false},
                  {"channel", "access point", 1, {}, {}, false},
                  {"signals", "signals to init", 1, {}, {}, false}},
                 {},
                 -1,
                 "",
                 {},
                 0};
}

// From at on, the lane shows label in color; nothing when color is null.
void change(lane *l, double at, const std::string &label, const char *color)
{
    if (l->open && color != nullptr && l->segments.back().label == label)
        return;
    if (l->open)
        l->segments.back().to = at;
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
    int pid = c->redials < c->redial_pids.size() ? c->redial_pids[c->redials] : 0;
    ++c->redials;
    daemon_started(c, at, pid);
}

void daemon_ended(chart *c, double at, int pid)
{
    auto it = std::find_if(c->daemons.begin(), c->daemons.end(),
                           [&](const ppp_daemon &d) { return d.alive && d.pid == pid; });
    if (it == c->daemons.end())
        return;
    c->lanes[L_PPPD].segments[it->bar].to = at;
    it->alive = false;
    if (it - c->daemons.begin() == c->holder) {
        change(&c->lanes[L_PPP0], at, "down", DOWN);
        c->holder = -1;
    }
}

// The newest PPP daemon brought ppp0 up.
void link_up(chart *c, double at)
{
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
    void (*apply)(chart *c, double at, const std::smatch &m);
};

const rule RULES[] = {
    {"init", "^power on", [](chart *c, double at, const std::smatch &) {
         change(&c->lanes[L_BOOT], at, "power on", BUSY);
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
    {"board", "^WAN port \\S+ cabled", [](chart *c, double at, const std::smatch &) {
         change(&c->lanes[L_CARRIER], at, "carrier", UP);
         change(&c->lanes[L_CLIENT], at, "not connected", DOWN);
     }},
    {"board", "^WAN cable pulled", [](chart *c, double at, const std::smatch &) {
         change(&c->lanes[L_CARRIER], at, "no carrier", DOWN);
     }},
    {"board", "^WAN cable plugged", [](chart *c, double at, const std::smatch &) {
         change(&c->lanes[L_CARRIER], at, "carrier", UP);
     }},
    {"board", "access point \".*\" \\S+ on channel (-?[0-9]+)$", [](chart *c, double at, const std::smatch &m) {
         channel_is(c, at, m.str(1));
     }},
    {"board", "^access point \".*\" moves to channel (-?[0-9]+)", [](chart *c, double at, const std::smatch &m) {
         channel_is(c, at, m.str(1));
     }},
    {"board", "^access point \".*\" goes off the air", [](chart *c, double at, const std::smatch &) {
         change(&c->lanes[L_CHANNEL], at, "off the air", DOWN);
     }},
    {"board", "^access point \".*\" is back on the air", [](chart *c, double at, const std::smatch &) {
         channel_is(c, at, c->channel);
     }},
    {"board", "^reset button (pressed|released)", [](chart *c, double at, const std::smatch &m) {
         change(&c->lanes[L_BUTTON], at, "pressed", m.str(1) == "pressed" ? ACTIVE : nullptr);
     }},
    {"board", "^wireless client joined \\S+ on channel (-?[0-9]+)", [](chart *c, double at, const std::smatch &m) {
         change(&c->lanes[L_CLIENT], at, "joined, channel " + m.str(1), UP);
     }},
    {"board", "^wireless client lost", [](chart *c, double at, const std::smatch &) {
         change(&c->lanes[L_CLIENT], at, "not connected", DOWN);
     }},
};

chart read_timeline(double end)
{
    static const std::vector<std::regex> patterns = [] {
        std::vector<std::regex> all;
        for (const rule &r : RULES)
            all.emplace_back(r.pattern);
        return all;
    }();
    chart c = fresh_chart();
    c.redial_pids = redial_pids();
    for (const event &e : timeline()) {
        for (size_t i = 0; i < std::size(RULES); ++i) {
            std::smatch m;
            if (e.who == RULES[i].who && std::regex_search(e.what, m, patterns[i]))
                RULES[i].apply(&c, e.at, m);
        }
    }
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

// A lane with states and moments shows the moments on a row of their own.
double lane_height(const lane &l)
{
    bool own_row = !l.points.empty() && !l.segments.empty();
    return (l.rows + (own_row ? 1 : 0)) * ROW;
}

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

    double x(double at) const { return LEFT + at / end * (WIDTH - LEFT - RIGHT); }
};

void draw_flows(const canvas &cv)
{
    // The demo's flows are its numbered headings; the summary is not one.
    std::vector<heading_mark> marks;
    for (const heading_mark &h : timeline_headings()) {
        if (!h.text.empty() && h.text[0] >= '0' && h.text[0] <= '9')
            marks.push_back(h);
    }
    // Flows can be short: a name goes on the first of the lines above the
    // bands where it does not run into the name before it.
    double line_free[FLOW_NAME_LINES] = {};
    std::vector<std::string> names;
    std::vector<double> name_y;
    for (const heading_mark &m : marks) {
        names.push_back(m.text.substr(0, m.text.find(':')));
        double from = cv.x(m.at);
        double width = static_cast<double>(names.back().size()) * CHAR_WIDTH + 8;
        int line = 0;
        while (line + 1 < FLOW_NAME_LINES && line_free[line] > from)
            ++line;
        line_free[line] = from + width;
        name_y.push_back(TOP - 12 - (FLOW_NAME_LINES - 1 - line) * 14.0);
    }
    fputs("<g id=\"flows\">\n", cv.out);
    for (size_t i = 0; i < marks.size(); ++i) {
        double from = cv.x(marks[i].at);
        double to = cv.x(i + 1 < marks.size() ? marks[i + 1].at : cv.end);
        fprintf(cv.out, "<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"%s\"/>\n",
                number(from).c_str(), number(name_y[i] - 11).c_str(), number(std::max(to - from, 0.0)).c_str(),
                number(cv.bottom - name_y[i] + 11).c_str(), i % 2 == 0 ? "#eef2f7" : "#f7f9fb");
    }
    for (size_t i = 0; i < marks.size(); ++i) {
        double from = cv.x(marks[i].at);
        double y = name_y[i];
        fprintf(cv.out,
                "<g class=\"flow\"><title>%s</title>"
                "<line x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"#8895a7\" stroke-dasharray=\"3,3\"/>"
                "<text x=\"%s\" y=\"%s\" font-size=\"11\" fill=\"#394150\">%s</text></g>\n",
                escaped(marks[i].text).c_str(), number(from).c_str(), number(y - 11).c_str(), number(from).c_str(),
                number(cv.bottom).c_str(), number(from + 3).c_str(), number(y).c_str(), escaped(names[i]).c_str());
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
    double height = lane_height(l);
    fprintf(cv.out,
            "<g class=\"lane\" id=\"lane-%s\">"
            "<text x=\"12\" y=\"%s\" font-size=\"12\" font-weight=\"bold\" fill=\"#1f2630\">%s</text>\n",
            l.id, number(y + height / 2 + 4).c_str(), escaped(l.title).c_str());
    for (const segment &s : l.segments) {
        double from = cv.x(s.from);
        double width = std::max(cv.x(s.to) - from, 1.5);
        double top = y + s.row * ROW + 2;
        fprintf(cv.out,
                "<rect class=\"segment\" x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" rx=\"3\" fill=\"%s\">"
                "<title>%s: %s to %s s</title></rect>\n",
                number(from).c_str(), number(top).c_str(), number(width).c_str(), number(ROW - 4).c_str(),
                s.color, escaped(s.label).c_str(), number(s.from).c_str(), number(s.to).c_str());
        if (static_cast<double>(s.label.size()) * CHAR_WIDTH + 6 < width)
            fprintf(cv.out, "<text x=\"%s\" y=\"%s\" font-size=\"11\" fill=\"#ffffff\">%s</text>\n",
                    number(from + 4).c_str(), number(top + ROW - 8).c_str(), escaped(s.label).c_str());
    }
    for (size_t i = 0; i < l.points.size(); ++i) {
        const point &p = l.points[i];
        double x = cv.x(p.at);
        double mid = y + height - ROW / 2;
        fprintf(cv.out,
                "<path class=\"point\" d=\"M%s,%s l5,7 l-5,7 l-5,-7 z\" fill=\"#1f2630\">"
                "<title>%s at %s s</title></path>\n",
                number(x).c_str(), number(mid - 7).c_str(), escaped(p.label).c_str(), number(p.at).c_str());
        // A label where it fits: before the next moment, inside the chart.
        double width = static_cast<double>(p.label.size()) * CHAR_WIDTH;
        double room = i + 1 < l.points.size() ? cv.x(l.points[i + 1].at) - x : WIDTH;
        if (room < width + 10)
            continue;
        bool left = x + 7 + width > WIDTH;
        fprintf(cv.out, "<text x=\"%s\" y=\"%s\" font-size=\"10\" fill=\"#1f2630\"%s>%s</text>\n",
                number(left ? x - 7 : x + 7).c_str(), number(mid + 4).c_str(), left ? " text-anchor=\"end\"" : "",
                escaped(p.label).c_str());
    }
    fputs("</g>\n", cv.out);
}

} // namespace

int write_report(const char *path)
{
    double end = std::max(timeline_now(), timeline().empty() ? 0.0 : timeline().back().at);
    end = std::max(end, 1.0);
    chart c = read_timeline(end);
    double lanes_height = 0;
    for (const lane &l : c.lanes)
        lanes_height += lane_height(l) + LANE_GAP;
    canvas cv{fopen(path, "we"), end, TOP, TOP + lanes_height};
    if (cv.out == nullptr) {
        perror(path);
        return -1;
    }
    double height = cv.bottom + AXIS + 10;
    fprintf(cv.out,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
            "font-family=\"DejaVu Sans, sans-serif\">\n"
            "<title>The simulated router's run</title>\n"
            "<rect width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n"
            "<text x=\"12\" y=\"26\" font-size=\"17\" font-weight=\"bold\" fill=\"#1f2630\">"
            "The simulated router: %s s from power-on</text>\n",
            WIDTH, height, WIDTH, height, WIDTH, height, number(end).c_str());
    draw_flows(cv);
    draw_axis(cv);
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
