// spawn.cpp - starting a program as a new process, the command line, and the first function of
// every program's main task.
//
// The command line holds the path and the arguments, each word ended by NUL, in the record's
// 64 bytes; argv points at the words. It is built apart first, so that a line that does not fit
// (or more than 19 arguments) refuses the start instead of being cut or overrunning the record:
//   path "/usr/sbin/initd", argv {"initd", "-i", "/dev/ttys0", NULL}
//   -> "/usr/sbin/initd\0-i\0/dev/ttys0\0", argc 3, argv[0] the path (argv[0] given is replaced).
//
// The constructor list: the platform runs the firmware's constructors once before the kernel
// starts; those from kernel_ctor_marker on run a second time inside the first program's task.
// In this image the marker is the list's last entry, so the second run calls the marker only.
#include <cstring>
#include "kernel/errors.h"
#include "kernel/ktime.h"
#include "kernel/process.h"
#include "kernel/signal.h"
#include "ulib/syscalls.h"

namespace korvex {

int process_cmdline_build(process_cmdline *c, const char *path, char *const *argv) {
    memset(c, 0, sizeof *c);
    if (!path)
        return -ERR_INVAL;
    int used = 0;
    for (int i = 0; i < PROCESS_ARGS; i++) {
        const char *w = i == 0 ? path : (argv ? argv[i] : nullptr);
        if (!w)
            break;
        size_t n = strlen(w) + 1;
        if (used + n > (size_t)PROCESS_CMDLINE)
            return -ERR_NAMETOOLONG;
        memcpy(c->line + used, w, n);
        c->start[i] = (uint8_t)used;
        used += (int)n;
        c->argc = i + 1;
    }
    if (argv && c->argc == PROCESS_ARGS && argv[PROCESS_ARGS])
        return -ERR_INVAL;  // a 20th argument after the path has no argv slot
    return 0;
}

void process_cmdline_set(kernel_process *p, const process_cmdline *c) {
    memcpy(p->cmdline, c->line, sizeof p->cmdline);
    p->argc = c->argc;
    for (int i = 0; i < PROCESS_ARGS; i++)
        p->argv[i] = i < c->argc ? p->cmdline + c->start[i] : nullptr;
}

// Takes a slot for a new process and makes its record, stack and main task: the task is
// created (not yet able to run: the caller holds the scheduler lock) and completed. The pid,
// or PID_NO_SLOT with nothing taken.
static int process_make(const pthread_attr_t *params, task_entry_fn *entry, void *argument,
                        int16_t parent, const process_cmdline *line, program_main_fn *main_fn) {
    int16_t pid;
    if (kernel_pid_alloc(&pid) < 0)
        return PID_NO_SLOT;
    kernel_process *p = (kernel_process *)kernel_calloc(1, sizeof(kernel_process));
    char *stack = (char *)kernel_malloc(params->stack_size);
    kernel_task *t = (kernel_task *)kernel_calloc(1, sizeof(kernel_task));
    if (!p || !stack || !t) {
        kernel_free(p);
        kernel_free(stack);
        kernel_free(t);
        return PID_NO_SLOT;
    }
    process_table.slot[pid - 1] = p;
    p->pid = pid;
    p->parent = parent;
    if (kernel_process *pp = kernel_process_get(parent)) {
        p->group = pp->group;
        p->cwd = pp->cwd;
    }
    for (int16_t &fd : p->fd)
        fd = -1;
    process_cmdline_set(p, line);
    p->main_fn = main_fn;
    pthread_attr_t a = *params;
    a.stack = stack;
    a.name = p->cmdline;
    if (kernel_task_create(t, &a, entry, entry == kernel_program_start ? (void *)p->argv : argument) < 0) {
        kernel_process_free(pid);
        kernel_free(stack);
        kernel_free(t);
        return PID_NO_SLOT;
    }
    p->main = t;
    timeval now;
    kernel_gettimeofday(&now, nullptr);
    p->start_time = (uint32_t)now.tv_sec;
    kernel_signal_defaults(t->actions);
    kernel_task_join(p, t);
    return pid;
}

int kernel_spawn(const char *path, char *const *argv, uint32_t, int16_t parent) {
    program_link link;
    const program_entry *row = kernel_find_program(path, &link) == 0 ? kernel_program_of_link(&link) : nullptr;
    process_cmdline line;
    if (!row || process_cmdline_build(&line, path, argv) < 0)
        return PID_NO_PROGRAM;
    pthread_attr_t attr{(uint8_t)row->priority, row->stack_size, (int16_t)row->kind, nullptr, nullptr};
    cyg_scheduler_lock();  // the task must not run before its record is complete
    int pid = process_make(&attr, kernel_program_start, nullptr, parent, &line, row->main);
    cyg_scheduler_unlock();
    return pid;
}

int kernel_process_new(const pthread_attr_t *params, task_entry_fn *entry, void *argument,
                       int16_t parent) {
    process_cmdline line;
    if (process_cmdline_build(&line, params->name ? params->name : TASK_DEFAULT_NAME, nullptr) < 0)
        process_cmdline_build(&line, TASK_DEFAULT_NAME, nullptr);
    cyg_scheduler_lock();
    int pid = process_make(params, entry, argument, parent, &line, nullptr);
    cyg_scheduler_unlock();
    return pid;
}

// ---------------------------------------------------------------- the constructor list

void kernel_ctor_marker() {}

// The firmware's constructors from the marker on, as the image places them.
static void (*const kernel_ctor_list[])() = {kernel_ctor_marker};
static bool s_ctor_done;

int kernel_ctor_run_from(void (*const *list)(), int count, void (*marker)()) {
    int from = 0;
    while (from < count && list[from] != marker)
        from++;
    for (int i = from; i < count; i++)
        list[i]();
    return count - from;
}

void kernel_ctor_run_deferred() {
    if (s_ctor_done)
        return;
    s_ctor_done = true;
    kernel_ctor_run_from(kernel_ctor_list, (int)(sizeof kernel_ctor_list / sizeof kernel_ctor_list[0]),
                         kernel_ctor_marker);
}

void *kernel_program_start(void *) {
    kernel_ctor_run_deferred();
    kernel_task *t = kernel_current_task();
    kernel_process *p = kernel_process_get(getpid());
    int status = p && p->main_fn ? p->main_fn(p->argc, p->argv) : -1;
    if ((p = kernel_process_get(getpid())))
        p->exit_status = status;
    t->exit_value = nullptr;
    exit(status);
}

}  // namespace korvex
