// kernel_sync.cpp - mutex and semaphore wrappers with the kernel's error convention.
//
// A broken wait (cyg_thread_release) becomes -1 with error 27, a failed poll or a time-out -1
// with error 10. The timed wait turns its time into an absolute tick of the 1 ms clock.
//
// The blocking waits are signal points of a task outside a system call: a signal due to it is
// handled before the wait, or fails the wait at once when the task holds a device entry's
// lock; a broken wait runs the handler of the signal that broke it before returning.
#include "kernel/errors.h"
#include "kernel/ktime.h"
#include "kernel/signal.h"
#include "kernel/sync.h"

namespace korvex {

cyg_mutex_t kernel_lock;

int kernel_mutex_init(cyg_mutex_t *m, const void *) {
    if (!m)
        return -1;
    cyg_mutex_init(m);
    return 0;
}

int kernel_mutex_destroy(cyg_mutex_t *m) {
    if (!m)
        return -1;
    cyg_scheduler_lock();
    cyg_mutex_release(m);
    cyg_mutex_destroy(m);
    cyg_scheduler_unlock();
    return 0;
}

// A wait that may not start because a signal is due (kernel_signal_wait_point) or that was
// broken: -1, error 27, and the signal's handler runs when it can.
static int wait_interrupted() {
    kernel_error_record(ERR_INTR);
    kernel_signal_point();
    return -1;
}

int kernel_mutex_lock(cyg_mutex_t *m) {
    if (!m)
        return -1;
    // the kernel_lock is no signal point: its holders' waits are short, and the direct device
    // paths that take it while holding an entry must not be turned away
    if ((m != &kernel_lock && kernel_signal_wait_point() < 0) || !cyg_mutex_lock(m))
        return wait_interrupted();
    return 0;
}

int kernel_mutex_unlock(cyg_mutex_t *m) {
    if (!m)
        return -1;
    cyg_mutex_unlock(m);
    return 0;
}

int kernel_sem_init(cyg_sem_t *s, int, unsigned value) {
    if (!s)
        return -1;
    cyg_semaphore_init(s, value & 0xFF);
    return 0;
}

int kernel_sem_destroy(cyg_sem_t *s) {
    if (!s)
        return -1;
    cyg_semaphore_destroy(s);
    return 0;
}

int kernel_sem_post(cyg_sem_t *s) {
    if (!s)
        return -1;
    cyg_semaphore_post(s);
    return 0;
}

int kernel_sem_wait(cyg_sem_t *s) {
    if (!s)
        return -1;
    if (kernel_signal_wait_point() < 0 || !cyg_semaphore_wait(s))
        return wait_interrupted();
    return 0;
}

int kernel_sem_trywait(cyg_sem_t *s) {
    if (!s)
        return -1;
    if (!cyg_semaphore_trywait(s)) {
        kernel_error_record(ERR_BUSY);
        return -1;
    }
    return 0;
}

// Milliseconds of a wait: {2, 500000000} relative is 2500; less than 1 ms is 0 (a poll).
static int64_t wait_ms(int mode, const kernel_timespec *time) {
    if (mode == SEM_TIME_ABSOLUTE)
        return kernel_abstime_to_ms(1, time);
    if (mode == SEM_TIME_RELATIVE)
        return (int64_t)time->tv_sec * 1000 + time->tv_nsec / 1000000;
    return 0;
}

int kernel_sem_timedwait(cyg_sem_t *s, int mode, const kernel_timespec *time) {
    if (!s)
        return -1;
    if (!time)
        return kernel_sem_wait(s);
    int64_t ms = wait_ms(mode, time);
    // 0 asks the platform for one poll; a negative duration is a time already past
    cyg_tick_count_t until = ms > 0 ? cyg_current_time() + (cyg_tick_count_t)ms : 0;
    if (until && kernel_signal_wait_point() < 0)
        return wait_interrupted();
    if (!cyg_semaphore_timed_wait(s, until)) {
        // the platform reports a time-out and a broken wait alike: the clock tells them apart
        if (until && cyg_current_time() < until)
            return wait_interrupted();
        kernel_error_record(ERR_BUSY);
        return -1;
    }
    return 0;
}

}  // namespace korvex
