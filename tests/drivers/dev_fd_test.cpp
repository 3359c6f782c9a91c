// The descriptor table: allocation, dup and dup2, close-on-exec, fcntl and bad descriptors.
#include <gtest/gtest.h>
#include "dev_test_util.h"
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/fd.h"
#include "kernel/process.h"
#include "kernel/syscall_args.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

// Tests the per-process descriptor table and the shared open-file entries its descriptors point
// at, each body run through the fixture's dev_run. Descriptors are taken with dopen, dup, fcntl,
// sys_dup2 and pipe, then checked against the entry that entry_of finds. Each entry has a refs
// count, and its readers and writers go up by one for every descriptor that holds it, in any
// process. Several tests first open /dev/null as 0, 1 and 2 through open_std, so the next free
// descriptor is 3. Failing calls are checked both for what they return and for the table slots
// they leave in use.
struct fd_test : device_fixture {};

// Counts the open_file_table slots with a non-zero refs, so a failed call can be shown to have
// left no entry behind.
int entries_in_use() {
    int n = 0;
    for (const open_file &e : open_file_table)
        n += e.refs != 0;
    return n;
}

// Expects /dev/null to come back as 0, 1 and 2 in turn; a failed ASSERT_EQ returns only from this
// helper, not from the test.
void open_std() {
    for (int fd = 0; fd < 3; fd++)
        ASSERT_EQ(dopen("/dev/null", OPEN_READ | OPEN_WRITE), fd);
}

// Trace: dup(0) takes 3, fcntl with 10 takes 10 and then 11 because 10 is taken, dup(1) takes 4
// rather than 12, and after 3 is closed dup(2) gets 3 again.
TEST_F(fd_test, dup_takes_the_lowest_free_descriptor_and_fcntl_1_the_lowest_from_its_argument) {
    dev_run([] {
        open_std();
        EXPECT_EQ(dup(0), 3);
        EXPECT_EQ(fcntl(0, FCNTL_DUP, 10), 10);
        EXPECT_EQ(fcntl(0, FCNTL_DUP, 10), 11);
        EXPECT_EQ(dup(1), 4);
        dclose(3);
        EXPECT_EQ(dup(2), 3);
    });
}

TEST_F(fd_test, with_all_42_descriptors_open_dup_and_open_fail_and_change_nothing) {
    dev_run([] {
        int fd = dopen("/dev/null", OPEN_READ);
        for (int i = 1; i < FD_MAX; i++)
            ASSERT_EQ(dup(fd), i);
        EXPECT_EQ(dup(fd), -1);
        int used = entries_in_use();
        EXPECT_EQ(dopen("/dev/null", OPEN_READ), -1);
        EXPECT_EQ(entries_in_use(), used) << "the opened entry was closed again";
        int fds[2];
        EXPECT_EQ(pipe(fds), -1);
        EXPECT_EQ(entries_in_use(), used);
        // All FD_MAX descriptors hold the one entry, so each of them counts as one of its readers.
        EXPECT_EQ(entry_of(0).readers, FD_MAX);
    });
}

TEST_F(fd_test, every_descriptor_of_an_entry_counts_once_and_the_last_close_frees_it) {
    dev_run([] {
        int fd = dopen("/dev/tchar", OPEN_READ | OPEN_WRITE);
        open_file &e = entry_of(fd);
        // dup adds a second descriptor to the same entry, so its readers and its writers both go
        // from 1 to 2.
        int d = dup(fd);
        EXPECT_EQ(e.readers, 2);
        EXPECT_EQ(e.writers, 2);
        dclose(fd);
        EXPECT_EQ(e.refs, 1) << "still open through the duplicate";
        EXPECT_EQ(e.readers, 1);
        dclose(d);
        EXPECT_EQ(e.refs, 0);
        EXPECT_EQ(tdev.close_counts, "1/1 0/0 ") << "the driver's close runs at every close";
    });
}

