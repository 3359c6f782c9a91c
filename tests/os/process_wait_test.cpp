// waitpid: stopping and not stopping, which children a call looks at, collecting at once or
// after CHLD, and what becomes of the children of a process that ends.
#include "kernel/errors.h"
#include "kernel/signal.h"
#include "kernel_harness.h"
#include "process_test_util.h"
#include "ulib/errno.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

struct waitpid_test : process_fixture {};

int s_chld;
void on_chld(int) { s_chld++; }

TEST_F(waitpid_test, options_0_waits_for_the_end_option_1_does_not_and_no_child_gives_minus_1) {
    static int r_nohang, r_wait, status, t_waited, r_none, err_none;
    process_run([] {
        int pid = start("/bin/t_sleep", {"t_sleep", "50", "4"});
        int st = -5;
        r_nohang = waitpid(pid, &st, WAIT_NOHANG);
        cyg_tick_count_t t0 = cyg_current_time();
        r_wait = waitpid(pid, &status, 0);
        t_waited = (int)(cyg_current_time() - t0);
        r_none = waitpid(-1, &st, 0);
        err_none = errno_get();
    });
    EXPECT_EQ(r_nohang, 0);
    EXPECT_EQ(r_wait, 2);
    EXPECT_EQ(status, 4);
    EXPECT_GE(t_waited, 49);
    EXPECT_EQ(r_none, -1);
    EXPECT_EQ(err_none, ERR_NOTASK);
}

TEST_F(waitpid_test, pid_0_looks_only_at_the_callers_group_and_minus_1_at_every_child) {
    static int r_group, r_any, status;
    process_run([] {
        int other = start("/bin/t_exit", {"t_exit", "6"});  // ends at once
        EXPECT_EQ(setpgid(other, other), other);           // another group
        cyg_thread_delay(5);
        int st = -5;
        r_group = waitpid(0, &st, WAIT_NOHANG);
        r_any = waitpid(-1, &status, WAIT_NOHANG);
    });
    EXPECT_EQ(r_group, -1);  // no child in our group at all
    EXPECT_EQ(r_any, 2);
    EXPECT_EQ(status, 6);
}

TEST_F(waitpid_test, a_child_ending_while_the_parent_waits_is_collected_without_chld) {
    static int r, status;
    s_chld = 0;
    process_run([] {
        signal(SIG_CHLD, on_chld);
        int pid = start("/bin/t_sleep", {"t_sleep", "20", "11"});
        r = waitpid(pid, &status, 0);
        EXPECT_EQ(kernel_process_get(pid), nullptr);  // collected, slot free
    });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(status, 11);
    EXPECT_EQ(s_chld, 0);
}

TEST_F(waitpid_test, a_child_ending_before_the_wait_sends_chld_and_keeps_its_slot_until_collected) {
    static int r, status, chld_before_wait, in_slot;
    s_chld = 0;
    process_run([] {
        signal(SIG_CHLD, on_chld);
        int pid = start("/bin/t_exit", {"t_exit", "12"});
        cyg_thread_delay(10);  // it ends meanwhile
        gettimeofday(nullptr, nullptr);  // any call: the handler runs at its return
        chld_before_wait = s_chld;
        kernel_process *p = kernel_process_get(pid);
        in_slot = p && kernel_process_has_ended(p);
        r = waitpid(pid, &status, 0);
    });
    EXPECT_EQ(chld_before_wait, 1);
    EXPECT_TRUE(in_slot);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(status, 12);
    EXPECT_EQ(s_chld, 1);
}

TEST_F(waitpid_test, several_children_are_collected_one_per_call_in_slot_order) {
    static std::vector<int> got;
    got.clear();
    process_run([] {
        for (int s : {21, 22, 23})
            start("/bin/t_exit", {"t_exit", std::to_string(s).c_str()});
        for (int i = 0; i < 4; i++) {
            int st = 0;
            int pid = waitpid(-1, &st, 0);
            got.push_back(pid < 0 ? pid : pid * 100 + st);
        }
    });
    EXPECT_EQ(got, (std::vector<int>{221, 322, 423, -1}));
}

// The grandchild runs longer than its parent, a group leader: it is handed to process 1 and
// leads its own group; an ended grandchild is freed with its parent.
TEST_F(waitpid_test, children_of_an_ending_group_leader_go_to_its_parent_and_lead_their_own_groups) {
    static int middle, runner, ended, r_runner, runner_status;
    static int runner_parent, runner_group, ended_slot_free;
    process_run([] {
        middle = kernel_harness_process([] {
            setpgid(0, 0);  // leads its own group
            runner = start("/bin/t_sleep", {"t_sleep", "30", "8"});
            ended = start("/bin/t_exit", {"t_exit", "1"});
            cyg_thread_delay(5);  // `ended` ends, uncollected
        }, 10, 1);
        EXPECT_EQ(wait_status(middle), 0);
        kernel_process *r = kernel_process_get(runner);
        ASSERT_NE(r, nullptr);
        runner_parent = r->parent;
        runner_group = r->group;
        ended_slot_free = kernel_process_get(ended) == nullptr;
        r_runner = waitpid(runner, &runner_status, 0);
    });
    EXPECT_EQ(runner_parent, 1);
    EXPECT_EQ(runner_group, runner);
    EXPECT_TRUE(ended_slot_free);
    EXPECT_EQ(r_runner, runner);
    EXPECT_EQ(runner_status, 8);
}

// While process 2 lends its only thread to its vfork child, it has no task on its chain; its
// parent's waitpid must still count it as running.
TEST_F(waitpid_test, a_parent_lent_to_its_vfork_child_is_not_taken_for_an_ended_process) {
    static int r_during, lender;
    process_run([] {
        lender = kernel_harness_process([] {
            int pid = vfork();
            if (pid == 0) {
                cyg_thread_delay(20);  // the child holds the thread for a while
                execl("/bin/t_status", "t_status", nullptr);
                exit(100);
            }
            wait_status(pid);
        }, 10, 1);
        cyg_thread_delay(5);
        int st;
        r_during = waitpid(lender, &st, WAIT_NOHANG);
        EXPECT_EQ(wait_status(lender), 0);
    });
    EXPECT_EQ(r_during, 0);
}

TEST_F(waitpid_test, setpgid_0_makes_a_process_its_groups_leader_and_getpgrp_reads_it) {
    process_run([] {
        int pid = start("/bin/t_sleep", {"t_sleep", "5", "0"});
        EXPECT_EQ(kernel_getpgrp((int16_t)pid), 0);  // inherited from process 1
        EXPECT_EQ(setpgid(pid, 0), pid);
        EXPECT_EQ(kernel_getpgrp((int16_t)pid), pid);
        EXPECT_EQ(setpgid(-1, 0), -1);
        EXPECT_EQ(setpgid(7, 0), -1);  // a free slot
        EXPECT_EQ(errno_get(), ERR_NOTASK);
        wait_status(pid);
    });
}

}  // namespace
}  // namespace korvex
