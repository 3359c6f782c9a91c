// cpu_sched.cpp - threads and the scheduler of the emulated CPU.
//
// Threads are coroutines; cpu_point() is the only place where one loses the CPU to another
// (besides blocking). pick() chooses the ready thread of the numerically lowest priority; among
// equals the running one keeps the CPU, else the one ready longest. While the start-up context
// runs, no kernel thread is picked: only it or the idle thread.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include "cpu_internal.h"

cpu_state g_cpu;
static const size_t MIN_STACK = CPU_MIN_STACK;
static const size_t GUARD = 4096;

void cpu_fatal(const char *what) {
    fprintf(stderr, "cpu: %s\n", what);
    abort();
}

static void *stack_alloc(size_t size) {  // a PROT_NONE guard page below: overflow faults
    char *p = (char *)mmap(nullptr, size + GUARD, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        cpu_fatal("no memory for a thread stack");
    mprotect(p, GUARD, PROT_NONE);
    return p + GUARD;
}

static void stack_free(void *lo, size_t size) {
    stack_unregister(lo);
    munmap((char *)lo - GUARD, size + GUARD);
}

// ---------------------------------------------------------------- wait queues, priorities
static void q_insert(cpu_waitq *q, cyg_thread *t) {  // priority order, FIFO among equals
    cyg_thread **pp = &q->head;
    while (*pp && (*pp)->prio <= t->prio)
        pp = &(*pp)->wq_next;
    t->wq_next = *pp;
    *pp = t;
    t->waitq = q;
}

static void q_remove(cyg_thread *t) {
    if (!t->waitq)
        return;
    for (cyg_thread **pp = &t->waitq->head; *pp; pp = &(*pp)->wq_next)
        if (*pp == t) {
            *pp = t->wq_next;
            break;
        }
    t->wq_next = nullptr;
    t->waitq = nullptr;
}

bool cpu_is_ready(const cyg_thread *t) { return !t->sleeping && t->suspend == 0 && !t->exited; }

// Only a thread of better priority than the running one takes the CPU at a preemption point
// (among equals the running one keeps it), so only such a thread asks for a reschedule.
static void note_ready(cyg_thread *t) {
    t->ready_seq = ++g_cpu.seq;
    if (!g_cpu.cur || t->prio < g_cpu.cur->prio)
        g_cpu.need_resched = true;
}

static void set_prio(cyg_thread *t, int p) {
    if (t->prio == p)
        return;
    t->prio = p;
    g_cpu.need_resched = true;
    if (cpu_waitq *q = t->waitq) {  // requeue; propagate along a chain of mutex owners
        q_remove(t);
        q_insert(q, t);
        if (q->mutex && q->mutex->owner)
            cpu_pi_recompute(q->mutex->owner);
    }
}

// Priority inheritance: a mutex owner runs at the best priority of its waiters.
void cpu_pi_recompute(cyg_thread *t) {
    int p = t->base_prio;
    for (cyg_mutex_t *m = t->held; m; m = m->held_next)
        if (m->q.head && m->q.head->prio < p)
            p = m->q.head->prio;
    set_prio(t, p);
}

void cpu_wake_thread(cyg_thread *t, cpu_wake reason) {
    cpu_waitq *q = t->waitq;
    q_remove(t);
    t->sleeping = false;
    t->timeout = 0;
    t->wake = reason;
    if (q && q->mutex && q->mutex->owner)
        cpu_pi_recompute(q->mutex->owner);
    if (cpu_is_ready(t))
        note_ready(t);
}

// ---------------------------------------------------------------- picking and switching
static bool eligible(const cyg_thread *t) {
    if (!cpu_is_ready(t))
        return false;
    return !g_cpu.startup || t == g_cpu.startup || t == g_cpu.idle;
}

static cyg_thread *pick(bool cur_wins_ties) {
    cyg_thread *cur = g_cpu.cur;
    cyg_thread *best = nullptr;
    for (cyg_thread *t = g_cpu.threads; t; t = t->all_next) {
        if (!eligible(t))
            continue;
        if (!best || t->prio < best->prio) {
            best = t;
        } else if (t->prio == best->prio) {
            if (cur_wins_ties && t == cur)
                best = t;
            else if (!(cur_wins_ties && best == cur) && t->ready_seq < best->ready_seq)
                best = t;
        }
    }
    return best;
}

static void reap() {
    while (cyg_thread *z = g_cpu.zombies) {
        g_cpu.zombies = z->zombie_next;
        if (z->host_stack)
            stack_free(z->stack_base, z->stack_size);
    }
}

void cpu_switch_to(cyg_thread *next) {
    cyg_thread *prev = g_cpu.cur;
    if (next == prev)
        return;
    prev->saved_sched_lock = g_cpu.sched_lock;  // lock and interrupt nesting belong to the thread
    prev->saved_irq_off = g_cpu.irq_off;
    prev->saved_frame = &prev->ctx;
    g_cpu.cur = next;
    g_cpu.switches++;
    frame_switch(&prev->ctx, &next->ctx);  // returns when prev is switched back in
    g_cpu.sched_lock = prev->saved_sched_lock;
    g_cpu.irq_off = prev->saved_irq_off;
    prev->saved_frame = nullptr;
    reap();
}

void cpu_reschedule(bool cur_wins_ties) {
    g_cpu.need_resched = false;
    cyg_thread *next = pick(cur_wins_ties);
    if (!next)
        cpu_fatal("nothing runnable");
    if (next != g_cpu.cur)
        cpu_switch_to(next);
}

// The deferred routines of the interrupts just serviced run before the time moves on, as on
// the part, where they follow their service routines at once: a time that moved first (the
// catch-up after the host held the CPU) could expire a wait the routine was about to end.
void cpu_service_point() {
    if (g_cpu.irq_off == 0 && cpu_irq_is_due())
        cpu_service_irqs();
    if (g_cpu.sched_lock == 0) {
        if (g_cpu.dsr_pending)
            cpu_run_dsrs();
        if (g_cpu.irq_off == 0)
            cpu_service_time(false);
        if (g_cpu.need_resched)
            cpu_reschedule(true);
    }
}

cpu_wake cpu_block_on(cpu_waitq *q, uint64_t abs_timeout) {
    cyg_thread *self = g_cpu.cur;
    if (!g_cpu.started || self == &g_cpu.host || self == g_cpu.idle)
        cpu_fatal("blocking outside a thread");
    if (g_cpu.sched_lock > 0)
        cpu_fatal("blocking with the scheduler locked");
    self->sleeping = true;
    self->wake = cpu_wake::none;
    self->timeout = abs_timeout;
    if (q) {
        q_insert(q, self);
        if (q->mutex && q->mutex->owner)
            cpu_pi_recompute(q->mutex->owner);
    }
    cpu_reschedule(true);  // always switches: self is not ready
    return self->wake;
}

// ---------------------------------------------------------------- idle thread
static void idle_entry(cyg_addrword_t) {
    for (;;) {
        cpu_point();
        if (cpu_irq_is_due())
            continue;
        uint64_t next = cpu_next_event();
        if (!g_cpu.realtime) {
            if (next != CPU_NO_EVENT) {  // jump: nothing to wait for
                cpu_jump(next);
                continue;
            }
            if (g_cpu.io_sources.load() > 0) {
                cpu_io_wait(CPU_NO_EVENT);
                continue;
            }
        } else if (next != CPU_NO_EVENT || g_cpu.io_sources.load() > 0) {
            cpu_io_wait(cpu_idle_deadline_ns());  // the next event's exact time, or I/O
            cpu_service_time(true);  // the clock as the sleep left it: what fell due runs
            continue;
        }
        cpu_switch_to(&g_cpu.host);  // quiescent: nothing can ever happen again
    }
}

// ---------------------------------------------------------------- threads
static void thread_tramp(void *p) {
    cyg_thread *t = (cyg_thread *)p;
    g_cpu.sched_lock = 0;
    g_cpu.irq_off = 0;
    t->saved_frame = nullptr;
    reap();
    if (g_cpu.trace_threads)
        fprintf(stderr, "cpu: thread \"%s\" starts at %.3f ms\n", t->name, cpu_now_ns() / 1e6);
    t->entry(t->arg);
    cyg_thread_exit();
}

static void init_context(cyg_thread *t) {
    frame_set_call(&t->ctx, thread_tramp, t, (char *)t->stack_base + t->stack_size,
                   t->stack_base, t->stack_size);
}

void cyg_thread_create(cyg_addrword_t prio, cyg_thread_entry_t *entry, cyg_addrword_t data,
                       const char *name, void *stack, cyg_uint32 size, cyg_handle_t *handle,
                       cyg_thread *t) {
    new (t) cyg_thread();
    t->name = name ? name : "";
    t->entry = entry;
    t->arg = data;
    t->base_prio = t->prio = (int)prio;
    if (stack && size >= MIN_STACK) {
        t->stack_base = stack;
        t->stack_size = size;
    } else {  // the firmware's stack sizes are too small for host library code
        t->stack_size = size > MIN_STACK ? size : MIN_STACK;
        t->stack_base = stack_alloc(t->stack_size);
        t->host_stack = true;
    }
    init_context(t);
    cyg_thread **pp = &g_cpu.threads;
    while (*pp)
        pp = &(*pp)->all_next;
    *pp = t;
    *handle = (cyg_handle_t)t;
}

void cyg_thread_resume(cyg_handle_t h) {
    cyg_thread *t = (cyg_thread *)h;
    if (t->deleted)
        return;
    if (t->exited) {  // resume restarts an exited thread
        t->exited = t->sleeping = false;
        t->suspend = 0;
        init_context(t);
        note_ready(t);
    } else if (t->suspend > 0 && --t->suspend == 0 && !t->sleeping) {
        note_ready(t);
    }
    cpu_point();
}

void cyg_thread_suspend(cyg_handle_t h) {
    ((cyg_thread *)h)->suspend++;
    g_cpu.need_resched = true;  // a self-suspend takes effect at the next unlock
    cpu_point();
}

void cyg_thread_exit() {
    cyg_thread *self = g_cpu.cur;
    self->exited = true;
    self->saved_frame = nullptr;
    g_cpu.sched_lock = 0;
    cyg_thread *next = pick(true);
    if (!next)
        cpu_fatal("nothing runnable");
    g_cpu.cur = next;
    g_cpu.switches++;
    frame_resume(&next->ctx);  // this stack is dead from here on
}

cyg_bool_t cyg_thread_delete(cyg_handle_t h) {
    cyg_thread *t = (cyg_thread *)h;
    if (t->deleted)
        return false;
    for (cyg_thread **pp = &g_cpu.threads; *pp; pp = &(*pp)->all_next)
        if (*pp == t) {
            *pp = t->all_next;
            break;
        }
    t->deleted = true;
    t->zombie_next = g_cpu.zombies;  // the stack is freed once off the CPU
    g_cpu.zombies = t;
    if (t == g_cpu.cur)
        cyg_thread_exit();
    cpu_waitq *q = t->waitq;
    q_remove(t);
    if (q && q->mutex && q->mutex->owner)
        cpu_pi_recompute(q->mutex->owner);
    for (cyg_mutex_t *m = t->held; m; m = m->held_next)
        m->owner = nullptr;  // a deleted owner leaves its mutexes free
    t->exited = true;
    t->sleeping = false;
    reap();
    cpu_point();
    return true;
}

cyg_priority_t cyg_thread_get_priority(cyg_handle_t h) { return ((cyg_thread *)h)->prio; }

void cyg_thread_set_priority(cyg_handle_t h, cyg_priority_t p) {
    cyg_thread *t = (cyg_thread *)h;
    t->base_prio = p;
    cpu_pi_recompute(t);
    cpu_point();
}

cyg_addrword_t cyg_thread_get_data(int index) {
    if (index < 0 || index >= CPU_THREAD_DATA_WORDS || !g_cpu.cur)
        return 0;
    return g_cpu.cur->data[index];
}

void cyg_thread_set_data(int index, cyg_addrword_t value) {
    if (index >= 0 && index < CPU_THREAD_DATA_WORDS && g_cpu.cur)
        g_cpu.cur->data[index] = value;
}

void cyg_thread_delay(cyg_tick_count_t n) {
    cpu_point();
    if (n)
        cpu_block_on(nullptr, g_cpu.tick + n);
}

void cyg_thread_release(cyg_handle_t h) {
    cyg_thread *t = (cyg_thread *)h;
    if (t->sleeping)
        cpu_wake_thread(t, cpu_wake::broken);
    cpu_point();
}

void cyg_thread_yield() {
    g_cpu.cur->ready_seq = ++g_cpu.seq;
    if (g_cpu.sched_lock == 0)
        cpu_reschedule(false);
}

// ---------------------------------------------------------------- scheduler lock
void cyg_scheduler_lock() { g_cpu.sched_lock++; }

void cyg_scheduler_unlock() {
    if (g_cpu.sched_lock > 0 && --g_cpu.sched_lock == 0)
        cpu_point();
}

int cyg_scheduler_read_lock() { return g_cpu.sched_lock; }

// ---------------------------------------------------------------- host control
static void startup_entry(cyg_addrword_t hook) {
    ((void (*)())hook)();
    g_cpu.startup = nullptr;  // kernel threads may run from now on
    g_cpu.need_resched = true;
    cyg_thread_exit();
}

static void make_idle() {
    static cyg_thread idle;
    static cyg_handle_t ih;
    if (g_cpu.idle)
        return;
    cyg_thread_create(CPU_LOWEST_PRIORITY + 1, idle_entry, 0, "idle", nullptr, 0, &ih, &idle);
    g_cpu.idle = &idle;
    cyg_thread_resume(ih);
}

void cpu_start(void (*user_start)()) {
    static cyg_thread st;
    static cyg_handle_t sh;
    make_idle();
    if (user_start) {
        cyg_thread_create(0, startup_entry, (cyg_addrword_t)user_start, "startup", nullptr, 0,
                          &sh, &st);
        st.startup = true;
        g_cpu.startup = &st;
        st.prio = st.base_prio = -1;  // above every kernel thread
        cyg_thread_resume(sh);
    }
    cpu_run();
}

// A trace for whoever runs an image by hand or from a test: which threads the firmware starts
// (a program's main task is named after its command line).
static bool trace_wanted(const char *what) {
    const char *s = getenv("KORVEX_TRACE");
    return s && strstr(s, what);
}

void cpu_run() {
    g_cpu.trace_threads = trace_wanted("threads");
    make_idle();
    host_stack_note_current();
    g_cpu.cur = &g_cpu.host;
    g_cpu.started = true;
    cpu_time_init();
    cpu_reschedule(true);  // returns when the idle thread hands back, or on cpu_stop
    g_cpu.started = false;
}

void cpu_stop() { cpu_switch_to(&g_cpu.host); }

void cpu_reset() {
    if (g_cpu.started)
        cpu_fatal("cpu_reset while running");
    for (cyg_thread *t = g_cpu.threads; t; t = t->all_next)
        if (t->host_stack)
            stack_free(t->stack_base, t->stack_size);
    reap();
    g_cpu.threads = nullptr;
    g_cpu.idle = nullptr;
    g_cpu.startup = nullptr;
    g_cpu.cur = nullptr;
    g_cpu.need_resched = false;
    g_cpu.sched_lock = g_cpu.irq_off = 0;
    g_cpu.tick = g_cpu.sub_ns = g_cpu.seq = g_cpu.switches = 0;
    g_cpu.irq_latched = 0;
    g_cpu.irq_lines = 0;
    g_cpu.irq_masked = g_cpu.dsr_pending = 0;
    g_cpu.sub_shared = -1;
    g_cpu.sub_lines = g_cpu.sub_masked = 0;
    for (auto &v : g_cpu.vec)
        v = nullptr;
    g_cpu.alarms = nullptr;
    g_cpu.timers = nullptr;
    g_cpu.timer_due = CPU_NO_EVENT;
    g_cpu.exc_handler = nullptr;
    g_cpu.exc_data = 0;
}

uint64_t cpu_switch_count() { return g_cpu.switches; }
