// mem zones and gpio: definitions, watched reads and their wake-ups, select, and the gpio image.
#include <cstring>
#include "display_test_util.h"
#include "drivers/mem/dev_mem.h"
#include "kernel/task.h"
#include "ulib/pthread.h"
#include "ulib/devpath.h"
#include "ulib/syscalls.h"

namespace korvex {

using mem_test = display_fixture;

// Byte buffers the zones read from and write to; static so they keep their address after the test
// body returns.
static uint8_t s_zone_a[16], s_zone_b[16];

// Packs the zone start, size and buffer pointer into three words and passes their address as the
// ioctl argument.
static int define(int fd, int start, int size, void *buf) {
    intptr_t words[3] = {start, size, (intptr_t)buf};
    return devpath_ioctl(fd, MEM_DEFINE_ZONE, words);
}

TEST_F(mem_test, a_read_stops_at_the_zone_end_and_unwatched_zones_read_at_once) {
    display_run(*this, [] {
        int fd = dopen("/dev/mem", OPEN_READ | OPEN_WRITE | OPEN_NONBLOCK);
        memcpy(s_zone_a, "0123456789abcdef", 16);
        EXPECT_EQ(define(fd, 0x100, 16, s_zone_a), 0);
        uint8_t b[8];
        dlseek(fd, 0x10C, 0);
        // Zone 0x100 ends at 0x110, so from 0x10C only 4 of the 8 bytes exist: offsets 12 to 15,
        // "cdef".
        EXPECT_EQ(dread(fd, b, 8), 4);
        EXPECT_EQ(memcmp(b, "cdef", 4), 0);
        EXPECT_EQ(dlseek(fd, 0, 1), 0x110);
        EXPECT_EQ(dread(fd, b, 8), -1) << "no zone holds 0x110 and nothing watched changed";
    });
}

TEST_F(mem_test, zones_are_bounded_and_redefinition_keeps_the_watchers) {
    display_run(*this, [] {
        int fd = dopen("/dev/mem", OPEN_READ | OPEN_WRITE | OPEN_NONBLOCK);
        // A null buffer defines the zone without storage, so writes to it fail.
        EXPECT_EQ(define(fd, 0x100, 16, nullptr), 0);
        dlseek(fd, 0x100, 0);
        uint8_t b[4] = {1, 2, 3, 4};
        EXPECT_EQ(dwrite(fd, b, 4), -1) << "no buffer yet";
        EXPECT_EQ(dioctl(fd, MEM_WATCH, 0x100), 0);
        EXPECT_EQ(define(fd, 0x100, 8, s_zone_a), 0);
        EXPECT_NE(mem_zones[0].watchers, 0u) << "the watch survived the redefinition";
        EXPECT_EQ(mem_zones[0].size, 8u);
        EXPECT_EQ(define(fd, 0x100, 4, nullptr), 0);
        EXPECT_EQ(mem_zones[0].size, 8u) << "buffer 0 changes nothing";
        // Fills every remaining slot with zones at 0x1010, 0x1020 and on, leaving the table full.
        for (int i = 1; i < MEM_ZONES; i++)
            EXPECT_EQ(define(fd, 0x1000 + i * 0x10, 16, s_zone_b), 0);
        EXPECT_EQ(define(fd, 0x9000, 16, s_zone_b), -1) << "the 32nd zone";
        EXPECT_EQ(define(fd, 0x100, 16, s_zone_a), 0) << "an existing zone still redefines";
    });
}

// Shared with watching_reader, which runs on its own thread and receives no captured state.
static int s_reader_fd;
static int s_got;
static uint8_t s_read[4];

// Blocks in dread until the watched zone at 0x200 is marked, then records the count.
static void *watching_reader(void *) {
    s_got = dread(s_reader_fd, s_read, 4);
    return nullptr;
}

TEST_F(mem_test, a_watched_read_waits_for_a_write_and_returns_once_per_write) {
    display_run(*this, [] {
        int fd = dopen("/dev/mem", OPEN_READ | OPEN_WRITE);
        define(fd, 0x200, 4, s_zone_a);
        s_reader_fd = dopen("/dev/mem", OPEN_READ);
        dioctl(s_reader_fd, MEM_WATCH, 0x200);
        dlseek(s_reader_fd, 0x200, 0);
        // -2 is neither a byte count nor the -1 error, so it shows the reader has not returned.
        s_got = -2;
        pthread_t th;
        pthread_attr_t attr{12, 8192, TASK_KIND_SYSTEM, nullptr, "reader"};
        ASSERT_EQ(pthread_create(&th, &attr, watching_reader, nullptr), 0);
        // 50 ticks with no write: the blocking read must still be waiting.
        cyg_thread_delay(50);
        EXPECT_EQ(s_got, -2) << "still waiting";
        dlseek(fd, 0x200, 0);
        dwrite(fd, "abcd", 4);
        dlseek(fd, 0x200, 0);
        dwrite(fd, "wxyz", 4);
        // Both writes come before the reader runs again, so it copies the bytes the second one
        // left.
        cyg_thread_delay(5);
        EXPECT_EQ(s_got, 4);
        EXPECT_EQ(memcmp(s_read, "wxyz", 4), 0) << "the latest bytes";
        int nb = 1;
        // Switches the reader's descriptor to non-blocking, so the next read returns -1 instead of
        // waiting for a mark that never comes.
        dioctl(s_reader_fd, DEV_NONBLOCK, (intptr_t)&nb);
        dlseek(s_reader_fd, 0x200, 0);
        uint8_t b[4];
        EXPECT_EQ(dread(s_reader_fd, b, 4), -1) << "two writes marked it once";
    });
}

TEST_F(mem_test, a_marked_zone_makes_the_entry_ready_for_select_until_it_is_read) {
    display_run(*this, [] {
        int fd = dopen("/dev/mem", OPEN_READ | OPEN_WRITE | OPEN_NONBLOCK);
        define(fd, 0x300, 4, s_zone_a);
        define(fd, 0x400, 4, s_zone_b);
        dioctl(fd, MEM_WATCH, 0x300);
        dioctl(fd, MEM_WATCH, 0x400);
        open_file &e = entry_of(fd);
        // read_ready gives 0 when a watched zone of this entry is marked and nonzero otherwise.
        EXPECT_NE(e.dev->read_ready(e.self, open_file_table), 0);
        dlseek(fd, 0x400, 0);
        dwrite(fd, "1234", 4);
        EXPECT_EQ(e.dev->read_ready(e.self, open_file_table), 0) << "the writer watches too";
        dlseek(fd, 0x300, 0);
        uint8_t b[4];
        // Zone 0x300 is unchanged, but another watched zone is marked, so the read returns 0 at
        // once rather than -1.
        EXPECT_EQ(dread(fd, b, 4), 0) << "zone 0x400 changed: look there";
        dlseek(fd, 0x400, 0);
        // Reading the marked zone delivers its bytes and clears the mark, so the entry is no
        // longer ready.
        EXPECT_EQ(dread(fd, b, 4), 4);
        EXPECT_NE(e.dev->read_ready(e.self, open_file_table), 0);
        dlseek(fd, 0x300, 0);
        // Nothing is marked now, and the non-blocking read fails.
        EXPECT_EQ(dread(fd, b, 4), -1);
    });
}

TEST_F(mem_test, gpio_publishes_its_image_as_zone_0xc00_on_the_fourth_byte) {
    display_run(*this, [] {
        int mem = dopen("/dev/mem", OPEN_READ | OPEN_WRITE | OPEN_NONBLOCK);
        int watcher = dopen("/dev/mem", OPEN_READ | OPEN_NONBLOCK);
        define(mem, 0xC00, 16, s_zone_b);
        dioctl(watcher, MEM_WATCH, 0xC00);
        int gpio = dopen("/dev/gpio", OPEN_WRITE);
        EXPECT_EQ(dwrite(gpio, "ab", 2), -1) << "no lower device yet";
        // DEV_LINK makes the mem descriptor gpio's lower device.
        ASSERT_EQ(ioctl(gpio, DEV_LINK, mem), 0);
        dlseek(gpio, 0, 0);
        EXPECT_EQ(dwrite(gpio, "ab", 2), 2);
        uint8_t b[8];
        dlseek(watcher, 0xC00, 0);
        EXPECT_EQ(dread(watcher, b, 8), -1) << "two bytes publish nothing";
        EXPECT_EQ(dwrite(gpio, "cdef", 4), 4);
        // Publishing resizes the zone from the defined 16 bytes to the four-byte image.
        EXPECT_EQ(mem_zones[0].size, 4u);
        dlseek(watcher, 0xC00, 0);
        EXPECT_EQ(dread(watcher, b, 8), 4);
        EXPECT_EQ(memcmp(b, "abcd", 4), 0);
        dlseek(gpio, 0, 0);
        // A six-byte write from 0 still publishes only the first four bytes.
        EXPECT_EQ(dwrite(gpio, "WXYZ56", 6), 6);
        dlseek(watcher, 0xC00, 0);
        EXPECT_EQ(dread(watcher, b, 8), 4);
        EXPECT_EQ(memcmp(b, "WXYZ", 4), 0);
    });
}

}  // namespace korvex
