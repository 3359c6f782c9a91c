// vfork.cpp - vfork: a child process that runs first, on its parent's thread and stack.
//
// At the vfork trap the parent's task record is copied to the heap (flag TASK_VFORK_COPY) with
// the used part of its stack, from the stack pointer of the trap up to the stack top. The
// running record then becomes the child's main task: same thread, same stack, the child's pid.
// The child returns from the trap first; vfork's result slot in the parent's block holds the
// child's pid on the live stack, while the saved stack still holds the 0 written before the
// trap. When the child replaces its program (execve) or ends (exit), the copy is put back over
// the running record and the stack over the child's use of it; the kernel then writes the
// child's pid into the parent's block and the return trap resumes the parent from the frame of
// its vfork trap.
//
// Everything that can fail (slot, record, copy, stack copy) is taken before anything changes,
// so a failed vfork leaves the caller as it was.
#include <cstring>
#include "kernel/errors.h"
#include "kernel/fd.h"
#include "kernel/ktime.h"
#include "kernel/process.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"

namespace korvex {

bool kernel_task_is_vfork_child(const kernel_task *t) {
    return t && t->vfork_parent && (t->vfork_parent->flags & TASK_VFORK_COPY);
}

// The child's record from the parent's: descriptors, bitmaps, command line and current
// directory come with it; argv points into the child's own command line (its first word: the
// words after it are cut off by their NULs).
static void child_record(kernel_process *c, const kernel_process *pp, int16_t pid) {
    *c = *pp;
    c->pid = pid;
    c->parent = pp->pid;
    c->group = pp->group;
    c->objects = nullptr;
    c->exit_status = 0;
    timeval now;
    kernel_gettimeofday(&now, nullptr);
    c->start_time = (uint32_t)now.tv_sec;
    memset(c->argv, 0, sizeof c->argv);
    c->argc = c->cmdline[0] ? 1 : 0;
    if (c->argc)
        c->argv[0] = c->cmdline;
}

int kernel_vfork(kernel_task *t) {
    kernel_process *pp = kernel_process_get(t->pid);
    if (!pp)
        return PID_NO_SLOT;
    if (kernel_task_is_vfork_child(t)) {  // its thread is lent already: no second loan
        kernel_error_record(ERR_PERM);
        return PID_NO_SLOT;
    }
    cyg_interrupt_disable();
    kernel_timing_start();
    int16_t pid;
    uintptr_t sp = frame_sp(&t->saved_frame);
    size_t used = t->stack_top - sp;
    kernel_process *c = nullptr;
    kernel_task *copy = nullptr;
    void *stack = nullptr;
    if (kernel_pid_alloc(&pid) < 0 || !(c = (kernel_process *)kernel_malloc(sizeof *c)) ||
        !(copy = (kernel_task *)kernel_malloc(sizeof *copy)) || !(stack = kernel_malloc(used))) {
        kernel_free(c);
        kernel_free(copy);
        kernel_timing_end();
        cyg_interrupt_enable();
        return PID_NO_SLOT;
    }
    child_record(c, pp, pid);
    c->main = t;
    process_table.slot[pid - 1] = c;
    *copy = *t;
    copy->flags |= TASK_VFORK_COPY;
    copy->saved_stack = stack;
    hal_stack_save(stack, (void *)sp, used);
    process_task_remove(pp, t);
    t->next_in_process = nullptr;
    t->vfork_parent = copy;
    t->pid = pid;
    // the child starts outside any handler of the parent's: that one resumes with the parent
    t->sig_frame = nullptr;
    t->flags &= (uint8_t)~(TASK_IN_SIGNAL | TASK_SIGNAL_DUE);
    event_queue_init(&c->objects, &t->events);
    uint16_t d = kernel_timing_end();
    copy->timed_duration = d;
    kernel_timing_record(SYS_VFORK, pp->pid, d);
    cyg_interrupt_enable();
    return pid;
}

void kernel_vfork_give_back(kernel_task *t) {
    kernel_task *copy = t->vfork_parent;
    kernel_task *next = t->list_next, *prev = t->list_prev;
    kernel_free(t->sig_frame);  // a signal of the child's still in flight goes with it
    *t = *copy;
    t->list_next = next;
    t->list_prev = prev;
    t->flags &= (uint8_t)~TASK_VFORK_COPY;
    uintptr_t sp = frame_sp(&t->saved_frame);
    hal_stack_restore((void *)sp, t->saved_stack, t->stack_top - sp);
    kernel_free(t->saved_stack);
    t->saved_stack = nullptr;
    kernel_free(copy);
    if (kernel_process *pp = kernel_process_get(t->pid))
        process_task_add(pp, t);
}

int kernel_vfork_return(kernel_task *t, int32_t status) {
    int16_t pid = t->pid;
    kernel_process *p = kernel_process_get(pid);
    cyg_interrupt_disable();
    kernel_objects_release(&p->objects);
    kernel_process_release_tasks(pid, t);
    process_task_remove(p, t);
    kernel_vfork_give_back(t);
    kernel_reparent(pid);
    p->main = nullptr;  // an ended process until its parent collects it
    p->exit_status = status;
    cyg_interrupt_enable();
    return 0;
}

int _syscall_vfork(kernel_task *t, int16_t pid, void *block) {
    args_vfork *a = (args_vfork *)block;
    cyg_scheduler_lock();
    // written after the stack copy was taken: the child sees its pid here, the parent's saved
    // stack keeps the 0 its vfork wrote before the trap
    int r = kernel_vfork(t);
    a->result = (int16_t)r;
    if (r > 0)
        kernel_fd_inherit(r, pid);
    else
        kernel_error_record(ERR_NOMEM);
    syscall_done(t);
    cyg_scheduler_unlock();
    return 0;
}

}  // namespace korvex
