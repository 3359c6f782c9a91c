// The direct device path: driver calls in the caller's thread, blocking and waking, refusals,
// control requests with stacking, attached nodes, the statistics, and null, proc and head.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include "dev_test_util.h"
#include "drivers/misc/dev_misc.h"
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/process.h"
#include "kernel/sync.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "kernel_harness.h"
#include "ulib/io_stats.h"
#include "ulib/pthread.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

// Tests the direct device path, where reads, writes, seeks and control requests on device
// descriptors call the driver in the caller's own thread. The fake tchar and tblock drivers keep a
// tdev record of where each call ran, what it got and what it answers, so refusals can be shown
// never to reach a driver. Head stacks on a lower entry through DEV_LINK, and fattach and fdetach
// tie such a stack to a node. The null and proc devices, the io_stats records and io_elapsed
// follow, with events logged to s_log by tick.
struct path_test : device_fixture {};

std::string s_log;
int s_fd;

void note(const std::string &what) { s_log += std::to_string(now()) + ":" + what + " "; }

// Starts fn as a thread of the calling process, at the harness priority unless another priority is
// given.
void thread(task_entry_fn *fn, uint8_t priority = HARNESS_PRIORITY) {
    static pthread_attr_t attr;
    attr = {priority, 8192, TASK_KIND_USER, nullptr, nullptr};
    pthread_t h;
    ASSERT_EQ(pthread_create(&h, &attr, fn, nullptr), 0);
}

TEST_F(path_test, a_driver_read_runs_in_the_callers_thread_without_the_kernel_lock_and_sleeps_until_woken) {
    s_log.clear();
    dev_run([] {
        s_fd = dopen("/dev/tchar", OPEN_READ | OPEN_WRITE);
        ASSERT_GE(s_fd, 0);
        thread([](void *) -> void * {
            cyg_thread_delay(7);
            note("input");
            tdev_input("key");
            return nullptr;
        });
        char buf[8] = {};
        // The read blocks inside the driver until the thread's tdev_input at tick 7.
        int n = dread(s_fd, buf, 8);
        note("read " + std::string(buf, (size_t)n));
        EXPECT_EQ(tdev.ran_in, kernel_current_task());
        EXPECT_FALSE(tdev.ran_under_kernel_lock);
        EXPECT_EQ(dwrite(s_fd, "out", 3), 3);
        EXPECT_EQ(tdev.output, "out");
        EXPECT_FALSE(tdev.ran_under_kernel_lock);
        EXPECT_EQ(entry_of(s_fd).reader, kernel_current_task()) << "the claim stays";
        EXPECT_EQ(write(s_fd, "+", 1), 1) << "the program's write takes the direct path too";
        EXPECT_EQ(tdev.output, "out+");
        EXPECT_FALSE(tdev.ran_under_kernel_lock);
        // No entry is left held by the task once its calls have returned.
        EXPECT_EQ(kernel_current_task()->held_entry, -1);
    });
    EXPECT_EQ(s_log, "7:input 7:read key ");
}

TEST_F(path_test, a_blocking_write_returns_once_the_driver_posted_and_no_output_is_pending) {
    s_log.clear();
    dev_run([] {
        s_fd = dopen("/dev/tchar", OPEN_WRITE);
        tdev.post_on_write = false;  // the output "interrupts" come later, one tick apart
        thread([](void *) -> void * {
            for (int i = 0; i < 3; i++) {
                cyg_thread_delay(i == 0 ? 4 : 1);
                note("post");
                dev_wake(entry_of(s_fd).writer);
            }
            return nullptr;
        });
        tdev.write_pending = 2;  // output pending for two more waits after the first post
        // Trace: the posts at 4 and 5 each find output still pending, and the write returns 3
        // after the post at 6.
        int n = dwrite(s_fd, "abc", 3);
        note("write " + std::to_string(n));
        tdev.write_answer = -1;  // a failing driver: no wait at all
        // With the driver answering -1, the write returns at once, still at tick 6.
        n = dwrite(s_fd, "x", 1);
        note("failed " + std::to_string(n));
    });
    EXPECT_EQ(s_log, "4:post 5:post 6:post 6:write 3 6:failed -1 ");
}

