// syscall_clock.cpp - the user side of the time calls, and the delays.
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "ulib/syscalls.h"

namespace korvex {

int gettimeofday(timeval *tv, timezone *tz) {
    args_time a{tv, tz, -1};
    if (syscall_trap(SYS_GETTIMEOFDAY, &a) < 0)
        return -1;
    return a.result;
}

int settimeofday(const timeval *tv, const timezone *tz) {
    args_time a{(timeval *)tv, (timezone *)tz, -1};
    if (syscall_trap(SYS_SETTIMEOFDAY, &a) < 0)
        return -1;
    return a.result;
}

int stime(const time_t *t) {
    timeval tv{*t, 0};
    return settimeofday(&tv, nullptr);
}

time_t time(time_t *t) {
    timeval tv{0, 0};
    gettimeofday(&tv, nullptr);  // the seconds are returned even when the call failed
    if (t)
        *t = tv.tv_sec;
    return tv.tv_sec;
}

unsigned sleep(unsigned seconds) { return seconds; }

int usleep(long microseconds) {
    if (microseconds >= 1000)
        cyg_thread_delay((cyg_tick_count_t)(microseconds / 1000));
    return 0;
}

}  // namespace korvex
