// Kernel mutex and semaphore wrappers: waits, time-outs, broken waits and error recording.
#include <gtest/gtest.h>
#include "kernel/errors.h"
#include "kernel/ktime.h"
#include "kernel/syscall.h"
#include "kernel_harness.h"
#include "ulib/errno.h"

namespace korvex {
namespace {

// A semaphore that is never posted: how long each wait takes and how it fails.
TEST(kernel_sem_timedwait, waits_as_long_as_its_time_says_then_fails_with_10) {
    // Each case holds a wait mode, a time and the ticks the wait should last; a tick is 1 ms, so
    // 2.5 s gives 2500.
    struct {
        int mode;
        kernel_timespec time;
        uint64_t ticks;
    } cases[] = {
        {SEM_TIME_RELATIVE, {0, 999999}, 0},       // under 1 ms: one poll
        {SEM_TIME_RELATIVE, {2, 500000000}, 2500},
        {SEM_TIME_RELATIVE, {0, 1000000}, 1},
        {SEM_TIME_RELATIVE, {-3, 0}, 0},           // a negative duration polls
        {7, {5, 0}, 0},                            // an unknown mode polls
        {SEM_TIME_ABSOLUTE, {1000, 0}, 0},         // already past
        {SEM_TIME_ABSOLUTE, {1000000000 + 3, 250000000}, 3250},
        {SEM_TIME_RELATIVE, {0x7FFFFFFF, 0}, 0x7FFFFFFFull * 1000},  // no overflow (last: 68 years)
    };
    // Static pointer so the captureless lambda reaches the local array.
    static decltype(cases) *s_cases = &cases;
    static uint64_t took[8];
    static int result[8], error[8];
    kernel_harness_run([] {
        kernel_boot_time = {1000000000, 0};
        for (int i = 0; i < 8; i++) {
            auto &c = (*s_cases)[i];
            // By case 6 uptime is 0+2500+1+0+0 = 2501 ticks, so boot time becomes {999999998,
            // -501000000} and now reads exactly 1,000,000,000 s, putting the deadline
            // 1,000,000,003.25 s 3250 ticks ahead.
            if (c.mode == SEM_TIME_ABSOLUTE)  // deadlines are set from now
                kernel_boot_time = {1000000000 - (int32_t)(cyg_current_time() / 1000),
                                    -(int32_t)(cyg_current_time() % 1000) * 1000};
            cyg_sem_t s;
            // A fresh semaphore with count 0 each round, never posted, so every wait fails.
            kernel_sem_init(&s, 0, 0);
            errno_set(0);
            uint64_t t0 = cyg_current_time();
            result[i] = kernel_sem_timedwait(&s, c.mode, &c.time);
            took[i] = cyg_current_time() - t0;
            error[i] = errno_get();
        }
    });
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(result[i], -1) << i;
        EXPECT_EQ(error[i], ERR_BUSY) << i;
        EXPECT_EQ(took[i], cases[i].ticks) << i;
    }
}

TEST(kernel_sem_timedwait, takes_a_posted_semaphore_and_without_a_time_waits_without_limit) {
    static cyg_sem_t s;
    static uint64_t woke_at;
    static int r_null, r_ready;
    kernel_harness_run([] {
        // Count 1, so the zero-time wait takes it at once; the helper at priority 11 runs only
        // once process 1 blocks in the untimed wait, and posts after 1,000,000 ticks, which is
        // when process 1 wakes.
        kernel_sem_init(&s, 0, 1);
        kernel_timespec zero{0, 0};
        r_ready = kernel_sem_timedwait(&s, SEM_TIME_RELATIVE, &zero);  // available: taken
        kernel_harness_process([] {
            cyg_thread_delay(1000000);  // far beyond any time-out
            kernel_sem_post(&s);
        }, 11);
        r_null = kernel_sem_timedwait(&s, SEM_TIME_RELATIVE, nullptr);
        woke_at = cyg_current_time();
    });
    EXPECT_EQ(r_ready, 0);
    EXPECT_EQ(r_null, 0);
    EXPECT_EQ(woke_at, 1000000u);
}

TEST(kernel_sem, counts_in_its_low_byte_and_trywait_fails_with_10_when_empty) {
    static int got, err;
    kernel_harness_run([] {
        cyg_sem_t s;
        kernel_sem_init(&s, 0, 0x102);  // 2
        got = 0;
        // A count of 2 from 0x102: two trywaits succeed and the third fails with ERR_BUSY.
        while (kernel_sem_trywait(&s) == 0)
            got++;
        err = errno_get();
        EXPECT_EQ(kernel_sem_post(nullptr), -1);
        EXPECT_EQ(kernel_sem_wait(nullptr), -1);
        EXPECT_EQ(errno_get(), ERR_BUSY);  // NULL records nothing
    });
    EXPECT_EQ(got, 2);
    EXPECT_EQ(err, ERR_BUSY);
}

TEST(kernel_waits, a_broken_wait_fails_with_27) {
    static cyg_sem_t s;
    static cyg_mutex_t m;
    static kernel_task *waiter;
    static int r_sem, e_sem, r_mutex, e_mutex, r_timed, e_timed;
    kernel_harness_run([] {
        kernel_sem_init(&s, 0, 0);
        kernel_mutex_init(&m, nullptr);
        kernel_mutex_lock(&m);
        waiter = nullptr;
        kernel_harness_process([] {  // breaks each wait of process 1 after 5 ticks
            for (int i = 0; i < 3; i++) {
                cyg_thread_delay(5);
                cyg_thread_release(waiter->handle);
            }
        }, 11);
        // Set after the helper is made, which is in time because at priority 11 the helper does
        // not run until process 1 blocks in kernel_sem_wait.
        waiter = kernel_current_task();
        r_sem = kernel_sem_wait(&s);
        e_sem = errno_get();
        errno_set(0);
        kernel_timespec ten_s{10, 0};
        // This 10 s wait is broken after 5 ticks, so it fails with ERR_INTR rather than ERR_BUSY.
        r_timed = kernel_sem_timedwait(&s, SEM_TIME_RELATIVE, &ten_s);
        e_timed = errno_get();
        errno_set(0);
        kernel_harness_process([] {  // waits for m, which is never unlocked...
            r_mutex = kernel_mutex_lock(&m);
            e_mutex = errno_get();  // recorded in this task, which made no system call
        }, 12);
        // One tick lets the priority-12 process reach its lock of m and block before the mutex is
        // destroyed.
        cyg_thread_delay(1);
        kernel_mutex_destroy(&m);  // ...until it is destroyed: that lock fails
    });
    EXPECT_EQ(r_sem, -1);
    EXPECT_EQ(e_sem, ERR_INTR);
    EXPECT_EQ(r_timed, -1);
    EXPECT_EQ(e_timed, ERR_INTR);
    EXPECT_EQ(r_mutex, -1);
    EXPECT_EQ(e_mutex, ERR_INTR);
}

TEST(kernel_errors, are_recorded_first_only_and_never_while_booting) {
    static int first, booting;
    kernel_harness_run([] {
        errno_set(0);
        kernel_error_record(44);
        kernel_error_record(28);
        // Only the first error is kept: 44 then 28 leaves 44.
        first = errno_get();
        errno_set(0);
        kernel_booting = 1;
        kernel_error_record(44);
        kernel_booting = 0;
        // While kernel_booting was set nothing was recorded, so errno is still 0.
        booting = errno_get();
    });
    EXPECT_EQ(first, 44);
    EXPECT_EQ(booting, 0);
}

}  // namespace
}  // namespace korvex