TEST_F(path_test, transfers_and_requests_are_refused_before_any_driver_call) {
    dev_run([] {
        int r = dopen("/dev/tchar", OPEN_READ);
        int w = dopen("/dev/tchar", OPEN_WRITE);
        int b = dopen("/dev/tblock", OPEN_READ | OPEN_WRITE);
        int f = dopen("/file", OPEN_READ | OPEN_WRITE | OPEN_CREATE);
        char buf[4];
        // Every call is made while the array is built, in order. Each refusal must come before the
        // driver, so only the block-device seek counts in tdev.seeks and no transfer sets
        // tdev.ran_in.
        struct {
            const char *what;
            int got, want;
        } cases[] = {
            {"read of 0 bytes", dread(r, buf, 0), -1},
            {"write of 0 bytes", dwrite(w, buf, 0), -1},
            {"read of a write-only descriptor", dread(w, buf, 1), -1},
            {"write of a read-only descriptor", dwrite(r, buf, 1), -1},
            {"lseek of a character device", dlseek(r, 0, 0), -1},
            {"ioctl of a file", dioctl(f, 7), -1},
            {"lseek of a block device", dlseek(b, 12, 0), 12},
            {"lseek of a file", dlseek(f, 0, 2), 0},
            {"ioctl of a device", dioctl(r, 7), 5},
        };
        // 5 is the fake driver's answer to a request. Seeking 0 from the end of the newly created
        // file gives 0.
        for (auto &c : cases)
            EXPECT_EQ(c.got, c.want) << c.what;
        EXPECT_EQ(tdev.seeks, 1);
        EXPECT_FALSE(tdev.ran_under_kernel_lock);
        EXPECT_EQ(tdev.ran_in, nullptr) << "no transfer reached the driver";
    });
}

TEST_F(path_test, dev_nonblock_sets_or_clears_the_flag_and_still_reaches_the_driver) {
    dev_run([] {
        int fd = dopen("/dev/tchar", OPEN_READ);
        static int on = 1, off = 0;
        struct {
            int *arg;
            bool set;
        } cases[] = {{&on, true}, {&off, false}, {&on, true}, {nullptr, false}};
        for (auto &c : cases) {
            int before = tdev.ioctls;
            // Each pointer case sets the flag from the int it points at, and a null argument
            // clears it. Every call is still passed on to the driver, which answers 5.
            EXPECT_EQ(dioctl(fd, DEV_NONBLOCK, (intptr_t)c.arg), 5);
            EXPECT_EQ(tdev.ioctls, before + 1);
            EXPECT_EQ((entry_of(fd).flags & OPEN_NONBLOCK) != 0, c.set);
        }
        entry_of(fd).flags |= OPEN_NONBLOCK;
        char buf[4];
        EXPECT_EQ(dread(fd, buf, 4), 0) << "non-blocking: no wait for input";
        EXPECT_EQ(now(), 0u);
    });
}

TEST_F(path_test, a_refused_link_leaves_both_entries_unlinked_an_accepted_one_stacks_them) {
    dev_run([] {
        int upper = dopen("/dev/head", OPEN_READ | OPEN_WRITE);
        int lower = dopen("/dev/tchar", OPEN_READ | OPEN_WRITE);
        open_file &u = entry_of(upper), &l = entry_of(lower);
        tdev.link_answer = -1;  // head passes the link on to the lower device, which refuses
        EXPECT_EQ(dioctl(upper, DEV_LINK, lower), -1);
        EXPECT_EQ(u.lower_read, -1);
        EXPECT_EQ(u.lower_write, -1);
        EXPECT_EQ(l.upper, -1);
        int calls = tdev.ioctls;
        EXPECT_EQ(dioctl(upper, DEV_LINK, -1), -1) << "a negative lower descriptor";
        EXPECT_EQ(dioctl(upper, DEV_LINK, 30), -1) << "a lower descriptor not open";
        EXPECT_EQ(tdev.ioctls, calls) << "neither reached a driver";
        tdev.link_answer = 0;
        ASSERT_EQ(dioctl(upper, DEV_LINK, lower), 0);
        // Once linked, the upper entry's read and write sides both name the lower entry, and the
        // lower entry names the upper, all by open_file_table index.
        int16_t li = (int16_t)(&l - open_file_table);
        EXPECT_EQ(u.lower_read, li);
        EXPECT_EQ(u.lower_write, li);
        EXPECT_EQ(l.upper, (int16_t)(&u - open_file_table));
        EXPECT_EQ(dioctl(upper, 0x1234), 5) << "head forwards to the one lower entry once";
        // The link and the forwarded request each reached the driver once.
        EXPECT_EQ(tdev.ioctls, calls + 2);
        tdev.unlink_answer = -1;
        EXPECT_EQ(dioctl(upper, DEV_UNLINK), -1);
        EXPECT_EQ(u.lower_read, -1) << "unlinked whatever the driver said";
        EXPECT_EQ(l.upper, -1);
    });
}

