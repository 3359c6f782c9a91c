// The task's streams: buffering, writing through the system's write, and failures.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "kernel_harness.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

std::vector<std::string> s_writes;  // "fd:text" per write call
int s_fail_after = -1;              // writes that succeed before they start failing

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
    syscall_row_swap row{SYS_WRITE, record_write};
    void SetUp() override {
        s_writes.clear();
        s_fail_after = -1;
    }
};

TEST_F(stdio_streams, standard_output_is_written_a_line_at_a_time) {
    static int n1, n2;
    kernel_harness_run([] {
        n1 = printf("a%d\nb", 5);
        EXPECT_EQ(s_writes.size(), 1u);
        n2 = printf("c\n");
        puts("line");
        printf("rest");
        fflush(stdout);
    });
    EXPECT_EQ(n1, 4);
    EXPECT_EQ(n2, 2);
    std::vector<std::string> want{"1:a5\n", "1:bc\n", "1:line\n", "1:rest"};
    EXPECT_EQ(s_writes, want);
}

TEST_F(stdio_streams, standard_error_is_written_at_the_end_of_every_call) {
    kernel_harness_run([] {
        fprintf(stderr, "e%s", "rr");
        fputs("x", stderr);
        fputc('!', stderr);
    });
    std::vector<std::string> want{"2:err", "2:x", "2:!"};
    EXPECT_EQ(s_writes, want);
}

TEST_F(stdio_streams, a_full_buffer_is_written_before_it_overflows) {
    kernel_harness_run([] {
        std::string big(300, 'z');
        printf("%s", big.c_str());
        fflush(nullptr);
    });
    ASSERT_EQ(s_writes.size(), 2u);
    EXPECT_EQ(s_writes[0].size(), 2u + 256);
    EXPECT_EQ(s_writes[1].size(), 2u + 44);
}

TEST_F(stdio_streams, every_task_has_its_own_buffers) {
    kernel_harness_run([] {
        printf("one-");
        kernel_harness_process([] { printf("two\n"); }, 5);
        printf("done\n");
    });
    std::vector<std::string> want{"1:two\n", "1:one-done\n"};
    EXPECT_EQ(s_writes, want);
}

TEST_F(stdio_streams, a_failed_write_fails_the_call) {
    static int r_print, r_puts, r_flush;
    kernel_harness_run([] {
        s_fail_after = 0;
        r_print = printf("x\n");
        r_puts = puts("y");
        printf("z");
        r_flush = fflush(stdout);
    });
    EXPECT_EQ(r_print, -1);
    EXPECT_EQ(r_puts, STREAM_EOF);
    EXPECT_EQ(r_flush, STREAM_EOF);
    EXPECT_TRUE(s_writes.empty());
}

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
