// event.h - every task's mailbox of 16 event slots, and the timer record.
//
// A queue is copied from a constant template when its task is made and completed by its init
// operation, which puts one semaphore object (counts pending events) and one mutex object
// (guards the slots) on the owning process's object list. Repeats of an identical event
// (same number, type and value) are counted in one slot instead of stored twice. Signal
// delivery posts; the owning task takes.
#pragma once
#include <cstdint>
#include "kernel/sync.h"

namespace korvex {

struct kernel_task;
struct kernel_object;

constexpr int EVENT_SLOTS = 16;
constexpr uint32_t EVENT_FREE = 0;      // type of a free slot
constexpr uint32_t EVENT_SIGNAL = 1;    // a queued signal
constexpr uint32_t EVENT_BY_NUMBER = 16;  // taken only by a request for its number

// One event, one slot and one wait request share this record of ten words.
struct task_event {
    uint32_t payload0;
    uint32_t number;        // lower numbers are taken first; for signals the signal number
    uint32_t payload2, payload3, payload4;
    uint32_t type;          // EVENT_FREE, EVENT_SIGNAL, EVENT_BY_NUMBER
    uint32_t payload6;
    uint32_t value;         // part of the identity
    uint32_t count;         // in a slot: identical posts pending
    const uint32_t *mask;   // in a request: two mask words, or NULL for any number
};
static_assert(sizeof(task_event) == 40, "ten words");

struct event_queue {
    event_queue *self;
    int (*init)(kernel_object **owner, event_queue *q);
    int (*destroy)(event_queue *q);
    int (*post)(kernel_task *t, const task_event *ev);
    int (*wait)(task_event *request);
    int (*timed_wait)(task_event *request, int mode, const kernel_timespec *time);
    // --- set by init; the slots are guarded by the mutex object
    kernel_object **owner;  // the owning process's object list
    kernel_object *sem;
    kernel_object *mutex;
    task_event slots[EVENT_SLOTS];
};

// self points at the template, the operations are set, everything else is 0.
extern const event_queue event_queue_template;

// Copies the template into q, sets self and owner, makes the semaphore (count 0) and then the
// mutex object on *owner. 0, or -1 for a NULL queue or when an object cannot be made (an
// object made before the failure stays listed).
int event_queue_init(kernel_object **owner, event_queue *q);
// Destroys the two objects on the owner list; pending events are dropped. 0, -1 for NULL.
int event_queue_destroy(event_queue *q);
// Puts ev into t's queue and posts its semaphore. 0; -1 for a NULL task or a full queue.
int event_queue_post(kernel_task *t, const task_event *ev);
// Serve the calling task's own queue: wait for an event, then take by number (request type
// EVENT_BY_NUMBER) or the first allowed by the request's mask. 0, or -1 when the wait was
// broken (error 27), timed out (error 10) or nothing matched (one count is used up then).
int event_queue_wait(task_event *request);
int event_queue_timed_wait(task_event *request, int mode, const kernel_timespec *time);

// The slot walks, under the queue's mutex: 0, or -1 (full / nothing suitable).
int event_queue_put(event_queue *q, const task_event *ev);
int event_queue_take_first(event_queue *q, task_event *request);
int event_queue_take_number(event_queue *q, task_event *request);

// ---- timers: the record inside a kind-3 kernel object. No call arms one: a timer is made,
// listed and deleted, and never fires.
constexpr uint8_t TIMER_CLOCK_REALTIME = 1;  // the only clock id accepted

struct kernel_timer {
    cyg_handle_t alarm;    // meaningful only while attached
    uint8_t attached;      // set while a platform alarm exists
    uint8_t clock_id;
    uint32_t notify[5];    // notification record, copied
    uint32_t state[5];     // timer state: 0 at creation, read and set by no call
    uint8_t state_flag;
    cyg_alarm alarm_object;  // room for the platform alarm
};

// The notification used when the caller gives none: signal 2 (ALRM).
extern const uint32_t timer_default_notify[5];

// Fills the timer record in o's storage. 0, or -1 for a NULL object or a clock id other than 1.
int kernel_timer_create(uint8_t clock_id, const uint32_t *notify, kernel_object *o);
// -1 for a NULL object or one without a platform alarm; else disables and deletes the alarm.
int kernel_timer_delete(kernel_object *o);

}  // namespace korvex
