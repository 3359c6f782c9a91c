// Signals: ending a process, handlers and their counts, masks, ignored and default actions,
// blocked waits broken with error 27 (and the task working afterwards), pause, queued signals,
// the argument checks, and a signal for a parent lent to its vfork child.
#include <cstring>
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/signal.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "kernel_harness.h"
#include "process_test_util.h"
#include "ulib/errno.h"
#include "ulib/pthread.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

struct signal_test : process_fixture {
    void SetUp() override {
        s_runs = 0;
        s_last = 0;
        memset(s_r, 0, sizeof s_r);
    }
    static int s_runs, s_last, s_r[8];
};
int signal_test::s_runs, signal_test::s_last, signal_test::s_r[8];

void count(int n) {
    signal_test::s_runs++;
    signal_test::s_last = n;
}

// A harness child of process 1 running fn.
int child(void (*fn)()) { return kernel_harness_process(fn, 10, 1); }

// Keeps making calls for `ms` ticks.
void busy(int ms) {
    for (int i = 0; i < ms; i++) {
        gettimeofday(nullptr, nullptr);
        cyg_thread_delay(1);
    }
}

int sigprocmask_call(int how, uint32_t w0, uint32_t w1) {
    uint32_t set[2] = {w0, w1};
    args_sigprocmask a{how, set, nullptr, -1};
    return syscall_trap(SYS_SIGPROCMASK, &a) < 0 ? -99 : a.result;
}

TEST_F(signal_test, kill_9_ends_a_process_with_status_0_after_its_current_call) {
    static int status, r_chld, r_kill, ran_on;
    process_run([] {
        int pid = child([] {
            busy(1000);
            ran_on = 1;
        });
        cyg_thread_delay(10);
        r_chld = kill(pid, SIG_CHLD);  // ignored by default: nothing happens
        cyg_thread_delay(10);
        EXPECT_FALSE(kernel_process_has_ended(kernel_process_get(pid)));
        r_kill = kill(pid, SIG_KILL);
        status = wait_status(pid);
    });
    EXPECT_EQ(r_chld, 0);
    EXPECT_EQ(r_kill, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ran_on, 0);
}

TEST_F(signal_test, a_handler_runs_once_per_kill_and_kills_during_it_merge_into_one_more_run) {
    static uint32_t pending_in_handler[2];
    process_run([] {
        int pid = child([] {
            signal(SIG_USR1, [](int n) {
                count(n);
                if (s_runs == 1) {
                    cyg_thread_delay(20);  // three more kills arrive meanwhile
                    args_sigpending a{pending_in_handler, -1};
                    syscall_trap(SYS_SIGPENDING, &a);
                }
            });
            busy(100);
        });
        cyg_thread_delay(5);
        s_r[0] = kill(pid, SIG_USR1);
        cyg_thread_delay(5);  // its handler is sleeping now
        for (int i = 1; i <= 3; i++)
            s_r[i] = kill(pid, SIG_USR1);
        wait_status(pid);
    });
    EXPECT_EQ(s_r[0] | s_r[1] | s_r[2] | s_r[3], 0);
    EXPECT_EQ(s_runs, 2);
    EXPECT_EQ(s_last, SIG_USR1);
    EXPECT_EQ(pending_in_handler[0], 1u << (SIG_USR1 - 1));  // pending and masked
}

// The handler runs below the stack pointer of what it interrupted: a handler with a large
// frame leaves the interrupted function's locals and its call's result as they were.
TEST_F(signal_test, a_handler_with_a_large_frame_leaves_the_interrupted_stack_intact) {
    static int bad, r_time, runs_seen;
    process_run([] {
        int pid = child([] {
            signal(SIG_USR1, [](int n) {
                volatile char scratch[3000];
                for (size_t i = 0; i < sizeof scratch; i++)
                    scratch[i] = (char)0xEE;
                count(n);
            });
            volatile uint32_t canary[128];
            for (int i = 0; i < 128; i++)
                canary[i] = 0xA5000000u + (uint32_t)i;
            while (s_runs == 0) {
                timeval tv{};
                r_time = gettimeofday(&tv, nullptr);  // the handler runs at this call's return
                cyg_thread_delay(1);
            }
            runs_seen = s_runs;
            for (int i = 0; i < 128; i++)
                bad += canary[i] != 0xA5000000u + (uint32_t)i;
        });
        cyg_thread_delay(5);
        kill(pid, SIG_USR1);
        wait_status(pid);
    });
    EXPECT_EQ(runs_seen, 1);
    EXPECT_EQ(r_time, 0);
    EXPECT_EQ(bad, 0);
}

