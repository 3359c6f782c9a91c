// sync.h - the kernel's wrappers around the platform mutex and counting semaphore.
//
// The wrappers turn a broken wait (cyg_thread_release: a signal, a task being destroyed) into
// -1 with error 27 recorded, and a failed poll or time-out into -1 with error 10, so that a
// blocked system call ends with the usual error convention. The one kernel_lock serialises
// every system-call handler.
#pragma once
#include <cstdint>
#include "rtos.h"

namespace korvex {

// A time for the timed waits: whole seconds and nanoseconds.
struct kernel_timespec {
    int32_t tv_sec;
    int32_t tv_nsec;
};

constexpr int SEM_TIME_RELATIVE = 0;    // modes of kernel_sem_timedwait
constexpr int SEM_TIME_ABSOLUTE = 255;

// Serialises the system-call handlers; made at start-up.
extern cyg_mutex_t kernel_lock;

// Mutexes (priority inheritance). The attribute is ignored. -1 for a NULL mutex.
int kernel_mutex_init(cyg_mutex_t *m, const void *attr);
int kernel_mutex_destroy(cyg_mutex_t *m);  // every waiter's lock fails
int kernel_mutex_lock(cyg_mutex_t *m);     // -1, error 27: the wait was broken
int kernel_mutex_unlock(cyg_mutex_t *m);

// Counting semaphores. A NULL semaphore gives -1 with nothing recorded.
int kernel_sem_init(cyg_sem_t *s, int pshared, unsigned value);  // low 8 bits of value
int kernel_sem_destroy(cyg_sem_t *s);
int kernel_sem_post(cyg_sem_t *s);
int kernel_sem_wait(cyg_sem_t *s);     // -1, error 27: the wait was broken
int kernel_sem_trywait(cyg_sem_t *s);  // -1, error 10: the count is 0
// Waits until the semaphore is posted or the time runs out: mode SEM_TIME_RELATIVE (a
// duration) or SEM_TIME_ABSOLUTE (wall-clock time); a NULL time waits without limit; a time
// of less than 1 ms, one already past, or an unknown mode polls once. -1 with error 10 on
// time-out, 27 when broken.
int kernel_sem_timedwait(cyg_sem_t *s, int mode, const kernel_timespec *time);

}  // namespace korvex
