// ns timers on the virtual clock: exact times between ticks, for an idle CPU and for busy
// threads, in order with the tick's alarms.
#include <vector>
#include "cpu_test_util.h"

struct timer_run {
    cpu_timer timer;
    std::vector<uint64_t> at;  // when it ran (ns)
    int again = 0;             // runs still to set up, each `step` ns after the last
    uint64_t step = 0;
};

static void timer_ran(void *ctx) {
    auto *r = (timer_run *)ctx;
    r->at.push_back(cpu_now_ns());
    trace("timer at %llu", (unsigned long long)cpu_now_ns());
    if (r->again-- > 0)
        cpu_timer_at(&r->timer, r->at.back() + r->step);
}

static void alarm_ran(cyg_handle_t, cyg_addrword_t) { trace("alarm"); }

static timer_run s_run;

// A byte time at 512000 bit/s is 19531 ns: five of them chained from 2.5 ms all fall before
// the alarm of tick 3.
static void sleeper(cyg_addrword_t) {
    static cyg_alarm a;
    start_alarm(&a, alarm_ran, 3);
    s_run.again = 4;
    s_run.step = 19531;
    cpu_timer_at(&s_run.timer, 2500000);
    cyg_thread_delay(10);
}

TEST_F(cpu_fixture, the_idle_cpu_jumps_to_each_timer_at_its_exact_time_between_ticks) {
    s_run = {};
    cpu_timer_init(&s_run.timer, timer_ran, &s_run);
    spawn(5, "sleeper", sleeper);
    cpu_run();
    std::vector<uint64_t> want;
    for (int i = 0; i < 5; i++)
        want.push_back(2500000 + 19531u * (uint64_t)i);
    EXPECT_EQ(s_run.at, want);
    EXPECT_TRUE(trace_has_in_order({"[2] timer at 2578124", "[3] alarm"})) << g_trace;
}

// A thread that never blocks pays 1 us per poll; the timer runs at the first poll that
// reaches its time.
static void poller(cyg_addrword_t) {
    cpu_timer_at(&s_run.timer, 1500500);
    while (s_run.at.empty())
        cpu_poll(1000);
}

TEST_F(cpu_fixture, a_busy_thread_reaches_a_timer_through_the_time_its_polls_cost) {
    s_run = {};
    cpu_timer_init(&s_run.timer, timer_ran, &s_run);
    spawn(5, "poller", poller);
    cpu_run();
    ASSERT_EQ(s_run.at.size(), 1u);
    EXPECT_GE(s_run.at[0], 1500500u);
    EXPECT_LT(s_run.at[0], 1501500u);
}

// Setting a timer again replaces the earlier time; a stopped one never runs.
static timer_run s_other;
static void resetter(cyg_addrword_t) {
    cpu_timer_at(&s_run.timer, 300000);
    cpu_timer_at(&s_run.timer, 700000);
    cpu_timer_at(&s_other.timer, 500000);
    cpu_timer_stop(&s_other.timer);
    cyg_thread_delay(2);
}

TEST_F(cpu_fixture, a_timer_set_again_runs_once_at_its_new_time_and_a_stopped_one_never) {
    s_run = {};
    s_other = {};
    cpu_timer_init(&s_run.timer, timer_ran, &s_run);
    cpu_timer_init(&s_other.timer, timer_ran, &s_other);
    cpu_timer_init(&s_run.timer, timer_ran, &s_run);  // a second init links it once
    spawn(5, "resetter", resetter);
    cpu_run();
    EXPECT_EQ(s_run.at, std::vector<uint64_t>{700000});
    EXPECT_TRUE(s_other.at.empty());
}
