// clock_gettime.cpp - the clock call of korvex-boot's programs.
//
// A library function rather than a system call: like the kernel's other services to its
// programs it reads the kernel's time of day or the platform's tick count where it runs. It
// sits in a file of its own, so a program of korvex-app, which has no such call, never links it.
#include "kernel/ktime.h"
#include "ulib/syscalls.h"

namespace korvex {

int clock_gettime(int clock_id, kernel_timespec *ts) {
    if (!ts)
        return -1;
    switch ((uint8_t)clock_id) {
    case CLOCK_ID_REALTIME: {
        timeval tv{0, 0};
        kernel_gettimeofday(&tv, nullptr);
        ts->tv_sec = tv.tv_sec;
        ts->tv_nsec = tv.tv_usec * 1000;
        return 0;
    }
    case CLOCK_ID_MONOTONIC: {
        uint64_t ticks = cyg_current_time();  // 1 ms each, read once
        ts->tv_sec = (int32_t)(ticks / 1000);
        ts->tv_nsec = (int32_t)(ticks % 1000) * 1000000;
        return 0;
    }
    default: return -1;
    }
}

}  // namespace korvex