TEST_F(signal_test, three_usr1_sent_while_masked_run_no_handler_not_even_later) {
    process_run([] {
        int pid = child([] {
            signal(SIG_USR1, count);
            s_r[4] = sigprocmask_call(SIGMASK_SET, 1u << (SIG_USR1 - 1), 0);
            busy(30);
            s_r[5] = s_runs;
            sigprocmask_call(SIGMASK_SET, 0, 0);
            busy(30);

        });
        cyg_thread_delay(5);
        for (int i = 0; i < 3; i++)
            s_r[i] = kill(pid, SIG_USR1);
        wait_status(pid);
    });
    EXPECT_EQ(s_r[4], 0);
    EXPECT_EQ(s_r[0] | s_r[1] | s_r[2], 0);
    EXPECT_EQ(s_r[5], 0);
    EXPECT_EQ(s_runs, 0);
}

TEST_F(signal_test, an_ignored_term_changes_nothing_and_a_default_term_ends_the_process) {
    static int ignored_status, default_status, hup_status;
    process_run([] {
        int ignoring = child([] {
            signal(SIG_TERM, (signal_handler)SIG_ACTION_IGNORE);
            busy(30);
            exit(7);
        });
        int hup = child([] {  // HUP's default is to ignore
            busy(30);
            exit(8);
        });
        int plain = child([] {
            busy(1000);
            exit(9);
        });
        cyg_thread_delay(5);
        kill(ignoring, SIG_TERM);
        kill(hup, SIG_HUP);
        kill(plain, SIG_TERM);
        ignored_status = wait_status(ignoring);
        hup_status = wait_status(hup);
        default_status = wait_status(plain);
    });
    EXPECT_EQ(ignored_status, 7);
    EXPECT_EQ(hup_status, 8);
    EXPECT_EQ(default_status, 0);
}

TEST_F(signal_test, a_read_blocked_on_a_pipe_fails_with_27_and_the_pipe_works_afterwards) {
    static int r_read, err_read, runs_after_next_call, r_write, r_again;
    static char got;
    process_run([] {
        int pid = child([] {
            signal(SIG_USR1, count);
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            char c = 0;
            r_read = read(fds[0], &c, 1);  // nobody writes: blocks
            err_read = errno_get();
            r_write = write(fds[1], "z", 1);
            runs_after_next_call = s_runs;
            r_again = read(fds[0], &got, 1);
        });
        cyg_thread_delay(10);
        kill(pid, SIG_USR1);
        wait_status(pid);
    });
    EXPECT_EQ(r_read, -1);
    EXPECT_EQ(err_read, ERR_INTR);
    EXPECT_EQ(runs_after_next_call, 1);
    EXPECT_EQ(r_write, 1);
    EXPECT_EQ(r_again, 1);
    EXPECT_EQ(got, 'z');
}

cyg_sem_t s_sem;
pthread_mutex_t s_mutex;

TEST_F(signal_test, a_semaphore_or_mutex_wait_fails_with_27_after_the_handler_and_works_afterwards) {
    static int r_sem, err_sem, runs_at_sem, r_sem_again, r_lock, err_lock, r_lock_again;
    process_run([] {
        cyg_semaphore_init(&s_sem, 0);
        s_mutex = {};
        ASSERT_EQ(pthread_mutex_lock(&s_mutex), 0);  // held by process 1
        int pid = child([] {
            signal(SIG_USR1, count);
            r_sem = kernel_sem_wait(&s_sem);
            err_sem = errno_get();  // the handler's own calls do not change it
            runs_at_sem = s_runs;
            r_sem_again = kernel_sem_wait(&s_sem);
            r_lock = pthread_mutex_lock(&s_mutex);
            err_lock = errno_get();
            r_lock_again = pthread_mutex_lock(&s_mutex);
            pthread_mutex_unlock(&s_mutex);
        });
        cyg_thread_delay(10);
        kill(pid, SIG_USR1);  // breaks the semaphore wait
        cyg_thread_delay(10);
        kernel_sem_post(&s_sem);  // the second wait takes it
        cyg_thread_delay(10);
        kill(pid, SIG_USR1);  // breaks the mutex wait
        cyg_thread_delay(10);
        pthread_mutex_unlock(&s_mutex);
        wait_status(pid);
    });
    EXPECT_EQ(r_sem, -1);
    EXPECT_EQ(err_sem, ERR_INTR);
    EXPECT_EQ(runs_at_sem, 1);  // already handled when the wait returns
    EXPECT_EQ(r_sem_again, 0);
    EXPECT_EQ(r_lock, -1);
    EXPECT_EQ(err_lock, ERR_INTR);
    EXPECT_EQ(r_lock_again, 0);
    EXPECT_EQ(s_runs, 2);
}