TEST_F(path_test, head_forwards_reads_to_its_read_side_and_writes_to_its_write_side) {
    dev_run([] {
        int h = dopen("/dev/head", OPEN_READ | OPEN_WRITE | OPEN_NONBLOCK);
        char buf[8];
        EXPECT_EQ(dread(h, buf, 8), -1) << "nothing linked";
        EXPECT_EQ(dwrite(h, "x", 1), -1);
        // Unlinked, head answers an unknown request with 0 and refuses seeks.
        EXPECT_EQ(dioctl(h, 99), 0);
        EXPECT_EQ(dlseek(h, 0, 0), -1);
        int t = dopen("/dev/tchar", OPEN_READ | OPEN_WRITE);
        ASSERT_EQ(dioctl(h, DEV_LINK, t), 0);
        tdev_input("fwd");
        EXPECT_EQ(dread(h, buf, 8), 3);
        EXPECT_EQ(std::string(buf, 3), "fwd");
        EXPECT_EQ(dwrite(h, "out", 3), 3);
        EXPECT_EQ(tdev.output, "out");
    });
}

TEST_F(path_test, an_attached_stack_opens_as_copies_that_count_on_the_chain_and_go_when_closed) {
    dev_run([] {
        int h = dopen("/dev/head", OPEN_READ | OPEN_WRITE);
        int t = dopen("/dev/tblock", OPEN_READ | OPEN_WRITE);
        ASSERT_EQ(dioctl(h, DEV_LINK, t), 0);
        ASSERT_EQ(fattach(h, "/dev/h0"), 0);
        int16_t src = (int16_t)(&entry_of(h) - open_file_table);
        open_file &lower = entry_of(t);
        dclose(h);  // the stack stays: attached
        dclose(t);
        EXPECT_NE(open_file_table[src].refs, 0);
        EXPECT_NE(lower.refs, 0);
        args_open a{"/dev/h0", (int32_t)(OPEN_READ | OPEN_WRITE), 0, 0, 0, -1};
        // The trap itself returns 0. The descriptor and the node's kind come back in the args, and
        // NODE_ATTACHED marks an attached node.
        ASSERT_EQ(syscall_trap(SYS_OPEN, &a), 0);
        EXPECT_EQ(a.kind & (int32_t)NODE_ATTACHED, (int32_t)NODE_ATTACHED);
        int c1 = a.fd, c2 = dopen("/dev/h0", OPEN_READ | OPEN_WRITE);
        ASSERT_GE(c2, 0);
        // Each open makes a separate copy of the source head entry, whose self names the source's
        // index.
        EXPECT_EQ(entry_of(c1).self, src);
        EXPECT_NE(&entry_of(c1), &entry_of(c2));
        // Each copy counts on the lower entry, so its readers and writers read 2 with both copies
        // open and fall to 0 once both are closed.
        EXPECT_EQ(lower.readers, 2);
        EXPECT_EQ(lower.writers, 2);
        tdev.input = "abc";
        char buf[8];
        EXPECT_EQ(dread(c1, buf, 8), 3) << "through the copy, head, to the block device";
        dclose(c1);
        dclose(c2);
        EXPECT_EQ(lower.readers, 0);
        EXPECT_EQ(lower.writers, 0);
        int in_use = 0;
        for (const open_file &e : open_file_table)
            in_use += e.refs != 0;
        // Only the source head entry and the tblock entry stay in use.
        EXPECT_EQ(in_use, 2) << "the copies are gone, the source chain stays";
        args_path n{"/dev/null", 0};
        // fdetach answers through the args: the trap returns 0, while the result is -1 with
        // ERR_EXIST for a node that was never attached.
        ASSERT_EQ(syscall_trap(SYS_FDETACH, &n), 0);
        EXPECT_EQ(n.result, -1) << "not an attached node";
        EXPECT_EQ(err(), ERR_EXIST);
        args_path d{"/dev/h0", -1};
        ASSERT_EQ(syscall_trap(SYS_FDETACH, &d), 0);
        EXPECT_EQ(d.result, 0);
        stat_record s;
        // Detaching removes the node, so stat fails, and closes the whole chain.
        EXPECT_EQ(stat("/dev/h0", &s), -1);
        in_use = 0;
        for (const open_file &e : open_file_table)
            in_use += e.refs != 0;
        EXPECT_EQ(in_use, 0) << "fdetach closed the chain";
    });
}

