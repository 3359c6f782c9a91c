// process.cpp - process slots, the task chain of a process, and ending tasks and processes.
//
// A process's tasks are chained from its main task through next_in_process, the main task
// first. Releasing a task takes it off the chain and destroys it; the record goes with the
// last task, unless the process has a parent that has still to collect it.
#include <cstring>
#include <initializer_list>
#include "kernel/errors.h"
#include "kernel/ktime.h"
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

void kernel_signal_defaults(signal_action *actions) {
    memset(actions, 0, sizeof(signal_action) * SIGNAL_ACTIONS);
    for (int n : {2, 8, 9, 11})  // ALRM, PIPE, KILL, TERM end the process
        actions[n].handler = -1;
}

static void process_free(int16_t pid) {
    kernel_free(process_table.slot[pid - 1]);
    process_table.slot[pid - 1] = nullptr;
}

// Completes a new task of process p under the scheduler lock: pid, its event queue on the
// process's objects, the library area and the stack top of its thread.
static void task_join(kernel_process *p, kernel_task *t) {
    t->pid = p->pid;
    event_queue_init(&p->objects, &t->events);
    kernel_task_lib_init(t);
    cyg_interrupt_disable();
    t->stack_top = (uintptr_t)t->thread->stack_base + t->thread->stack_size;
    cyg_interrupt_enable();
}

int kernel_process_new(const pthread_attr_t *params, task_entry_fn *entry, void *argument,
                       int16_t parent) {
    int16_t pid;
    if (kernel_pid_alloc(&pid) < 0)
        return -ERR_NOMEM;
    kernel_process *p = (kernel_process *)kernel_calloc(1, sizeof(kernel_process));
    char *stack = (char *)kernel_malloc(params->stack_size);
    kernel_task *t = (kernel_task *)kernel_calloc(1, sizeof(kernel_task));
    if (!p || !stack || !t) {
        kernel_free(p);
        kernel_free(stack);
        kernel_free(t);
        return -ERR_NOMEM;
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
    const char *name = params->name ? params->name : TASK_DEFAULT_NAME;
    strncpy(p->cmdline, name, PROCESS_CMDLINE - 1);
    p->argv[0] = p->cmdline;
    p->argc = 1;
    pthread_attr_t a = *params;
    a.stack = stack;
    a.name = p->cmdline;
    cyg_scheduler_lock();  // the task must not run before its record is complete
    if (kernel_task_create(t, &a, entry, argument) < 0) {
        cyg_scheduler_unlock();
        process_free(pid);
        kernel_free(stack);
        kernel_free(t);
        return -ERR_NOMEM;
    }
    p->main = t;
    timeval now;
    kernel_gettimeofday(&now, nullptr);
    p->start_time = (uint32_t)now.tv_sec;
    kernel_signal_defaults(t->actions);
    task_join(p, t);
    cyg_scheduler_unlock();
    return pid;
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
    task_join(p, t);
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
            process_free(pid);
    }
    t->pid = -1;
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

int kernel_process_end(int16_t pid, int32_t status) {
    kernel_process *p = kernel_process_get(pid);
    if (!p || !p->main)
        return -1;
    kernel_task *self = kernel_current_task();
    kernel_task *main = p->main;
    p->exit_status = status;
    kernel_objects_release(&p->objects);
    for (kernel_task *v; (v = other_task(p, main, self));)
        if (kernel_task_release(v, pid) < 0)
            process_task_remove(p, v);
    bool self_thread = self && self != main && self->pid == pid;
    if (self_thread) {  // a thread ending its process: it is destroyed last
        process_task_remove(p, self);
        self->pid = -1;
    }
    main->flags |= TASK_EXITING;
    if (p->parent == 0)
        kernel_task_release(main, pid);  // frees the record with the last task
    else
        kernel_task_detach(main, pid);   // an ended process until its parent collects it
    if (self_thread)
        kernel_task_destroy(self);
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
