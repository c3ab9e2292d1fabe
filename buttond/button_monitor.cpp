// SPDX-License-Identifier: ISC
#include "button_monitor.h"

#include <fwsys/fwcommon.h>
#include "os.h"

#include <signal.h>

button_monitor_state monitor;

namespace {

constexpr const char *restore_argv[] = {"nvram", "restore", nullptr};

constexpr char RESTORE_MESSAGE[] = "Restore to factory default.\n";
constexpr char RESTORE_FAILED_MESSAGE[] = "Restore failed\n";
constexpr char REBOOT_MESSAGE[] = "Reboot\n";

// Process 1 reboots the device on SIGTERM.
constexpr pid_t INIT_PID = 1;

void drop_press()
{
    set_period(0, IDLE_PERIOD_USEC);
    monitor.button_pressed = 0;
    monitor.press_count = 0;
}

// The timer is stopped before the command runs, so no tick comes while it
// runs or afterwards: the restore is final. The reboot follows whatever the
// command's end; a restore that did not end well (any status but 0) is told,
// for the device then comes up with its old configuration.
void factory_restore()
{
    os_write_stderr(RESTORE_MESSAGE);
    set_period(0, 0);
    if (_evalvfork(restore_argv, nullptr, 0) != 0)
        os_write_stderr(RESTORE_FAILED_MESSAGE);
    os_kill(INIT_PID, SIGTERM);
}

// The press stays timed, so while the button is up and the gate open every
// following tick asks again, until the system stops this process.
void reboot()
{
    os_write_stderr(REBOOT_MESSAGE);
    os_kill(INIT_PID, SIGTERM);
}

} // namespace

int set_period(int seconds, int microseconds)
{
    itimerval period{};
    period.it_interval.tv_sec = seconds;
    period.it_interval.tv_usec = microseconds;
    period.it_value = period.it_interval;
    return os_setitimer(&period);
}

void period_check(int)
{
    const bool down = get_reset_button_state() == 1;
    if (monitor.button_pressed == 0) {
        if (down) {
            set_period(0, TIMING_PERIOD_USEC);
            monitor.button_pressed = 1;
        }
        return;
    }
    if (down && ++monitor.press_count < LONG_PRESS_TICKS)
        return;
    if (check_action() != 0)
        drop_press();
    else if (down)
        factory_restore();
    else
        reboot();
}