TEST_F(path_test, null_swallows_writes_reads_zeros_and_answers_every_request_with_0) {
    dev_run([] {
        int fd = dopen("/dev/null", OPEN_READ | OPEN_WRITE);
        char buf[10];
        memset(buf, 'x', sizeof buf);
        entry_of(fd).flags |= OPEN_NONBLOCK;  // a blocking read would wait for ever
        EXPECT_EQ(dread(fd, buf, 10), 10);
        EXPECT_EQ(std::string(buf, 10), std::string(10, '\0'));
        entry_of(fd).flags &= ~OPEN_NONBLOCK;
        EXPECT_EQ(dwrite(fd, "12345", 5), 5) << "a blocking write returns at once";
        EXPECT_EQ(now(), 0u);
        // null answers 0 to any request, from 0 up to 0xFFFF, and refuses seeks.
        for (int request : {0, 1, 0x8001, 0xFFFF})
            EXPECT_EQ(dioctl(fd, request), 0) << request;
        EXPECT_EQ(dlseek(fd, 0, 0), -1);
    });
}

TEST_F(path_test, a_blocking_read_of_null_never_returns) {
    static bool returned;
    returned = false;
    dev_run([] {
        s_fd = dopen("/dev/null", OPEN_READ);
        // The thread's read of null blocks for good, so returned is still false after 1000 ticks,
        // both inside dev_run and after it.
        thread([](void *) -> void * {
            char b[1];
            dread(s_fd, b, 1);
            returned = true;
            return nullptr;
        });
        cyg_thread_delay(1000);
        EXPECT_FALSE(returned);
        EXPECT_EQ(now(), 1000u);
    });
    EXPECT_FALSE(returned);
}

TEST_F(path_test, proc_reads_one_whole_record_per_read_in_three_sections) {
    dev_run([] {
        int fd = dopen("/dev/proc", OPEN_READ);
        ASSERT_GE(fd, 0);
        // 2272 is eight 284-byte process records.
        EXPECT_EQ(entry_of(fd).size, 2272u);
        static char buf[300];
        EXPECT_EQ(dread(fd, buf, 100), -1) << "shorter than a process record";
        ASSERT_EQ(dioctl(fd, PROC_SECTION_PROCESSES), 0);
        // Trace: selecting the process section starts at slot 1, which returns a whole 284-byte
        // record. The next seven reads return 0, and a ninth read, past the section, returns -1.
        for (int slot = 1; slot <= 8; slot++)
            EXPECT_EQ(dread(fd, buf, 284), slot == 1 ? 284 : 0) << slot;
        EXPECT_EQ(dread(fd, buf, 284), -1);
        // Selecting the section again starts it over, and a 300-byte buffer still gets just one
        // 284-byte record, equal to process 1's.
        ASSERT_EQ(dioctl(fd, PROC_SECTION_PROCESSES), 0);
        ASSERT_EQ(dread(fd, buf, 300), 284);
        EXPECT_EQ(memcmp(buf, kernel_process_get(1), 284), 0);
        ASSERT_EQ(dioctl(fd, PROC_SECTION_SYSCALLS), 0);
        int n = 0;
        while (dread(fd, buf, 8) == 8)
            n++;
        // The syscall section holds 67 eight-byte records, and the device section below holds 31
        // records of 84 bytes.
        EXPECT_EQ(n, 67);
        ASSERT_EQ(dioctl(fd, PROC_SECTION_DEVICES), 0);
        n = 0;
        while (dread(fd, buf, 84) == 84)
            n++;
        EXPECT_EQ(n, 31);
        // Seeking to 2272, just past the eight process records, makes a read fail; seeking to 2273
        // reads the first syscall record.
        EXPECT_EQ(dlseek(fd, 2272, 0), 2272);
        EXPECT_EQ(dread(fd, buf, 8), -1) << "a section's end";
        EXPECT_EQ(dlseek(fd, 2273, 0), 2273);
        ASSERT_EQ(dread(fd, buf, 8), 8);
        EXPECT_EQ(memcmp(buf, &syscall_stats[0], 8), 0);
        // Request 4 is refused, and so is a write through a proc descriptor.
        EXPECT_EQ(dioctl(fd, 4), -1);
        int w = dopen("/dev/proc", OPEN_WRITE);
        EXPECT_EQ(dwrite(w, "x", 1), -1);
    });
}

