// process.cpp - process slots and ids, the task chain of a process, and releasing tasks.
//
// A process's tasks are chained from its main task through next_in_process, the main task
// first. Releasing a task takes it off the chain and destroys it; the record goes with the
// last task unless the caller keeps it (an ended process its parent has still to collect).
// Ids are handed out cyclically from the last one, so a freed id comes back only after the
// others have had their turn.
#include <cstring>
#include "kernel/errors.h"
#include "kernel/process.h"

namespace korvex {

process_table_t process_table;

void kernel_process_table_init() {
    for (kernel_process *&s : process_table.slot)
        s = nullptr;
    process_table.last_pid = 0;
}

kernel_process *kernel_process_get(int pid) {
    if (pid < 1 || pid > PROCESS_MAX)
        return nullptr;
    return process_table.slot[pid - 1];
}

int kernel_pid_alloc(int16_t *pid) {
    int16_t start = process_table.last_pid, p = start;
    do {
        p = (int16_t)(p % PROCESS_MAX + 1);
        if (!process_table.slot[p - 1]) {
            process_table.last_pid = p;
            *pid = p;
            return 0;
        }
    } while (p != start && !(start == 0 && p == PROCESS_MAX));
    return -ERR_NOSLOT;
}

void kernel_process_free(int16_t pid) {
    kernel_free(process_table.slot[pid - 1]);
    process_table.slot[pid - 1] = nullptr;
}

bool kernel_process_is_lent(int pid) {
    for (kernel_process *q : process_table.slot)
        if (q && q->main && q->main->vfork_parent && q->main->vfork_parent->pid == pid)
            return true;
    return false;
}

bool kernel_process_has_ended(const kernel_process *p) {
    if (p->main)
        return (p->main->flags & TASK_EXITING) != 0;
    return !kernel_process_is_lent(p->pid);
}

void kernel_task_join(kernel_process *p, kernel_task *t) {
    t->pid = p->pid;
    event_queue_init(&p->objects, &t->events);
    kernel_task_lib_init(t);
    cyg_interrupt_disable();
    t->stack_top = (uintptr_t)t->thread->stack_base + t->thread->stack_size;
    cyg_interrupt_enable();
}

int kernel_thread_create(kernel_task **out, kernel_task *creator, pthread_attr_t *attr,
                         task_entry_fn *entry, void *argument, int16_t pid) {
    kernel_process *p = kernel_process_get(pid);
    if (!p || !attr)
        return -1;
    kernel_task *t = (kernel_task *)kernel_calloc(1, sizeof(kernel_task));
    char *stack = (char *)kernel_malloc(attr->stack_size);
    if (!t || !stack) {
        kernel_free(t);
        kernel_free(stack);
        return -1;
    }
    attr->stack = stack;
    cyg_scheduler_lock();
    attr->name = p->cmdline;
    if (kernel_task_create(t, attr, entry, argument) < 0) {  // no thread: nothing joins
        cyg_scheduler_unlock();
        kernel_free(t);
        kernel_free(stack);
        return -1;
    }
    *out = t;
    process_task_add(p, t);
    if (creator)
        memcpy(t->actions, creator->actions, sizeof t->actions);
    kernel_task_join(p, t);
    cyg_scheduler_unlock();
    return 0;
}

int process_task_add(kernel_process *p, kernel_task *t) {
    if (!p->main) {
        p->main = t;
        t->next_in_process = nullptr;
    } else {
        t->next_in_process = p->main->next_in_process;
        p->main->next_in_process = t;
    }
    return 0;
}

int process_task_remove(kernel_process *p, kernel_task *t) {
    for (kernel_task **pp = &p->main; *pp; pp = &(*pp)->next_in_process)
        if (*pp == t) {
            *pp = t->next_in_process;
            break;
        }
    t->next_in_process = nullptr;
    return 0;
}

static int task_release(kernel_task *t, int16_t pid, bool keep_record) {
    if (!t || t->pid != pid)
        return -1;
    cyg_scheduler_lock();
    if (kernel_process *p = kernel_process_get(pid)) {
        process_task_remove(p, t);
        if (!p->main && !keep_record)
            kernel_process_free(pid);
    }
    t->pid = -1;
    kernel_free(t->sig_frame);
    t->sig_frame = nullptr;
    cyg_scheduler_unlock();
    kernel_task_destroy(t);
    return 0;
}

int kernel_task_release(kernel_task *t, int16_t pid) { return task_release(t, pid, false); }
int kernel_task_detach(kernel_task *t, int16_t pid) { return task_release(t, pid, true); }

// The first task of the chain that is neither keep nor the caller.
static kernel_task *other_task(kernel_process *p, const kernel_task *keep, const kernel_task *self) {
    kernel_task *v = p->main;
    while (v && (v == keep || v == self))
        v = v->next_in_process;
    return v;
}

int kernel_process_release_tasks(int16_t pid, kernel_task *keep) {
    kernel_task *self = kernel_current_task();
    bool self_in = false;
    for (kernel_process *p = kernel_process_get(pid); p; p = kernel_process_get(pid)) {
        for (kernel_task *v = p->main; v; v = v->next_in_process)
            self_in |= v == self && v != keep;
        kernel_task *v = other_task(p, keep, self);
        if (!v)
            break;
        if (kernel_task_release(v, pid) < 0)  // a task of another pid on the chain
            process_task_remove(p, v);
    }
    if (self_in)  // the caller goes last: this does not return
        kernel_task_release(self, pid);
    return 0;
}

int getpid() {
    kernel_task *t = kernel_current_task();
    if (!t || t->pid < 1 || !kernel_process_get(t->pid) || (t->flags & TASK_EXITING))
        return -1;
    return t->pid;
}

int getppid() {
    int pid = getpid();
    return pid < 0 ? -1 : kernel_process_get(pid)->parent;
}

}  // namespace korvex
