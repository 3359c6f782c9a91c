// task_list.cpp - the list of every task, task ids, and finding the calling task.
//
// Ids run 1, 2 ... 1024, then 0, 1 ...; an id still held by a listed task is skipped. The list
// is newest first, read under the scheduler lock.
#include "kernel/task.h"

namespace korvex {

kernel_task *task_list;
uint32_t task_id_counter;

constexpr uint32_t TASK_ID_LAST = 1024;

int task_list_insert(kernel_task *t) {
    if (!t)
        return -1;
    cyg_scheduler_lock();
    t->list_prev = nullptr;
    t->list_next = task_list;
    if (task_list)
        task_list->list_prev = t;
    task_list = t;
    cyg_scheduler_unlock();
    return 0;
}

int task_list_remove(kernel_task *t) {
    if (!t)
        return -1;
    cyg_scheduler_lock();
    if (t->list_prev)
        t->list_prev->list_next = t->list_next;
    else if (task_list == t)
        task_list = t->list_next;
    if (t->list_next)
        t->list_next->list_prev = t->list_prev;
    t->list_next = t->list_prev = nullptr;
    cyg_scheduler_unlock();
    return 0;
}

static void id_advance() { task_id_counter = task_id_counter <= TASK_ID_LAST - 1 ? task_id_counter + 1 : 0; }

static bool id_in_use(uint32_t id) {
    for (kernel_task *k = task_list; k; k = k->list_next)
        if (k->id == id)
            return true;
    return false;
}

int kernel_task_id_alloc(kernel_task *t) {
    t->list_next = t->list_prev = t->next_in_process = nullptr;
    t->held_entry = -1;
    id_advance();
    for (uint32_t retries = 0; id_in_use(task_id_counter);) {
        id_advance();
        if (++retries > TASK_ID_LAST)
            return -1;
    }
    t->id = task_id_counter;
    return 0;
}

uint32_t kernel_task_register(kernel_task *t) {
    cyg_scheduler_lock();
    kernel_task_id_alloc(t);
    task_list_insert(t);
    cyg_scheduler_unlock();
    return t->id;
}

}  // namespace korvex
