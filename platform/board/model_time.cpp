// model_time.cpp - clock arithmetic and one-shot timers for the peripheral models.
//
// A model counts its clock from the CPU's time in ns: count = floor(ns * hz / 1e9). Splitting
// ns into whole seconds and the rest keeps the products inside 64 bits for any clock below
// 2^32 Hz, so counts never drift however long the board runs.
#include "board.h"

constexpr uint64_t NS_PER_S = 1000000000ull;
constexpr uint64_t NS_PER_TICK = 1000000ull;

uint64_t clock_count_at(uint64_t ns, uint32_t hz) {
    return ns / NS_PER_S * hz + ns % NS_PER_S * hz / NS_PER_S;
}

uint64_t clock_time_of(uint64_t count, uint32_t hz) {
    uint64_t whole = count / hz, rest = count % hz;
    return whole * NS_PER_S + (rest * NS_PER_S + hz - 1) / hz;
}

static void timer_alarm(cyg_handle_t, cyg_addrword_t data) { ((model_timer *)data)->fn(); }
static void timer_exact(void *ctx) { ((model_timer *)ctx)->fn(); }

void model_timer_init(model_timer *t, void (*fn)()) {
    if (t->handle)  // a second board_init in one process: never link the alarm twice
        cyg_alarm_delete(t->handle);
    t->fn = fn;
    cyg_handle_t counter;
    cyg_clock_to_counter(cyg_real_time_clock(), &counter);
    cyg_alarm_create(counter, timer_alarm, (cyg_addrword_t)t, &t->handle, &t->alarm);
    cpu_timer_init(&t->exact, timer_exact, t);
}

// Replaces an earlier setting, whichever clock it was made on (a model may arm its timer at
// attach, before the CPU is told to run in real time).
void model_timer_at(model_timer *t, uint64_t ns) {
    if (cpu_is_realtime()) {
        cyg_alarm_disable(t->handle);
        cpu_timer_at(&t->exact, ns);
    } else {
        cpu_timer_stop(&t->exact);
        cyg_alarm_initialize(t->handle, (ns + NS_PER_TICK - 1) / NS_PER_TICK, 0);
    }
}

void model_timer_stop(model_timer *t) {
    cyg_alarm_disable(t->handle);
    cpu_timer_stop(&t->exact);
}

void model_timer_hold(model_timer *t, bool on) { t->exact.holds = on; }
