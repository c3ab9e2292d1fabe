// SPDX-License-Identifier: ISC
#include "store_fixture.h"

#include <fwsys/confstore.h>
#include "fw_test.h"
#include "image.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cstest {

// Gives tests a store as at first boot and ways to look at it from outside the calling process's
// own view: through the command line tool, a forked child, the raw image bytes or the file mode.
// The restore runs before the unlinks because it writes a store file itself, which they then
// remove.
void reset_store()
{
    nvram_restore(); // drops this process's pending changes
    unlink(STORE_FILE);
    unlink(STORE_PREV);
    unlink(STORE_TEMP);
    unlink(STORE_LOCK);
}

std::string awkward_value()
{
    std::string v = "a=b\n\"q\" 'x' \\ =\r\n";
    // Starts at 1 because a NUL would end the value when it is passed as a C string.
    for (int c = 1; c < 256; ++c)
        v += char(c);
    return v;
}

namespace {

// The exit status of child pid (128 + signal), or CHILD_HUNG, the child
// killed, when it has not ended after a minute: a run that blocks (on a
// FIFO, on a lock) fails its test then, not the whole program at ctest's
// timeout. Polled often, for most runs end in milliseconds.
int end_of(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return CHILD_HUNG;
        }
        usleep(1000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

tool_result nvram(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{NVRAM_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = "/tmp/.nvram-" + std::to_string(getpid()) + ".out";
    const std::string err = "/tmp/.nvram-" + std::to_string(getpid()) + ".err";
    tool_result r;
    r.status = end_of(fwtest::spawn(argv, out, err));
    r.out = fwtest::read_file(out);
    r.err = fwtest::read_file(err);
    if (r.status == CHILD_HUNG)
        r.err += "(the test: nvram had not ended after a minute and was killed)\n";
    unlink(out.c_str());
    unlink(err.c_str());
    return r;
}

int in_child(const std::function<int()> &fn)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0)
        _exit(fn());
    return end_of(pid);
}

bool decode_image(const std::string &bytes, std::vector<std::pair<std::string, std::string>> *vars)
{
    auto data = reinterpret_cast<const unsigned char *>(bytes.data());
    size_t count;
    if (image_count(data, bytes.size(), &count) < 0)
        return false;
    std::vector<nv_pair> pairs(count);
    if (image_decode(data, bytes.size(), pairs.data()) < 0)
        return false;
    // Reached only once both steps succeed, so a damaged image leaves the caller's list as it was.
    vars->clear();
    for (const auto &p : pairs)
        vars->emplace_back(p.name, p.value);
    return true;
}

int mode_of(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace cstest
