// The message-queue device: queues made by DEV_LINK, priorities, whole messages, blocking
// senders and receivers, deadlines, and what is refused.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "dev_test_util.h"
#include "drivers/mqueue/dev_mqueue.h"
#include "kernel/errors.h"
#include "kernel/ktime.h"
#include "kernel_harness.h"
#include "ulib/pthread.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

// Tests the message-queue device. A queue exists only once DEV_LINK, called on one /dev/mqueue
// descriptor (the owner), links a second descriptor to it with an mq_attr of limits. Messages go
// in and out through write and read on the linked descriptor, or through mqueue_send and
// mqueue_receive on its entry's open_file_table index. Results are stored in statics inside
// dev_run and checked after it, and threads log tick-stamped events to s_log to show when blocked
// senders and receivers resume.
struct mqueue_test : device_fixture {};

int s_owner, s_q;
std::string s_log;

void note(const std::string &what) { s_log += std::to_string(now()) + ":" + what + " "; }

// A queue of `max` messages of `size` bytes: the owner in s_owner, the linked descriptor (opened
// with `flags` besides reading and writing) in s_q. DEV_LINK's answer.
int make_queue(int32_t max, int32_t size, int flags = 0) {
    s_owner = open("/dev/mqueue", OPEN_READ | OPEN_WRITE);
    s_q = open("/dev/mqueue", OPEN_READ | OPEN_WRITE | flags);
    EXPECT_GE(s_owner, 0);
    EXPECT_GE(s_q, 0);
    // The second and third fields carry max and size. A non-zero return means DEV_LINK refused the
    // limits and s_q is left with no queue.
    mq_attr a = {0, max, size, 7};
    return ioctl(s_owner, DEV_LINK, s_q, &a);
}

// The entry's index in open_file_table, found by pointer difference, which is what mqueue_of,
// mqueue_send and mqueue_receive take.
int16_t entry(int fd) { return (int16_t)(&entry_of(fd) - open_file_table); }

void thread(task_entry_fn *fn) {
    static pthread_attr_t attr;
    attr = {HARNESS_PRIORITY, 8192, TASK_KIND_USER, nullptr, nullptr};
    pthread_t h;
    ASSERT_EQ(pthread_create(&h, &attr, fn, nullptr), 0);
}

