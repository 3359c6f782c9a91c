// Time in real-time mode, where the ticks follow the wall clock.
#include <unistd.h>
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

// A driver that answers a part's every event, as a line driven a byte at a time: with
// interrupts off it puts the next byte out as the last one leaves (the part's timer), polling
// for it. Halfway, while it polls, the host holds the CPU thread (`stall_us` of the wall
// clock), as a loaded machine or a stopped process does. The part's time the bytes took: their
// frames, whatever the stall, as the part's CPU never stalls.
constexpr uint64_t LINE_FRAME_NS = 100000;
constexpr int LINE_BYTES = 200;
struct line_run {
    uint64_t took;  // the part's time for all bytes
    int late;       // bytes put out later than their predecessor left
    uint64_t wall;  // the wall clock's time for them (ns)
};
// How far the time may fall behind the wall clock before it jumps (the emulator's catch-up
// bound): a run that took longer on the wall clock was held by the host past it besides the
// planned stall, and says nothing of the driver's time.
constexpr uint64_t CATCH_UP_NS = 100000000;
line_run s_line;
useconds_t s_stall_us;

void line_event(void *) {}

void line_driver(cyg_addrword_t) {
    static cpu_timer part;
    cpu_timer_init(&part, line_event, nullptr);
    cyg_thread_delay(1);  // from a wait, which leaves the time at the wall clock
    cyg_interrupt_disable();
    uint64_t start = cpu_now_ns(), left = start, wall_start = wall_ns();
    for (int i = 0; i < LINE_BYTES; i++) {
        uint64_t put = cpu_now_ns();
        s_line.late += put > left + 50000;  // half a frame after it left
        left = put + LINE_FRAME_NS;
        cpu_timer_at(&part, left);
        for (bool stall = i == LINE_BYTES / 2; cpu_now_ns() < left; stall = false) {
            if (stall)
                usleep(s_stall_us);
            cpu_poll_again(1000, false);
        }
    }
    s_line.took = cpu_now_ns() - start;
    s_line.wall = wall_ns() - wall_start;
    cpu_timer_stop(&part);
    cyg_interrupt_enable();
}

TEST_F(cpu_fixture, in_real_time_a_driver_answering_each_event_loses_no_time_to_a_host_stall) {
    for (useconds_t stall : {0u, 30000u}) {
        SCOPED_TRACE(stall);
        // A run the host held past the catch-up bound (a loaded machine) is run again.
        for (int run = 0; run < 10 && (run == 0 || s_line.wall >= CATCH_UP_NS); run++) {
            s_line = {};
            s_stall_us = stall;
            cpu_set_realtime(true);
            spawn(10, "line", line_driver);
            cpu_run();
            cpu_reset();
        }
        ASSERT_LT(s_line.wall, CATCH_UP_NS) << "the host held every run past the catch-up bound";
        EXPECT_EQ(s_line.late, 0);
        EXPECT_GE(s_line.took, LINE_BYTES * LINE_FRAME_NS);
        EXPECT_LT(s_line.took, LINE_BYTES * (LINE_FRAME_NS + 5000)) << "the stall's time lost";
    }
}

// A busy thread's work between two register accesses costs the part nothing, as far as the
// host took no more than CPU_REALTIME_LAG_NS (a tick) for it after a wait; beyond, the time
// follows the wall clock a tick behind. The wait: a poll that finds nothing due before the
// wall clock, which leaves the time there.
uint64_t s_work_took, s_work_wall_ns;

void worker(cyg_addrword_t) {
    uint64_t w0 = wall_ns();
    cpu_poll_again(1000, false);
    uint64_t t0 = cpu_now_ns();
    while (wall_ns() - w0 < 500000) {
    }
    cyg_current_time();
    s_work_took = cpu_now_ns() - t0;
    s_work_wall_ns = wall_ns() - w0;
}

TEST_F(cpu_fixture, in_real_time_a_busy_threads_work_costs_the_part_no_time_up_to_a_tick) {
    cpu_set_realtime(true);
    spawn(10, "worker", worker);
    cpu_run();
    uint64_t beyond = s_work_wall_ns > 1000000 ? s_work_wall_ns - 1000000 : 0;
    EXPECT_LE(s_work_took, beyond + 100000) << "the work took " << s_work_wall_ns << " ns";
}

}  // namespace
