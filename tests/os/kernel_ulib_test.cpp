// The user side of the calls: the checks made before the trap, and how blocks are filled and
// results taken, seen through handlers that record what reaches the kernel.
#include <gtest/gtest.h>
#include <cstring>
#include "kernel/errors.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "kernel_harness.h"
#include "ulib/errno.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

int s_calls;
uint32_t s_block[8];
int32_t s_fill[8];  // words the recording handler writes back, from slot s_fill_from on
// The slot where the write-back begins, and how many words of s_fill are written.
int s_fill_from, s_fill_count;

// Records the block and writes s_fill into it.
int record(kernel_task *t, int16_t, void *block) {
    s_calls++;
    // Snapshots the first 8 words as the user side filled them, before any write-back.
    memcpy(s_block, block, sizeof s_block);
    // Writes s_fill_count words from slot s_fill_from on; with the fixture's empty fill this
    // copies nothing.
    memcpy((int32_t *)block + s_fill_from, s_fill, sizeof(int32_t) * (size_t)s_fill_count);
    // Completes the call so that the trapping task returns to the user side.
    syscall_done(t);
    return 0;
}

void fill(int from, std::initializer_list<int32_t> words) {
    s_fill_from = from;
    s_fill_count = 0;
    for (int32_t w : words)
        s_fill[s_fill_count++] = w;
}

// Resets the call count, the snapshot and the fill before each test.
struct ulib_calls : ::testing::Test {
    void SetUp() override {
        s_calls = 0;
        memset(s_block, 0, sizeof s_block);
        fill(0, {});
    }
};

TEST_F(ulib_calls, refused_arguments_make_no_call_and_leave_the_error_word) {
    syscall_row_swap rows[] = {{SYS_GETCWD, record}, {SYS_FCNTL, record}, {SYS_SETPGID, record},
                               {SYS_FATTACH, record}, {SYS_KILL, record}, {SYS_SIGACTION, record},
                               {SYS_READ, record}, {SYS_WRITE, record}, {SYS_LSEEK, record}};
    // Each call below breaks a user-side check and must return before trapping.
    kernel_harness_run([] {
        // The error word is preset so that it can be seen unchanged afterwards.
        errno_set(29);
        char buf[8];
        EXPECT_EQ(getcwd(nullptr, 10), nullptr);
        EXPECT_EQ(getcwd(buf, 0), nullptr);
        EXPECT_EQ(fcntl(0, 3), -1);
        EXPECT_EQ(setpgid(-1, 0), -1);
        EXPECT_EQ(setpgid(0, -1), -1);
        EXPECT_EQ(fattach(-1, "/x"), -1);
        EXPECT_EQ(fattach(1, nullptr), -1);
        EXPECT_EQ(kill(1, -1), -1);
        EXPECT_EQ(kill(1, 64), -1);
        EXPECT_EQ(sigaction(-3, nullptr, nullptr), -1);
        EXPECT_EQ(read(-1, buf, 1), -1);
        EXPECT_EQ(read(0, buf, 0), -1);
        EXPECT_EQ(write(1, buf, -5), -1);
        EXPECT_EQ(lseek(-2, 0, 0), -1);
        EXPECT_EQ(errno_get(), 29);
    });
    // No recording handler ran, so no call reached the kernel.
    EXPECT_EQ(s_calls, 0);
}

TEST_F(ulib_calls, fcntl_passes_the_argument_words_up_to_the_first_negative_one) {
    syscall_row_swap row(SYS_FCNTL, record);
    static uint32_t with_word[8], without[8];
    kernel_harness_run([] {
        // The -1 ends the argument list, so one word, 0x20, is passed: the count 1 goes in slot 2
        // and the word in slot 3.
        fcntl(3, 16, 0x20, -1);
        memcpy(with_word, s_block, sizeof s_block);
        fcntl(3, 16, -1);
        memcpy(without, s_block, sizeof s_block);
    });
    EXPECT_EQ(with_word[2], 1u);  // one word taken
    EXPECT_EQ(with_word[3], 0x20u);
    EXPECT_EQ(without[2], 0u);
}

