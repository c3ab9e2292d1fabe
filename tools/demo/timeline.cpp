// SPDX-License-Identifier: ISC
#include "timeline.h"

#include <stdio.h>
#include <time.h>

namespace {

// Records timed events in memory and prints them to standard output and an optional copy file.
// Events are only appended, so an index taken from the timeline's size stays a valid starting
// point for timeline_find. Headings are kept apart and are not found by that search.
// timeline_start sets the zero point of the times and so belongs before the first note or heading.
std::vector<event> events;
std::vector<heading_mark> headings;
double started;
FILE *copy;
bool echo = true;
std::function<void(const event &)> listener;
const char *prompt_shown;

double monotonic()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void emit(const std::string &line)
{
    // Returns to column one and erases the prompt, which is written again below the line; the copy
    // gets neither.
    if (prompt_shown != nullptr)
        fputs("\r\033[K", stdout);
    fputs(line.c_str(), stdout);
    if (prompt_shown != nullptr)
        fputs(prompt_shown, stdout);
    fflush(stdout);
    if (copy != nullptr) {
        fputs(line.c_str(), copy);
        fflush(copy);
    }
}

} // namespace

void timeline_start(const char *copy_file)
{
    started = monotonic();
    if (copy_file != nullptr) {
        copy = fopen(copy_file, "we");
        if (copy == nullptr)
            perror(copy_file);
    }
}

double timeline_now()
{
    return monotonic() - started;
}

std::string format_event(const event &e)
{
    char head[48];
    // A time of 12.34 from pppd gives "   12.3  pppd      ". A very long who is cut at the
    // buffer's 47 characters.
    snprintf(head, sizeof head, "%7.1f  %-9s ", e.at, e.who.c_str());
    return head + e.what + "\n";
}

void note(const std::string &who, const std::string &what)
{
    events.push_back(event{timeline_now(), who, what});
    if (echo)
        emit(format_event(events.back()));
    if (listener) {
        // A copy of both: the listener may note events of its own.
        auto fn = listener;
        // A nested note can make events reallocate, which would leave a reference to its last
        // element dangling.
        event e = events.back();
        fn(e);
    }
}

void timeline_listen(std::function<void(const event &)> fn)
{
    listener = std::move(fn);
}

void heading(const std::string &text)
{
    headings.push_back(heading_mark{timeline_now(), text});
    emit("== " + text + "\n");
}

const std::vector<heading_mark> &timeline_headings()
{
    return headings;
}

void say(const std::string &text)
{
    emit(text.empty() || text.back() == '\n' ? text : text + "\n");
}

void show_prompt(const char *prompt)
{
    fputs(prompt, stdout);
    fflush(stdout);
    // Only the pointer is kept, so the text must stay valid until prompt_answered or another
    // prompt replaces it.
    prompt_shown = prompt;
}

void prompt_answered()
{
    prompt_shown = nullptr;
}

void timeline_echo(bool on)
{
    echo = on;
}

bool timeline_echoing()
{
    return echo;
}

const std::vector<event> &timeline()
{
    return events;
}

size_t timeline_find(size_t from, const std::string &who, const std::string &text)
{
    for (size_t i = from; i < events.size(); ++i) {
        const event &e = events[i];
        if ((who.empty() || e.who == who) && e.what.find(text) != std::string::npos)
            return i;
    }
    return events.size();
}
