/* SPDX-License-Identifier: ISC */
// The demos' flows (the PC simulator's and the emulated board's): each flow
// passes unless a check or step fails, which records why and ends it; the
// summary tells how many passed.
#pragma once

#include <string>

struct flow {
    const char *name;
    const char *title;
    void (*play)();
};

// Prints the flow's heading and starts it.
void flow_begin(const flow &f);

// Ends the flow under way as failed with why (once); returns false.
bool fail(const std::string &why);

// fail(what) unless ok; false once the flow has failed.
bool check(bool ok, const std::string &what);

// What the flow showed, when nothing failed.
void succeed(const std::string &detail);

bool flow_passing();

// Notes the outcome of the flow under way.
void flow_end();

// Prints a line a flow and "N of M flows passed"; 0 when all passed.
int flow_summary();
