// The buzzer: tones as timer/counter 2 times them and PB14 sounds them, with their frequency,
// duty and length.
#include "display_test_util.h"

using display_buzzer = board_fixture;

// The board driver's tone interrupt: toggle PB14 at each compare.
static cyg_uint32 tone_isr(cyg_vector_t v, cyg_addrword_t) {
    // The vector stays masked from here until tone_dsr unmasks it, so each compare gives exactly
    // one toggle of PB14 before the next interrupt can be taken.
    cyg_interrupt_mask(v);
    // PB14's driven level is read back from ODSR: if it is high, CODR clears it, otherwise SODR
    // sets it, so the line flips at every compare.
    bool high = hw_read32(PIOB + PIO_ODSR) >> 14 & 1;
    hw_write32(PIOB + (high ? PIO_CODR : PIO_SODR), 1u << 14);
    cyg_interrupt_acknowledge(v);
    return CYG_ISR_HANDLED | CYG_ISR_CALL_DSR;
}

static void tone_dsr(cyg_vector_t v, cyg_uint32, cyg_addrword_t) {
    cyg_interrupt_unmask(v);
    // The timer's status register is read only for its effect on the timer; the value is dropped.
    hw_read32(TC2 + TC_SR);
}

static void attach_tone_interrupt() {
    // Static, because eCos keeps using the interrupt object after cyg_interrupt_create returns; a
    // local object would be gone once this helper ends.
    static cyg_interrupt in;
    cyg_handle_t h;
    cyg_interrupt_create(PID_TC2, 3, 0, tone_isr, tone_dsr, &h, &in);
    cyg_interrupt_attach(h);
    cyg_interrupt_unmask(PID_TC2);
}

// The timer set up as the driver's beep does: clock selection, RC, RA.
static void start_tone(uint32_t selection, uint32_t rc, uint32_t ra) {
    hw_write32(PIOB + PIO_PER, 1u << 14);
    hw_write32(PIOB + PIO_OER, 1u << 14);
    hw_write32(PIOB + PIO_CODR, 1u << 14);
    // The same write stop_tone uses, so a tone that is already sounding is stopped before the new
    // settings go in.
    hw_write32(TC2 + TC_CCR, 2);
    hw_write32(TC2 + TC_RC, 255);
    hw_write32(TC2 + TC_CMR, selection | 0x4FC400);
    hw_write32(TC2 + TC_RC, rc);
    hw_write32(TC2 + TC_RA, ra);
    hw_write32(TC2 + TC_IER, 0x14);
    hw_write32(TC2 + TC_CCR, 1);
    hw_write32(TC2 + TC_CCR, 4);
}

static void stop_tone() {
    // The timer stops, and PB14 is kept as a driven output and set low, so the model sees the line
    // go quiet.
    hw_write32(TC2 + TC_CCR, 2);
    hw_write32(PIOB + PIO_PER, 1u << 14);
    hw_write32(PIOB + PIO_OER, 1u << 14);
    hw_write32(PIOB + PIO_CODR, 1u << 14);
}

TEST_F(display_buzzer, a_beep_is_heard_with_the_timers_frequency_duty_and_length) {
    attach_tone_interrupt();
    run([] {
        start_tone(0, 54230, 13557);  // 800 Hz at MCK/2, a quarter high
        cyg_thread_delay(500);
        stop_tone();
        cyg_thread_delay(20);
    });
    buzzer_tone t[4];
    ASSERT_EQ(buzzer_tones(t, 4), 1);
    EXPECT_EQ(t[0].hz, 800u);
    // 13557 * 100 / 54231 is 24.998, so the duty reads 24, not 25.
    EXPECT_EQ(t[0].duty_percent, 24u);  // RA / (RC + 1), rounded down
    // The bounds let the measured length fall up to two milliseconds short of the 500-tick delay.
    EXPECT_GE(t[0].length_ms, 498u);
    EXPECT_LE(t[0].length_ms, 500u);
    EXPECT_FALSE(buzzer_is_sounding());
    EXPECT_FALSE(pio_level(PIO_B, 14)) << "silent with PB14 low";
}

TEST_F(display_buzzer, frequencies_follow_the_clock_selection) {
    // RC+1 times hz gives the timer clock for each case: 21693 × 2000 is about 43.39 million for
    // selection 0, 24651 × 440 is a quarter of that for selection 1, and 6779 × 400 is a sixteenth
    // of it for selection 2.
    struct {
        uint32_t selection, rc, hz;
    } cases[] = {{0, 21692, 2000}, {1, 24650, 440}, {2, 6778, 400}};
    attach_tone_interrupt();
    run([&] {
        for (auto &c : cases) {
            // Putting RA at a quarter of RC keeps the duty near 25 percent; this test checks only
            // the frequency.
            start_tone(c.selection, c.rc, c.rc / 4);
            cyg_thread_delay(50);
            stop_tone();
            cyg_thread_delay(20);
        }
    });
    buzzer_tone t[4];
    ASSERT_EQ(buzzer_tones(t, 4), 3);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(t[i].hz, cases[i].hz) << "selection " << cases[i].selection;
}

TEST_F(display_buzzer, a_new_tone_over_a_sounding_one_ends_it_and_starts_another) {
    attach_tone_interrupt();
    run([] {
        start_tone(0, 54230, 13557);
        cyg_thread_delay(100);
        // The timer restarts without stop_tone, so the model has to split the sound at 100 ms into
        // two tones.
        start_tone(0, 21692, 5423);
        cyg_thread_delay(100);
        stop_tone();
        cyg_thread_delay(20);
    });
    buzzer_tone t[4];
    ASSERT_EQ(buzzer_tones(t, 4), 2);
    EXPECT_EQ(t[0].hz, 800u);
    EXPECT_EQ(t[1].hz, 2000u);
    EXPECT_NEAR((double)t[1].start_ms, 100.0, 2.0);
}

TEST_F(display_buzzer, a_tone_whose_timer_keeps_running_but_whose_line_stops_ends_quietly) {
    attach_tone_interrupt();
    run([] {
        start_tone(0, 54230, 13557);
        cyg_thread_delay(30);
        cyg_interrupt_mask(PID_TC2);  // the line stays where it is
        // The tone still counts as sounding while the timer runs, even though PB14 no longer
        // toggles.
        EXPECT_TRUE(buzzer_is_sounding());
        cyg_thread_delay(30);
    });
    EXPECT_FALSE(buzzer_is_sounding());
    buzzer_tone t[2];
    ASSERT_EQ(buzzer_tones(t, 2), 1);
    // The length ends where the line stopped toggling, about 30 ms, not at the 60 ms the run
    // lasted.
    EXPECT_NEAR((double)t[0].length_ms, 30.0, 2.0);
}
