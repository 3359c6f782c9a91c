// vfork, execve and exit: the child runs first on the parent's thread, the parent resumes with
// the child's pid and its stack as it was; exit statuses; descriptors; the timing records.
#include <cstring>
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/object.h"
#include "kernel/syscall.h"
#include "process_test_util.h"
#include "ulib/errno.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

struct vfork_test : process_fixture {};

TEST_F(vfork_test, returns_0_in_the_child_first_then_the_childs_pid_in_the_parent) {
    // The lambda handed to process_run captures nothing, so whatever it records for the checks
    // after process_run returns has to live in statics; order is cleared in case an earlier run
    // filled it.
    static std::vector<std::string> order;
    static int child_pid_seen_by_child, parent_result;
    order.clear();
    process_run([] {
        // The child runs first, on the parent's own thread, and sees 0; the parent's call returns
        // only once the child has started a program or exited.
        int r = vfork();
        if (r == 0) {
            order.push_back("child");
            child_pid_seen_by_child = getpid();
            // When execl succeeds it does not return, so status 7 comes from t_status; exit(100)
            // runs only if the program cannot start, and the wait below would then see 100, not 7.
            execl("/bin/t_status", "t_status", "7", nullptr);
            exit(100);
        }
        order.push_back("parent");
        parent_result = r;
        EXPECT_EQ(getpid(), 1);
        EXPECT_EQ(wait_status(r), 7);
    });
    // "child" before "parent" shows the parent did not resume until the child had gone; both sides
    // agree that the caller is pid 1 and the child pid 2.
    EXPECT_EQ(order, (std::vector<std::string>{"child", "parent"}));
    EXPECT_EQ(child_pid_seen_by_child, 2);
    EXPECT_EQ(parent_result, 2);
    EXPECT_EQ(test_starts, 1);
}

// The parent's locals live in the frames the child overwrote; the canary checks the restore.
TEST_F(vfork_test, a_thousand_vfork_execl_waitpid_cycles_keep_the_parents_stack_and_every_status) {
    static int bad_status, bad_canary;
    process_run([] {
        // volatile keeps every element in the stack frame rather than in registers, so each
        // comparison reads the memory the child ran over. Each slot gets its own value (slot 1
        // holds 0xC0DE0000 + 7919), so a frame put back shifted or only in part is caught too.
        volatile uint32_t canary[64];
        for (int i = 0; i < 64; i++)
            canary[i] = 0xC0DE0000u + (uint32_t)i * 7919u;
        for (int i = 0; i < 1000; i++) {
            // i % 250 keeps each expected status within 0..249, inside the low 8 bits a status
            // keeps; for i = 637 the child runs with "137" and must end with 137.
            std::string arg = std::to_string(i % 250);
            int pid = vfork();
            if (pid == 0) {
                execl("/bin/t_status", "t_status", arg.c_str(), nullptr);
                exit(100);
            }
            if (wait_status(pid) != i % 250)
                bad_status++;
            // The whole canary is compared after every cycle, not once at the end, so a single bad
            // restore shows.
            for (int k = 0; k < 64; k++)
                bad_canary += canary[k] != 0xC0DE0000u + (uint32_t)k * 7919u;
        }
    });
    EXPECT_EQ(bad_status, 0);
    EXPECT_EQ(bad_canary, 0);
    EXPECT_EQ(test_starts, 1000);
}

TEST_F(vfork_test, exit_statuses_are_reported_in_their_low_8_bits) {
    static int s_ret3, s_exit_m1, s_exit5, s_ret_m1;
    process_run([] {
        s_ret3 = wait_status(start("/bin/t_status", {"t_status", "3"}));
        s_exit_m1 = wait_status(start("/bin/t_exit", {"t_exit", "-1"}));
        s_ret_m1 = wait_status(start("/bin/t_status", {"t_status", "-1"}));
        // A vfork child may end without execve: the parent still resumes and collects it like any
        // other child.
        int pid = vfork();
        if (pid == 0)
            exit(5);  // without a new program
        s_exit5 = wait_status(pid);
    });
    EXPECT_EQ(s_ret3, 3);
    // Both -1 results read as 255, the low 8 bits of -1, whether t_exit passes it to exit or
    // t_status hands it back.
    EXPECT_EQ(s_exit_m1, 255);
    EXPECT_EQ(s_ret_m1, 255);
    EXPECT_EQ(s_exit5, 5);
}

