// Pipes and named FIFOs: the ring, its clamps, blocking and the ends of either side.
#include <gtest/gtest.h>
#include <string>
#include "dev_test_util.h"
#include "drivers/fifo/dev_fifo.h"
#include "fs/vfs.h"
#include "fs/vfs_internal.h"
#include "kernel/errors.h"
#include "kernel/process.h"
#include "kernel_harness.h"
#include "ulib/io_stats.h"
#include "ulib/pthread.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

// Tests anonymous pipes and named FIFOs through the descriptor calls, with bodies run by dev_run
// and extra threads started by thread. Shared state lives in statics: s_fds for a pipe's two
// descriptors, and s_log for events stamped with their tick. Statics are needed because the
// lambdas given as thread entries capture nothing. Timing is checked from the log, since a blocked
// read or open resumes at the tick of the write, open or close that wakes it. Pipes and named
// FIFOs take their records from one table of FIFO_MAX.
struct fifo_test : device_fixture {};

int s_fds[2];
std::string s_log;

// Appends "tick:what " to s_log, so each expected string reads as a timeline.
void note(const std::string &what) { s_log += std::to_string(now()) + ":" + what + " "; }

// Byte i is (i * 7 + seed) & 0xFF, for example 1, 8, 15 for seed 1, so chunks differ from each
// other and a lost or reordered byte shows.
std::string pattern(size_t n, int seed) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; i++)
        s[i] = (char)((i * 7 + (size_t)seed) & 0xFF);
    return s;
}

// Starts fn as a thread of the calling process at the caller's priority.
void thread(task_entry_fn *fn) {
    static pthread_attr_t attr;
    attr = {HARNESS_PRIORITY, 8192, TASK_KIND_USER, nullptr, nullptr};
    pthread_t h;
    ASSERT_EQ(pthread_create(&h, &attr, fn, nullptr), 0);
}

TEST_F(fifo_test, data_keeps_its_order_across_the_ring_wrap) {
    dev_run([] {
        ASSERT_EQ(pipe(s_fds), 0);
        std::string sent, got;
        int seed = 0;
        // Each chunk is read back before the next is written, so the ring holds one chunk at a
        // time. Meanwhile the running total, 700, 1400, 2423, 2424 and so on, keeps passing the
        // ring's end.
        for (int size : {700, 700, 1023, 1, 600, 900, 1000}) {  // the indexes pass 1023 often
            std::string chunk = pattern((size_t)size, seed++);
            ASSERT_EQ(dwrite(s_fds[1], chunk), size) << size;
            sent += chunk;
            char buf[1024];
            int n = dread(s_fds[0], buf, sizeof buf);
            ASSERT_EQ(n, size) << size;
            got.append(buf, (size_t)n);
        }
        EXPECT_EQ(got, sent);
    });
}

TEST_F(fifo_test, a_write_stores_at_most_1023_bytes_and_a_read_moves_at_most_1024) {
    dev_run([] {
        ASSERT_EQ(pipe(s_fds), 0);
        std::string big = pattern(2000, 1);
        // A 2000-byte write stores only 1023 bytes and returns that count instead of waiting for
        // room for the rest.
        EXPECT_EQ(dwrite(s_fds[1], big), 1023);
        EXPECT_EQ(dwrite(s_fds[1], "more", 4), 0) << "full until the reader takes something";
        static char buf[2000];
        EXPECT_EQ(dread(s_fds[0], buf, 2000), 1023);
        EXPECT_EQ(std::string(buf, 1023), big.substr(0, 1023));
        EXPECT_EQ(dwrite(s_fds[1], big), 1023);
        EXPECT_EQ(dread(s_fds[0], buf, 10), 10);
        // After the reader took 10 bytes the ring has room for exactly 10, and this write stores
        // those.
        EXPECT_EQ(dwrite(s_fds[1], big), 10);
        EXPECT_EQ(dlseek(s_fds[0], 0, 0), -1) << "a pipe does not seek";
        EXPECT_EQ(dlseek(s_fds[1], 5, 0), -1);
    });
}

