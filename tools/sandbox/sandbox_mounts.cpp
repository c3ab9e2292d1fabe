// SPDX-License-Identifier: ISC
#include "sandbox_mounts.h"

#include "tool_options.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns the command line into a mount_plan and later carries it out as a series of mounts in the
// new namespaces. Parsing only records pointers into argv and checks their form; nothing is
// touched until apply_mount_plan runs. That function makes the mount tree private, then mounts
// /proc, /sys and /run, and uses the new /run/sandbox as working space while it replaces /tmp and
// /dev. The plug-in and the user's own steps come last, on top of that view. Helpers print their
// message where the failure happens and return -1, which ends the whole set-up.
enum option_value { OPT_PLUGIN = OPT_VERSION + 1, OPT_TMPFS, OPT_OVERLAY, OPT_BIND, OPT_AS_INIT };

// With a null flag member getopt_long returns the last column, which the switch in
// parse_mount_plan tests. The zero entry ends the table.
constexpr option OPTIONS[] = {
    {"plugin", required_argument, nullptr, OPT_PLUGIN},
    {"tmpfs", required_argument, nullptr, OPT_TMPFS},
    {"overlay", required_argument, nullptr, OPT_OVERLAY},
    {"bind", required_argument, nullptr, OPT_BIND},
    {"as-init", no_argument, nullptr, OPT_AS_INIT},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

// These three directories lie on the sandbox's own /run tmpfs, so they can be created only after
// it is mounted, and they vanish with the namespace.
constexpr char HOST_DEV[] = "/run/sandbox/.hostdev";
constexpr char OVERLAY_ROOT[] = "/run/sandbox/.overlay";
constexpr char KEEP_ROOT[] = "/run/sandbox/.keep";
// At most one entry for each bind step plus the working directory, the command and the plug-in: 32
// + 3 = 35.
constexpr int KEEP_MAX = MOUNT_PLAN_MAX + 3;
// A node that the machine lacks is skipped by private_dev. For net/tun the parent directory
// /dev/net is made on the way.
constexpr const char *DEV_NODES[] = {"null", "zero", "full", "random", "urandom", "tty", "net/tun"};
constexpr const char *DEV_LINKS[][2] = {
    {"fd", "/proc/self/fd"}, {"stdin", "/proc/self/fd/0"},
    {"stdout", "/proc/self/fd/1"}, {"stderr", "/proc/self/fd/2"}};

// Reads errno, so call it right after the failing call. It returns -1 so that callers can return
// its result directly.
int fail(const char *what, const char *path)
{
    fprintf(stderr, "sandbox: %s %s: %s\n", what, path, strerror(errno));
    return -1;
}

int do_mount(const char *src, const char *target, const char *type, unsigned long flags, const char *data)
{
    if (mount(src, target, type, flags, data) < 0)
        return fail("mount", target);
    return 0;
}

// mkdir -p for the parents of path (path itself excluded).
int make_parents(const char *path)
{
    char buf[PATH_MAX];
    if (snprintf(buf, sizeof buf, "%s", path) >= static_cast<int>(sizeof buf))
        return fail("path too long", path);
    // Starting past the first character skips the leading slash. The string is cut at each later
    // slash in turn: "/dev/net/tun" makes /dev, then /dev/net, and leaves tun to the caller.
    for (char *p = buf + 1; (p = strchr(p, '/')) != nullptr; ++p) {
        *p = '\0';
        if (mkdir(buf, 0755) < 0 && errno != EEXIST)
            return fail("mkdir", buf);
        *p = '/';
    }
    return 0;
}

// Bind mounts need a target of the same kind as their source.
int make_target_like(const char *source, const char *target)
{
    struct stat st;
    if (stat(source, &st) < 0)
        return fail("stat", source);
    if (make_parents(target) < 0)
        return -1;
    if (S_ISDIR(st.st_mode)) {
        if (mkdir(target, 0755) < 0 && errno != EEXIST)
            return fail("mkdir", target);
        return 0;
    }
    // An empty regular file will do as the target for a file or a device node. Without O_TRUNC, a
    // file that already exists keeps its content beneath the mount.
    int fd = open(target, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail("create", target);
    close(fd);
    return 0;
}

// Creates the target if needed, then binds. MS_REC brings along whatever is mounted below the
// source.
int bind(const char *source, const char *target)
{
    if (make_target_like(source, target) < 0)
        return -1;
    return do_mount(source, target, nullptr, MS_BIND | MS_REC, nullptr);
}

int overlay(const char *dir)
{
    // Numbers the overlays so that each has its own pair of directories; the first uses
    // .overlay/0/upper and .overlay/0/work. Overlayfs needs the two on the same file system, and
    // the work directory empty.
    static int serial;
    char upper[PATH_MAX], work[PATH_MAX], opts[3 * PATH_MAX + 64];
    snprintf(upper, sizeof upper, "%s/%d/upper", OVERLAY_ROOT, serial);
    snprintf(work, sizeof work, "%s/%d/work", OVERLAY_ROOT, serial);
    ++serial;
    if (make_parents(upper) < 0 || mkdir(upper, 0755) < 0 || mkdir(work, 0755) < 0)
        return fail("overlay dirs for", dir);
    snprintf(opts, sizeof opts, "lowerdir=%s,upperdir=%s,workdir=%s", dir, upper, work);
    return do_mount("overlay", dir, "overlay", 0, opts);
}

// A /dev with only the usual nodes, bound from the machine's, and room for
// process 1's own /dev/log.
int private_dev()
{
    // Keep the machine's /dev reachable under another path, because the tmpfs mounted next hides
    // it. The nodes are bound from there, since mknod of a device is refused in a user namespace.
    if (mkdir(HOST_DEV, 0755) < 0 || do_mount("/dev", HOST_DEV, nullptr, MS_BIND | MS_REC, nullptr) < 0)
        return -1;
    if (do_mount("tmpfs", "/dev", "tmpfs", MS_NOSUID, "mode=0755") < 0)
        return -1;
    for (const char *node : DEV_NODES) {
        char src[64], dst[64];
        snprintf(src, sizeof src, "%s/%s", HOST_DEV, node);
        snprintf(dst, sizeof dst, "/dev/%s", node);
        if (access(src, F_OK) == 0 && bind(src, dst) < 0)
            return -1;
    }
    for (const auto &link : DEV_LINKS) {
        char dst[64];
        snprintf(dst, sizeof dst, "/dev/%s", link[0]);
        if (symlink(link[1], dst) < 0)
            return fail("symlink", dst);
    }
    if (mkdir("/dev/shm", 01777) < 0 || do_mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") < 0)
        return -1;
    // The recursive bind may carry mounts of its own, which would make a plain unmount fail as
    // busy, so detach the tree. The nodes already bound into /dev stay usable.
    umount2(HOST_DEV, MNT_DETACH);
    rmdir(HOST_DEV);
    return 0;
}

// Binding needs a file to mount on, and creating one must not write to the machine's /lib. The
// directory is therefore overlaid first, and the empty target lands in the overlay's upper layer.
int plugin(const char *file)
{
    char dir[PATH_MAX];
    // Where /lib is a symbolic link, for example to usr/lib, overlay the directory it leads to.
    if (realpath("/lib", dir) == nullptr)
        return fail("realpath", "/lib");
    char target[PATH_MAX + 16];
    snprintf(target, sizeof target, "%s/services.so", dir);
    if (overlay(dir) < 0)
        return -1;
    return bind(file, target);
}

// The top entry of /tmp that holds path ("/tmp/x" for "/tmp/x/y"), if any;
// a bare command name is looked up in PATH, never under /tmp.
bool tmp_top(const char *path, char (&top)[PATH_MAX])
{
    char real[PATH_MAX];
    if (path == nullptr || strchr(path, '/') == nullptr || realpath(path, real) == nullptr)
        return false;
    if (strncmp(real, "/tmp/", 5) != 0)
        return false;
    // For "/tmp/x/y" the slash after x is at offset 6, so top becomes "/tmp/x". Without a further
    // slash the whole path is taken. /tmp itself was refused above, as it lacks the trailing
    // slash.
    const char *end = strchr(real + 5, '/');
    size_t len = end ? static_cast<size_t>(end - real) : strlen(real);
    memcpy(top, real, len);
    top[len] = '\0';
    return true;
}

int collect_kept(const mount_plan *plan, char (&kept)[KEEP_MAX][PATH_MAX])
{
    char cwd[PATH_MAX];
    // A null entry, from a failed getcwd or an absent plug-in, is turned down by tmp_top.
    const char *paths[KEEP_MAX] = {getcwd(cwd, sizeof cwd), plan->argv[0], plan->plugin};
    int count = 3;
    for (int i = 0; i < plan->count; ++i) {
        if (plan->steps[i].kind == MOUNT_BIND)
            paths[count++] = plan->steps[i].source;
    }
    int n = 0;
    for (int i = 0; i < count; ++i) {
        char top[PATH_MAX];
        if (!tmp_top(paths[i], top))
            continue;
        bool seen = false;
        for (int k = 0; k < n; ++k)
            seen = seen || strcmp(kept[k], top) == 0;
        // Keep each top entry once: a second mkdir of the same path in private_tmp would fail.
        if (!seen)
            strcpy(kept[n++], top);
    }
    return n;
}

// A private, empty /tmp. The project may be checked out or built under /tmp,
// as on some build machines: what the command and its files need of the old
// /tmp is moved into the new one at the same paths.
int private_tmp(const mount_plan *plan)
{
    char kept[KEEP_MAX][PATH_MAX];
    const int n = collect_kept(plan, kept);
    char hold[KEEP_MAX][PATH_MAX];
    for (int i = 0; i < n; ++i) {
        snprintf(hold[i], sizeof hold[i], "%s/%d", KEEP_ROOT, i);
        // Hold the old entries outside /tmp before the tmpfs covers them; afterwards their paths
        // would no longer lead there.
        if (make_parents(hold[i]) < 0 || mkdir(hold[i], 0755) < 0 ||
            do_mount(kept[i], hold[i], nullptr, MS_BIND | MS_REC, nullptr) < 0)
            return -1;
    }
    if (do_mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") < 0)
        return -1;
    for (int i = 0; i < n; ++i) {
        if (mkdir(kept[i], 0755) < 0 || do_mount(hold[i], kept[i], nullptr, MS_MOVE, nullptr) < 0)
            return -1;
        // Once the mount has moved away, only the empty directory is left.
        rmdir(hold[i]);
    }
    return 0;
}

int apply_step(const mount_step &step)
{
    switch (step.kind) {
    case MOUNT_TMPFS:
        if (make_parents(step.target) < 0 || (mkdir(step.target, 0755) < 0 && errno != EEXIST))
            return fail("mkdir", step.target);
        return do_mount("tmpfs", step.target, "tmpfs", 0, "mode=0755");
    case MOUNT_OVERLAY:
        return overlay(step.target);
    case MOUNT_BIND:
        return bind(step.source, step.target);
    }
    return -1;
}

int add_step(mount_plan *plan, mount_kind kind, const char *source, const char *target)
{
    // An empty target fails the slash test too. Sources are not checked here; a missing one is
    // reported by stat when the step is applied.
    if (plan->count == MOUNT_PLAN_MAX || target[0] != '/') {
        fprintf(stderr, "sandbox: too many mounts or relative path: %s\n", target);
        return -1;
    }
    plan->steps[plan->count++] = mount_step{kind, source, target};
    return 0;
}

// SRC:DST, split in place.
int add_bind(mount_plan *plan, char *arg)
{
    // The first colon splits, so "/a:/b:c" gives source "/a" and target "/b:c".
    char *colon = strchr(arg, ':');
    if (colon == nullptr) {
        fprintf(stderr, "sandbox: --bind wants SRC:DST: '%s'\n", arg);
        return -1;
    }
    *colon = '\0';
    return add_step(plan, MOUNT_BIND, arg, colon + 1);
}

} // namespace

plan_request parse_mount_plan(int argc, char **argv, mount_plan *plan)
{
    *plan = mount_plan{};
    // "+": the options end at the command, whose own options stay its own.
    for (int opt; (opt = getopt_long(argc, argv, "+h", OPTIONS, nullptr)) != -1;) {
        int rc = 0;
        switch (opt) {
        case OPT_PLUGIN:
            plan->plugin = optarg;
            break;
        case OPT_TMPFS:
            rc = add_step(plan, MOUNT_TMPFS, nullptr, optarg);
            break;
        case OPT_OVERLAY:
            rc = add_step(plan, MOUNT_OVERLAY, nullptr, optarg);
            break;
        case OPT_BIND:
            rc = add_bind(plan, optarg);
            break;
        case OPT_AS_INIT:
            plan->command_is_init = true;
            break;
        case 'h':
            return PLAN_HELP;
        case OPT_VERSION:
            return PLAN_VERSION;
        default:
            return PLAN_BAD;
        }
        if (rc < 0)
            return PLAN_BAD;
    }
    if (optind == argc) {
        fputs("sandbox: no command given\n", stderr);
        return PLAN_BAD;
    }
    // argv ends with a null pointer, so the tail can go to execvp as it is.
    plan->argv = argv + optind;
    return PLAN_RUN;
}

int apply_mount_plan(const mount_plan *plan)
{
    // Nothing mounted here may propagate back to the machine.
    if (do_mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) < 0)
        return -1;
    // A proc mount shows the pid namespace of the process that mounts it, so this has to run
    // inside the new one.
    if (do_mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) < 0 ||
        do_mount("sysfs", "/sys", "sysfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) < 0 ||
        do_mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") < 0)
        return -1;
    if (mkdir("/run/sandbox", 0755) < 0)
        return fail("mkdir", "/run/sandbox");
    if (private_tmp(plan) < 0 || private_dev() < 0)
        return -1;
    if (plan->plugin != nullptr && plugin(plan->plugin) < 0)
        return -1;
    // Order matters: a tmpfs on /x followed by a bind on /x/y shows y, while the reverse hides it.
    for (int i = 0; i < plan->count; ++i) {
        if (apply_step(plan->steps[i]) < 0)
            return -1;
    }
    return 0;
}
