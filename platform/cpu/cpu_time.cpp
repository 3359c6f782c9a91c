// cpu_time.cpp - the 1 ms system clock, virtual and real time, alarms and ns timers.
//
// Virtual mode: the tick advances only when the idle thread jumps it to the next timer, or when
// busy threads have paid a whole tick in register accesses (cpu_poll). Real-time mode: the time
// follows the monotonic wall clock, divided by KORVEX_TIME_SCALE, never gets ahead of it and
// never skips an event a wait could see. A wait (the idle CPU after its sleep, a driver's poll
// of a register: cpu_poll_again) brings the time up to the wall clock when no timer or tick
// event falls due in between, and otherwise only up to that next event, which the CPU answers
// at its own time before the time moves on: after the host held the CPU thread (a loaded
// machine, a stopped process) the CPU goes through everything that fell due meanwhile, in time
// order and faster than the wall clock, as a part whose CPU never stalled would have done it,
// and a driver that answers a line's every byte loses no line time. Between two waits a busy
// thread's register accesses pay for the time as in virtual mode, so that two accesses of a
// driver lie as far apart as on the part (a host slower than the part, such as the emulator,
// never lets the hardware race ahead of such a driver), and its work between them costs the
// part nothing: the part's CPU is faster than the emulation. But at a preemption point (with
// interrupts enabled) the time is at most CPU_REALTIME_LAG_NS further behind the wall clock
// than the last wait left it, so that a busy thread sees the ticks go on with the wall clock;
// and it is never more than CPU_REALTIME_CATCH_UP_NS behind it: a host that cannot keep up
// for longer than that (a long stop) makes the time jump, so that the hardware keeps its pace
// however slowly the CPU runs; but never while a model holds it (cpu_timer::holds): an
// operation that was in flight when the host stopped the CPU ends at its own time, and its
// driver sees it end before a deadline that came later, as on the part. The idle CPU sleeps
// until the exact time of the next timer or tick event or until host I/O.
// The wall clock is looked at when the time paid has passed the last look, and at least once
// per time-stamp counter interval (CPU_CLOCK_READ_CYCLES); within that interval a look is an
// estimate from the time-stamp counter.
//
// The ns timers count as events of the tick they fall in (rounded up) for the virtual idle
// jump, which goes to a timer's exact time when it comes before the next tick event; the ns
// the busy threads pay bring due timers on at their preemption points.
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <sys/prctl.h>
#include "cpu_internal.h"

static cyg_clock s_rtc;
// In real time, how far the time may fall behind the wall clock (ns of emulated time) while
// busy threads work between two waits, beyond what the last wait left: one tick, as long as a
// tick may wait for a CPU with interrupts off. And how far it may fall behind at all while
// the CPU goes through the events that fell due while the host held it: longer than a loaded
// host keeps a thread waiting for its turn.
constexpr uint64_t CPU_REALTIME_LAG_NS = CPU_NS_PER_TICK;
constexpr uint64_t CPU_REALTIME_CATCH_UP_NS = 100 * CPU_NS_PER_TICK;
// How far behind the wall clock the last wait left the time (ns), and how much busy work may
// add to it: a tick once a wait has been, none before the first (a CPU that never waited has
// nothing to catch up with).
static uint64_t s_wait_lag, s_busy_lag;
// Real time: the scaled wall clock (ns) as far as it has been seen, read or estimated; the last
// reading and the time-stamp counter then; the counter's rate in scaled ns per count (0: not
// known yet), measured between two readings at least CPU_RATE_CYCLES apart.
constexpr uint64_t CPU_RATE_CYCLES = 20000000;  // about 10 ms
static uint64_t s_wall_seen, s_wall_read_ns, s_wall_read_tsc;
static double s_ns_per_count;
static uint64_t s_rate_tsc, s_rate_ns;

uint64_t cpu_wall_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

// Real time: the CPU thread's sleeps end at their time, not up to the host's default slack
// (50 us) later.
constexpr unsigned long CPU_TIMER_SLACK_NS = 1000;

