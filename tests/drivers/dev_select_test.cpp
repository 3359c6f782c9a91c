// select: what it watches, when it returns, and the locks and claims it leaves.
#include <gtest/gtest.h>
#include <string>
#include "dev_test_util.h"
#include "fs/vfs.h"
#include "kernel/sync.h"
#include "kernel_harness.h"
#include "ulib/pthread.h"
#include "ulib/select.h"

namespace korvex {
namespace {

// Exercises select over the test character device, /dev/null and a plain file. Each test opens
// descriptors inside dev_run, builds the sets with set_of, and checks the returned count, the tick
// reached via now(), the bits left in each set, and what select leaves on the entry: the read and
// write lock counts, the recorded reader and the task's held_entry. Where readiness has to arrive
// later, a helper thread started by thread() feeds input after a delay through tdev_input, which
// wakes the reader recorded in the entry.
struct select_test : device_fixture {};

// Global because the helper threads are captureless lambdas converted to function pointers, so
// they can only reach the descriptor through a global.
int s_fd;

// Builds a set from 32-bit words: descriptor 35 sets bit 3 of bits[1], and descriptor 2 sets bit 2
// of bits[0].
fd_set set_of(std::initializer_list<int> fds) {
    fd_set s{};
    for (int fd : fds)
        s.bits[fd / 32] |= 1u << (fd % 32);
    return s;
}

void thread(task_entry_fn *fn) {
    // Static so its storage outlives this call; each call overwrites it with the same values.
    static pthread_attr_t attr;
    attr = {HARNESS_PRIORITY, 8192, TASK_KIND_USER, nullptr, nullptr};
    pthread_t h;
    // ASSERT_EQ in a void helper only leaves this function on failure; the test body keeps
    // running.
    ASSERT_EQ(pthread_create(&h, &attr, fn, nullptr), 0);
}

int lock_count(cyg_sem_t *s) {
    int n;
    // The tests read a count of 1 as a free lock and 0 as one still held.
    cyg_semaphore_peek(s, &n);
    return n;
}

TEST_F(select_test, with_nothing_ready_a_10_ms_time_out_returns_0_after_10_ticks_with_empty_sets) {
    dev_run([] {
        int fd = dopen("/dev/tchar", OPEN_READ | OPEN_WRITE);
        fd_set r = set_of({fd}), w{}, x = set_of({fd});
        // 10000 microseconds; the expected now() of 10 shows one tick per millisecond.
        timeval to{0, 10000};
        EXPECT_EQ(select(fd + 1, &r, &w, &x, &to), 0);
        EXPECT_EQ(now(), 10u);
        // bits[1] is included so a stray bit outside the first word would also fail the check.
        EXPECT_EQ(r.bits[0] | r.bits[1] | x.bits[0], 0u);
        EXPECT_EQ(lock_count(&entry_of(fd).read_lock), 1) << "given back";
        EXPECT_EQ(kernel_current_task()->held_entry, -1);
    });
}

TEST_F(select_test, returns_at_once_when_a_device_becomes_readable) {
    dev_run([] {
        s_fd = dopen("/dev/tchar", OPEN_READ);
        thread([](void *) -> void * {
            // The delay lets the main task enter select and sleep before the input arrives at tick
            // 3.
            cyg_thread_delay(3);
            tdev_input("k");  // the driver wakes the reader it finds in the entry
            return nullptr;
        });
        fd_set r = set_of({s_fd});
        timeval to{1, 0};
        // The one-second time-out would end at tick 1000, so returning at tick 3 shows the wake-up
        // came from the driver.
        EXPECT_EQ(select(8, &r, nullptr, nullptr, &to), 1);
        EXPECT_EQ(now(), 3u);
        EXPECT_EQ(r.bits[0], 1u << s_fd);
        EXPECT_EQ(entry_of(s_fd).reader, kernel_current_task()) << "the claim stays for the read";
    });
}

TEST_F(select_test, a_descriptor_ready_at_the_call_returns_1_without_waiting_and_alone_in_its_set) {
    dev_run([] {
        int a = dopen("/dev/tchar", OPEN_READ), b = dopen("/dev/null", OPEN_READ);
        // Input is placed directly, without a wake-up, so the descriptor is already readable when
        // select starts.
        tdev.input = "x";
        fd_set r = set_of({a, b});
        timeval to{5, 0};
        EXPECT_EQ(select(0, &r, nullptr, nullptr, &to), 1) << "nfds 0 still examines 0..7";
        EXPECT_EQ(now(), 0u);
        // Only a comes back: /dev/null was in the set but is not reported readable here.
        EXPECT_EQ(r.bits[0], 1u << a);
    });
}

TEST_F(select_test, a_time_out_below_one_tick_only_polls) {
    dev_run([] {
        int fd = dopen("/dev/tchar", OPEN_READ);
        fd_set r = set_of({fd});
        // 500 microseconds is under one tick, so select checks once and returns 0 at tick 0.
        timeval to{0, 500};
        EXPECT_EQ(select(fd + 1, &r, nullptr, nullptr, &to), 0);
        EXPECT_EQ(now(), 0u);
    });
}

TEST_F(select_test, without_a_time_out_it_sleeps_until_a_driver_posts) {
    dev_run([] {
        s_fd = dopen("/dev/tchar", OPEN_READ);
        thread([](void *) -> void * {
            cyg_thread_delay(250);
            tdev_input("late");
            return nullptr;
        });
        fd_set r = set_of({s_fd});
        // A null time-out waits with no limit; the return at tick 250 is the helper's input.
        EXPECT_EQ(select(s_fd + 1, &r, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(now(), 250u);
    });
}

TEST_F(select_test, a_descriptor_ready_both_ways_counts_once_and_comes_back_in_both_sets) {
    dev_run([] {
        int fd = dopen("/dev/tchar", OPEN_READ | OPEN_WRITE);
        tdev.input = "x";
        fd_set r = set_of({fd}), w = set_of({fd}), x = set_of({fd});
        // write_pending is 0, so the write side is also ready; the descriptor is still counted
        // once.
        EXPECT_EQ(select(fd + 1, &r, &w, &x, nullptr), 1);
        EXPECT_EQ(r.bits[0], 1u << fd);
        EXPECT_EQ(w.bits[0], 1u << fd);
        EXPECT_EQ(x.bits[0], 0u) << "the exception set always comes back empty";
        int e = dopen("/dev/null", OPEN_WRITE);
        x = set_of({e});
        w = set_of({fd});
        // The exception set holds e and the write set holds fd; only fd counts, so the result is
        // 1.
        EXPECT_EQ(select(8, nullptr, &w, &x, nullptr), 1);
        EXPECT_EQ(lock_count(&entry_of(e).write_lock), 1) << "the exception claim's lock is free";
        EXPECT_EQ(lock_count(&entry_of(fd).write_lock), 1);
    });
}

TEST_F(select_test, an_entry_another_task_is_reading_is_dropped_not_waited_for) {
    dev_run([] {
        s_fd = dopen("/dev/tchar", OPEN_READ);
        int n = dopen("/dev/null", OPEN_READ);
        thread([](void *) -> void * {
            char b[4];
            dread(s_fd, b, 4);  // holds the read lock while it waits for input
            return nullptr;
        });
        // One tick lets the helper's dread take the read lock and block before select runs.
        cyg_thread_delay(1);
        fd_set r = set_of({s_fd, n});
        timeval to{0, 20000};
        // s_fd is dropped because another task holds its read lock, and n is not readable, so the
        // 20-tick time-out runs out: 1 tick of delay plus 20 gives 21.
        EXPECT_EQ(select(8, &r, nullptr, nullptr, &to), 0);
        EXPECT_EQ(now(), 21u);
        EXPECT_EQ(lock_count(&entry_of(s_fd).read_lock), 0) << "still the reader's";
        // The input lets the blocked reader finish; one more tick lets it return the lock.
        tdev_input("go");
        cyg_thread_delay(1);
        EXPECT_EQ(lock_count(&entry_of(s_fd).read_lock), 1);
    });
}

TEST_F(select_test, a_file_descriptor_counts_as_ready) {
    dev_run([] {
        // A file on the file system, not a device node, is reported ready at once.
        int f = dopen("/f", OPEN_READ | OPEN_WRITE | OPEN_CREATE);
        fd_set r = set_of({f});
        EXPECT_EQ(select(f + 1, &r, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(r.bits[0], 1u << f);
    });
}

TEST(fd_isset, tests_the_bit_of_its_word_and_refuses_negative_descriptors) {
    // Word 1 bit 3 is descriptor 35; 34 and 3 are its neighbours in other bits, and -1 and 64 lie
    // outside the two words.
    fd_set s{{0, 1u << 3}};
    struct {
        int n, want;
    } cases[] = {{35, 1}, {3, 0}, {34, 0}, {-1, 0}, {64, 0}};
    for (auto &c : cases)
        EXPECT_EQ((FD_ISSET)(c.n, &s), c.want) << c.n;
    // Descriptors 0 and 31 are the first and last bits of word 0.
    fd_set all{{0xFFFFFFFF, 0}};
    EXPECT_NE((FD_ISSET)(0, &all), 0);
    EXPECT_NE((FD_ISSET)(31, &all), 0);
}

}  // namespace
}  // namespace korvex