TEST_F(mqueue_test, a_full_queue_refuses_a_non_blocking_send_and_whole_messages_come_out) {
    static int sends[4], too_long, short_read, long_read, empty_read;
    static int32_t slot_size, count;
    static std::string got;
    dev_run([] {
        ASSERT_EQ(make_queue(3, 10, OPEN_NONBLOCK), 0);
        slot_size = mqueue_of(entry(s_q))->slot_size;
        // 11 bytes is more than the queue's 10-byte message size, so the write is refused.
        too_long = write(s_q, "0123456789A", 11);
        for (int i = 0; i < 4; i++) {
            std::string m = "message-" + std::to_string(i) + "!";
            // A successful send returns 0, not a byte count. The fourth send finds the queue full
            // and, being non-blocking, returns -1.
            sends[i] = write(s_q, m.data(), 10);
        }
        count = mqueue_of(entry(s_q))->attr.curmsgs;
        char buf[16];
        // A 4-byte buffer is too short for the first message: the read fails and the message stays
        // for the next read.
        short_read = read(s_q, buf, 4);
        long_read = read(s_q, buf, 16);
        got.assign(buf, long_read > 0 ? (size_t)long_read : 0);
        read(s_q, buf, 16);
        read(s_q, buf, 16);
        // The long read and the next two take the three messages, so this read finds the queue
        // empty.
        empty_read = read(s_q, buf, 16);
    });
    EXPECT_EQ(slot_size, 12) << "10 bytes rounded up to words";
    EXPECT_EQ(too_long, -1);
    EXPECT_EQ(sends[0], 0);
    EXPECT_EQ(sends[1], 0);
    EXPECT_EQ(sends[2], 0);
    EXPECT_EQ(sends[3], -1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(short_read, -1) << "a buffer too short for the first message";
    EXPECT_EQ(long_read, 10) << "the message was kept";
    EXPECT_EQ(got, "message-0!");
    EXPECT_EQ(empty_read, -1);
}

TEST_F(mqueue_test, higher_priorities_come_first_and_equal_ones_in_arrival_order) {
    static std::string order;
    dev_run([] {
        ASSERT_EQ(make_queue(8, 4), 0);
        struct {
            const char *data;
            uint32_t priority;
        } sent[] = {{"p1", 1}, {"p5a", 5}, {"p5b", 5}, {"p3", 3}};
        // Trace: p1, p5a, p5b and p3 come out as p5a, p5b, p3, p1, and each receive writes back
        // the message's priority.
        for (auto &s : sent)
            ASSERT_EQ(mqueue_send(entry(s_q), s.data, (int32_t)strlen(s.data), s.priority, nullptr), 0);
        for (int i = 0; i < 4; i++) {
            char buf[4];
            uint32_t priority = 99;
            int32_t n = mqueue_receive(entry(s_q), buf, 4, &priority);
            order += std::string(buf, n > 0 ? (size_t)n : 0) + "/" + std::to_string(priority) + " ";
        }
    });
    EXPECT_EQ(order, "p5a/5 p5b/5 p3/3 p1/1 ");
}

TEST_F(mqueue_test, a_blocked_reader_wakes_on_a_send_and_a_blocked_sender_on_a_receive) {
    s_log.clear();
    dev_run([] {
        ASSERT_EQ(make_queue(1, 8), 0);
        thread([](void *) -> void * {
            cyg_thread_delay(5);
            note("send");
            write(s_q, "first", 5);
            write(s_q, "second", 6);  // waits until the reader has taken "first"
            write(s_q, "third", 5);   // waits until it has taken "second"
            note("sent");
            return nullptr;
        });
        auto take = [] {
            char buf[8];
            int n = read(s_q, buf, 8);
            note("got " + std::string(buf, n > 0 ? (size_t)n : 0));
        };
        // Trace: the reader waits from tick 0 and gets "first" at 5. The sender then blocks on
        // "second" while the one-slot queue is full, until the reader's next read at 15. It then
        // sends "third" and logs "sent" before the reader's third read is logged.
        note("wait");
        take();
        cyg_thread_delay(10);
        take();
        take();
    });
    EXPECT_EQ(s_log, "0:wait 5:send 5:got first 15:got second 15:sent 15:got third ");
}

TEST_F(mqueue_test, a_send_with_a_deadline_to_a_full_queue_fails_busy_at_that_tick) {
    static int32_t sent;
    static int error;
    static uint32_t started, ended;
    dev_run([] {
        ASSERT_EQ(make_queue(1, 4), 0);
        ASSERT_EQ(write(s_q, "full", 4), 0);
        timeval tv;
        kernel_gettimeofday(&tv, nullptr);
        // The deadline is the current time plus 20 ms as a timespec, with nanoseconds past a whole
        // second carried into tv_sec.
        kernel_timespec deadline = {tv.tv_sec, tv.tv_usec * 1000 + 20 * 1000000};
        if (deadline.tv_nsec >= 1000000000) {
            deadline.tv_sec++;
            deadline.tv_nsec -= 1000000000;
        }
        started = now();
        err_clear();
        // The one-message queue is full, so the send waits until the deadline and fails with
        // ERR_BUSY; the test expects exactly 20 ticks to pass.
        sent = mqueue_send(entry(s_q), "late", 4, 0, &deadline);
        error = err();
        ended = now();
    });
    EXPECT_EQ(sent, -1);
    EXPECT_EQ(error, ERR_BUSY);
    EXPECT_EQ(ended - started, 20u);
}

TEST_F(mqueue_test, descriptors_linked_under_one_owner_share_its_queue) {
    static int second_link, q2;
    static std::string got;
    s_log.clear();
    dev_run([] {
        ASSERT_EQ(make_queue(2, 8), 0);
        q2 = open("/dev/mqueue", OPEN_READ | OPEN_WRITE);
        mq_attr other = {0, 200, 100, 0};
        second_link = ioctl(s_owner, DEV_LINK, q2, &other);  // the owner keeps its queue
        // The second link returns 0 but keeps the first queue's limits, so maxmsg is 2, not 200.
        EXPECT_EQ(mqueue_of(entry(q2))->attr.maxmsg, 2);
        thread([](void *) -> void * {  // a reader that is not the task that linked the queue
            char buf[8];
            int n = read(s_q, buf, 8);
            note("got " + std::string(buf, n > 0 ? (size_t)n : 0));
            return nullptr;
        });
        cyg_thread_delay(3);
        note("send");
        write(q2, "shared", 6);  // sent through the other descriptor
        cyg_thread_delay(1);
    });
    EXPECT_EQ(second_link, 0);
    EXPECT_EQ(s_log, "3:send 3:got shared ");
}

TEST_F(mqueue_test, queues_outside_the_limits_and_entries_of_other_devices_are_refused) {
    static int results[6], under_head_write, under_head_read, unlinked_write;
    dev_run([] {
        struct {
            int32_t max, size;
        } bad[] = {{0, 10}, {256, 10}, {-1, 10}, {3, 0}, {255, 0x7FFFFFFF}};
        for (int i = 0; i < 5; i++)
            results[i] = make_queue(bad[i].max, bad[i].size);
        int owner = open("/dev/mqueue", OPEN_READ | OPEN_WRITE);
        int null = open("/dev/null", OPEN_READ | OPEN_WRITE);
        mq_attr a = {0, 3, 10, 0};
        results[5] = ioctl(owner, DEV_LINK, null, &a);  // the lower one is no queue descriptor
        // s_q is left from the last refused make_queue, so it has no queue and the write fails.
        unlinked_write = write(s_q, "x", 1);
        int head = open("/dev/head", OPEN_READ | OPEN_WRITE);
        int q = open("/dev/mqueue", OPEN_READ | OPEN_WRITE | OPEN_NONBLOCK);
        // A queue descriptor linked under head is expected to refuse both direct writes and direct
        // reads.
        ioctl(head, DEV_LINK, q);
        under_head_write = write(q, "x", 1);
        char buf[4];
        under_head_read = read(q, buf, 4);
    });
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(results[i], -1) << i;
    EXPECT_EQ(unlinked_write, -1);
    EXPECT_EQ(under_head_write, -1);
    EXPECT_EQ(under_head_read, -1);
}

}  // namespace
}  // namespace korvex
