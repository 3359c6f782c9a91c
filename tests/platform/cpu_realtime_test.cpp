// Time in real-time mode, where the ticks follow the wall clock.
#include "cpu_test_util.h"

namespace {

struct seen_times {
    uint64_t before, polled, after;  // cpu_now_ns
    uint64_t polls, wall_polled;     // the polls it took, and the wall clock then (ns)
    bool stepped_back;
};
seen_times s_seen;

// With interrupts disabled, as a driver polls a status bit in its service routine where no
// tick is taken, polls until the time has gone 2 ms on; then lets the ticks go on.
void poll_with_interrupts_off(cyg_addrword_t) {
    cyg_interrupt_disable();
    s_seen.before = cpu_now_ns();
    for (s_seen.polls = 0; s_seen.polls < 100000000 && cpu_now_ns() - s_seen.before < 2000000;
         s_seen.polls++)
        cpu_poll(1000);
    s_seen.polled = cpu_now_ns();
    s_seen.wall_polled = wall_ns();
    cyg_interrupt_enable();
    s_seen.after = s_seen.polled;
    // 5 ms of the wall clock, and a poll after them (the host may hold this thread meanwhile).
    for (uint64_t w1 = wall_ns(), done = 0; !done;) {
        done = wall_ns() - w1 >= 5000000;
        cpu_poll(1000);
        uint64_t now = cpu_now_ns();
        s_seen.stepped_back |= now < s_seen.after;
        s_seen.after = now;
    }
}

TEST_F(cpu_fixture, in_real_time_a_poll_with_interrupts_off_sees_time_go_on_but_never_past_the_wall) {
    cpu_set_realtime(true);
    spawn(10, "poller", poll_with_interrupts_off);
    uint64_t start = wall_ns();  // the time starts at 0 a little later, in cpu_run
    cpu_run();
    EXPECT_GE(s_seen.polled - s_seen.before, 2000000u) << "a status polled there never changes";
    EXPECT_LE(s_seen.polled, s_seen.wall_polled - start) << "ahead of the wall clock";
    EXPECT_FALSE(s_seen.stepped_back);
    EXPECT_GE(s_seen.after, s_seen.polled + 4000000u) << "the ticks go on with the wall clock";
}

}  // namespace
