// events.cpp - the per-task event queue: posting, counting repeats, taking by mask or number.
//
// Put walks the slots from 0: the first free slot takes the event, unless an identical event
// (number, type, value) comes first, whose count is raised instead. Take picks the lowest
// event number the request's mask allows (the lower slot on equal numbers). The semaphore
// object counts accepted posts; the mutex object guards the slot walks.
#include <cstring>
#include "kernel/event.h"
#include "kernel/object.h"
#include "kernel/task.h"

namespace korvex {

// The template points self at itself and carries the five operation pointers. Init copies it whole
// and then repoints self, so every queue's self names its own record.
const event_queue event_queue_template = {
    const_cast<event_queue *>(&event_queue_template), event_queue_init, event_queue_destroy, event_queue_post,
    event_queue_wait, event_queue_timed_wait, nullptr, nullptr, nullptr, {},
};

int event_queue_init(kernel_object **owner, event_queue *q) {
    if (!q)
        return -1;
    *q = event_queue_template;
    q->self = q;
    q->owner = owner;
    object_args none{};
    // The semaphore is made with zeroed arguments, which starts it at count 0, so the first wait
    // blocks until a post. If the mutex creation below fails, q->sem stays set and the semaphore
    // stays listed on the owner.
    q->sem = kernel_object_create(owner, kernel_object_kind::semaphore, OBJECT_POOLED, nullptr, &none);
    if (!q->sem)
        return -1;
    q->mutex = kernel_object_create(owner, kernel_object_kind::mutex, OBJECT_POOLED, nullptr, nullptr);
    if (!q->mutex)
        return -1;
    // The template copy already zeroed the slots. A type of 0 (EVENT_FREE) is what put treats as
    // an empty slot.
    for (task_event &s : q->slots)
        s.type = s.value = s.count = 0;
    return 0;
}

int event_queue_destroy(event_queue *q) {
    if (!q)
        return -1;
    // Each object is destroyed only if it was made, so a queue whose init stopped halfway can
    // still be destroyed.
    if (q->sem)
        kernel_object_destroy(q->owner, q->sem);
    if (q->mutex)
        kernel_object_destroy(q->owner, q->mutex);
    // With sem NULL, event_queue_post and both waits return -1 for this task.
    q->sem = q->mutex = nullptr;
    return 0;
}

static bool identical(const task_event &a, const task_event &b) {
    return a.number == b.number && a.type == b.type && a.value == b.value;
}

// The walk stops at whichever comes first, a free slot or an identical event. So an identical
// event sitting above a slot freed by an earlier take gets a new slot instead of a count. Example:
// slot 0 holds signal 5 and slot 1 is free. Posting signal 5 raises slot 0 to count 2; posting
// signal 7 fills slot 1 with count 1. With 16 other events stored, r stays -1.
int event_queue_put(event_queue *q, const task_event *ev) {
    if (kernel_mutex_lock(object_mutex(q->mutex)) < 0)
        return -1;
    int r = -1;
    for (task_event &s : q->slots) {
        if (s.type == EVENT_FREE) {
            s = *ev;
            // The caller's count is replaced, because a new slot always starts at one pending
            // post.
            s.count = 1;
            r = 0;
            break;
        }
        if (identical(s, *ev)) {
            s.count++;
            r = 0;
            break;
        }
    }
    kernel_mutex_unlock(object_mutex(q->mutex));
    return r;
}

int event_queue_post(kernel_task *t, const task_event *ev) {
    if (!t || !t->events.sem)
        return -1;
    if (event_queue_put(&t->events, ev) < 0)
        return -1;
    // The semaphore is posted only after put succeeded, so its count equals the pending posts,
    // repeats included. Three identical posts leave one slot at count 3 and the semaphore at 3.
    return kernel_sem_post(&object_sem(t->events.sem)->sem);
}

// Numbers 1..32 use bits 0..31 of mask[0], and numbers 32..63 use bits 0..31 of mask[1]. Example:
// signal 5 needs 0x10 in mask[0], and number 40 needs bit 8 of mask[1]. Number 0 passes only a
// NULL mask.
static bool mask_allows(const uint32_t *mask, uint32_t n) {
    if (!mask)
        return true;
    if (n >= 1 && n <= 32 && (mask[0] & (1u << (n - 1))))
        return true;
    return n >= 32 && n < 64 && (mask[1] & (1u << (n - 32)));
}

// Copies slot s over the request and counts it down, freeing it with its last count.
static void take_slot(task_event &s, task_event *request) {
    *request = s;
    // Each take uses up one post, so a slot with count 3 serves three takes before it is free.
    if (--s.count == 0)
        s.type = EVENT_FREE;
}

int event_queue_take_first(event_queue *q, task_event *request) {
    if (kernel_mutex_lock(object_mutex(q->mutex)) < 0)
        return -1;
    task_event *best = nullptr;
    for (task_event &s : q->slots)
        if (s.type != EVENT_FREE && s.type != EVENT_BY_NUMBER && s.number < 63 &&
            mask_allows(request->mask, s.number) && (!best || s.number < best->number))
            best = &s;
    if (best)
        take_slot(*best, request);
    kernel_mutex_unlock(object_mutex(q->mutex));
    return best ? 0 : -1;
}

int event_queue_take_number(event_queue *q, task_event *request) {
    if (kernel_mutex_lock(object_mutex(q->mutex)) < 0)
        return -1;
    task_event *found = nullptr;
    for (task_event &s : q->slots)  // the highest-numbered matching slot
        if (s.type == EVENT_BY_NUMBER && s.number == request->number)
            found = &s;
    if (found)
        take_slot(*found, request);
    kernel_mutex_unlock(object_mutex(q->mutex));
    return found ? 0 : -1;
}

static int take(event_queue *q, task_event *request) {
    // The request's type chooses the walk: an EVENT_BY_NUMBER request sees only by-number slots,
    // and any other request sees only the rest.
    return request->type == EVENT_BY_NUMBER ? event_queue_take_number(q, request)
                                            : event_queue_take_first(q, request);
}

int event_queue_wait(task_event *request) {
    kernel_task *t = kernel_current_task();
    if (!t || !t->events.sem || !request)
        return -1;
    // The wait uses up one post before the walk, even when the walk then finds nothing the request
    // accepts.
    if (kernel_sem_wait(&object_sem(t->events.sem)->sem) < 0)
        return -1;
    return take(&t->events, request);
}

int event_queue_timed_wait(task_event *request, int mode, const kernel_timespec *time) {
    kernel_task *t = kernel_current_task();
    if (!t || !t->events.sem || !request)
        return -1;
    // mode and time go unchanged to kernel_sem_timedwait. A timeout or a broken wait returns
    // before any slot is touched.
    if (kernel_sem_timedwait(&object_sem(t->events.sem)->sem, mode, time) < 0)
        return -1;
    return take(&t->events, request);
}

// ---------------------------------------------------------------- timers
const uint32_t timer_default_notify[5] = {0, 2, 0, 0, 0};

int kernel_timer_create(uint8_t clock_id, const uint32_t *notify, kernel_object *o) {
    if (!o || clock_id != TIMER_CLOCK_REALTIME)
        return -1;
    kernel_timer *tm = object_timer(o);
    // The notification record is copied into the object, and NULL selects timer_default_notify.
    memcpy(tm->notify, notify ? notify : timer_default_notify, sizeof tm->notify);
    tm->attached = 0;
    tm->clock_id = clock_id;
    memset(tm->state, 0, sizeof tm->state);
    tm->state_flag = 0;
    return 0;
}

int kernel_timer_delete(kernel_object *o) {
    if (!o || !object_timer(o)->attached)
        return -1;
    kernel_timer *tm = object_timer(o);
    // The alarm is disabled before it is deleted. Clearing attached makes a repeated delete return
    // -1.
    cyg_alarm_disable(tm->alarm);
    cyg_alarm_delete(tm->alarm);
    tm->attached = 0;
    return 0;
}

}  // namespace korvex
