// pthread.h - the user side of threads and mutexes.
//
// A thread handle is the address of the thread's task. A mutex is a kernel mutex object on the
// object list of the process that initialised it (released when that process ends); locking
// and unlocking act on the object directly, without a system call.
#pragma once
#include <cstdint>
#include "kernel/object.h"
#include "kernel/task.h"

namespace korvex {

using pthread_t = kernel_task *;

// Zero-filled: a valid mutex, initialised on first lock.
struct pthread_mutex_t {
    kernel_object *object;
    uint32_t attr;  // copied, not interpreted
};
static_assert(sizeof(pthread_mutex_t) == 8, "two words");

// Starts a thread of the calling process running start(arg) with attr's priority, stack size
// and kind (the kernel fills attr's stack and name). 0, or -1 (handle untouched).
int pthread_create(pthread_t *handle, pthread_attr_t *attr, task_entry_fn *start, void *arg);
// Makes a new kernel mutex object for m (an old one stays on the process's list). 0 or -1.
int pthread_mutex_init(pthread_mutex_t *m, const uint32_t *attr);
// -1 for NULL, or when the lock wait was broken (error 27).
int pthread_mutex_lock(pthread_mutex_t *m);
// -1 for NULL or a mutex never initialised.
int pthread_mutex_unlock(pthread_mutex_t *m);

}  // namespace korvex
