// The timer/counters: slow-clock counting on the virtual clock, the RC trigger, compare flags
// and interrupts, as the kernel's statistics, the process timing and the buzzer use them.
#include "board_test_util.h"

using board_tc = board_fixture;

// The kernel's start-up: timer/counter 1 free-running on the slow clock, wrapping at RC.
static void start_tc1() {
    // The mode and RC are written while the counter is stopped by CCR 2. Only the closing CCR
    // writes start it, so the first test's counts run from that moment, near virtual time 0.
    hw_write32(PMC_PCER, 1u << PID_TC1);
    hw_write32(TC_BMR, 1);
    hw_write32(TC1 + TC_CCR, 2);
    hw_write32(TC1 + TC_CMR, 0x4004);
    hw_write32(TC1 + TC_RC, 0xFFFF);
    hw_write32(TC1 + TC_CCR, 1);
    hw_write32(TC1 + TC_CCR, 5);
}

// Waits until an absolute virtual time by delaying for the gap from now, taking one tick as one
// millisecond. The gap is unsigned, so each time passed in must lie ahead of the current time,
// which makes the case times rise in order.
static void wait_until_ms(uint64_t ms) { cyg_thread_delay(ms - now_ms()); }

TEST_F(board_tc, a_slow_clock_counter_counts_32768_a_second_and_wraps_after_0xffff) {
    struct {
        uint64_t ms;
        uint32_t cv;
    } cases[] = {{1, 32}, {10, 327}, {1000, 32768}, {1999, 65503}, {2000, 0}, {2500, 16384}};
    std::vector<uint32_t> got;
    run([&] {
        start_tc1();
        for (auto &c : cases) {
            wait_until_ms(c.ms);
            got.push_back(hw_read32(TC1 + TC_CV));
        }
    });
    // The size is checked first so that a run that ended early fails here, before the loop reads
    // past got.
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], cases[i].cv) << "at " << cases[i].ms << " ms";
}

TEST_F(board_tc, a_short_rc_period_wraps_many_times_between_two_reads) {
    std::vector<uint32_t> got;
    run([&] {
        hw_write32(TC0 + TC_CMR, 0x4004);
        hw_write32(TC0 + TC_RC, 99);  // 0 to 99: a period of 100 counts
        hw_write32(TC0 + TC_CCR, 5);
        cyg_thread_delay(1000);
        got.push_back(hw_read32(TC0 + TC_CV));
        cyg_thread_delay(1500);
        got.push_back(hw_read32(TC0 + TC_CV));
    });
    // Each match of RC restarts the count at 0, so a read gives the total edges modulo the period.
    // 1000 ms is 32768 edges, which leaves 68, and 2500 ms in all is 81920 edges, which leaves 20.
    std::vector<uint32_t> want = {32768 % 100, 81920 % 100};
    EXPECT_EQ(got, want);
}

TEST_F(board_tc, process_timing_reads_the_count_of_a_started_and_stopped_counter) {
    uint32_t at_stop = 0, later = 0, sr = 0;
    run([&] {
        hw_write32(PMC_PCER, 1u << PID_TC2);
        hw_write32(TC_BMR, 2);
        hw_write32(TC2 + TC_CCR, 2);
        hw_write32(TC2 + TC_CMR, 0x4004);
        hw_write32(TC2 + TC_RC, 0xFFFF);
        hw_write32(TC2 + TC_CCR, 1);
        hw_write32(TC2 + TC_CCR, 5);
        cyg_thread_delay(20);
        // CCR 2 stops the clock, which is what lets the held value and CLKSTA be checked 50 ms
        // later.
        hw_write32(TC2 + TC_CCR, 2);
        // Only the low 16 bits are kept, the width at which the count wraps with RC 0xFFFF; 20 ms
        // is 655.36 edges, so 655.
        at_stop = hw_read32(TC2 + TC_CV) & 0xFFFF;
        cyg_thread_delay(50);
        later = hw_read32(TC2 + TC_CV);
        sr = hw_read32(TC2 + TC_SR);
    });
    EXPECT_EQ(at_stop, 655u);  // 20 ms of 32768 Hz
    EXPECT_EQ(later, at_stop) << "a stopped counter holds its value";
    EXPECT_EQ(sr & (1u << 16), 0u) << "CLKSTA off";
}