TEST_F(ulib_calls, setpgid_with_0_sends_the_callers_own_pid_and_returns_the_16_bit_result) {
    syscall_row_swap row(SYS_SETPGID, record);
    static int r;
    // 0xFFFF goes into the result slot, slot 1.
    fill(1, {0xFFFF});
    kernel_harness_run([] { r = setpgid(0, 0); });
    // Slot 0 holds the caller's own pid, 1, in place of the 0.
    EXPECT_EQ((int16_t)s_block[0], 1);
    EXPECT_EQ(r, -1);  // 0xFFFF sign-extended
}

TEST_F(ulib_calls, execl_hands_the_kernel_its_arguments_and_a_null) {
    syscall_row_swap row(SYS_EXECVE, record);
    static char *vec3[20];
    static int r, r_many;
    fill(4, {0xFFFF});  // "no such program"
    kernel_harness_run([] {
        r = execl("/bin/x", "x", "-a", "b", nullptr);
        // Slot 1 holds the argument vector that the user side built.
        memcpy(vec3, (char **)s_block[1], sizeof vec3);
        const char *a = "a";
        r_many = execl("/bin/x", a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a,
                       a, a, a, nullptr);
    });
    EXPECT_EQ(r, -1);
    EXPECT_STREQ(vec3[0], "x");
    EXPECT_STREQ(vec3[2], "b");
    EXPECT_EQ(vec3[3], nullptr);
    EXPECT_EQ(r_many, -1);  // more words than the vector holds: refused, never cut short
}

TEST_F(ulib_calls, pipe_writes_both_descriptors_even_when_it_fails) {
    syscall_row_swap row(SYS_PIPE, record);
    static int fds[2], r;
    // Slots 0 and 1 are the descriptors and slot 2 is the result.
    fill(0, {-1, 4, -1});
    kernel_harness_run([] { r = pipe(fds); });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(fds[0], -1);
    EXPECT_EQ(fds[1], 4);
}

TEST_F(ulib_calls, waitpid_stores_the_status_and_sign_extends_the_result) {
    syscall_row_swap row(SYS_WAITPID, record);
    static int status, r;
    // Status 0x105 goes in slot 2 and 0xFFD0 in slot 3; as a 16-bit signed value 0xFFD0 is 65488 -
    // 65536 = -48.
    fill(2, {0x105, 0xFFD0});
    kernel_harness_run([] { r = waitpid(-1, &status, 1); });
    // Slot 0 holds the pid as sent, -1, and slot 1 holds the options word.
    EXPECT_EQ((int16_t)s_block[0], -1);
    EXPECT_EQ(s_block[1], 1u);
    EXPECT_EQ(status, 0x105);
    EXPECT_EQ(r, -48);
}

TEST_F(ulib_calls, vfork_returns_a_negative_result_as_it_is) {
    syscall_row_swap row(SYS_VFORK, record);
    static int r;
    // -48 goes into slot 1, the result slot.
    fill(1, {-48});
    kernel_harness_run([] { r = vfork(); });
    EXPECT_EQ((int16_t)s_block[0], 1);  // the caller's pid
    EXPECT_EQ(r, -48);
}

TEST_F(ulib_calls, mkfifo_adds_the_fifo_kind_and_no_device) {
    syscall_row_swap row(SYS_MKNOD, record);
    kernel_harness_run([] { mkfifo("/f", 0x1A4); });
    // The mode word carries 0x1A4 with the 0x10 kind bit added, and the device slot holds -1.
    EXPECT_EQ(s_block[1] & 0xFFFF, 0x1A4u | 0x10u);
    EXPECT_EQ((int32_t)s_block[2], -1);
}

TEST_F(ulib_calls, malloc_and_free_use_the_kernel_heap) {
    static size_t before, during, after;
    kernel_harness_run([] {
        // Read inside the harness, where malloc and free reach the kernel heap.
        before = cyg_heap_free_bytes();
        void *p = malloc(10000);
        ASSERT_NE(p, nullptr);
        memset(p, 1, 10000);
        during = cyg_heap_free_bytes();
        free(p);
        after = cyg_heap_free_bytes();
        // The heap cannot supply 100 MiB, so the call fails and the error word becomes ERR_NOMEM.
        EXPECT_EQ(malloc(100u << 20), nullptr);
        EXPECT_EQ(errno_get(), ERR_NOMEM);
    });
    // The allocation takes at least its 10000 bytes, and freeing it restores the exact free count.
    EXPECT_LE(during + 10000, before);
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace korvex
