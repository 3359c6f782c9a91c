// kb0: key and switch bytes after the debounce, injected bytes and the switch request.
#include <string>
#include "display_test_util.h"
#include "drivers/kb/dev_kb.h"

namespace korvex {

using kb_test = display_fixture;

// Waits up to `ms` ticks for one byte on a non-blocking descriptor; the byte and when it came.
struct kb_byte {
    // -1 means no byte came within the wait; a received byte is 0 to 255, so the two never
    // collide.
    int value = -1;
    uint32_t at = 0;
};
// Polls once per tick, ms + 1 times, so a byte is stamped up to about one tick after the driver
// queues it; the timing windows below allow for that.
static kb_byte next_byte(int fd, uint32_t ms) {
    kb_byte b;
    for (uint32_t t = 0; t <= ms; t++) {
        uint8_t c;
        if (dread(fd, &c, 1) == 1) {
            b.value = c;
            b.at = now();
            return b;
        }
        cyg_thread_delay(1);
    }
    return b;
}

// Non-blocking, so each poll in next_byte returns at once when the queue is empty.
static int open_keys() { return dopen("/dev/kb0", OPEN_READ | OPEN_NONBLOCK); }

TEST_F(kb_test, key_3_arrives_as_its_press_byte_after_the_debounce_and_its_release_after) {
    display_run(*this, [] {
        int fd = open_keys();
        ASSERT_GE(fd, 0);
        uint32_t t0 = now();
        key_set(3, true);
        kb_byte press = next_byte(fd, 200);
        // The press byte is the release byte with bit 7 set: 'e' is 0x65 and 0x65 | 0x80 = 0xE5,
        // and key 5 below gives 0xE6 and 'f' the same way.
        EXPECT_EQ(press.value, 0xE5);
        EXPECT_GE(press.at - t0, 50u);
        EXPECT_LE(press.at - t0, 70u);
        EXPECT_EQ(next_byte(fd, 1000).value, -1) << "holding the key repeats nothing";
        t0 = now();
        key_set(3, false);
        kb_byte release = next_byte(fd, 200);
        EXPECT_EQ(release.value, 'e');
        EXPECT_GE(release.at - t0, 50u);
    });
}

TEST_F(kb_test, switch_position_11_arrives_as_a_slash_after_150_ms) {
    display_run(*this, [] {
        int fd = open_keys();
        uint32_t t0 = now();
        switch_set(11);
        kb_byte b = next_byte(fd, 400);
        EXPECT_EQ(b.value, '/');
        EXPECT_GE(b.at - t0, 150u);
        EXPECT_LE(b.at - t0, 170u);
    });
}

TEST_F(kb_test, a_key_changed_straight_to_another_reports_the_new_press_only) {
    display_run(*this, [] {
        int fd = open_keys();
        key_set(3, true);
        EXPECT_EQ(next_byte(fd, 200).value, 0xE5);
        key_set(5, true);  // the keypad now shows key 5
        key_set(3, false);
        EXPECT_EQ(next_byte(fd, 200).value, 0xE6);
        EXPECT_EQ(next_byte(fd, 200).value, -1) << "no release byte for key 3";
        key_set(5, false);
        EXPECT_EQ(next_byte(fd, 200).value, 'f');
    });
}

TEST_F(kb_test, a_press_shorter_than_the_debounce_gives_nothing) {
    display_run(*this, [] {
        int fd = open_keys();
        key_set(4, true);
        // 30 ticks is shorter than the debounce the first test measures (at least 50), so the
        // press never settles and nothing is queued.
        cyg_thread_delay(30);
        key_set(4, false);
        EXPECT_EQ(next_byte(fd, 300).value, -1);
    });
}

TEST_F(kb_test, injected_codes_queue_their_bytes) {
    display_run(*this, [] {
        int fd = open_keys();
        uint16_t codes[] = {0x0300, 7, 0};
        for (uint16_t &c : codes)
            EXPECT_EQ(dioctl(fd, KB_INJECT, (intptr_t)&c), 0);
        uint8_t got[4] = {};
        // Only three bytes are queued, one per injected code, so a four-byte read returns 3.
        EXPECT_EQ(dread(fd, got, 4), 3);
        EXPECT_EQ(std::string((char *)got, 3), std::string("2\xe7\0", 3));
        // A null code pointer is refused with -1.
        EXPECT_EQ(dioctl(fd, KB_INJECT, 0), -1);
    });
}

TEST_F(kb_test, the_switch_is_read_from_the_hardware_and_an_empty_nonblocking_read_shows_it) {
    display_run(*this, [] {
        int fd = open_keys();
        switch_set(12);  // not yet reported by the scan
        char c = 0;
        // KB_GET_SWITCH reads the switch hardware directly, so it already sees position 12
        // although the scan has not reported it.
        EXPECT_EQ(dioctl(fd, KB_GET_SWITCH, (intptr_t)&c), 0);
        EXPECT_EQ(c, '*');
        uint8_t b = 0;
        key_set(1, true);
        // Key 1 is still inside its debounce, so the queue is empty: the non-blocking read returns
        // 0 yet stores the current switch byte in the buffer.
        EXPECT_EQ(dread(fd, &b, 1), 0);
        EXPECT_EQ(b, '*');
        int state = 1234;
        EXPECT_EQ(dioctl(fd, DEV_KEY_STATE, (intptr_t)&state), 0);
        // DEV_KEY_STATE succeeds but leaves the caller's int unchanged.
        EXPECT_EQ(state, 1234);
        EXPECT_EQ(dioctl(fd, KB_GET_SWITCH, 0), -1);
    });
}

}  // namespace korvex