TEST_F(fifo_test, a_blocking_read_sleeps_until_a_write_and_sees_the_end_when_the_writer_closes) {
    s_log.clear();
    dev_run([] {
        ASSERT_EQ(pipe(s_fds), 0);
        // The writer runs at the same priority and delays first, so the main read blocks at tick
        // 0. It returns 2 at tick 5 on the write and 0 at tick 10 on the close, then 0 again at
        // once.
        thread([](void *) -> void * {
            cyg_thread_delay(5);
            dwrite(s_fds[1], "hi", 2);
            cyg_thread_delay(5);
            dclose(s_fds[1]);
            return nullptr;
        });
        char buf[8];
        int n = dread(s_fds[0], buf, 8);
        note("read " + std::to_string(n));
        n = dread(s_fds[0], buf, 8);
        note("read " + std::to_string(n));
        n = dread(s_fds[0], buf, 8);
        note("read " + std::to_string(n));
    });
    EXPECT_EQ(s_log, "5:read 2 10:read 0 10:read 0 ");
}

TEST_F(fifo_test, a_non_blocking_read_of_an_empty_pipe_returns_0_at_once) {
    dev_run([] {
        ASSERT_EQ(pipe(s_fds), 0);
        // Request 8 returns only OPEN_READ for the read side. Request 16 adds OPEN_NONBLOCK, after
        // which an empty read returns 0 with the clock still at 0.
        int flags = fcntl(s_fds[0], 8);
        EXPECT_EQ(flags, (int)OPEN_READ);
        EXPECT_EQ(fcntl(s_fds[0], 16, flags | (int)OPEN_NONBLOCK), 64);
        char buf[4];
        EXPECT_EQ(dread(s_fds[0], buf, 4), 0);
        EXPECT_EQ(now(), 0u);
    });
}

constexpr int PIPE_SIGNAL = 8;  // (kernel/signal.h's names clash with the host's macros here)
int s_pipes;
bool s_survived;

TEST_F(fifo_test, the_last_reader_closing_signals_pipe_to_every_writing_descriptor_and_writes_fail) {
    s_pipes = 0;
    dev_run([] {
        // The handler only counts deliveries into a static, so the check after dev_run can see
        // them.
        signal(PIPE_SIGNAL, [](int) { s_pipes++; });
        ASSERT_EQ(pipe(s_fds), 0);
        ASSERT_EQ(dup(s_fds[1]), 2);  // the writing entry in two descriptors
        ASSERT_EQ(dclose(s_fds[0]), 0);
        EXPECT_GE(s_pipes, 1) << "handled on the way out of close";
        int before = s_pipes;
        EXPECT_EQ(dwrite(s_fds[1], "x", 1), -1);
        EXPECT_EQ(s_pipes, before) << "a write without a reader sends nothing itself";
    });
    EXPECT_GE(s_pipes, 1);
}

TEST_F(fifo_test, pipe_ends_a_writing_process_that_does_not_handle_it) {
    s_survived = false;
    dev_run([] {
        // The body runs as a separate process with no handler for the signal. Closing its only
        // reader while it still writes ends that process before s_survived is set, and the delay
        // gives it time to run.
        kernel_harness_process([] {
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            dclose(fds[0]);  // it still holds the writing side
            s_survived = true;
        });
        cyg_thread_delay(5);
    });
    EXPECT_FALSE(s_survived);
}

TEST_F(fifo_test, the_eleventh_pipe_fails_with_29_while_ten_are_open) {
    dev_run([] {
        for (int i = 0; i < FIFO_MAX; i++)
            ASSERT_EQ(pipe(s_fds), 0) << i;
        err_clear();
        int fds[2];
        // With all FIFO_MAX records taken, pipe returns -1, leaves -1 in fds[0] and sets ERR_IO.
        EXPECT_EQ(pipe(fds), -1);
        EXPECT_EQ(fds[0], -1);
        EXPECT_EQ(err(), ERR_IO);
        dclose(s_fds[0]);  // one pipe less: a record is free again
        dclose(s_fds[1]);
        EXPECT_EQ(pipe(fds), 0);
    });
}

TEST_F(fifo_test, pipe_transfers_are_accounted_under_the_fifo_index_with_the_fifo_name) {
    dev_run([] {
        ASSERT_EQ(pipe(s_fds), 0);
        ASSERT_EQ(pipe(s_fds), 0);  // the second pipe: fifo index 1
        dwrite(s_fds[1], "abc", 3);
        char buf[4];
        dread(s_fds[0], buf, 4);
        // The second pipe's transfers land in row 1: one write and one read, and the read's size
        // is the 3 bytes moved, not the 4 asked for.
        EXPECT_EQ(io_stats[1].count[IO_WRITE], 1u);
        EXPECT_EQ(io_stats[1].count[IO_READ], 1u);
        EXPECT_EQ(io_stats[1].size[IO_READ], 3u);
        EXPECT_STREQ(io_stats[1].name, "fifo");
    });
}