void cpu_time_init() {
    if (g_cpu.realtime)
        prctl(PR_SET_TIMERSLACK, CPU_TIMER_SLACK_NS);
    const char *s = getenv("KORVEX_TIME_SCALE");
    double scale = s ? atof(s) : 1.0;
    g_cpu.time_scale = scale > 0 ? scale : 1.0;
    g_cpu.wall_base_ns = cpu_wall_ns();
    g_cpu.tick_base = g_cpu.tick;
    double cycles = (double)CPU_CLOCK_READ_CYCLES * (g_cpu.time_scale < 1 ? g_cpu.time_scale : 1);
    g_cpu.clock_read_cycles = (uint64_t)cycles;
    s_wall_seen = s_wall_read_ns = s_wall_read_tsc = s_rate_tsc = s_rate_ns = 0;
    s_ns_per_count = 0;
    s_wait_lag = s_busy_lag = 0;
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
// The first tick at which a wait times out or an alarm is due (CPU_NO_EVENT: none).
static uint64_t next_tick_event() {
    uint64_t n = CPU_NO_EVENT;
    for (cyg_thread *t = g_cpu.threads; t; t = t->all_next)
        if (t->sleeping && t->timeout && t->timeout < n)
            n = t->timeout;
    for (cyg_alarm *a = g_cpu.alarms; a; a = a->next)
        if (a->enabled && a->trigger < n)
            n = a->trigger;
    return n;
}

uint64_t cpu_next_event() {
    uint64_t n = next_tick_event();
    if (g_cpu.timer_due != CPU_NO_EVENT)
        n = std::min(n, (g_cpu.timer_due + CPU_NS_PER_TICK - 1) / CPU_NS_PER_TICK);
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
    // An alarm's register access may have let an interrupt in (its preemption point serves the
    // routine, the scheduler locked): the deferred routine follows it before the time moves on
    // to the timers, as on the part.
    if (g_cpu.dsr_pending && g_cpu.sched_lock == 0)
        cpu_run_dsrs();
    fire_timers();
}

// Moves the tick to n. In real time the time already reached beyond the tick stays as far as
// it reaches past the new one, so that the time never steps back.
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

// Real-time mode: reads the scaled wall clock since the base (ns) at time-stamp count tsc, and
// measures the counter's rate against it.
static uint64_t realtime_read(uint64_t tsc) {
    double ns = (double)(cpu_wall_ns() - g_cpu.wall_base_ns) / g_cpu.time_scale;
    s_wall_read_ns = g_cpu.tick_base * CPU_NS_PER_TICK + (uint64_t)ns;
    s_wall_read_tsc = tsc;
    if (!s_rate_tsc || tsc < s_rate_tsc || s_wall_read_ns < s_rate_ns) {
        s_rate_tsc = tsc;  // a first reading, or a counter that went back (another host core)
        s_rate_ns = s_wall_read_ns;
    } else if (tsc - s_rate_tsc >= CPU_RATE_CYCLES) {
        s_ns_per_count = (double)(s_wall_read_ns - s_rate_ns) / (double)(tsc - s_rate_tsc);
        s_rate_tsc = tsc;
        s_rate_ns = s_wall_read_ns;
    }
    return s_wall_read_ns;
}

// Real-time mode: the scaled wall clock now, never going back. Within CPU_CLOCK_READ_CYCLES of
// the last reading it is estimated from the time-stamp counter (a reading is a system call,
// far dearer under the emulator than a register access); beyond, read.
static uint64_t realtime_ns() {
    uint64_t tsc = __builtin_ia32_rdtsc(), since = tsc - s_wall_read_tsc;
    uint64_t wall = s_ns_per_count > 0 && since < g_cpu.clock_read_cycles
                        ? s_wall_read_ns + (uint64_t)((double)since * s_ns_per_count)
                        : realtime_read(tsc);
    if (wall > s_wall_seen)
        s_wall_seen = wall;
    return s_wall_seen;
}

// Real-time mode: how far the time may jump forward from `paid`: to `to`, or not at all while a
// model holds the time (its operation's events then come at their own times, one by one).
static uint64_t realtime_jump_limit(uint64_t paid, uint64_t to) {
    for (cpu_timer *t = g_cpu.timers; t; t = t->next)
        if (t->holds)
            return paid;
    return to;
}

// Real-time mode: the time paid, held between the wall clock and `lag` ns behind it (a jump
// forward limited by realtime_jump_limit). The tick stays where it is until a preemption point
// moves it (cpu_service_time), so that alarms and waits run in the thread contexts they are
// meant for. The time never steps back: what it showed last was no later than the wall clock
// then.
static void realtime_bound(uint64_t lag) {
    uint64_t wall = realtime_ns(), tick_ns = g_cpu.tick * CPU_NS_PER_TICK;
    uint64_t paid = tick_ns + g_cpu.sub_ns;
    if (paid > wall)
        g_cpu.sub_ns = wall > tick_ns ? wall - tick_ns : 0;
    else if (paid + lag < wall)
        g_cpu.sub_ns = realtime_jump_limit(paid, wall - lag) - tick_ns;
}

// The earliest timer or tick event after `now` (ns; CPU_NO_EVENT: none). Events due by now
// that have not run yet (a CPU with interrupts off holds them) do not count: they run at the
// next preemption point that may run them.
static uint64_t next_event_after(uint64_t now) {
    uint64_t due = CPU_NO_EVENT;
    if (g_cpu.timer_due > now)
        due = g_cpu.timer_due;
    else  // one timer is held: the next one may still be ahead
        for (cpu_timer *t = g_cpu.timers; t; t = t->next)
            if (t->armed && t->at_ns > now && t->at_ns < due)
                due = t->at_ns;
    uint64_t tick = next_tick_event();
    if (tick != CPU_NO_EVENT && tick * CPU_NS_PER_TICK > now)
        due = std::min(due, tick * CPU_NS_PER_TICK);
    return due;
}

// Real-time mode, at a busy thread's preemption point: the time paid, held between the wall
// clock and the lag that busy work may add to what the last wait left.
static void realtime_busy_bound() {
    realtime_bound(std::min(s_wait_lag + s_busy_lag, CPU_REALTIME_CATCH_UP_NS));
}

// Real-time mode, after a wait: the time paid brought up to the wall clock, or to the next
// event when that comes first (the CPU answers it at its own time, then the time moves on);
// never more than CPU_REALTIME_CATCH_UP_NS behind the wall clock, never ahead of it.
static void realtime_catch_up() {
    uint64_t tick_ns = g_cpu.tick * CPU_NS_PER_TICK, paid = tick_ns + g_cpu.sub_ns;
    uint64_t wall = realtime_ns();
    s_busy_lag = CPU_REALTIME_LAG_NS;
    if (paid >= wall) {
        realtime_bound(0);
        s_wait_lag = 0;
        return;
    }
    uint64_t to = std::min(wall, next_event_after(paid));
    if (wall > CPU_REALTIME_CATCH_UP_NS)
        to = std::max(to, realtime_jump_limit(paid, wall - CPU_REALTIME_CATCH_UP_NS));
    to = std::max(to, paid);
    g_cpu.sub_ns = to - tick_ns;
    s_wait_lag = wall - to;
}

// A preemption point calls this only when cpu_point_has_work (cpu_state.h) says so: work added
// here needs its condition there too. The real-time idle thread calls it after each sleep
// (waited).
void cpu_service_time(bool waited) {
    if (g_cpu.realtime) {
        g_cpu.clock_read_tsc = __builtin_ia32_rdtsc();
        if (waited)
            realtime_catch_up();
        else
            realtime_busy_bound();
        uint64_t t = (g_cpu.tick * CPU_NS_PER_TICK + g_cpu.sub_ns) / CPU_NS_PER_TICK;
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

// Real-time mode: the monotonic wall clock's ns at which the time reaches `ns`.
static uint64_t wall_at(uint64_t ns) {
    uint64_t base = g_cpu.tick_base * CPU_NS_PER_TICK;
    double after = ns > base ? (double)(ns - base) * g_cpu.time_scale : 0;
    return g_cpu.wall_base_ns + (uint64_t)after;
}

// Real-time mode, idle: the monotonic wall clock's ns at which the next timer or tick event is
// due (CPU_NO_EVENT: none; host I/O may still come).
uint64_t cpu_idle_deadline_ns() {
    uint64_t due = g_cpu.timer_due, tick = next_tick_event();
    if (tick != CPU_NO_EVENT)
        due = std::min(due, tick * CPU_NS_PER_TICK);
    return due == CPU_NO_EVENT ? CPU_NO_EVENT : wall_at(due);
}

void cpu_set_realtime(bool on) {
    g_cpu.realtime = on;
    if (g_cpu.started)
        cpu_time_init();
}

bool cpu_is_realtime() { return g_cpu.realtime; }

uint64_t cpu_now_ns() {
    uint64_t tick_ns = g_cpu.tick * CPU_NS_PER_TICK;
    if (!g_cpu.realtime)
        return tick_ns + g_cpu.sub_ns;
    if (!g_cpu.started)
        return tick_ns;  // the wall clock's base is set when the CPU starts
    // A counter that went back (another host core) reads as a large advance: due.
    if (tick_ns + g_cpu.sub_ns > s_wall_seen ||
        __builtin_ia32_rdtsc() - s_wall_read_tsc >= g_cpu.clock_read_cycles)
        realtime_bound(CPU_REALTIME_CATCH_UP_NS);  // never ahead of the wall clock
    return tick_ns + g_cpu.sub_ns;
}

void cpu_poll(uint32_t cost_ns) {
    g_cpu.sub_ns += cost_ns;
    if (g_cpu.irq_off == 0)
        cpu_point();
}

// In real time, a poll sleeps until the part's next event only when it lies this far ahead of
// the wall clock: a shorter wait is spun, as sleeping and waking a host thread costs more.
constexpr uint64_t CPU_POLL_SLEEP_MIN_NS = 100000;

void cpu_poll_again(uint32_t cost_ns, bool may_sleep) {
    if (!g_cpu.realtime || !g_cpu.started) {
        cpu_poll(cost_ns);
        return;
    }
    // The wall clock is the time, or the next event when it comes first: the poll costs nothing
    // of its own, and a poll that falls behind (a host stall) sees every change at its time.
    realtime_catch_up();
    uint64_t now = g_cpu.tick * CPU_NS_PER_TICK + g_cpu.sub_ns, wall = s_wall_seen;
    uint64_t due = next_event_after(now);
    // A timer due by now (held while interrupts are off, or at this very time) may change
    // what is polled at the next read: no sleep then.
    if (may_sleep && g_cpu.timer_due > now && due != CPU_NO_EVENT && due > wall &&
        due - wall >= CPU_POLL_SLEEP_MIN_NS) {
        // Nothing polled changes before the next timer event: the host thread sleeps (or waits
        // for host I/O) instead of spinning through a frame's time, a tick at most. A late
        // wake-up costs the part no time: the time goes on from the event.
        cpu_io_wait(wall_at(std::min(due, wall + CPU_NS_PER_TICK)));
        realtime_catch_up();
    }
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
