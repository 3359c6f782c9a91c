// task.cpp - creating and destroying tasks, and the thread entry every task starts in.
//
// A task's memory (record, stack, thread object, kernel stack) comes from the kernel heap. A
// task that destroys itself is still running on that memory: it is put on the reap list, and
// whichever code runs next in another thread (the next creation or destruction) frees it; by
// then the platform has switched away from the dead thread for good.
#include <cstring>
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "kernel/task.h"
#include "ulib/syscalls.h"

namespace korvex {

static kernel_task *s_reap_list;  // self-destroyed tasks, linked through list_next

static void task_memory_free(kernel_task *t) {
    if (t->kstack) {
        stack_unregister(t->kstack);  // the trap registered it with the debugging tools
        cyg_heap_free(t->kstack);
    }
    cyg_heap_free(t->stack);
    cyg_heap_free(t->thread);
    cyg_heap_free(t);
}

void kernel_task_reap() {
    cyg_scheduler_lock();
    kernel_task *t = s_reap_list;
    s_reap_list = nullptr;
    cyg_scheduler_unlock();
    while (t) {
        kernel_task *next = t->list_next;
        task_memory_free(t);
        t = next;
    }
}

int kernel_task_create(kernel_task *t, const pthread_attr_t *params, task_entry_fn *entry,
                       void *argument) {
    if (!t)
        return -ERR_INVAL;
    kernel_task_reap();
    t->stack_size = params->stack_size;
    t->stack = (char *)params->stack;
    t->priority = params->priority;
    t->kind = params->kind;
    t->name = params->name ? params->name : TASK_DEFAULT_NAME;
    t->argument = argument;
    t->entry = entry;
    t->reserve = t->stack;
    t->pid = -1;
    t->handle = 0;
    t->thread = (cyg_thread *)cyg_heap_alloc(TASK_THREAD_SIZE);
    if (!t->thread)
        return -ERR_NOSLOT;
    kernel_sem_init(&t->handshake, 0, 0);
    kernel_task_register(t);
    t->kstack = (char *)cyg_heap_alloc(KERNEL_STACK_SIZE);
    if (!t->kstack) {  // a listed task without thread would pass for the start-up context
        task_list_remove(t);
        cyg_heap_free(t->thread);
        t->thread = nullptr;
        return -ERR_NOSLOT;
    }
    cyg_thread_create(t->priority, kernel_task_entry, (cyg_addrword_t)argument, t->name, t->stack,
                      t->stack_size, &t->handle, t->thread);
    kernel_sem_init(&t->wait_sem, 0, 0);
    t->thread->data[TASK_DATA_WORD] = (cyg_addrword_t)t;  // kernel_current_task
    cyg_thread_resume(t->handle);
    return 0;
}

int kernel_task_destroy(kernel_task *t) {
    if (!t || !t->handle)
        return 0;
    kernel_task_reap();
    bool self = t->handle == cyg_thread_self();
    cyg_interrupt_disable();
    cyg_scheduler_lock();
    task_list_remove(t);
    t->thread->data[TASK_DATA_WORD] = 0;  // no longer found as a task
    if (syscall_current_task == t)
        syscall_current_task = nullptr;
    cyg_interrupt_enable();
    vfs_task_forget(t);  // no driver may wake it any more; a lock it held goes back
    if (self && (t->flags & TASK_IN_CALL) && kernel_lock.owner == t->thread)
        kernel_mutex_unlock(&kernel_lock);
    kernel_sem_destroy(&t->handshake);
    kernel_sem_destroy(&t->wait_sem);
    if (self) {  // freed by the next reap, once this thread is off the CPU
        t->list_next = s_reap_list;
        s_reap_list = t;
        cyg_thread_delete(t->handle);  // does not return; resets the scheduler lock
    }
    // still locked: a released task must not run before it is deleted
    cyg_thread_release(t->handle);
    cyg_thread_delete(t->handle);
    cyg_scheduler_unlock();
    task_memory_free(t);
    return 0;
}

void kernel_task_entry(cyg_addrword_t) {
    kernel_task *t = kernel_current_task();
    if (!t)
        cyg_thread_exit();
    t->exit_value = t->entry(t->argument);
    if (t->pid >= 1) {
        args_thread a{t, 0};
        syscall_trap(SYS_PTHREAD_EXIT, &a);  // ends the thread, or the process of a main task
        for (;;)  // refused (the task is exiting): it stays stopped until it is released
            cyg_thread_suspend(t->handle);
    }
    kernel_task_destroy(t);
}

}  // namespace korvex
