// cpu_sync.cpp - mutexes with priority inheritance and counting semaphores.
//
// A mutex is handed over by unlock to its best waiter; a broken wait (release) reports false.
// Taking a free mutex nobody waits for, and giving back the latest one taken when nobody waits,
// are inline (rtos.h); the rest comes here.
// A post goes straight to the best waiter when there is one, else it counts.
#include <new>
#include "cpu_internal.h"

// A thread's priority is always its base or the best of its mutexes' waiters, so a mutex
// without waiters changes nothing when it is taken or given back.
static void take(cyg_mutex_t *m, cyg_thread *t) {
    m->owner = t;
    m->held_next = t->held;
    t->held = m;
    if (m->q.head)
        cpu_pi_recompute(t);
}

void cyg_mutex_init(cyg_mutex_t *m) {
    new (m) cyg_mutex_t();
    m->q.mutex = m;
}

cyg_bool_t cpu_mutex_lock_slow(cyg_mutex_t *m) {
    cyg_thread *self = g_cpu.cur;
    if (!m->owner) {  // left without owner, with waiters, by a deleted thread
        take(m, self);
        return true;
    }
    if (m->owner == self)
        cpu_fatal("mutex locked twice by its owner");
    return cpu_block_on(&m->q, 0) == cpu_wake::ok;
}

cyg_bool_t cyg_mutex_trylock(cyg_mutex_t *m) {
    cpu_poll(1000);
    if (m->owner)
        return false;
    take(m, g_cpu.cur);
    return true;
}

void cpu_mutex_unlock_slow(cyg_mutex_t *m) {
    cyg_thread *o = m->owner;
    if (!o)
        return;
    for (cyg_mutex_t **pp = &o->held; *pp; pp = &(*pp)->held_next)
        if (*pp == m) {
            *pp = m->held_next;
            break;
        }
    m->owner = nullptr;
    if (cyg_thread *w = m->q.head) {
        cpu_pi_recompute(o);  // drop what was inherited through m
        cpu_wake_thread(w, cpu_wake::ok);
        take(m, w);
    }
    cpu_point();
}

void cyg_mutex_release(cyg_mutex_t *m) {
    while (m->q.head)
        cpu_wake_thread(m->q.head, cpu_wake::broken);
    cpu_point();
}

void cyg_mutex_destroy(cyg_mutex_t *) {}

void cyg_semaphore_init(cyg_sem_t *s, cyg_uint32 v) {
    new (s) cyg_sem_t();
    s->count = v;
}

void cyg_semaphore_post(cyg_sem_t *s) {
    if (s->q.head)
        cpu_wake_thread(s->q.head, cpu_wake::ok);
    else
        s->count++;
    cpu_point();
}

cyg_bool_t cyg_semaphore_wait(cyg_sem_t *s) {
    cpu_point();
    if (s->count) {
        s->count--;
        return true;
    }
    return cpu_block_on(&s->q, 0) == cpu_wake::ok;
}

cyg_bool_t cyg_semaphore_trywait(cyg_sem_t *s) {
    cpu_poll(1000);  // a polling call costs virtual time
    if (s->count) {
        s->count--;
        return true;
    }
    return false;
}

cyg_bool_t cyg_semaphore_timed_wait(cyg_sem_t *s, cyg_tick_count_t abstime) {
    cpu_point();
    if (s->count) {
        s->count--;
        return true;
    }
    if (abstime <= g_cpu.tick) {  // 0, or a time already past: poll once
        cpu_poll(1000);
        return false;
    }
    return cpu_block_on(&s->q, abstime) == cpu_wake::ok;
}

void cyg_semaphore_peek(cyg_sem_t *s, int *count) { *count = (int)s->count; }

void cyg_semaphore_destroy(cyg_sem_t *) {}
