// SPDX-License-Identifier: ISC
#include "flows.h"

#include "timeline.h"

#include <vector>

namespace {

// Keeps one result for each flow begun, the last being the flow under way, so flow_begin must come
// before any call that reads or changes the current result. A result starts as passed; the first
// failure turns it and keeps its reason, and later ones change nothing. Failures are noted at
// once, which leaves flow_end only passes to report.
struct flow_result {
    const char *name;
    bool passed;
    std::string detail;
};

std::vector<flow_result> results;

} // namespace

void flow_begin(const flow &f)
{
    results.push_back(flow_result{f.name, true, ""});
    heading(std::to_string(results.size()) + " " + f.name + ": " + f.title);
}

bool fail(const std::string &why)
{
    flow_result &r = results.back();
    if (r.passed) {
        r.passed = false;
        r.detail = why;
        note("demo", "FAIL: " + why);
    }
    return false;
}

bool check(bool ok, const std::string &what)
{
    return !flow_passing() || ok || fail(what);
}

void succeed(const std::string &detail)
{
    if (flow_passing())
        results.back().detail = detail;
}

bool flow_passing()
{
    return results.back().passed;
}

void flow_end()
{
    if (flow_passing())
        note("demo", "PASS: " + results.back().detail);
}

int flow_summary()
{
    heading("summary");
    size_t passed = 0;
    for (const flow_result &r : results) {
        say(std::string(r.passed ? "  PASS  " : "  FAIL  ") + r.name + ": " + r.detail);
        passed += r.passed ? 1 : 0;
    }
    say(std::to_string(passed) + " of " + std::to_string(results.size()) + " flows passed");
    // With no flow played both counts are 0, which also returns 0.
    return passed == results.size() ? 0 : 1;
}
