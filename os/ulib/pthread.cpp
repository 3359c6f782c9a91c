// pthread.cpp - the user side of threads and mutexes.
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "ulib/pthread.h"
#include "ulib/syscalls.h"

namespace korvex {

// The trap's result is preset to -1; a zero handle counts as failure even when the kernel reported
// success.
int pthread_create(pthread_t *handle, pthread_attr_t *attr, task_entry_fn *start, void *arg) {
    args_pthread_create a{nullptr, attr, start, arg, -1};
    if (syscall_trap(SYS_PTHREAD_CREATE, &a) < 0 || a.result < 0)
        return -1;
    if (handle)
        *handle = a.handle;
    return a.handle ? 0 : -1;
}

int pthread_mutex_init(pthread_mutex_t *m, const uint32_t *attr) {
    if (!m)
        return -1;
    // Both fields are written with the scheduler locked, so no other task runs between the two
    // writes.
    cyg_scheduler_lock();
    m->object = nullptr;
    m->attr = attr ? *attr : 0;
    cyg_scheduler_unlock();
    // The kernel creates the mutex and stores it through &m->object.
    args_object_word a{&m->object, -1};
    if (syscall_trap(SYS_PTHREAD_MUTEX_INIT, &a) < 0)
        return -1;
    return a.result;
}

int pthread_mutex_lock(pthread_mutex_t *m) {
    if (!m)
        return -1;
    // A mutex that was never created is created on its first lock with its stored attribute,
    // copied first because init rewrites m->attr.
    if (!m->object) {
        uint32_t attr = m->attr;
        if (pthread_mutex_init(m, &attr) < 0)
            return -1;
    }
    return kernel_mutex_lock(object_mutex(m->object));
}

int pthread_mutex_unlock(pthread_mutex_t *m) {
    // Unlocking a mutex that was never created fails instead of reaching the kernel.
    if (!m || !m->object)
        return -1;
    return kernel_mutex_unlock(object_mutex(m->object));
}

}  // namespace korvex