TEST_F(fifo_test, a_named_fifo_opens_its_pipe_at_the_first_open_and_wakes_the_waiting_reader) {
    s_log.clear();
    dev_run([] {
        ASSERT_EQ(mkfifo("/p", 0), 0);
        stat_record s;
        ASSERT_EQ(stat("/p", &s), 0);
        EXPECT_EQ(s.kind, NODE_FIFO);
        // The reader's open at tick 0 blocks until the writer opens at tick 5, and the log shows
        // the writer's note before the woken reader's.
        thread([](void *) -> void * {
            cyg_thread_delay(5);
            int w = dopen("/p", OPEN_WRITE);
            note("writer open");
            dwrite(w, "data", 4);
            dclose(w);
            return nullptr;
        });
        int r = dopen("/p", OPEN_READ);
        note("reader open");
        ASSERT_GE(r, 0);
        EXPECT_EQ(entry_of(r).kind, NODE_CHAR | NODE_FIFO);
        int16_t node = -1;
        // After vfs_load, open_file_table[node] is read as the node's record, and its device holds
        // the reader's fifo index. vfs_store and vfs_entry_release then follow in that order.
        ASSERT_EQ(vfs_walk("/p", &node, nullptr), 0);
        vfs_load(node);
        EXPECT_EQ(open_file_table[node].device, entry_of(r).device) << "the node keeps the index";
        vfs_store(node);
        vfs_entry_release(node);
        char buf[8];
        int n = dread(r, buf, 8);
        note("read " + std::string(buf, n > 0 ? (size_t)n : 0));
        // The writer has closed, so the second read returns 0.
        EXPECT_EQ(dread(r, buf, 8), 0);
        dclose(r);
    });
    EXPECT_EQ(s_log, "5:writer open 5:reader open 5:read data ");
}

TEST_F(fifo_test, an_idle_named_fifo_never_joins_a_pipe_that_took_its_old_record) {
    dev_run([] {
        ASSERT_EQ(mkfifo("/p", 0), 0);
        int r = dopen("/p", OPEN_READ | OPEN_NONBLOCK);
        ASSERT_GE(r, 0);
        int32_t old = entry_of(r).device;
        dclose(r);  // both sides gone: the record is free again
        EXPECT_EQ(fifo_table[old].paired, -1);
        for (const open_file &e : open_file_table)
            EXPECT_EQ(e.refs, 0) << "the waiting writing side went with the reader";
        ASSERT_EQ(pipe(s_fds), 0);  // an anonymous pipe now holds that record
        ASSERT_EQ(entry_of(s_fds[0]).device, old);
        dwrite(s_fds[1], "pipe", 4);
        // The fifo's new writer gets a record of its own, not the one the pipe now holds, so its 4
        // bytes never mix with the pipe's.
        int w = dopen("/p", OPEN_WRITE | OPEN_NONBLOCK);
        ASSERT_GE(w, 0);
        EXPECT_NE(entry_of(w).device, old);
        EXPECT_EQ(dwrite(w, "fifo", 4), 4);
        char buf[8];
        EXPECT_EQ(dread(s_fds[0], buf, 8), 4);
        EXPECT_EQ(std::string(buf, 4), "pipe") << "the pipe got nothing of the fifo's writer";
        // A new non-blocking reader joins the writer's record and reads its "fifo".
        r = dopen("/p", OPEN_READ | OPEN_NONBLOCK);
        EXPECT_EQ(dread(r, buf, 8), 4);
        EXPECT_EQ(std::string(buf, 4), "fifo");
    });
}

TEST_F(fifo_test, an_open_asking_for_neither_side_fails_and_takes_nothing) {
    dev_run([] {
        ASSERT_EQ(mkfifo("/p", 0), 0);
        err_clear();
        EXPECT_EQ(dopen("/p", 0), -1);
        EXPECT_EQ(err(), ERR_INVAL);
        for (const open_file &e : open_file_table)
            EXPECT_EQ(e.refs, 0);
    });
}

}  // namespace
}  // namespace korvex
