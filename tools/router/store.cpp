// SPDX-License-Identifier: ISC
#include "store.h"

#include "procs.h"
#include "timeline.h"

namespace {

constexpr char NVRAM[] = "nvram";

// A failed call puts the command's own words on the timeline.
int run_nvram(const std::vector<std::string> &args, std::string *out, run_errors errors = RUN_ERRORS_IN_OUTPUT)
{
    std::vector<std::string> argv{NVRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string text;
    int rc = run(argv, &text, errors);
    if (out != nullptr)
        *out = text;
    return rc;
}

void report_failure(const std::vector<std::string> &args, const std::string &text)
{
    std::string what = "nvram " + join_args(args) + " failed";
    // Only the first line is quoted; without a newline, find gives npos and substr takes the whole
    // text.
    if (!text.empty())
        what += ": " + text.substr(0, text.find('\n'));
    note("init", what);
}

} // namespace

bool store_get(const std::string &name, std::string *value)
{
    std::string text;
    // The store's warning of a damaged file, read through its last good
    // copy, is no part of the value.
    if (run_nvram({"get", name}, &text, RUN_ERRORS_APART) != 0)
        return false;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    *value = text;
    return true;
}

// An unset variable, a failed command and an empty value all give "" here; store_get tells the
// last one apart.
std::string store_value(const std::string &name)
{
    std::string value;
    return store_get(name, &value) ? value : "";
}

int store_set(const std::string &name, const std::string &value)
{
    // One run does both steps, as in "nvram set wan_hwname=eth1 commit".
    std::vector<std::string> args{"set", name + "=" + value, "commit"};
    std::string text;
    if (run_nvram(args, &text) != 0) {
        report_failure(args, text);
        return -1;
    }
    return 0;
}

int store_restore()
{
    std::string text;
    if (run_nvram({"restore"}, &text) != 0) {
        report_failure({"restore"}, text);
        return -1;
    }
    return 0;
}

std::string store_show()
{
    std::string text;
    run_nvram({"show"}, &text);
    return text;
}