TEST_F(path_test, io_stats_keep_counts_last_sizes_durations_and_rates_of_each_device) {
    dev_run([] {
        int fd = dopen("/dev/tchar", OPEN_READ | OPEN_WRITE | OPEN_NONBLOCK);
        const io_stats_record &r = io_stats[TDEV_CHAR_ROW];
        tdev.input = std::string(3000, 'i');
        static char buf[2000];
        tdev.delay = 2;
        ASSERT_EQ(dread(fd, buf, 1000), 1000);
        uint16_t d1 = r.duration[IO_READ];
        // The timer counts in 31.25 us steps, 32.768 to a millisecond, so the 2 ms delay gives
        // about 65.5 counts. The rate is the bytes moved per second of that duration.
        EXPECT_NEAR(d1, 2 * 32.768, 2) << "2 ms in counts of 31.25 us";
        float r1 = 1000.0f / (float)(d1 * IO_SECONDS_PER_COUNT);
        tdev.delay = 5;
        ASSERT_EQ(dread(fd, buf, 300), 300);
        uint16_t d2 = r.duration[IO_READ];
        float r2 = 300.0f / (float)(d2 * IO_SECONDS_PER_COUNT);
        EXPECT_EQ(r.count[IO_READ], 2u);
        EXPECT_EQ(r.size[IO_READ], 300u);
        EXPECT_NEAR(d2, 5 * 32.768, 2);
        // Trace: the average starts at 0 and takes the mean of itself and each new rate, so it is
        // r1 / 2 after the first read and (r1 / 2 + r2) / 2 after the second. 1000 bytes in 2 ms
        // beats 300 bytes in 5 ms, so r1 is the maximum and r2 the minimum.
        EXPECT_FLOAT_EQ(r.average[IO_READ], (r1 / 2 + r2) / 2);
        EXPECT_FLOAT_EQ(r.maximum[IO_READ], r1);
        EXPECT_FLOAT_EQ(r.minimum[IO_READ], r2);
        EXPECT_STREQ(r.name, "tchar");
        EXPECT_EQ(r.count[IO_WRITE], 0u);
        EXPECT_EQ(entry_of(fd).stamp, d2) << "the entry keeps the last elapsed count";
        tdev.delay = 0;  // over within one timer count: taken as a full wrap
        ASSERT_EQ(dwrite(fd, "w", 1), 1);
        EXPECT_EQ(r.duration[IO_WRITE], 65535u);
    });
}

TEST_F(path_test, a_failed_blocking_write_counts_with_no_rate_and_keeps_the_extremes) {
    dev_run([] {
        int fd = dopen("/dev/tchar", OPEN_WRITE);
        const io_stats_record &r = io_stats[TDEV_CHAR_ROW];
        tdev.delay = 1;
        ASSERT_EQ(dwrite(fd, "abcd", 4), 4);
        float avg = r.average[IO_WRITE], max = r.maximum[IO_WRITE];
        tdev.write_answer = -1;
        EXPECT_EQ(dwrite(fd, "abcd", 4), -1);
        // The failed write still counts, with size and duration 0. Its zero rate halves the
        // average, while the maximum stays.
        EXPECT_EQ(r.count[IO_WRITE], 2u);
        EXPECT_EQ(r.size[IO_WRITE], 0u);
        EXPECT_EQ(r.duration[IO_WRITE], 0u);
        EXPECT_FLOAT_EQ(r.average[IO_WRITE], avg / 2);
        EXPECT_FLOAT_EQ(r.maximum[IO_WRITE], max);
        // Rows -1 and 31 are outside the table. The check compares row 0 byte for byte before and
        // after the calls.
        io_stats_record before = io_stats[0];
        io_stats_account(31, &tdev_char_desc, IO_READ, 5, 3);  // past the table: nothing
        io_stats_account(-1, &tdev_char_desc, IO_READ, 5, 3);
        EXPECT_EQ(memcmp(&before, &io_stats[0], sizeof before), 0);
    });
}

TEST(io_elapsed, counts_forward_and_takes_an_equal_or_smaller_value_as_a_wrap) {
    struct {
        uint16_t stamp, now, want;
    } cases[] = {{10, 15, 5}, {0, 0xFFFF, 0xFFFF}, {7, 7, 65535}, {0xFFF0, 0x0010, 0x001F}, {5, 4, 0xFFFE}};
    // When now is above stamp the result is now - stamp, for example 15 - 10 = 5. Otherwise it is
    // 65535 - (stamp - now): 7 and 7 give 65535, 0xFFF0 and 0x0010 give 0x001F, and 5 and 4 give
    // 0xFFFE.
    for (auto &c : cases)
        EXPECT_EQ(io_elapsed(c.stamp, c.now), c.want) << c.stamp << " " << c.now;
}

}  // namespace
}  // namespace korvex
