/* SPDX-License-Identifier: ISC */
// The private file system view of the sandbox.
#pragma once

constexpr int MOUNT_PLAN_MAX = 32;

enum mount_kind { MOUNT_TMPFS, MOUNT_OVERLAY, MOUNT_BIND };

struct mount_step {
    mount_kind kind;
    const char *source; // bind only
    const char *target;
};

struct mount_plan {
    const char *plugin; // bound on /lib/services.so, or null
    bool command_is_init; // --as-init: the command itself becomes process 1
    char **argv;          // the command and its arguments
    int count;
    mount_step steps[MOUNT_PLAN_MAX];
};

enum plan_request { PLAN_RUN, PLAN_HELP, PLAN_VERSION, PLAN_BAD };

// Reads the options before the command (which follows "--" or is the first
// word that is not an option). PLAN_BAD after a message, or after
// getopt_long's.
plan_request parse_mount_plan(int argc, char **argv, mount_plan *plan);

// Builds the private view; runs in process 1 of the new namespaces.
int apply_mount_plan(const mount_plan *plan);
