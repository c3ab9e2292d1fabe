/* SPDX-License-Identifier: ISC */
// The router's event log: every line of the timeline is a time, who and what.
#pragma once

#include <stddef.h>
#include <functional>
#include <string>
#include <vector>

struct event {
    double at; // seconds since the router was switched on
    std::string who;
    std::string what;
};

// Starts the clock; a copy of every printed line also goes to copy_file when
// it is not null.
void timeline_start(const char *copy_file);

double timeline_now();

// Records an event and prints it, unless printing is switched off.
void note(const std::string &who, const std::string &what);

// A line of its own that structures the output (a flow's title, a summary).
void heading(const std::string &text);

// The headings as they were shown, with their times.
struct heading_mark {
    double at;
    std::string text;
};
const std::vector<heading_mark> &timeline_headings();

// Prints text as it is (a command's answer), into the copy as well.
void say(const std::string &text);

// fn sees every event as it is noted (one listener at a time; an empty
// function removes it).
void timeline_listen(std::function<void(const event &)> fn);

// A console's prompt, shown until the next line of input: events printed
// meanwhile go above it.
void show_prompt(const char *prompt);
void prompt_answered();

void timeline_echo(bool on);
bool timeline_echoing();

const std::vector<event> &timeline();

// Index of the first event at or after from whose who equals who (any when
// empty) and whose what contains text; timeline().size() when none.
size_t timeline_find(size_t from, const std::string &who, const std::string &text);

std::string format_event(const event &e);
