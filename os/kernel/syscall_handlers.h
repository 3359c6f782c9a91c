// syscall_handlers.h - the system-call handlers of syscall_table.
//
// Each takes (calling task, its process id, argument block: kernel/syscall_args.h), writes
// its result into the block, marks the request done (syscall_done) and returns 0 or a negative
// value (which nothing depends on). They run on the caller's kernel stack under kernel_lock.
#pragma once
#include "kernel/syscall.h"

namespace korvex {

// time (syscall_time.cpp)
int _syscall_gettimeofday(kernel_task *t, int16_t pid, void *block);
int _syscall_settimeofday(kernel_task *t, int16_t pid, void *block);
// heap (syscall_heap.cpp)
int _syscall_malloc(kernel_task *t, int16_t pid, void *block);
int _syscall_calloc(kernel_task *t, int16_t pid, void *block);
int _syscall_realloc(kernel_task *t, int16_t pid, void *block);
int _syscall_free(kernel_task *t, int16_t pid, void *block);
// identification (sysctl.cpp)
int _syscall_sysctl(kernel_task *t, int16_t pid, void *block);
// threads (syscall_thread.cpp)
int _syscall_pthread_create(kernel_task *t, int16_t pid, void *block);
int _syscall_pthread_cancel(kernel_task *t, int16_t pid, void *block);
int _syscall_pthread_exit(kernel_task *t, int16_t pid, void *block);
// synchronisation objects and timers (syscall_object.cpp)
int _syscall_pthread_mutex_init(kernel_task *t, int16_t pid, void *block);
int _syscall_pthread_mutex_destroy(kernel_task *t, int16_t pid, void *block);
int _syscall_pthread_cond_init(kernel_task *t, int16_t pid, void *block);
int _syscall_pthread_cond_destroy(kernel_task *t, int16_t pid, void *block);
int _syscall_timer_create(kernel_task *t, int16_t pid, void *block);
int _syscall_timer_delete(kernel_task *t, int16_t pid, void *block);
int _syscall_sem_init(kernel_task *t, int16_t pid, void *block);
int _syscall_sem_destroy(kernel_task *t, int16_t pid, void *block);

}  // namespace korvex