// The stopped waitpid must end with its stop flag cleared: otherwise every later call of the
// task is refused and the grandchild's exit, re-running the wait, waits for a handshake that
// never comes.
TEST_F(signal_test, a_waitpid_stop_is_interrupted_with_27_and_the_task_waits_again_afterwards) {
    static int r_wait, err_wait, flags_after, r_again, status_again, grandchild;
    process_run([] {
        int pid = child([] {
            signal(SIG_USR1, count);
            grandchild = start("/bin/t_sleep", {"t_sleep", "40", "17"});
            int st = -5;
            r_wait = waitpid(grandchild, &st, 0);
            err_wait = errno_get();
            flags_after = kernel_current_task()->flags;
            r_again = waitpid(grandchild, &status_again, 0);
        });
        cyg_thread_delay(10);
        kill(pid, SIG_USR1);
        EXPECT_EQ(wait_status(pid), 0);
    });
    EXPECT_EQ(r_wait, -1);
    EXPECT_EQ(err_wait, ERR_INTR);
    EXPECT_EQ(flags_after & TASK_STOPPED, 0);
    EXPECT_EQ(s_runs, 1);
    EXPECT_EQ(r_again, grandchild);
    EXPECT_EQ(status_again, 17);
}

// fcntl passes its argument words only while they are not negative: the records lie in the
// data segment, not on a task stack that may sit high in the address space.
flock_record s_lock, s_want, s_unlock;

TEST_F(signal_test, a_record_lock_wait_is_interrupted_with_27_and_its_stop_flag_cleared) {
    static int r_wait, err_wait, flags_after, r_later;
    process_run([] {
        write_file("/lk", "x");
        int fd = open("/lk", OPEN_READ | OPEN_WRITE);
        s_lock = {LOCK_WRITE, 0, 0, 0, 0};
        ASSERT_EQ(fcntl(fd, LOCK_SET, &s_lock), 0);  // process 1 holds the lock
        int pid = child([] {
            signal(SIG_USR1, count);
            int cfd = open("/lk", OPEN_READ | OPEN_WRITE);
            s_want = {LOCK_WRITE, 0, 0, 0, 0};
            r_wait = fcntl(cfd, LOCK_SET_WAIT, &s_want);  // stops: the lock is taken
            err_wait = errno_get();
            flags_after = kernel_current_task()->flags;
            r_later = fcntl(cfd, LOCK_SET_WAIT, &s_want);  // stops again until the unlock
            close(cfd);
        });
        cyg_thread_delay(10);
        kill(pid, SIG_USR1);
        cyg_thread_delay(10);
        s_unlock = {LOCK_UNLOCK, 0, 0, 0, 0};
        EXPECT_EQ(fcntl(fd, LOCK_SET, &s_unlock), 0);  // the second wait succeeds
        wait_status(pid);
        close(fd);
    });
    EXPECT_EQ(r_wait, -1);
    EXPECT_EQ(err_wait, ERR_INTR);
    EXPECT_EQ(flags_after & TASK_STOPPED, 0);
    EXPECT_EQ(r_later, 0);
    EXPECT_EQ(s_runs, 1);
}

TEST_F(signal_test, pause_stops_until_a_signal_whose_handler_runs_before_it_returns) {
    static int runs_after_pause, woke_at;
    process_run([] {
        int pid = child([] {
            signal(SIG_USR2, count);
            syscall_trap(SYS_PAUSE, nullptr);
            runs_after_pause = s_runs;
            woke_at = (int)cyg_current_time();
        });
        cyg_thread_delay(25);
        kill(pid, SIG_USR2);
        wait_status(pid);
    });
    EXPECT_EQ(runs_after_pause, 1);
    EXPECT_GE(woke_at, 25);
    EXPECT_EQ(s_last, SIG_USR2);
}

// The events in the calling task's queue for signal n.
int events_of(int n) {
    int c = 0;
    for (const task_event &e : kernel_current_task()->events.slots)
        if (e.type == EVENT_SIGNAL && e.number == (uint32_t)n)
            c += (int)e.count;
    return c;
}

