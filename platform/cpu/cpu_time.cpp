// cpu_time.cpp - the 1 ms system clock, virtual and real time, alarms and ns timers.
//
// Virtual mode: the tick advances only when the idle thread jumps it to the next timer, or when
// busy threads have paid a whole tick in register accesses (cpu_poll). Real-time mode: the tick
// follows the monotonic wall clock, divided by KORVEX_TIME_SCALE, and between ticks the time
// goes on by what register accesses cost, as far as the wall clock has gone; preemption points
// read that clock when about 1% of a tick has passed by the time-stamp counter
// (CPU_CLOCK_READ_CYCLES).
//
// The ns timers count as events of the tick they fall in (rounded up) for the idle wait; in
// virtual mode the idle jump goes to a timer's exact time when it comes before the next tick
// event, and the ns the busy threads pay bring due timers on at their preemption points (in
// real time too, up to the wall clock).
#include <cstdlib>
#include <ctime>
#include "cpu_internal.h"

static cyg_clock s_rtc;

uint64_t cpu_wall_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

void cpu_time_init() {
    const char *s = getenv("KORVEX_TIME_SCALE");
    double scale = s ? atof(s) : 1.0;
    g_cpu.time_scale = scale > 0 ? scale : 1.0;
    g_cpu.wall_base_ns = cpu_wall_ns();
    g_cpu.tick_base = g_cpu.tick;
    double cycles = (double)CPU_CLOCK_READ_CYCLES * (g_cpu.time_scale < 1 ? g_cpu.time_scale : 1);
    g_cpu.clock_read_cycles = (uint64_t)cycles;
    g_cpu.clock_read_tsc = 0;  // the next point reads the clock
}

// ---------------------------------------------------------------- ns timers
static void timer_recompute() {
    uint64_t due = CPU_NO_EVENT;
    for (cpu_timer *t = g_cpu.timers; t; t = t->next)
        if (t->armed && t->at_ns < due)
            due = t->at_ns;
    g_cpu.timer_due = due;
}

// Runs every timer due by now, earliest first; a timer set again for now runs again.
static void fire_timers() {
    g_cpu.sched_lock++;
    while (g_cpu.timer_due <= cpu_now_ns()) {
        cpu_timer *first = nullptr;
        for (cpu_timer *t = g_cpu.timers; t; t = t->next)
            if (t->armed && (!first || t->at_ns < first->at_ns))
                first = t;
        first->armed = false;
        timer_recompute();
        first->fn(first->ctx);
    }
    g_cpu.sched_lock--;
}

void cpu_timer_init(cpu_timer *t, void (*fn)(void *), void *ctx) {
    for (cpu_timer **pp = &g_cpu.timers; *pp; pp = &(*pp)->next)
        if (*pp == t) {
            *pp = t->next;
            break;
        }
    *t = cpu_timer{fn, ctx, 0, false, g_cpu.timers};
    g_cpu.timers = t;
    timer_recompute();
}

void cpu_timer_at(cpu_timer *t, uint64_t ns) {
    t->at_ns = ns;
    t->armed = true;
    timer_recompute();
}

void cpu_timer_stop(cpu_timer *t) {
    t->armed = false;
    timer_recompute();
}

// ---------------------------------------------------------------- the clock
uint64_t cpu_next_event() {
    uint64_t n = CPU_NO_EVENT;
    if (g_cpu.timer_due != CPU_NO_EVENT)
        n = (g_cpu.timer_due + CPU_NS_PER_TICK - 1) / CPU_NS_PER_TICK;
    for (cyg_thread *t = g_cpu.threads; t; t = t->all_next)
        if (t->sleeping && t->timeout && t->timeout < n)
            n = t->timeout;
    for (cyg_alarm *a = g_cpu.alarms; a; a = a->next)
        if (a->enabled && a->trigger < n)
            n = a->trigger;
    if (n != CPU_NO_EVENT && n <= g_cpu.tick)
        n = g_cpu.tick + 1;
    return n;
}

// The clock's deferred work at one tick: expired waits, then due alarms (scheduler locked).
static void fire_due() {
    uint64_t now = g_cpu.tick;
    for (cyg_thread *t = g_cpu.threads; t; t = t->all_next)
        if (t->sleeping && t->timeout && t->timeout <= now)
            cpu_wake_thread(t, cpu_wake::timeout);
    g_cpu.sched_lock++;
    for (cyg_alarm *a = g_cpu.alarms; a; a = a->next)
        if (a->enabled && a->trigger <= now) {
            if (a->interval)
                a->trigger += a->interval;
            else
                a->enabled = false;
            a->fn((cyg_handle_t)a, a->data);
        }
    g_cpu.sched_lock--;
    fire_timers();
}

// Moves the tick to n. In real time what register accesses have paid beyond the tick stays as
// far as it reaches past the new one, so that the time never steps back.
static void tick_to(uint64_t n) {
    uint64_t paid = g_cpu.tick * CPU_NS_PER_TICK + g_cpu.sub_ns, tick_ns = n * CPU_NS_PER_TICK;
    g_cpu.tick = n;
    if (g_cpu.realtime)
        g_cpu.sub_ns = paid > tick_ns ? paid - tick_ns : 0;
}

void cpu_advance_to(uint64_t target) {
    for (;;) {
        uint64_t n = cpu_next_event();
        if (n == CPU_NO_EVENT || n > target)
            break;
        tick_to(n);
        fire_due();
    }
    if (target > g_cpu.tick)
        tick_to(target);
}

// A counter that went back (another host core) counts as due.
bool cpu_clock_is_due() {
    return __builtin_ia32_rdtsc() - g_cpu.clock_read_tsc >= g_cpu.clock_read_cycles;
}