TEST_F(vfork_test, a_child_that_exits_without_a_program_resumes_the_parent_with_its_pid) {
    static int parent_saw, ended_main_null, status;
    process_run([] {
        volatile int local = 1234;
        int pid = vfork();
        if (pid == 0) {
            local = 99;  // the parent's stack is the child's: its copy comes back
            exit(5);
        }
        parent_saw = pid;
        // The child wrote 99 into this very frame, yet the parent reads 1234 again: its stack
        // comes back as it was before vfork.
        EXPECT_EQ(local, 1234);
        kernel_process *p = kernel_process_get(pid);
        ASSERT_NE(p, nullptr);  // ended, in its slot until collected
        // An ended child keeps its slot with no main until it is collected; wait_status then frees
        // the slot, so the lookup after it finds nothing.
        ended_main_null = p->main == nullptr;
        status = wait_status(pid);
        EXPECT_EQ(kernel_process_get(pid), nullptr);
    });
    EXPECT_EQ(parent_saw, 2);
    EXPECT_TRUE(ended_main_null);
    EXPECT_EQ(status, 5);
}

TEST_F(vfork_test, an_execve_that_names_no_program_returns_to_the_child_which_goes_on) {
    static int r_missing, err_missing, status;
    process_run([] {
        int pid = vfork();
        if (pid == 0) {
            // A missing program makes execl return -1 with ERR_NOENT, and the child goes on on the
            // borrowed thread; the parent resumes only at the exit below, so the status is 9.
            r_missing = execl("/bin/none", "none", nullptr);
            err_missing = errno_get();
            exit(9);
        }
        status = wait_status(pid);
    });
    EXPECT_EQ(r_missing, -1);
    EXPECT_EQ(err_missing, ERR_NOENT);
    EXPECT_EQ(status, 9);
}

TEST_F(vfork_test, a_descriptor_opened_before_vfork_stays_open_in_the_parent) {
    static int after_close, after_exec;
    process_run([] {
        write_file("/f", "abcdef");
        int fd = open("/f", OPEN_READ);
        ASSERT_GE(fd, 0);
        int pid = vfork();
        if (pid == 0) {
            // The child's close must not reach the parent: the parent's fd still reads from the
            // start of the file.
            close(fd);
            exit(0);
        }
        wait_status(pid);
        char c = 0;
        // Reading one byte at offset 0 gives 'a' and moves the offset to 1, so the next read must
        // give 'b'; the program that ends in between must neither move the offset nor close fd.
        after_close = read(fd, &c, 1) == 1 && c == 'a';
        wait_status(start("/bin/t_status", {"t_status"}));  // ends with its descriptors
        after_exec = read(fd, &c, 1) == 1 && c == 'b';
        close(fd);
    });
    EXPECT_TRUE(after_close);
    EXPECT_TRUE(after_exec);
}

TEST_F(vfork_test, vfork_and_execve_leave_their_timing_in_the_statistics) {
    process_run([] {
        syscall_stats_init();
        EXPECT_EQ(syscall_stats[SYS_VFORK].pid, 0);
        int pid = start("/bin/t_status", {"t_status"});
        // vfork is recorded under its caller, process 1, while execve is made by the child and
        // recorded under the child's pid.
        EXPECT_EQ(syscall_stats[SYS_VFORK].pid, 1);  // the parent
        EXPECT_EQ(syscall_stats[SYS_EXECVE].pid, pid);
        EXPECT_STREQ(syscall_stats[SYS_VFORK].name, "_syscall_vfork");
        EXPECT_STREQ(syscall_stats[SYS_EXECVE].name, "_syscall_execve");
        wait_status(pid);
    });
}

