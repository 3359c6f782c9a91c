// Record locks through fcntl: reporting, taking, conflicts, waiting and the releases that
// wake a waiting locker. Processes A (1), B and C open the same file; their order on the
// virtual clock comes from delays.
#include <gtest/gtest.h>
#include <string>
#include "fs/vfs.h"
#include "kernel/fd.h"
#include "kernel/process.h"
#include "kernel_harness.h"
#include "ulib/syscalls.h"
#include "vfs_test_util.h"

namespace korvex {
namespace {

// Runs record locks through fcntl among several processes that each open /f. A is process 1 and
// runs the test body; kernel_harness_process starts B and C, and cyg_thread_delay sets their order
// on the virtual clock. note appends the current time and an event to s_log, so each expected
// string fixes both the order and the moment of each step. holder and vfs_lock_find read
// lock_table directly, to check who owns the file's lock after the calls. A flock_record is filled
// in the order type, whence, start, length, owner, as the LOCK_GET checks show.
struct vfs_lock_test : vfs_fixture {};

// Each entry is the virtual time followed by the event, e.g. "10A unlocks ".
std::string s_log;
// Lock records live in static storage: fcntl passes its argument words as positive ints.
flock_record s_a, s_b, s_c;

void note(const char *what) { s_log += std::to_string((int)cyg_current_time()) + what + " "; }

// Each process opens the file for itself; the first open creates it.
int open_file() {
    int fd = open("/f", OPEN_READ | OPEN_WRITE | OPEN_CREATE);
    EXPECT_GE(fd, 0);
    return fd;
}

// Looks the file up through descriptor 0 of the calling process, so the file must have been that
// process's first open. Gives 0 when the file has no lock, else the lock's owner.
int holder() {
    int i = vfs_lock_find((int32_t)open_file_table[kernel_fd_entry(getpid(), 0)].inode);
    return i < 0 ? 0 : lock_table[i].owner;
}

TEST_F(vfs_lock_test, get_on_an_unlocked_file_sets_only_the_type_and_reports_a_held_lock_whole) {
    vfs_run([] {
        int fd = open_file();
        // On an unlocked file LOCK_GET changes only the type to LOCK_UNLOCK; whence 7 and start
        // 100 stay as given.
        s_a = {LOCK_WRITE, 7, 100, 200, 0};
        EXPECT_EQ(fcntl(fd, LOCK_GET, &s_a), 0);
        EXPECT_EQ(s_a.type, LOCK_UNLOCK);
        EXPECT_EQ(s_a.whence, 7);
        EXPECT_EQ(s_a.start, 100u);
        s_a = {LOCK_WRITE, 1, 10, 20, 0};
        ASSERT_EQ(fcntl(fd, LOCK_SET, &s_a), 0);
        // A zeroed record, so every field read back after LOCK_GET comes from the held lock.
        flock_record got{};
        s_b = got;
        EXPECT_EQ(fcntl(fd, LOCK_GET, &s_b), 0);
        EXPECT_EQ(s_b.type, LOCK_WRITE);
        EXPECT_EQ(s_b.whence, 1);
        EXPECT_EQ(s_b.start, 10u);
        EXPECT_EQ(s_b.length, 20u);
        EXPECT_EQ(s_b.owner, 1);
    });
}

TEST_F(vfs_lock_test, a_conflict_fails_at_once_with_64_and_waits_with_128_until_the_unlock) {
    s_log.clear();
    vfs_run([] {
        int fd = open_file();
        s_a = {LOCK_WRITE, 0, 0, 0, 0};
        ASSERT_EQ(fcntl(fd, LOCK_SET, &s_a), 0);
        kernel_harness_process([] {
            int fd = open_file();
            s_b = {LOCK_READ, 0, 0, 0, 0};
            // A read lock conflicts with A's write lock, and LOCK_SET fails without waiting.
            EXPECT_EQ(fcntl(fd, LOCK_SET, &s_b), -1);
            s_b = {LOCK_UNLOCK, 0, 0, 0, 0};
            EXPECT_EQ(fcntl(fd, LOCK_SET, &s_b), -1) << "B cannot release A's lock";
            note("B waits");
            s_b = {LOCK_READ, 0, 0, 0, 0};
            // B stops here at time 0 and resumes only after A's unlock at time 10.
            EXPECT_EQ(fcntl(fd, LOCK_SET_WAIT, &s_b), 0);
            note("B locked");
            EXPECT_EQ(holder(), getpid());
        });
        cyg_thread_delay(10);
        note("A unlocks");
        s_a = {LOCK_UNLOCK, 0, 0, 0, 0};
        EXPECT_EQ(fcntl(fd, LOCK_SET, &s_a), 0);
        // One more tick lets B resume and log before the body of vfs_run ends.
        cyg_thread_delay(1);
    });
    EXPECT_EQ(s_log, "0B waits 10A unlocks 10B locked ");
}

TEST_F(vfs_lock_test, one_release_resumes_only_the_first_waiter_in_task_list_order) {
    s_log.clear();
    vfs_run([] {
        int fd = open_file();
        s_a = {LOCK_WRITE, 0, 0, 0, 0};
        ASSERT_EQ(fcntl(fd, LOCK_SET, &s_a), 0);
        // Both waiters block at time 0; A's close at 10 lets one of them take the lock.
        kernel_harness_process([] {  // B: older, so later in the list
            int fd = open_file();
            s_b = {LOCK_WRITE, 0, 0, 0, 0};
            EXPECT_EQ(fcntl(fd, LOCK_SET_WAIT, &s_b), 0);
            note("B locked");
        });
        kernel_harness_process([] {  // C
            int fd = open_file();
            s_c = {LOCK_WRITE, 0, 0, 0, 0};
            EXPECT_EQ(fcntl(fd, LOCK_SET_WAIT, &s_c), 0);
            note("C locked");
            // C holds the lock for 5 ticks, so B can only lock at 10 + 5 = 15.
            cyg_thread_delay(5);
            note("C closes");
            close(fd);  // releases C's lock: B's turn
        });
        cyg_thread_delay(10);
        note("A closes");
        close(fd);  // a close of a descriptor of the locked file releases A's lock
        // Long enough for both waiters to finish before the run ends.
        cyg_thread_delay(20);
    });
    EXPECT_EQ(s_log, "10A closes 10C locked 15C closes 15B locked ");
}

TEST_F(vfs_lock_test, the_owners_repeated_request_keeps_its_lock_and_takes_the_new_type) {
    vfs_run([] {
        int fd = open_file();
        s_a = {LOCK_WRITE, 0, 0, 0, 0};
        ASSERT_EQ(fcntl(fd, LOCK_SET, &s_a), 0);
        s_a = {LOCK_WRITE, 0, 0, 0, 0};
        EXPECT_EQ(fcntl(fd, LOCK_SET, &s_a), 0);
        s_a = {LOCK_READ, 0, 5, 6, 0};
        // A repeated request by the owner returns at once even with the waiting call, and takes
        // the new type and range.
        EXPECT_EQ(fcntl(fd, LOCK_SET_WAIT, &s_a), 0);
        EXPECT_EQ(holder(), 1);
        // Process 1 is A; the slot holds the file's single lock.
        int slot = vfs_lock_find((int32_t)open_file_table[kernel_fd_entry(1, fd)].inode);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(lock_table[slot].type, LOCK_READ);
        EXPECT_EQ(lock_table[slot].start, 5u);
        kernel_harness_process([] {
            int fd = open_file();
            s_b = {LOCK_WRITE, 0, 0, 0, 0};
            // A's lock is now a read lock, and it still refuses B's write lock.
            EXPECT_EQ(fcntl(fd, LOCK_SET, &s_b), -1) << "the lock is still A's";
        });
        cyg_thread_delay(1);
    });
}

TEST_F(vfs_lock_test, a_blocking_request_that_no_release_could_satisfy_fails_at_once) {
    vfs_run([] {
        int fd = open_file();
        struct {
            const char *what;
            int fd;
            flock_record r;
        } cases[] = {
            {"unlock without a lock", fd, {LOCK_UNLOCK, 0, 0, 0, 0}},
            {"unknown type", fd, {9, 0, 0, 0, 0}},
            {"closed descriptor", 5, {LOCK_WRITE, 0, 0, 0, 0}},
        };
        for (auto &c : cases) {
            s_a = c.r;
            // Each of these requests fails at once: no release could ever grant it.
            EXPECT_EQ(fcntl(c.fd, LOCK_SET_WAIT, &s_a), -1) << c.what;
            // The caller was never stopped to wait.
            EXPECT_FALSE(kernel_current_task()->flags & TASK_STOPPED) << c.what;
        }
        // The virtual clock stayed at 0, so none of the three calls waited.
        EXPECT_EQ(cyg_current_time(), 0u) << "no call waited";
    });
}

TEST_F(vfs_lock_test, closing_all_descriptors_at_exit_frees_the_processes_locks) {
    vfs_run([] {
        int fd = open_file();
        s_a = {LOCK_WRITE, 0, 0, 0, 0};
        ASSERT_EQ(fcntl(fd, LOCK_SET, &s_a), 0);
        // Saved before the close, because closing gives the open-file entry back.
        int32_t key = (int32_t)open_file_table[kernel_fd_entry(1, fd)].inode;
        // Closes every descriptor of process 1, as happens at exit; the lock goes with them.
        kernel_fd_close_all(1);
        EXPECT_EQ(vfs_lock_find(key), -1);
        EXPECT_FALSE(kernel_fd_is_open(kernel_process_get(1), fd));
    });
}

}  // namespace
}  // namespace korvex
