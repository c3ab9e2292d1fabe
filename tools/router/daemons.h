// The programs process 1 starts and stops: their standard output and error
// come back to it through a pipe each and become timeline events.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// Starts argv with its output going to the timeline under who; returns the
// pid or -1.
pid_t start_program(const std::string &who, const std::vector<std::string> &argv);

// Ends every process but process 1 (SIGTERM, then SIGKILL for what is left
// after a grace period), reaps them all and puts their last output on the
// timeline.
void stop_all_processes();
