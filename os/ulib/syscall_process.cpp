// syscall_process.cpp - the user side of the process calls: vfork, execve, exit, waitpid,
// setpgid.
#include <cstdarg>
#include "kernel/process.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int EXEC_ARGS = 20;  // the vector, its NULL included

int waitpid(int pid, int *status, int options) {
    args_waitpid a{(int16_t)pid, 0, (uint32_t)options, 0, -1};
    int served = syscall_trap(SYS_WAITPID, &a);
    if (status)
        *status = a.status;
    return served < 0 ? -1 : (int16_t)a.result;
}

int execve(const char *path, char *const argv[], char *const envp[]) {
    args_execve a{path, argv, envp, (int16_t)getppid(), 0, -1, 0};
    if (syscall_trap(SYS_EXECVE, &a) < 0)
        return -1;
    return a.result;  // back here only when the program did not start
}

int execv(const char *path, char *const argv[]) { return execve(path, argv, nullptr); }

// The vector holds at most 19 words and its NULL; a longer list is refused before the trap
// rather than cut short.
int execl(const char *path, const char *arg, ...) {
    char *argv[EXEC_ARGS] = {};
    if (arg) {
        argv[0] = (char *)arg;
        va_list ap;
        va_start(ap, arg);
        for (int i = 1; i < EXEC_ARGS - 1 && argv[i - 1]; i++)  // entry 19 stays NULL
            argv[i] = va_arg(ap, char *);
        bool too_many = argv[EXEC_ARGS - 2] && va_arg(ap, char *);
        va_end(ap);
        if (too_many)
            return -1;
    }
    return execve(path, argv, nullptr);
}

void exit(int status) {
    kernel_task *t = kernel_current_task();
    args_exit a{t ? t->pid : (int16_t)-1, 0, status};
    syscall_trap(SYS_EXIT, &a);
    // Not served: end the thread (for a main task: the process) instead.
    args_thread end{t, 0};
    syscall_trap(SYS_PTHREAD_EXIT, &end);
    for (;;)  // refused as well: the task stays stopped until it is released
        cyg_thread_suspend(cyg_thread_self());
}

int vfork() {
    volatile args_vfork a{(int16_t)getpid(), 0, 0, 0};
    if (syscall_trap(SYS_VFORK, (void *)&a) < 0)
        return -1;
    int r = a.result;
    if (r < 0)
        return r;  // no child could be made
    return r == getpid() ? 0 : r;  // the child runs first, as the process r
}

int setpgid(int pid, int pgid) {
    if (pid < 0 || pgid < 0)
        return -1;
    args_setpgid a{(int16_t)(pid ? pid : getpid()), 0, (int16_t)pgid, 0};
    if (syscall_trap(SYS_SETPGID, &a) < 0)
        return -1;
    return a.group;
}

}  // namespace korvex
