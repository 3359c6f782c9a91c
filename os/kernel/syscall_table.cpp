// syscall_table.cpp - the 67 system calls by number, and their statistics records.
//
// A row whose handler is nullptr belongs to a part of the system not built in yet: the
// dispatcher fails such a call with error 59.
#include "kernel/syscall.h"
#include "kernel/process.h"
#include "kernel/signal.h"
#include "kernel/syscall_handlers.h"
#include "fs/vfs_syscall.h"
#include "kernel/fd.h"

namespace korvex {

// The position of a row is its call number: a trap with number 43 runs _syscall_fcntl on that
// call's argument block, laid out as in kernel/syscall_args.h. Inserting or moving a row renumbers
// every call after it, so the user side must change with it. More than SYSCALL_COUNT initializers
// fails the build; with fewer, the remaining rows are zero-filled, leaving both handler and name
// null.
syscall_entry syscall_table[SYSCALL_COUNT] = {
    {_syscall_waitpid, "_syscall_waitpid"},  // 0
    {_syscall_execve, "_syscall_execve"},  // 1
    {_syscall_exit, "_syscall_exit"},  // 2
    {_syscall_kill, "_syscall_kill"},  // 3
    {_syscall_vfork, "_syscall_vfork"},  // 4
    {_syscall_sigprocmask, "_syscall_sigprocmask"},  // 5
    {_syscall_sigpending, "_syscall_sigpending"},  // 6
    {_syscall_sigaction, "_syscall_sigaction"},  // 7
    {_syscall_pause, "_syscall_pause"},  // 8
    {_syscall_mount, "_syscall_mount"},  // 9
    {_syscall_umount, "_syscall_umount"},  // 10
    {_syscall_opendir, "_syscall_opendir"},  // 11
    {_syscall_closedir, "_syscall_closedir"},  // 12
    {_syscall_readdir, "_syscall_readdir"},  // 13
    {_syscall_rewinddir, "_syscall_rewinddir"},  // 14
    {_syscall_telldir, "_syscall_telldir"},  // 15
    {_syscall_seekdir, "_syscall_seekdir"},  // 16
    {_syscall_creat, "_syscall_creat"},  // 17
    {_syscall_open, "_syscall_open"},  // 18
    {_syscall_close, "_syscall_close"},  // 19
    {_syscall_read, "_syscall_read"},  // 20
    {_syscall_write, "_syscall_write"},  // 21
    {_syscall_lseek, "_syscall_lseek"},  // 22
    {_syscall_stat, "_syscall_stat"},  // 23
    {_syscall_mkdir, "_syscall_mkdir"},  // 24
    {_syscall_rmdir, "_syscall_rmdir"},  // 25
    {_syscall_chdir, "_syscall_chdir"},  // 26
    {_syscall_dup, "_syscall_dup"},  // 27
    {_syscall_dup2, "_syscall_dup2"},  // 28
    {_syscall_pipe, "_syscall_pipe"},  // 29
    {_syscall_sigexit, "_syscall_sigexit"},  // 30
    {_syscall_mknod, "_syscall_mknod"},  // 31
    {_syscall_ftruncate, "_syscall_ftruncate"},  // 32
    {_syscall_truncate, "_syscall_truncate"},  // 33
    {_syscall_rm, "_syscall_rm"},  // 34
    {_syscall_fstatvfs, "_syscall_fstatvfs"},  // 35
    {_syscall_statvfs, "_syscall_statvfs"},  // 36
    {_syscall_remove, "_syscall_remove"},  // 37
    {_syscall_gettimeofday, "_syscall_gettimeofday"},  // 38
    {_syscall_malloc, "_syscall_malloc"},  // 39
    {_syscall_calloc, "_syscall_calloc"},  // 40
    {_syscall_realloc, "_syscall_realloc"},  // 41
    {_syscall_free, "_syscall_free"},  // 42
    {_syscall_fcntl, "_syscall_fcntl"},  // 43
    {_syscall_getcwd, "_syscall_getcwd"},  // 44
    {_syscall_fstat, "_syscall_fstat"},  // 45
    {_syscall_mkfs, "_syscall_mkfs"},  // 46
    {_syscall_setpgid, "_syscall_setpgid"},  // 47
    {_syscall_getpgrp, "_syscall_getpgrp"},  // 48
    {_syscall_settimeofday, "_syscall_settimeofday"},  // 49
    {_syscall_sync, "_syscall_sync"},  // 50
    {_syscall_fattach, "_syscall_fattach"},  // 51
    {_syscall_fdetach, "_syscall_fdetach"},  // 52
    {_syscall_ioctl, "_syscall_ioctl"},  // 53
    {_syscall_sysctl, "_syscall_sysctl"},  // 54
    {_syscall_rename, "_syscall_rename"},  // 55
    {_syscall_pthread_create, "_syscall_pthread_create"},  // 56
    {_syscall_pthread_cancel, "_syscall_pthread_cancel"},  // 57
    {_syscall_pthread_exit, "_syscall_pthread_exit"},  // 58
    {_syscall_pthread_mutex_init, "_syscall_pthread_mutex_init"},  // 59
    {_syscall_pthread_mutex_destroy, "_syscall_pthread_mutex_destroy"},  // 60
    {_syscall_pthread_cond_init, "_syscall_pthread_cond_init"},  // 61
    {_syscall_pthread_cond_destroy, "_syscall_pthread_cond_destroy"},  // 62
    {_syscall_timer_create, "_syscall_timer_create"},  // 63
    {_syscall_timer_delete, "_syscall_timer_delete"},  // 64
    {_syscall_sem_init, "_syscall_sem_init"},  // 65
    {_syscall_sem_destroy, "_syscall_sem_destroy"},  // 66
};

// One record per call number. kernel_timing_record overwrites a row with the process id and
// duration of the latest timed call, so a row keeps only the last measurement, never a total; a
// number outside 0..SYSCALL_COUNT-1 is dropped there.
syscall_stat syscall_stats[SYSCALL_COUNT];

// Clears every row to process 0 and duration 0 and copies in the table's name, so statistics read
// before any timed call still show which call each row belongs to. Call it before the rows are
// read, since the static zero fill leaves the names null.
void syscall_stats_init() {
    // Runs over the same range that kernel_timing_record accepts, so every row it can write has a
    // name.
    for (int i = 0; i < SYSCALL_COUNT; i++)
        syscall_stats[i] = {0, 0, syscall_table[i].name};
}

}  // namespace korvex
