// syscall_object.cpp - the handlers of the mutex, condition, timer and semaphore calls.
//
// Objects go on the object list of the caller's process. An object named by the caller for
// destruction must be on that list: a pointer to anything else (another process's object, a
// stale or made-up address) is refused with error 28 instead of corrupting a list.
#include "kernel/errors.h"
#include "kernel/object.h"
#include "kernel/process.h"
#include "kernel/syscall_args.h"
#include "kernel/syscall_handlers.h"

namespace korvex {

static kernel_object **caller_objects(int16_t pid) {
    kernel_process *p = kernel_process_get(pid);
    return p ? &p->objects : nullptr;
}

static bool listed(kernel_object *const *list, const kernel_object *o) {
    for (const kernel_object *k = *list; k; k = k->next)
        if (k == o)
            return true;
    return false;
}

// Destroys o when it is on the caller's list: 0, else -1 with error 28.
static int destroy_listed(int16_t pid, kernel_object *o) {
    kernel_object **list = caller_objects(pid);
    if (!list || !o || !listed(list, o)) {
        kernel_error_record(ERR_INVAL);
        return -1;
    }
    kernel_object_destroy(list, o);
    return 0;
}

// Mutexes and condition variables are both kernel mutex objects.
static int object_word_init(kernel_task *t, int16_t pid, args_object_word *a) {
    kernel_object **list = caller_objects(pid);
    int r = 0;
    cyg_scheduler_lock();
    if (!a->word || !list) {
        kernel_error_record(ERR_INVAL);
        r = -1;
    } else if (!*a->word) {  // a word that holds an object already is left alone
        kernel_object *o = kernel_object_create(list, kernel_object_kind::mutex, OBJECT_POOLED,
                                                nullptr, nullptr);
        if (o)
            *a->word = o;
        else {
            kernel_error_record(ERR_NOMEM);
            r = -1;
        }
    }
    cyg_scheduler_unlock();
    a->result = r;
    syscall_done(t);
    return 0;
}

static int object_word_destroy(kernel_task *t, int16_t pid, args_object_word *a) {
    int r = 0;
    cyg_scheduler_lock();
    if (a->word && *a->word) {
        r = destroy_listed(pid, *a->word);
        if (r == 0)
            *a->word = nullptr;
    }
    cyg_scheduler_unlock();
    a->result = r;
    syscall_done(t);
    return 0;
}

int _syscall_pthread_mutex_init(kernel_task *t, int16_t pid, void *block) {
    return object_word_init(t, pid, (args_object_word *)block);
}

int _syscall_pthread_mutex_destroy(kernel_task *t, int16_t pid, void *block) {
    return object_word_destroy(t, pid, (args_object_word *)block);
}

int _syscall_pthread_cond_init(kernel_task *t, int16_t pid, void *block) {
    return object_word_init(t, pid, (args_object_word *)block);
}

int _syscall_pthread_cond_destroy(kernel_task *t, int16_t pid, void *block) {
    return object_word_destroy(t, pid, (args_object_word *)block);
}

int _syscall_timer_create(kernel_task *t, int16_t pid, void *block) {
    args_timer_create *a = (args_timer_create *)block;
    kernel_object **list = caller_objects(pid);
    object_args args{{a->clock_id & 0xFF, (uintptr_t)a->notify, (uintptr_t)a->handle}};
    kernel_object *o =
        list ? kernel_object_create(list, kernel_object_kind::timer, OBJECT_POOLED, nullptr, &args)
             : nullptr;
    if (!o)
        kernel_error_record(ERR_INVAL);
    a->result = o ? 0 : -1;
    syscall_done(t);
    return 0;
}

int _syscall_timer_delete(kernel_task *t, int16_t pid, void *block) {
    args_timer_delete *a = (args_timer_delete *)block;
    if (a->handle && *a->handle)
        destroy_listed(pid, *a->handle);  // the handle keeps its value
    syscall_done(t);
    return 0;
}

int _syscall_sem_init(kernel_task *t, int16_t pid, void *block) {
    args_sem_init *a = (args_sem_init *)block;
    int r = 0;
    if (a->flag == 0) {
        kernel_object **list = caller_objects(pid);
        object_args args{{a->initial, 0, 0}};
        if (!list || !a->record ||
            !kernel_object_create(list, kernel_object_kind::semaphore, OBJECT_CALLER_SEM, a->record, &args)) {
            kernel_error_record(ERR_INVAL);
            r = -1;
        }
    }
    a->result = r;
    syscall_done(t);
    return 0;
}

int _syscall_sem_destroy(kernel_task *t, int16_t pid, void *block) {
    args_sem_destroy *a = (args_sem_destroy *)block;
    a->result = destroy_listed(pid, a->record);
    syscall_done(t);
    return 0;
}

}  // namespace korvex