TEST_F(vfork_test, a_vfork_child_cannot_lend_the_borrowed_thread_again) {
    static int r, err, status;
    process_run([] {
        int pid = vfork();
        if (pid == 0) {
            // A child still on its parent's thread has no thread to lend: the nested vfork fails
            // with -48 and ERR_PERM, and the child carries on to exit(4).
            r = vfork();
            err = errno_get();
            exit(4);
        }
        status = wait_status(pid);
    });
    EXPECT_EQ(r, -48);
    EXPECT_EQ(err, ERR_PERM);
    EXPECT_EQ(status, 4);
}

// Takes every block the kernel heap still has; the blocks, for giving them back.
std::vector<void *> exhaust_heap() {
    // Sizes halve from 1 MiB down to 16 bytes, and at each size blocks are taken until
    // kernel_malloc returns null, so large blocks go first and the loop ends once even 16 bytes
    // are refused.
    std::vector<void *> held;
    for (size_t size = 1 << 20; size >= 16; size /= 2)
        while (void *p = kernel_malloc(size))
            held.push_back(p);
    return held;
}

TEST_F(vfork_test, without_memory_vfork_and_execve_fail_with_0xffd0_and_change_nothing) {
    static int r_vfork, err_vfork, r_exec, err_exec, status;
    process_run([] {
        std::vector<void *> held = exhaust_heap();
        // With the heap held, vfork fails with -48 and ERR_NOMEM; every block is freed before the
        // next vfork so that one can succeed.
        r_vfork = vfork();
        err_vfork = errno_get();
        for (void *p : held)
            kernel_free(p);
        int pid = vfork();
        if (pid == 0) {
            // Inside the child the heap is taken again: the first execl fails with ERR_NOMEM and
            // returns, leaving the child running; once the blocks are freed, the second execl
            // starts t_status with "2", the status the parent sees.
            std::vector<void *> again = exhaust_heap();
            r_exec = execl("/bin/t_status", "t_status", "1", nullptr);
            err_exec = errno_get();
            for (void *p : again)
                kernel_free(p);
            execl("/bin/t_status", "t_status", "2", nullptr);  // memory again: it starts
            exit(100);
        }
        status = wait_status(pid);
    });
    EXPECT_EQ(r_vfork, -48);
    EXPECT_EQ(err_vfork, ERR_NOMEM);
    EXPECT_EQ(r_exec, -48);
    EXPECT_EQ(err_exec, ERR_NOMEM);
    EXPECT_EQ(status, 2);
    // Only the execl that started a program counts, so test_starts stays 1.
    EXPECT_EQ(test_starts, 1);
}

TEST_F(vfork_test, with_every_slot_taken_vfork_fails_with_0xffd0_and_the_caller_goes_on) {
    static int r, err;
    process_run([] {
        int pids[7];
        // Seven sleepers plus process 1 take every slot this test expects, so a vfork now would
        // need a ninth.
        for (int &p : pids)
            p = start("/bin/t_sleep", {"t_sleep", "100", "0"});
        r = vfork();  // the 9th process
        err = errno_get();
        for (int p : pids)
            wait_status(p);
        EXPECT_GT(start("/bin/t_status", {"t_status"}), 0);  // slots are free again
    });
    // The failure is -48, which reads as 0xFFD0 in 16 bits, and errno is ERR_NOMEM for a full
    // table just as for an empty heap.
    EXPECT_EQ(r, -48);
    EXPECT_EQ((uint16_t)r, 0xFFD0);
    EXPECT_EQ(err, ERR_NOMEM);
}

}  // namespace
}  // namespace korvex