// Real-time mode: the scaled wall clock since the base, in ns and in whole ticks. A read
// restarts the time-stamp count after which preemption points read it again.
static uint64_t realtime_ns() {
    g_cpu.clock_read_tsc = __builtin_ia32_rdtsc();
    double ns = (double)(cpu_wall_ns() - g_cpu.wall_base_ns) / g_cpu.time_scale;
    return g_cpu.tick_base * CPU_NS_PER_TICK + (uint64_t)ns;
}

static uint64_t realtime_tick() { return realtime_ns() / CPU_NS_PER_TICK; }

// A preemption point calls this only when cpu_point_has_work (cpu_state.h) says so: work added
// here needs its condition there too.
void cpu_service_time() {
    if (g_cpu.realtime) {
        uint64_t t = realtime_tick();
        if (t > g_cpu.tick)
            cpu_advance_to(t);
    } else if (g_cpu.sub_ns >= CPU_NS_PER_TICK) {  // busy-polling threads pay for virtual time
        uint64_t add = g_cpu.sub_ns / CPU_NS_PER_TICK;
        g_cpu.sub_ns %= CPU_NS_PER_TICK;
        cpu_advance_to(g_cpu.tick + add);
    }
    if (g_cpu.timer_due <= cpu_now_ns())
        fire_timers();
}

void cpu_jump(uint64_t next_tick) {
    uint64_t t = g_cpu.timer_due;
    if (t == CPU_NO_EVENT || t / CPU_NS_PER_TICK >= next_tick) {
        g_cpu.sub_ns = 0;
        cpu_advance_to(next_tick);
        return;
    }
    if (t > cpu_now_ns()) {  // no tick event lies before it: only the clock moves
        if (t / CPU_NS_PER_TICK > g_cpu.tick) {
            g_cpu.sub_ns = 0;
            cpu_advance_to(t / CPU_NS_PER_TICK);
        }
        g_cpu.sub_ns = t - g_cpu.tick * CPU_NS_PER_TICK;
    }
    fire_timers();
}

// Wall-clock deadline (monotonic ns) of a tick in real-time mode.
uint64_t cpu_tick_deadline_ns(uint64_t tick) {
    return g_cpu.wall_base_ns + (uint64_t)((double)(tick - g_cpu.tick_base) * 1e6 * g_cpu.time_scale);
}

void cpu_set_realtime(bool on) {
    g_cpu.realtime = on;
    if (g_cpu.started)
        cpu_time_init();
}

bool cpu_is_realtime() { return g_cpu.realtime; }

uint64_t cpu_now_ns() {
    uint64_t tick_ns = g_cpu.tick * CPU_NS_PER_TICK, paid = tick_ns + g_cpu.sub_ns;
    if (!g_cpu.realtime)
        return paid;
    if (!g_cpu.started)
        return tick_ns;  // the wall clock's base is set when the CPU starts
    // Between ticks, register accesses pay for the time as in virtual mode, up to the wall
    // clock: a driver that polls a status bit where no tick is taken (interrupts disabled)
    // sees the model progress, never faster than the real line or card would. What was paid
    // beyond the wall clock is dropped, so that a host that holds the CPU thread for a while
    // never lets the time jump under a driver between two of its accesses.
    uint64_t wall = realtime_ns();
    if (paid > wall) {
        g_cpu.sub_ns = wall > tick_ns ? wall - tick_ns : 0;
        paid = tick_ns + g_cpu.sub_ns;
    }
    return paid;
}

void cpu_poll(uint32_t cost_ns) {
    g_cpu.sub_ns += cost_ns;
    if (g_cpu.irq_off == 0)
        cpu_point();
}

// ---------------------------------------------------------------- the kernel interface
cyg_handle_t cyg_real_time_clock() { return (cyg_handle_t)&s_rtc; }

void cyg_clock_to_counter(cyg_handle_t clock, cyg_handle_t *counter) {
    *counter = (cyg_handle_t)&((cyg_clock *)clock)->counter;
}

// Reading the clock is a polling call: spinning on it must let time pass.
cyg_tick_count_t cyg_current_time() {
    cpu_poll(1000);
    return g_cpu.tick;
}

cyg_tick_count_t cyg_counter_current_value(cyg_handle_t) { return cyg_current_time(); }

void cyg_alarm_create(cyg_handle_t, cyg_alarm_t *fn, cyg_addrword_t data, cyg_handle_t *h,
                      cyg_alarm *a) {
    a->fn = fn;
    a->data = data;
    a->trigger = a->interval = 0;
    a->enabled = false;
    a->next = g_cpu.alarms;
    g_cpu.alarms = a;
    *h = (cyg_handle_t)a;
}

void cyg_alarm_delete(cyg_handle_t h) {
    for (cyg_alarm **pp = &g_cpu.alarms; *pp; pp = &(*pp)->next)
        if (*pp == (cyg_alarm *)h) {
            *pp = (*pp)->next;
            return;
        }
}

void cyg_alarm_initialize(cyg_handle_t h, cyg_tick_count_t trigger, cyg_tick_count_t interval) {
    cyg_alarm *a = (cyg_alarm *)h;
    a->trigger = trigger;
    a->interval = interval;
    a->enabled = true;
}

void cyg_alarm_enable(cyg_handle_t h) {
    cyg_alarm *a = (cyg_alarm *)h;
    if (a->interval && a->trigger <= g_cpu.tick)  // a periodic alarm catches up to the future
        a->trigger += ((g_cpu.tick - a->trigger) / a->interval + 1) * a->interval;
    a->enabled = true;
}

void cyg_alarm_disable(cyg_handle_t h) { ((cyg_alarm *)h)->enabled = false; }