TEST_F(fd_test, dup2_onto_itself_changes_nothing_onto_an_open_one_closes_it_first) {
    dev_run([] {
        open_std();
        int f = dopen("/dev/tchar", OPEN_READ);
        open_file &old1 = entry_of(1);
        // dup2 onto the same descriptor returns it without counting the entry again.
        EXPECT_EQ(sys_dup2(1, 1), 1);
        EXPECT_EQ(old1.readers, 1);
        EXPECT_EQ(sys_dup2(f, 1), 1);
        EXPECT_EQ(old1.refs, 0) << "1's entry was closed";
        EXPECT_EQ(&entry_of(1), &entry_of(f));
        EXPECT_EQ(entry_of(f).readers, 2);
        EXPECT_EQ(sys_dup2(f, 20), 20) << "onto a free one: it becomes open";
        EXPECT_TRUE(kernel_fd_is_open(kernel_process_get(1), 20));
    });
}

TEST_F(fd_test, close_on_exec_is_kept_silently_and_closes_the_descriptor_at_exec) {
    dev_run([] {
        open_std();
        EXPECT_EQ(fcntl(2, FCNTL_SET_CLOEXEC, FCNTL_CLOEXEC_BIT), 0);
        EXPECT_EQ(fcntl(2, FCNTL_GET_FD), 0) << "the mark is not reported";
        open_file &e = entry_of(2);
        // Called with 1 and checked through kernel_process_get(1): it closes descriptor 2, the
        // marked one, and frees its entry, while the unmarked 1 stays open.
        kernel_fd_close_on_exec(1);
        EXPECT_FALSE(kernel_fd_is_open(kernel_process_get(1), 2));
        EXPECT_EQ(e.refs, 0);
        EXPECT_TRUE(kernel_fd_is_open(kernel_process_get(1), 1));
        EXPECT_EQ(fcntl(1, FCNTL_SET_CLOEXEC, FCNTL_CLOEXEC_BIT), 0);
        EXPECT_EQ(fcntl(1, FCNTL_SET_CLOEXEC, 0), 0);  // cleared again
        kernel_fd_close_on_exec(1);
        EXPECT_TRUE(kernel_fd_is_open(kernel_process_get(1), 1));
    });
}

TEST_F(fd_test, fcntl_16_changes_only_append_and_non_blocking_when_either_word_has_append) {
    dev_run([] {
        int fd = dopen("/dev/tchar", OPEN_READ | OPEN_WRITE);
        struct {
            uint32_t old, arg, now;
            int result;
        } cases[] = {
            {0x03, 0x23, 0x23, 64}, {0x0B, 0x23, 0x23, 0}, {0x0B, 0x00, 0x03, 0}, {0x03, 0x0B, 0x0B, 0},
        };
        // Each case sets the entry's flags directly, calls FCNTL_SET_FLAGS and reads the flags
        // back. From 0x03, the argument 0x23 is taken whole and the call returns 64. From 0x0B,
        // the argument 0x00 leaves 0x03, so the 0x08 bit is cleared while the 0x03 bits stay.
        for (auto &c : cases) {
            entry_of(fd).flags = c.old;
            EXPECT_EQ(fcntl(fd, FCNTL_SET_FLAGS, (int)c.arg), c.result) << c.old << " " << c.arg;
            EXPECT_EQ(entry_of(fd).flags, c.now) << c.old << " " << c.arg;
            EXPECT_EQ(fcntl(fd, FCNTL_GET_FLAGS), (int)c.now);
        }
    });
}

