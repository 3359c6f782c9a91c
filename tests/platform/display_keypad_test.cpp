// The keypad and rotary switch: names, the latch on PB31, IRQ2 on PB29, and the timed press.
#include <unistd.h>
#include "display_test_util.h"

using display_keypad = board_fixture;

// PB29 given to peripheral B (IRQ2), as the keypad driver sets it up.
static void route_irq2() {
    // PB29 stops being driven as a PIO output before the PIO gives it up; BSR then picks
    // peripheral B, which the later test shows IRQ2 needs to reach the controller.
    hw_write32(PIOB + PIO_ODR, 1u << 29);
    hw_write32(PIOB + PIO_PDR, 1u << 29);
    hw_write32(PIOB + 0x74, 1u << 29);  // BSR
}

// Tests bit PID_IRQ2 of the controller's pending register.
static bool irq2_pending() { return hw_read32(AIC_IPR) >> PID_IRQ2 & 1; }

TEST_F(display_keypad, keys_are_known_by_number_letter_and_function) {
    // Names must match exactly: upper case, leading zeros, trailing text, numbers past 20 and
    // unknown words all give 0. Several names can reach the same key, as 3, e and soft3 do.
    struct {
        const char *name;
        int key;
    } cases[] = {{"1", 1},     {"20", 20},   {"3", 3},     {"e", 3},     {"a", 1},
                 {"t", 20},    {"soft3", 3}, {"ok", 8},    {"test", 6},  {"help", 5},
                 {"up", 7},    {"down", 9},  {"left", 10}, {"right", 11}, {"light", 12},
                 {"lum+", 16}, {"contrast-", 19},
                 {"0", 0},     {"21", 0},    {"03", 0},    {"u", 0},     {"", 0},
                 {"OK", 0},    {"3x", 0},    {"soft5", 0}};
    for (auto &c : cases)
        EXPECT_EQ(key_number(c.name), c.key) << "'" << c.name << "'";
}

TEST_F(display_keypad, the_bus_shows_what_the_last_latch_pulse_caught) {
    // Before any latch pulse, both ports read the state of a new instrument: no key, and the
    // switch at 5.
    EXPECT_EQ(hw_read8(KEYPAD_KEY), 0);
    EXPECT_EQ(hw_read8(KEYPAD_SWITCH), 5) << "a new instrument's switch stands at the loop position";
    key_set(3, true);
    switch_set(11);
    EXPECT_EQ(hw_read8(KEYPAD_KEY), 0) << "nothing changes before a latch";
    keypad_latch_pulse();
    EXPECT_EQ(hw_read8(KEYPAD_KEY), 3);
    EXPECT_EQ(hw_read8(KEYPAD_SWITCH), 11);
    // 16-bit reads give the same values as 8-bit ones.
    EXPECT_EQ(hw_read16(KEYPAD_KEY), 3);
    EXPECT_EQ(hw_read16(KEYPAD_SWITCH), 11);
}

TEST_F(display_keypad, with_several_keys_held_the_last_pressed_is_reported) {
    // Trace: 3 down shows 3; 5 down shows 5; releasing 3 keeps 5; pressing 3 again makes it the
    // last pressed; releasing it falls back to 5, which is still held; releasing 5 leaves 0.
    struct {
        int key;
        bool down;
        int shows;
    } steps[] = {{3, true, 3}, {5, true, 5}, {3, false, 5}, {3, true, 3},
                 {3, false, 5}, {5, false, 0}};
    for (auto &s : steps) {
        key_set(s.key, s.down);
        keypad_latch_pulse();
        EXPECT_EQ(hw_read8(KEYPAD_KEY), s.shows) << "after key " << s.key << (s.down ? " down" : " up");
    }
}

TEST_F(display_keypad, a_change_raises_irq2_and_the_latch_lowers_it) {
    route_irq2();
    // The pulse makes the latch match the keys and switch as they stand, so PB29 starts low; the
    // ICCR write clears any IRQ2 left pending.
    keypad_latch_pulse();
    hw_write32(AIC_ICCR, 1u << PID_IRQ2);
    EXPECT_FALSE(pio_level(PIO_B, 29));
    key_set(3, true);
    // A key state that differs from what was latched drives PB29 high.
    EXPECT_TRUE(pio_level(PIO_B, 29));
    EXPECT_TRUE(irq2_pending()) << "a rising edge on IRQ2";
    keypad_latch_pulse();
    EXPECT_FALSE(pio_level(PIO_B, 29));
    // Cleared again, so the next check sees only the edge from the switch change.
    hw_write32(AIC_ICCR, 1u << PID_IRQ2);
    switch_set(11);
    EXPECT_TRUE(irq2_pending());
    hw_write32(AIC_ICCR, 1u << PID_IRQ2);
    switch_set(5);  // back to what was latched: the output falls, no new edge
    EXPECT_FALSE(pio_level(PIO_B, 29));
    EXPECT_FALSE(irq2_pending());
}

