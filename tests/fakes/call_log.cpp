// SPDX-License-Identifier: ISC
#include "call_log.h"

#include <stdlib.h>
#include <string.h>

namespace fake {

namespace {

// Keeps the text of the faked calls and the fakes' reset hooks in one shared state. Fakes append
// through record(), tests search the list, and reset() empties it and then runs the hooks.
// Registrations outlast a reset, so a fake registers once per process.
constexpr size_t MAX_FAKES = 16;

struct log_state {
    std::vector<std::string> calls;
    void (*resets[MAX_FAKES])() = {};
    size_t fakes = 0;
};

log_state &log()
{
    // Built on first use, so a static initialiser in another source file can already register a
    // hook or record a call.
    static log_state l;
    return l;
}

} // namespace

std::vector<std::string> &calls()
{
    return log().calls;
}

void record(const std::string &call)
{
    log().calls.push_back(call);
}

std::vector<std::string> calls_starting(const std::string &prefix)
{
    std::vector<std::string> found;
    for (const std::string &c : log().calls) {
        if (c.starts_with(prefix))
            found.push_back(c);
    }
    return found;
}

size_t call_index(const std::string &text)
{
    const std::vector<std::string> &all = log().calls;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == text)
            return i;
    }
    return all.size();
}

std::string signal_name(int sig)
{
    const char *name = sigabbrev_np(sig);
    return name != nullptr ? name : std::to_string(sig);
}

void reset()
{
    log().calls.clear();
    for (size_t i = 0; i < log().fakes; ++i)
        log().resets[i]();
}

bool on_reset(void (*fn)())
{
    // A fake that could not be reset would leak one test's state into the next.
    if (log().fakes == MAX_FAKES)
        abort();
    // The first hook takes slot 0; the sixteenth takes slot 15 and fills the table.
    log().resets[log().fakes++] = fn;
    return true;
}

} // namespace fake