TEST_F(board_tc, compare_flags_follow_ra_and_rc_and_clear_when_read) {
    struct {
        uint64_t ms;
        uint32_t flags, cv;  // SR flags (CPAS 4, CPBS 8, CPCS 0x10) and the counter
    } cases[] = {{2, 0, 65}, {3, 0x04, 98}, {11, 0x18, 32}, {13, 0x04, 98}};  // RB 0: at the restart
    std::vector<std::pair<uint32_t, uint32_t>> got;
    run([&] {
        hw_write32(TC2 + TC_CMR, 4 | 0x4FC400);  // waveform, up to RC, slow clock
        // RC 327 makes a period of 328 counts, about 10.01 ms, and RA at 81 falls about 2.47 ms
        // into each period.
        hw_write32(TC2 + TC_RC, 327);
        hw_write32(TC2 + TC_RA, 81);
        hw_write32(TC2 + TC_CCR, 1);
        hw_write32(TC2 + TC_CCR, 4);
        // Each SR read clears the flags, so every case shows only what happened since the previous
        // read. At 3 ms the count of 98 has passed RA (0x04). By 11 ms the count has hit RC and
        // restarted through 0, which matches RB at 0 and gives 0x18, with 32 left. By 13 ms only
        // RA has been passed again.
        for (auto &c : cases) {
            wait_until_ms(c.ms);
            uint32_t flags = hw_read32(TC2 + TC_SR) & 0xFF;
            got.push_back({flags, hw_read32(TC2 + TC_CV)});
        }
    });
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].first, cases[i].flags) << "at " << cases[i].ms << " ms";
        EXPECT_EQ(got[i].second, cases[i].cv) << "at " << cases[i].ms << " ms";
    }
}

TEST_F(board_tc, without_the_rc_trigger_the_counter_overflows_and_flags_it) {
    uint32_t sr = 0, cv = 0;
    run([&] {
        // CMR 4 alone has no RC trigger, so the counter runs on past RC up to 0xFFFF.
        hw_write32(TC0 + TC_CMR, 4);
        hw_write32(TC0 + TC_RC, 50000);
        hw_write32(TC0 + TC_CCR, 5);
        // RC 50000 is reached at 50000 / 32768 ≈ 1.53 s with no restart. The wrap after 65536
        // counts comes at 2 s, so 2.5 s leaves 81920 − 65536 = 16384.
        cyg_thread_delay(2500);
        sr = hw_read32(TC0 + TC_SR);
        cv = hw_read32(TC0 + TC_CV);
    });
    EXPECT_EQ(sr & 0x11, 0x11u) << "RC compared at 1.53 s without restarting, wrapped at 2 s";
    EXPECT_EQ(cv, 16384u);
}

TEST_F(board_tc, a_counter_stopped_at_rc_waits_for_the_next_trigger) {
    std::vector<uint32_t> cv;
    run([&] {
        hw_write32(TC2 + TC_CMR, 4 | 0x8000 | 0x40);  // waveform, CPCSTOP
        hw_write32(TC2 + TC_RC, 100);
        // RC 100 is reached after about 3.05 ms, where CPCSTOP halts the counter, so the read at
        // 10 ms finds exactly 100.
        hw_write32(TC2 + TC_CCR, 5);
        cyg_thread_delay(10);
        cv.push_back(hw_read32(TC2 + TC_CV));
        // The trigger alone restarts a counter that has halted at RC, counting again from 0.
        hw_write32(TC2 + TC_CCR, 4);
        cyg_thread_delay(1);
        cv.push_back(hw_read32(TC2 + TC_CV));
    });
    std::vector<uint32_t> want = {100, 33};  // slow-clock edges 328 to 360 after the trigger
    EXPECT_EQ(cv, want);
}