TEST_F(display_keypad, the_switch_keeps_its_position_across_a_power_off) {
    switch_set(1);
    // power_on keeps the switch where it was, while the rest of the board starts anew.
    power_on();
    EXPECT_EQ(switch_get(), 1);
    EXPECT_EQ(hw_read8(KEYPAD_SWITCH), 1) << "latched as it stands at the start";
    switch_set(18);
    power_on();
    EXPECT_EQ(switch_get(), 18);
}

TEST_F(display_keypad, irq2_reaches_the_controller_only_with_pb29_on_peripheral_b) {
    key_set(4, true);
    // Without route_irq2, PB29 goes high but no edge reaches the controller.
    EXPECT_TRUE(pio_level(PIO_B, 29));
    EXPECT_FALSE(irq2_pending()) << "PB29 is still a PIO line";
}

TEST_F(display_keypad, a_press_lets_go_by_itself_after_the_press_time) {
    std::vector<std::pair<uint64_t, int>> seen;
    run([&] {
        key_press(3);
        keypad_latch_pulse();
        seen.push_back({now_ms(), hw_read8(KEYPAD_KEY)});
        // At KEY_PRESS_MS - 1 the press still holds; two ticks later, at KEY_PRESS_MS + 1, it has
        // let go.
        cyg_thread_delay(KEY_PRESS_MS - 1);
        keypad_latch_pulse();
        seen.push_back({now_ms(), hw_read8(KEYPAD_KEY)});
        cyg_thread_delay(2);
        keypad_latch_pulse();
        seen.push_back({now_ms(), hw_read8(KEYPAD_KEY)});
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].second, 3);
    EXPECT_EQ(seen[1].second, 3) << "still held at " << seen[1].first << " ms";
    EXPECT_EQ(seen[2].second, 0) << "released at " << seen[2].first << " ms";
    EXPECT_EQ(key_held(), 0);
}

// In real time, the host holds the CPU thread longer than the time may fall behind the wall
// clock (a loaded machine): the press still lasts its time on the part's clock, so that the
// keypad driver's scans see it whatever the stall, as a finger on the part's keys.
TEST_F(display_keypad, a_press_outlasts_a_host_stall_in_real_time) {
    cpu_set_realtime(true);
    uint64_t pressed = 0, latched = 0;
    int during = -1, after = -1;
    run([&] {
        cyg_thread_delay(1);  // from a wait, which leaves the time at the wall clock
        key_press(3);
        pressed = cpu_now_ns();
        // Sleeps 400 ms of wall-clock time while holding the CPU thread; the press must still be
        // down at the next latch.
        usleep(400000);
        keypad_latch_pulse();
        latched = cpu_now_ns();
        during = hw_read8(KEYPAD_KEY);
        // Only after the press time passes on the part's clock does the key read as released.
        cyg_thread_delay(KEY_PRESS_MS + 1);
        keypad_latch_pulse();
        after = hw_read8(KEYPAD_KEY);
    });
    EXPECT_EQ(during, 3) << "latched " << (latched - pressed) / 1000000 << " ms after the press";
    EXPECT_EQ(after, 0);
}

TEST_F(display_keypad, an_explicit_down_cancels_a_pending_release) {
    run([&] {
        key_press(3);
        // key_set down after key_press leaves the key held with no end, so after twice the press
        // time it is still down.
        key_set(3, true);
        cyg_thread_delay(2 * KEY_PRESS_MS);
    });
    EXPECT_EQ(key_held(), 3);
}

TEST_F(display_keypad, keys_and_positions_outside_the_tables_are_refused) {
    // Each refusal returns -1 and changes nothing, so key_held stays 0, and of these calls only
    // switch_set(18) is accepted.
    EXPECT_EQ(key_set(0, true), -1);
    EXPECT_EQ(key_set(21, true), -1);
    EXPECT_EQ(key_press(21), -1);
    EXPECT_EQ(switch_set(0), -1);
    EXPECT_EQ(switch_set(19), -1);
    EXPECT_EQ(switch_set(18), 0);
    EXPECT_EQ(switch_get(), 18);
    EXPECT_EQ(key_held(), 0);
}

TEST_F(display_keypad, the_keypad_is_read_only_and_has_no_word_registers) {
    // Non-strict, so the bad accesses are reported on stderr and the test goes on to check that
    // report.
    bus_set_strict(false);
    testing::internal::CaptureStderr();
    // A write to a read-only port, a 32-bit read, and a byte read at the next address are each
    // reported by the keypad.
    hw_write8(KEYPAD_KEY, 1);
    hw_read32(KEYPAD_KEY);
    hw_read8(KEYPAD_KEY + 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("keypad"), std::string::npos) << err;
}
