// SPDX-License-Identifier: ISC
#include "daemons.h"

#include "event_loop.h"
#include "os_procs.h"
#include "timeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <map>

namespace {

struct output {
    std::string who;
    std::string partial; // a line not yet ended
};

// Keyed by the read end of each program's pipe, from start_program until read_output meets the
// end.
std::map<int, output> outputs;

// Reads what is there; at the end the pipe is closed.
void read_output(int fd)
{
    output &out = outputs[fd];
    char buf[1024];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0)
        return;
    if (n == 0) {
        // A program's last line may lack its newline, so it is noted now. The entry is erased
        // last, as out refers into it.
        if (!out.partial.empty())
            note(out.who, out.partial);
        unwatch_fd(fd);
        close(fd);
        outputs.erase(fd);
        return;
    }
    out.partial.append(buf, static_cast<size_t>(n));
    size_t end;
    // One read may bring several lines or part of one: ab, a newline and cd note ab and keep cd
    // for the next read.
    while ((end = out.partial.find('\n')) != std::string::npos) {
        std::string line = out.partial.substr(0, end);
        out.partial.erase(0, end + 1);
        note(out.who, line);
    }
}

} // namespace

pid_t start_program(const std::string &who, const char *const argv[])
{
    int from;
    pid_t pid = os_spawn_piped(argv, &from);
    if (pid < 0)
        return -1;
    fcntl(from, F_SETFL, O_NONBLOCK);
    // Must be in place before the descriptor is watched, as read_output takes the program's name
    // from it.
    outputs[from] = output{who, ""};
    watch_fd(from, read_output);
    return pid;
}
