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

tool_result nvram(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{NVRAM_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    tool_result r;
    r.status = fwtest::run(argv, &r.out, &r.err);
    return r;
}

int in_child(const std::function<int()> &fn)
{
    // Empties the stdio buffers before the fork, so the child has no copy of pending output to
    // print again.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0)
        _exit(fn());
    int status = 0;
    if (!fwtest::wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(60))) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return CHILD_HUNG;
    }
    // A child ended by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
