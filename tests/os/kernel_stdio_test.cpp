// The task's streams: buffering, writing through the system's write, and failures.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "fs/vfs.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "kernel_harness.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

// Shared with the handlers below, which run inside the kernel; the fixture's SetUp clears both
// before each test.
std::vector<std::string> s_writes;  // "fd:text" per write call
int s_fail_after = -1;              // writes that succeed before they start failing

// Installed in the SYS_WRITE row: with s_fail_after at 0 each write fails with count -1; otherwise
// a positive s_fail_after counts down, -1 never does, and the write is logged as fd:text.
int record_write(kernel_task *t, int16_t, void *block) {
    args_rw *a = (args_rw *)block;
    if (s_fail_after == 0) {
        a->count = -1;
    } else {
        if (s_fail_after > 0)
            s_fail_after--;
        s_writes.push_back(std::to_string(a->fd) + ":" + std::string((char *)a->buffer, (size_t)a->count));
    }
    syscall_done(t);
    return 0;
}

struct stdio_streams : ::testing::Test {
    // Built before each test body and destroyed after it, so every test here writes through
    // record_write and the original handler comes back afterwards.
    syscall_row_swap row{SYS_WRITE, record_write};
    void SetUp() override {
        s_writes.clear();
        s_fail_after = -1;
    }
};

TEST_F(stdio_streams, standard_output_and_error_are_written_at_the_end_of_every_call) {
    static int n1, n2;
    kernel_harness_run([] {
        n1 = printf("a%d\nb", 5);
        n2 = printf("c\n");
        puts("line");
        fprintf(stderr, "e%s", "rr");
        fputs("x", stderr);
        fputc('!', stdout);
    });
    // n1 counts the four characters a, 5, newline and b, and the whole output of one call was one
    // write though it ended without a newline.
    EXPECT_EQ(n1, 4);
    EXPECT_EQ(n2, 2);
    std::vector<std::string> want{"1:a5\nb", "1:c\n", "1:line\n", "2:err", "2:x", "1:!"};
    EXPECT_EQ(s_writes, want);
}

TEST_F(stdio_streams, a_full_buffer_is_written_before_it_overflows) {
    kernel_harness_run([] {
        std::string big(300, 'z');
        printf("%s", big.c_str());
        fflush(nullptr);
    });
    ASSERT_EQ(s_writes.size(), 2u);
    // 300 bytes through a 256-byte buffer: one write of 256 when it fills and the remaining 44 at
    // fflush, each entry 2 longer for its "1:" prefix.
    EXPECT_EQ(s_writes[0].size(), 2u + 256);
    EXPECT_EQ(s_writes[1].size(), 2u + 44);
}

TEST_F(stdio_streams, every_task_has_its_own_buffers) {
    kernel_harness_run([] {
        printf("one-");
        // The child at priority 5 runs at once, yet "one-" was already written at the end of
        // process 1's printf, and the child's stream writes its own text separately.
        kernel_harness_process([] { printf("two\n"); }, 5);
        printf("done\n");
    });
    std::vector<std::string> want{"1:one-", "1:two\n", "1:done\n"};
    EXPECT_EQ(s_writes, want);
}

TEST_F(stdio_streams, a_failed_write_fails_the_call) {
    static int r_print, r_puts, r_flush;
    kernel_harness_run([] {
        s_fail_after = 0;
        r_print = printf("x\n");
        r_puts = puts("y");
        r_flush = fputs("z", stdout);
    });
    // Every write fails: printf gives -1, puts and fputs give STREAM_EOF, and nothing is logged.
    EXPECT_EQ(r_print, -1);
    EXPECT_EQ(r_puts, STREAM_EOF);
    EXPECT_EQ(r_flush, STREAM_EOF);
    EXPECT_TRUE(s_writes.empty());
}

// A write that takes nothing: on a character device (a full pipe) the stream waits a tick and
// writes again; on anything else the call fails at once.
int s_refusals;        // writes that still take nothing
uint32_t s_node_kind;  // what fstat reports for every descriptor

int refusing_write(kernel_task *t, int16_t n, void *block) {
    if (s_refusals > 0) {
        s_refusals--;
        ((args_rw *)block)->count = 0;
        syscall_done(t);
        return 0;
    }
    return record_write(t, n, block);
}

int kind_fstat(kernel_task *t, int16_t, void *block) {
    args_fd_buf *a = (args_fd_buf *)block;
    *(stat_record *)a->buf = stat_record{};
    ((stat_record *)a->buf)->kind = s_node_kind;
    a->result = 0;
    syscall_done(t);
    return 0;
}

TEST_F(stdio_streams, a_write_that_takes_nothing_waits_on_a_character_device_and_fails_elsewhere) {
    // Declared after the fixture's row, these are destroyed first, putting record_write back
    // before the fixture restores the original handler.
    syscall_row_swap write_row{SYS_WRITE, refusing_write};
    syscall_row_swap fstat_row{SYS_FSTAT, kind_fstat};
    static int r;
    static cyg_tick_count_t took;
    struct kind_case {
        uint32_t kind;
        int want_result;
        std::vector<std::string> want_writes;
    } cases[] = {
        {NODE_CHAR, 6, {"1:queued"}},
        {NODE_FILE, -1, {}},
    };
    for (const kind_case &c : cases) {
        s_writes.clear();
        s_refusals = 3;
        s_node_kind = c.kind;
        kernel_harness_run([] {
            cyg_tick_count_t start = cyg_current_time();
            r = printf("queued");
            took = cyg_current_time() - start;
        });
        // On NODE_CHAR three refused writes pass and the fourth takes all six bytes, so printf
        // returns 6 after at least 3 ticks; on NODE_FILE the first refusal fails printf.
        EXPECT_EQ(r, c.want_result) << c.kind;
        EXPECT_EQ(s_writes, c.want_writes) << c.kind;
        if (c.kind == NODE_CHAR) {
            EXPECT_GE(took, 3u);
        }
    }
}

// Run straight on the start-up context after booting, with no task: printf fails and stdout is
// null.
TEST_F(stdio_streams, code_that_is_no_task_has_none) {
    static int r;
    static FILE *f;
    cpu_reset();
    cpu_start([] {
        kernel_harness_boot();
        r = printf("x\n");
        f = stdout;
    });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(f, nullptr);
}

}  // namespace
}  // namespace korvex