// Interrupts: the split routines of the drivers; the buzzer's service routine toggles PB14.
static std::vector<uint64_t> s_irq_ms;
// The service routine masks its vector until the deferred routine unmasks it. Its data word
// chooses whether PB14 toggles.
static cyg_uint32 tc2_isr(cyg_vector_t v, cyg_addrword_t toggle) {
    cyg_interrupt_mask(v);
    s_irq_ms.push_back(now_ms());
    if (toggle)
        hw_write32(PIOB + ((hw_read32(PIOB + PIO_ODSR) >> 14 & 1) ? PIO_CODR : PIO_SODR), 1u << 14);
    cyg_interrupt_acknowledge(v);
    return CYG_ISR_HANDLED | CYG_ISR_CALL_DSR;
}
static void tc2_dsr(cyg_vector_t v, cyg_uint32, cyg_addrword_t) {
    cyg_interrupt_unmask(v);
    // Reading SR clears the compare flags, which the flag test shows clear on read.
    hw_read32(TC2 + TC_SR);
}
static void attach_tc2(bool toggle) {
    // The interrupt object is static because it must outlive this call once it is attached. toggle
    // is passed as the routines' data word.
    static cyg_interrupt in;
    cyg_handle_t h;
    cyg_interrupt_create(PID_TC2, 3, toggle, tc2_isr, tc2_dsr, &h, &in);
    cyg_interrupt_attach(h);
    // ICCR clears any TC2 interrupt left pending before the unmask.
    hw_write32(AIC_ICCR, 1u << PID_TC2);
    cyg_interrupt_unmask(PID_TC2);
}

TEST_F(board_tc, an_rc_compare_interrupt_comes_at_the_tick_of_each_period) {
    run([] {
        attach_tc2(false);
        hw_write32(TC2 + TC_CMR, 0x4004);
        // With the RC trigger, RC 32767 gives a period of 32768 counts, one second. The interrupts
        // therefore land at 1000, 2000 and 3000 ms, and IDR stops them at 3500 ms.
        hw_write32(TC2 + TC_RC, 32767);  // a period of one second
        hw_write32(TC2 + TC_IER, 0x10);
        hw_write32(TC2 + TC_CCR, 5);
        cyg_thread_delay(3500);
        hw_write32(TC2 + TC_IDR, 0x10);
    });
    std::vector<uint64_t> want = {1000, 2000, 3000};
    EXPECT_EQ(s_irq_ms, want);
}

static int s_pb14_changes;
static void count_pb14(void *, int, int, bool) { s_pb14_changes++; }

TEST_F(board_tc, ra_and_rc_compare_interrupts_make_the_buzzer_line_a_square_wave) {
    pio_watch(PIO_B, 14, count_pb14, nullptr);
    bool pb14 = true;
    run([&] {
        hw_write32(PIOB + PIO_OER, 1u << 14);
        // PB14 is driven low first, and this clear is the one change counted before any compare.
        hw_write32(PIOB + PIO_CODR, 1u << 14);
        attach_tc2(true);
        hw_write32(TC2 + TC_CCR, 2);
        hw_write32(TC2 + TC_CMR, 4 | 0x4FC400);
        hw_write32(TC2 + TC_RC, 327);  // 328 counts: about 100 Hz
        hw_write32(TC2 + TC_RA, 164);
        // 0x14 enables both the RA (0x04) and the RC (0x10) compare interrupts, and each of them
        // toggles PB14.
        hw_write32(TC2 + TC_IER, 0x14);
        hw_write32(TC2 + TC_CCR, 1);
        hw_write32(TC2 + TC_CCR, 4);
        cyg_thread_delay(1000);
        hw_write32(TC2 + TC_CCR, 2);
        // The counter is stopped before the read. 199 toggles from low is an odd count, so the
        // line ends high.
        pb14 = pio_level(PIO_B, 14);
    });
    // RA at 164 + 328k counts (100 within the second), RC at 327 + 328k (99 within it).
    EXPECT_EQ(s_irq_ms.size(), 199u);
    EXPECT_EQ(s_pb14_changes, 1 + 199) << "the initial clear, then one toggle per compare";
    EXPECT_TRUE(pb14);
}