TEST_F(signal_test, a_masked_queued_signal_becomes_an_event_only_when_its_action_asks) {
    static int events40, events41;
    process_run([] {
        int pid = child([] {
            signal_action with{(intptr_t)count, 0, 0, SIG_FLAG_EVENT, 0};
            signal_action without{(intptr_t)count, 0, 0, 0, 0};
            sigaction(40, &with, nullptr);
            sigaction(41, &without, nullptr);
            sigprocmask_call(SIGMASK_BLOCK, 0, (1u << (40 - 32)) | (1u << (41 - 32)));
            busy(30);
            events40 = events_of(40);
            events41 = events_of(41);
            sigprocmask_call(SIGMASK_SET, 0, 0);
            busy(10);  // 45, unmasked, runs its handler
        });
        cyg_thread_delay(5);
        EXPECT_EQ(kill(pid, 40), 0);
        EXPECT_EQ(kill(pid, 40), 0);
        EXPECT_EQ(kill(pid, 41), 0);
        cyg_thread_delay(30);
        signal_action h{(intptr_t)count, 0, 0, 0, 0};
        kernel_sigaction(kernel_signal_target(pid), 45, &h, nullptr);
        EXPECT_EQ(kill(pid, 45), 0);
        wait_status(pid);
    });
    EXPECT_EQ(events40, 2);
    EXPECT_EQ(events41, 0);
    EXPECT_EQ(s_runs, 1);
    EXPECT_EQ(s_last, 45);
}

TEST_F(signal_test, numbers_pids_and_previous_handlers_are_checked) {
    process_run([] {
        signal_action a{};
        EXPECT_EQ(sigaction(0, &a, nullptr), -28);
        EXPECT_EQ(sigaction(20, &a, nullptr), -28);
        EXPECT_EQ(sigaction(15, &a, nullptr), 0);
        EXPECT_EQ(signal(SIG_USR1, count), nullptr);  // 0 at the start
        EXPECT_EQ(signal(SIG_USR1, (signal_handler)SIG_ACTION_IGNORE), count);
        int pid = start("/bin/t_sleep", {"t_sleep", "20", "0"});
        EXPECT_EQ(kill(pid, 0), 0);  // a living process
        EXPECT_EQ(kill(pid, 15), -1);  // never delivered
        EXPECT_EQ(errno_get(), ERR_INVAL);
        EXPECT_EQ(kill(7, 0), -1);  // a free slot
        EXPECT_EQ(errno_get(), ERR_NOTASK);
        EXPECT_EQ(kill(0, SIG_USR1), -1);
        EXPECT_EQ(kill(1, SIG_USR1), 0);  // ourselves: ignored now
        uint32_t set[2];
        args_sigpending p{nullptr, 0};
        syscall_trap(SYS_SIGPENDING, &p);
        EXPECT_EQ(p.result, -28);
        args_sigpending q{set, -5};
        syscall_trap(SYS_SIGPENDING, &q);
        EXPECT_EQ(q.result, 0);
        EXPECT_EQ(sigprocmask_call(7, 0, 0), -28);
        wait_status(pid);
    });
}

TEST_F(signal_test, kill_minus_1_spares_process_1_and_the_caller_and_a_group_kill_reaches_its_members) {
    static int a, b, c, sender, r_all, r_group, r_nogroup;
    process_run([] {
        a = child([] { busy(1000); });
        b = child([] { busy(1000); });
        c = child([] { busy(1000); });
        setpgid(b, b);
        setpgid(c, b);
        sender = child([] {
            cyg_thread_delay(5);
            r_group = kill(-b, SIG_KILL);  // b and c
            r_nogroup = kill(-6, SIG_KILL);
            cyg_thread_delay(5);
            r_all = kill(-1, SIG_KILL);  // a, not process 1, not the sender
            cyg_thread_delay(5);
        });
        EXPECT_EQ(wait_status(b), 0);
        EXPECT_EQ(wait_status(c), 0);
        EXPECT_EQ(wait_status(a), 0);
        EXPECT_EQ(wait_status(sender), 0);
    });
    EXPECT_EQ(r_group, 0);
    EXPECT_EQ(r_nogroup, -1);
    EXPECT_EQ(r_all, 0);
}

// Process 2 lends its thread to its vfork child; a signal for it waits until it resumes.
TEST_F(signal_test, a_signal_for_a_parent_lent_to_its_vfork_child_runs_when_it_resumes) {
    static int r_kill, runs_in_child, runs_after;
    process_run([] {
        int lender = child([] {
            signal(SIG_USR1, count);
            int pid = vfork();
            if (pid == 0) {
                cyg_thread_delay(20);
                runs_in_child = s_runs;
                execl("/bin/t_status", "t_status", nullptr);
                exit(100);
            }
            runs_after = s_runs;  // the handler ran at the return that resumed us
            wait_status(pid);
        });
        cyg_thread_delay(5);
        r_kill = kill(lender, SIG_USR1);
        wait_status(lender);
    });
    EXPECT_EQ(r_kill, 0);
    EXPECT_EQ(runs_in_child, 0);
    EXPECT_EQ(runs_after, 1);
}

}  // namespace
}  // namespace korvex
