// syscall.h - the system-call trap, the dispatcher and the table of calls.
//
// There is no kernel thread: a call runs on the calling task's own thread. The user side fills
// the task's request and traps; the first trap saves the caller's frame in the task and
// resumes the thread in kernel_syscall_entry on the task's kernel stack; the entry runs the
// handler under the kernel_lock and makes the return trap, which puts the saved frame back so
// the caller continues after its trap with its registers as before.
//
// Handlers take (calling task, its process id, argument block), write their result into the
// block and clear the pending byte. A row without a handler belongs to a part of the system
// that is not built in: the dispatcher records error 59 and leaves the request pending, so the
// user side fails the call with -1 instead of reading an unwritten result.
#pragma once
#include <cstdint>
#include "kernel/task.h"
#include "rtos.h"

namespace korvex {

constexpr int SYSCALL_COUNT = 67;

enum syscall_number : uint8_t {
    SYS_WAITPID = 0, SYS_EXECVE = 1, SYS_EXIT = 2, SYS_KILL = 3, SYS_VFORK = 4,
    SYS_SIGPROCMASK = 5, SYS_SIGPENDING = 6, SYS_SIGACTION = 7, SYS_PAUSE = 8, SYS_MOUNT = 9,
    SYS_UMOUNT = 10, SYS_OPENDIR = 11, SYS_CLOSEDIR = 12, SYS_READDIR = 13, SYS_REWINDDIR = 14,
    SYS_TELLDIR = 15, SYS_SEEKDIR = 16, SYS_CREAT = 17, SYS_OPEN = 18, SYS_CLOSE = 19,
    SYS_READ = 20, SYS_WRITE = 21, SYS_LSEEK = 22, SYS_STAT = 23, SYS_MKDIR = 24,
    SYS_RMDIR = 25, SYS_CHDIR = 26, SYS_DUP = 27, SYS_DUP2 = 28, SYS_PIPE = 29,
    SYS_SIGEXIT = 30, SYS_MKNOD = 31, SYS_FTRUNCATE = 32, SYS_TRUNCATE = 33, SYS_RM = 34,
    SYS_FSTATVFS = 35, SYS_STATVFS = 36, SYS_REMOVE = 37, SYS_GETTIMEOFDAY = 38,
    SYS_MALLOC = 39, SYS_CALLOC = 40, SYS_REALLOC = 41, SYS_FREE = 42, SYS_FCNTL = 43,
    SYS_GETCWD = 44, SYS_FSTAT = 45, SYS_MKFS = 46, SYS_SETPGID = 47, SYS_GETPGRP = 48,
    SYS_SETTIMEOFDAY = 49, SYS_SYNC = 50, SYS_FATTACH = 51, SYS_FDETACH = 52, SYS_IOCTL = 53,
    SYS_SYSCTL = 54, SYS_RENAME = 55, SYS_PTHREAD_CREATE = 56, SYS_PTHREAD_CANCEL = 57,
    SYS_PTHREAD_EXIT = 58, SYS_PTHREAD_MUTEX_INIT = 59, SYS_PTHREAD_MUTEX_DESTROY = 60,
    SYS_PTHREAD_COND_INIT = 61, SYS_PTHREAD_COND_DESTROY = 62, SYS_TIMER_CREATE = 63,
    SYS_TIMER_DELETE = 64, SYS_SEM_INIT = 65, SYS_SEM_DESTROY = 66,
};

using syscall_handler = int(kernel_task *t, int16_t pid, void *block);

struct syscall_entry {
    syscall_handler *handler;  // NULL: the call is not served in this build
    const char *name;          // "_syscall_" and the call's name
};

// Indexed by call number. Rows are filled at build time; a test may put a handler of its own
// into a row for the length of one test.
extern syscall_entry syscall_table[SYSCALL_COUNT];

// The statistics of the timed calls (vfork, execve). /dev/proc hands them out whole.
struct syscall_stat {
    int16_t pid;         // process of the last timed call
    uint16_t duration;   // in 32768 Hz counts
    const char *name;    // the name of the table row
};
static_assert(sizeof(syscall_stat) == 8, "the /dev/proc record");
extern syscall_stat syscall_stats[SYSCALL_COUNT];
// Every record: pid 0, duration 0, the name of its table row. Start-up.
void syscall_stats_init();

// Set by the dispatcher at every call, under the kernel_lock.
extern kernel_task *syscall_current_task;
extern int16_t syscall_current_pid;

// Registers kernel_trap_handler for the software-interrupt exception. Start-up, once.
void kernel_trap_install();
// Both traps: the call trap (moves the thread onto its kernel stack) and the return trap
// (resumes the caller from its saved frame). Runs on the trapping thread.
void kernel_trap_handler(cyg_addrword_t data, cyg_code_t number, cyg_addrword_t frame);
// Where the call trap resumes the task (passed as the argument), on its kernel stack.
void kernel_syscall_entry(void *task);

// Marks the request of t done (handlers call this when their block is complete).
inline void syscall_done(kernel_task *t) { t->request.pending = 0; }

}  // namespace korvex
