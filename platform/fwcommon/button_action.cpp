// SPDX-License-Identifier: ISC
// The gate for button actions.
//
// A long action that must not be cut short by a reboot or a factory restore
// (a firmware upgrade, say) holds an exclusive flock(2) on the action lock
// FW_ACTION_LOCK (/var/run/fwaction.lock by default) for as long as it
// runs, for instance "flock /var/run/fwaction.lock upgrade-command".
// check_action only tests the lock: it never creates the file or keeps it.
#include "exported.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

int check_action(void)
{
    int fd = open(FW_ACTION_LOCK, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? 0 : -1; // no action ever took the lock
    // A shared lock is refused only while someone holds the exclusive one,
    // so two callers checking at the same moment never veto each other.
    int result = 0;
    if (flock(fd, LOCK_SH | LOCK_NB) < 0)
        result = errno == EWOULDBLOCK ? 1 : -1;
    close(fd); // drops the shared lock
    return result;
}
