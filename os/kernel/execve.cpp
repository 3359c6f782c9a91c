// execve.cpp - replacing the program of a process.
//
// The new program gets a new main task (record, stack, thread) under the same pid; the
// process keeps its descriptors (but the close-on-exec ones), current directory, group and
// parent. Everything that can fail -- the link, the command line, the task with its thread --
// is settled before the old program is touched, so a failed execve returns to its caller with
// nothing changed; the thread is created with the scheduler locked and first runs when the
// handler unlocks it.
//
// In a vfork child (the usual case: a shell's vfork then execve) the running record then goes
// back to the parent, which resumes from its vfork trap with the child's pid. Any other caller
// is the old program's last task and ends with the call.
#include <cstring>
#include "kernel/errors.h"
#include "kernel/fd.h"
#include "kernel/ktime.h"
#include "kernel/process.h"
#include "kernel/signal.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"

namespace korvex {

// Creates the main task of the new program of process p from row, the thread not yet able to
// run (scheduler locked by the caller). NULL without memory.
static kernel_task *exec_task_create(kernel_process *p, const program_entry *row) {
    kernel_task *m = (kernel_task *)kernel_calloc(1, sizeof(kernel_task));
    char *stack = (char *)kernel_malloc(row->stack_size);
    pthread_attr_t a{(uint8_t)row->priority, row->stack_size, (int16_t)row->kind, stack, p->cmdline};
    if (!m || !stack || kernel_task_create(m, &a, kernel_program_start, p->argv) < 0) {
        kernel_free(m);
        kernel_free(stack);
        return nullptr;
    }
    return m;
}

int kernel_exec(const char *path, char *const *argv, char *const *, kernel_task *t) {
    kernel_timing_start();
    int16_t pid = t->pid;
    kernel_process *p = kernel_process_get(pid);
    program_link link;
    const program_entry *row = p && kernel_find_program(path, &link) == 0 ? kernel_program_of_link(&link) : nullptr;
    process_cmdline line;
    int bad = row ? process_cmdline_build(&line, path, argv) : 0;
    if (!row || bad < 0) {
        kernel_timing_end();
        kernel_error_record(bad < 0 ? -bad : ERR_NOENT);  // the first error of the call stays
        return PID_NO_PROGRAM;
    }
    cyg_scheduler_lock();
    kernel_task *m = exec_task_create(p, row);
    if (!m) {
        cyg_scheduler_unlock();
        kernel_timing_end();
        kernel_error_record(ERR_NOMEM);
        return PID_NO_SLOT;
    }
    kernel_objects_release(&p->objects);
    kernel_process_release_tasks(pid, t);  // every other thread of the old program
    process_task_remove(p, t);
    if (kernel_task_is_vfork_child(t))
        kernel_vfork_give_back(t);  // t is the parent's task again
    process_cmdline_set(p, &line);
    p->main_fn = row->main;
    process_task_add(p, m);
    timeval now;
    kernel_gettimeofday(&now, nullptr);
    p->start_time = (uint32_t)now.tv_sec;
    m->vfork_parent = nullptr;
    m->flags = 0;
    kernel_signal_defaults(m->actions);
    kernel_task_join(p, m);
    uint16_t d = kernel_timing_end();
    m->timed_duration = d;
    kernel_timing_record(SYS_EXECVE, pid, d);
    return pid;
}

int _syscall_execve(kernel_task *t, int16_t pid, void *block) {
    args_execve *a = (args_execve *)block;
    kernel_process *p = kernel_process_get(pid);
    bool vfork_child = p && p->main == t && kernel_task_is_vfork_child(t);
    args_vfork *parent_block = vfork_child ? (args_vfork *)t->vfork_parent->request.args : nullptr;
    int r = kernel_exec(a->path, a->argv, a->envp, t);
    if (r < 0) {  // nothing changed: the caller goes on
        a->result = (int16_t)r;
        syscall_done(t);
        return 0;
    }
    kernel_fd_close_on_exec(pid);
    if (vfork_child) {
        parent_block->result = (int16_t)r;  // on the parent's stack, which is back in place
        syscall_done(t);
        cyg_scheduler_unlock();
        return 0;
    }
    // The old program's last task, off the chain already: it ends here (no return).
    kernel_task_detach(t, pid);
    return 0;
}

}  // namespace korvex
