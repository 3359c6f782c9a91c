// The system-call trap and dispatch: the caller's state, the error word, refused and unserved
// calls, the statistics records, serialisation and the waitpid stop.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "kernel/errors.h"
#include "kernel/process.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "kernel_harness.h"
#include "ulib/errno.h"
#include "ulib/syscalls.h"

// A zero return from probe_call counts as a failed check below.
extern "C" int probe_call(void (*fn)(), uint32_t seed);

namespace korvex {
namespace {

// One trapping call for probe_call to wrap.
void one_call() {
    korvex::timeval tv;
    gettimeofday(&tv, nullptr);
}

TEST(trap, leaves_the_callers_registers_stack_and_interrupt_state_as_they_were) {
    static int bad, irq_depth_after;
    static bool canary_ok;
    bad = 0;
    kernel_harness_run([] {
        // A patterned 256-byte block in the caller's frame; any stray write by the trap path would
        // change it.
        volatile char canary[256];
        for (size_t i = 0; i < sizeof canary; i++)
            canary[i] = (char)(i * 7);
        // 2000 calls, each with its own seed, stepped by 16.
        for (uint32_t i = 0; i < 2000; i++)
            if (!probe_call(one_call, 0x5A000000u + i * 16))
                bad++;
        canary_ok = true;
        for (size_t i = 0; i < sizeof canary; i++)
            canary_ok &= canary[i] == (char)(i * 7);
        // the raw protocol: interrupts stay disabled after the return trap
        kernel_task *t = kernel_current_task();
        // The result is preset to -1 so that the handler's write is visible.
        args_time a{nullptr, nullptr, -1};
        // Builds the request by hand, as the user side does: the pending word, the marker, the
        // call number, the task and the block.
        t->request = {SYSCALL_PENDING, SYSCALL_MARKER, SYS_GETTIMEOFDAY, t, &a};
        cyg_interrupt_disable();
        hal_svc();
        // A depth of 1 means interrupts are still disabled once after the return trap.
        irq_depth_after = cpu_irq_disable_depth();
        cyg_interrupt_enable();
        EXPECT_EQ(a.result, 0);
        EXPECT_EQ(t->request.pending, 0);
        EXPECT_EQ(t->flags & TASK_IN_CALL, 0);
    });
    EXPECT_EQ(bad, 0);
    EXPECT_TRUE(canary_ok);
    EXPECT_EQ(irq_depth_after, 1);
}

TEST(trap, a_successful_call_clears_the_error_word) {
    kernel_harness_run([] {
        // A stale error word that the successful call must clear.
        errno_set(44);
        korvex::timeval tv;
        EXPECT_EQ(gettimeofday(&tv, nullptr), 0);
        EXPECT_EQ(errno_get(), 0);
    });
}

int two_errors(kernel_task *t, int16_t, void *block) {
    // Only the first recorded error reaches the error word; the second one is dropped.
    kernel_error_record(ERR_NOENT);
    kernel_error_record(ERR_INVAL);
    ((args_path *)block)->result = -1;
    // Marks the call complete so that the trapping task resumes.
    syscall_done(t);
    return -1;
}

TEST(trap, a_handler_that_records_two_errors_leaves_the_first) {
    // Installs two_errors as the rmdir handler for this test.
    syscall_row_swap row(SYS_RMDIR, two_errors);
    kernel_harness_run([] {
        EXPECT_EQ(rmdir("/x"), -1);
        EXPECT_EQ(errno_get(), ERR_NOENT);
    });
}

TEST(trap, a_task_flagged_exiting_gets_its_block_back_untouched) {
    kernel_harness_run([] {
        kernel_task *t = kernel_current_task();
        // Presets the error word and sets the exiting flag; the trap must refuse before either
        // changes.
        t->error = -29;
        t->flags = TASK_EXITING;
        korvex::timeval tv{123, 456};
        args_time a{&tv, nullptr, 0x5A5A5A5A};
        EXPECT_EQ(syscall_trap(SYS_GETTIMEOFDAY, &a), -1);
        EXPECT_EQ(a.result, 0x5A5A5A5A);
        EXPECT_EQ(a.tv, &tv);
        EXPECT_EQ(tv.tv_sec, 123);
        EXPECT_EQ(t->request.pending, SYSCALL_PENDING);
        EXPECT_EQ(t->error, -29);  // no call started: the word is as it was
        EXPECT_EQ(gettimeofday(&tv, nullptr), -1);  // the user side reports the refusal
        // Clears the flag so the task can end normally.
        t->flags = 0;
    });
}

TEST(trap, calls_without_a_handler_fail_with_59_and_write_nothing) {
    // Null handlers in rows that normally have one.
    syscall_row_swap rmdir_row(SYS_RMDIR, nullptr), pipe_row(SYS_PIPE, nullptr);  // served ones
    syscall_row_swap vfork_row(SYS_VFORK, nullptr);  // served by the process calls
    kernel_harness_run([] {
        EXPECT_EQ(rmdir("/x"), -1);
        EXPECT_EQ(errno_get(), ERR_NOTSUP);
        errno_set(0);
        int fds[2] = {7, 7};
        EXPECT_EQ(pipe(fds), -1);
        EXPECT_EQ(errno_get(), ERR_NOTSUP);
        // When the call fails, the user side of pipe writes -1 into the descriptors.
        EXPECT_EQ(fds[0], -1);
        args_result a{0x1234};
        // SYSCALL_COUNT is one past the last row and 255 lies further out; both fail without
        // touching the block.
        EXPECT_EQ(syscall_trap(SYSCALL_COUNT, &a), -1);  // past the table
        EXPECT_EQ(syscall_trap(255, &a), -1);
        EXPECT_EQ(errno_get(), ERR_NOTSUP);
        EXPECT_EQ(a.result, 0x1234);
        EXPECT_EQ(vfork(), -1);  // never a fake child
    });
}

TEST(trap, calls_from_code_that_is_no_task_are_not_served) {
    static int r;
    // A fresh CPU started without a harness task, so the calling code is no task.
    cpu_reset();
    cpu_start([] {
        kernel_harness_boot();
        korvex::timeval tv;
        r = gettimeofday(&tv, nullptr);
    });
    EXPECT_EQ(r, -1);
}

TEST(syscall_stats, hold_67_records_with_the_names_in_table_order) {
    syscall_stats_init();
    static const char *names[] = {
        "waitpid", "execve", "exit", "kill", "vfork", "sigprocmask", "sigpending", "sigaction",
        "pause", "mount", "umount", "opendir", "closedir", "readdir", "rewinddir", "telldir",
        "seekdir", "creat", "open", "close", "read", "write", "lseek", "stat", "mkdir", "rmdir",
        "chdir", "dup", "dup2", "pipe", "sigexit", "mknod", "ftruncate", "truncate", "rm",
        "fstatvfs", "statvfs", "remove", "gettimeofday", "malloc", "calloc", "realloc", "free",
        "fcntl", "getcwd", "fstat", "mkfs", "setpgid", "getpgrp", "settimeofday", "sync",
        "fattach", "fdetach", "ioctl", "sysctl", "rename", "pthread_create", "pthread_cancel",
        "pthread_exit", "pthread_mutex_init", "pthread_mutex_destroy", "pthread_cond_init",
        "pthread_cond_destroy", "timer_create", "timer_delete", "sem_init", "sem_destroy"};
    // The name list must match the table length; this is checked at compile time.
    static_assert(sizeof names / sizeof *names == SYSCALL_COUNT, "67 calls");
    static_assert(sizeof syscall_stats == 67 * 8, "67 records of 8 bytes");
    for (int i = 0; i < SYSCALL_COUNT; i++) {
        EXPECT_EQ(std::string("_syscall_") + names[i], syscall_stats[i].name) << i;
        // The same pointer, not only the same text: each record shares its table row's name.
        EXPECT_EQ(syscall_stats[i].name, syscall_table[i].name);
        EXPECT_EQ(syscall_stats[i].pid, 0);
        EXPECT_EQ(syscall_stats[i].duration, 0);
    }
}

// ---------------------------------------------------------------- serialisation
std::string s_order;

// Logs entry and exit with the caller's pid; the 10-tick delay hands the CPU to the other task.
int slow_sync(kernel_task *t, int16_t pid, void *block) {
    s_order += "in" + std::to_string(pid) + " ";
    cyg_thread_delay(10);  // another task traps meanwhile: it waits for the kernel_lock
    s_order += "out" + std::to_string(pid) + " ";
    ((args_result *)block)->result = 0;
    syscall_done(t);
    return 0;
}

TEST(trap, handlers_of_different_tasks_run_one_after_the_other) {
    syscall_row_swap row(SYS_SYNC, slow_sync);
    s_order.clear();
    kernel_harness_run([] {
        // Process 2, at priority 11, traps while process 1 sleeps inside its own sync.
        kernel_harness_process([] { sync(); }, 11);
        sync();
    });
    // Each exit mark follows its own entry mark; "in1 in2" would mean that two handlers
    // overlapped.
    EXPECT_EQ(s_order, "in1 out1 in2 out2 ");
}

// ---------------------------------------------------------------- the waitpid stop
kernel_task *s_stopped;
bool s_lock_was_free;

// Flags the caller stopped and marks the call done; the trap path then stops the task and posts
// its handshake outside the kernel lock.
int stopping_waitpid(kernel_task *t, int16_t, void *) {
    s_stopped = t;
    t->flags |= TASK_STOPPED;
    syscall_done(t);
    return 0;
}

TEST(trap, a_call_that_must_wait_stops_its_task_outside_the_kernel_lock) {
    syscall_row_swap row(SYS_WAITPID, stopping_waitpid);
    static int result, status;
    kernel_harness_run([] {
        // the completer: runs once the caller has stopped, as a child's exit would
        kernel_harness_process([] {
            kernel_task *w = s_stopped;
            ASSERT_NE(w, nullptr);
            // Blocks until the stopping task posts its handshake, so the steps below run only
            // after it has stopped.
            EXPECT_EQ(kernel_sem_wait(&w->handshake), 0);  // posted as the caller stopped
            // Taking kernel_lock must succeed, because the stopped task does not hold it.
            s_lock_was_free = cyg_mutex_trylock(&kernel_lock);
            if (s_lock_was_free)
                cyg_mutex_unlock(&kernel_lock);
            // Writes the results that the caller's waitpid reads, then clears the stop flag and
            // resumes the caller.
            args_waitpid *a = (args_waitpid *)w->request.args;
            a->status = 5;
            a->result = 2;
            w->flags &= (uint8_t)~TASK_STOPPED;
            cyg_thread_resume(w->handle);
        }, 12);
        // Priority 12 keeps the completer waiting until this call stops.
        result = waitpid(2, &status, 0);
    });
    EXPECT_TRUE(s_lock_was_free);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(status, 5);
}

}  // namespace
}  // namespace korvex
