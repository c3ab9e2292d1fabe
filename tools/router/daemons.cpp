#include "daemons.h"

#include "init_loop.h"
#include "procs.h"
#include "timeline.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <map>

namespace {

constexpr double STOP_GRACE = 3.0;

struct output {
    std::string who;
    std::string partial; // a line not yet ended
};

std::map<int, output> outputs;

// Reads what is there: 1 when it read some, 0 at the end (the pipe is
// closed then), -1 when there was nothing to read.
int read_output(int fd)
{
    output &out = outputs[fd];
    char buf[1024];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0)
        return errno == EINTR ? 1 : -1;
    if (n == 0) {
        if (!out.partial.empty())
            note(out.who, out.partial);
        unwatch_fd(fd);
        close(fd);
        outputs.erase(fd);
        return 0;
    }
    out.partial.append(buf, static_cast<size_t>(n));
    size_t end;
    while ((end = out.partial.find('\n')) != std::string::npos) {
        std::string line = out.partial.substr(0, end);
        out.partial.erase(0, end + 1);
        note(out.who, line);
    }
    return 1;
}

void reap_for(double seconds)
{
    double deadline = timeline_now() + seconds;
    // What a process logged before it ended comes before its end.
    for (;;) {
        drain_watched();
        if (!reap_children() || timeline_now() >= deadline)
            return;
        usleep(20000);
    }
}

} // namespace

pid_t start_program(const std::string &who, const std::vector<std::string> &argv)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) < 0)
        return -1;
    pid_t pid = spawn(argv, fds[1]);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    outputs[fds[0]] = output{who, ""};
    watch_fd(fds[0], [](int fd) { read_output(fd); });
    return pid;
}

void stop_all_processes()
{
    // From process 1 of a pid namespace, -1 reaches every other process in
    // it and nothing outside.
    kill(-1, SIGTERM);
    reap_for(STOP_GRACE);
    if (kill(-1, SIGKILL) == 0)
        reap_for(STOP_GRACE);
    drain_watched();
}