TEST_F(fd_test, a_closed_or_negative_descriptor_fails_with_8_and_never_reaches_a_table) {
    dev_run([] {
        open_std();
        int f = dopen("/dev/tchar", OPEN_READ | OPEN_WRITE);
        ASSERT_EQ(f, 3);
        ASSERT_EQ(dclose(3), 0);
        kernel_process *p = kernel_process_get(1);
        p->fd[3] = 0;  // a stale word: the in-use bit alone says the descriptor is closed
        open_file &null0 = entry_of(0);
        uint8_t readers = null0.readers;
        struct {
            const char *what;
            int (*call)();
            int want, error;
        } cases[] = {
            {"fcntl on 50", [] { return fcntl(50, FCNTL_GET_FLAGS); }, -ERR_BADF, 0},
            {"fcntl on -1", [] { return fcntl(-1, FCNTL_GET_FLAGS); }, -ERR_BADF, 0},
            {"fcntl on closed", [] { return fcntl(3, FCNTL_DUP, 0); }, -ERR_BADF, 0},
            {"dup of closed", [] { return dup(3); }, -1, ERR_BADF},
            {"dup of -5", [] { return dup(-5); }, -1, ERR_BADF},
            {"dup2 of closed", [] { return sys_dup2(3, 7); }, -1, ERR_BADF},
            {"dup2 onto -1", [] { return sys_dup2(0, -1); }, -1, ERR_BADF},
            {"dup2 onto 42", [] { return sys_dup2(0, 42); }, -1, ERR_BADF},
            {"close of closed", [] { args_fd a{3, 0}; syscall_trap(SYS_CLOSE, &a); return a.result; }, -1, ERR_BADF},
            {"read of closed", [] { char b; return dread(3, &b, 1); }, -1, ERR_BADF},
            {"write of closed", [] { return dwrite(3, "x", 1); }, -1, ERR_BADF},
            {"lseek of closed", [] { return dlseek(3, 0, 0); }, -1, ERR_BADF},
            {"ioctl of closed", [] { return dioctl(3, 7); }, -1, ERR_BADF},
            {"fstat of closed", [] { stat_record s; return fstat(3, &s); }, -1, ERR_BADF},
            {"close of -1", [] { return dclose(-1); }, -1, 0},
        };
        // fcntl returns the negated error code itself and leaves err at 0; the other calls return
        // -1 and set err to ERR_BADF, and closing -1 returns -1 without setting err.
        for (auto &c : cases) {
            err_clear();
            EXPECT_EQ(c.call(), c.want) << c.what;
            EXPECT_EQ(err(), c.error) << c.what;
        }
        EXPECT_EQ(null0.readers, readers) << "the stale word's entry was never touched";
        // dup2 from the closed 3 must not have opened its target, 7.
        EXPECT_FALSE(kernel_fd_is_open(p, 7));
        EXPECT_EQ(tdev.ioctls, 0);
    });
}

TEST_F(fd_test, a_vfork_child_counts_once_more_on_every_entry_of_its_inherited_descriptors) {
    dev_run([] {
        int r = dopen("/dev/tchar", OPEN_READ), rw = dopen("/dev/null", OPEN_READ | OPEN_WRITE);
        ASSERT_EQ(dup(rw), 2);
        // Process 2 inherits process 1's descriptors. r's entry is held by one descriptor, so its
        // readers go from 1 to 2; rw's entry is held by descriptors 1 and 2, so it goes from 2 to
        // 4.
        kernel_fd_inherit(2, 1);
        EXPECT_EQ(entry_of(r).readers, 2);
        EXPECT_EQ(entry_of(r).writers, 0);
        EXPECT_EQ(entry_of(rw).readers, 4);
        EXPECT_EQ(entry_of(rw).writers, 4);
    });
}

TEST_F(fd_test, pipe_keeps_its_read_descriptor_when_the_write_side_finds_no_descriptor) {
    dev_run([] {
        int fd = dopen("/dev/null", OPEN_READ);
        for (int i = 1; i < FD_MAX - 1; i++)
            ASSERT_EQ(dup(fd), i);
        int fds[2];
        // Only one descriptor is left. The read side takes it and the write side finds none, so
        // pipe returns -1 but keeps the read descriptor open.
        EXPECT_EQ(pipe(fds), -1);
        EXPECT_EQ(fds[0], FD_MAX - 1);
        EXPECT_EQ(fds[1], -1);
        EXPECT_EQ(entry_of(fds[0]).kind, NODE_CHAR);
    });
}

}  // namespace
}  // namespace korvex
