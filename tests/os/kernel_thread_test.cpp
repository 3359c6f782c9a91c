// Threads of a process: creation, their end, cancelling, and the process's end.
#include <gtest/gtest.h>
#include <string>
#include "kernel/errors.h"
#include "kernel/process.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "kernel_harness.h"
#include "ulib/errno.h"
#include "ulib/pthread.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

std::string s_log;
int s_tasks_in_process;

// Counts the tasks chained from the process's main task through next_in_process; a pid with no
// process gives 0.
int tasks_of(int pid) {
    int n = 0;
    if (kernel_process *p = kernel_process_get(pid))
        for (kernel_task *t = p->main; t; t = t->next_in_process)
            n++;
    return n;
}

// Appends its argument to s_log and records how many tasks the process has while the worker runs.
void *worker(void *arg) {
    s_log += (const char *)arg;
    s_tasks_in_process = tasks_of(getpid());
    return nullptr;
}

TEST(pthread_create, runs_the_start_function_as_a_thread_of_the_process_that_then_ends) {
    static pthread_t handle;
    static int r;
    static pthread_attr_t attr;
    s_log.clear();
    kernel_harness_run([] {
        // pthread_create fills in the null stack and name: it allocates a stack and uses the
        // process's cmdline as the name.
        attr = {5, 4096, TASK_KIND_USER, nullptr, nullptr};
        r = pthread_create(&handle, &attr, worker, (void *)"w");
        EXPECT_EQ(attr.name, kernel_process_get(1)->cmdline);  // named after the process
        EXPECT_NE(attr.stack, nullptr);
        EXPECT_EQ(tasks_of(1), 1);  // the thread (priority 5) ran and ended already
    });
    EXPECT_EQ(r, 0);
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(s_log, "w");
    // While the worker ran, the process held two tasks: the main task and the worker.
    EXPECT_EQ(s_tasks_in_process, 2);
}

TEST(pthread_create, without_attributes_fails_and_leaves_the_handle) {
    kernel_harness_run([] {
        pthread_t handle = (pthread_t)0x1234;
        // Null attributes fail before the handle is written, so the sentinel value stays.
        EXPECT_EQ(pthread_create(&handle, nullptr, worker, nullptr), -1);
        EXPECT_EQ(handle, (pthread_t)0x1234);
    });
}

TEST(pthread_cancel, ends_a_thread_at_once_and_refuses_one_of_another_process) {
    static int r_own, r_foreign, err_foreign;
    kernel_harness_run([] {
        // At priority 20 the worker does not run before it is cancelled, so its argument never
        // reaches s_log.
        pthread_attr_t attr{20, 4096, TASK_KIND_USER, nullptr, nullptr};  // below the caller
        pthread_t h = nullptr;
        ASSERT_EQ(pthread_create(&h, &attr, worker, (void *)"never"), 0);
        EXPECT_EQ(tasks_of(1), 2);
        // The result field is preset to -5 so that the handler's write is visible.
        args_thread a{h, -5};
        syscall_trap(SYS_PTHREAD_CANCEL, &a);
        r_own = a.result;
        EXPECT_EQ(tasks_of(1), 1);
        // a task of process 2 is not ours
        int pid2 = kernel_harness_process([] { cyg_thread_delay(100); }, 20);
        args_thread b{kernel_process_get(pid2)->main, -5};
        syscall_trap(SYS_PTHREAD_CANCEL, &b);
        r_foreign = b.result;
        err_foreign = errno_get();
        // The address of a local attribute block is no task, and the call refuses it as well.
        args_thread c{(kernel_task *)&attr, -5};  // not a task at all
        syscall_trap(SYS_PTHREAD_CANCEL, &c);
        EXPECT_EQ(c.result, -1);
    });
    EXPECT_EQ(r_own, 0);
    EXPECT_EQ(r_foreign, -1);
    EXPECT_EQ(err_foreign, ERR_NOTASK);
    EXPECT_EQ(s_log.find("never"), std::string::npos);
}

TEST(pthread_cancel, of_the_main_task_ends_the_whole_process) {
    static int pid;
    static bool after_cancel;
    kernel_harness_run([] {
        pid = kernel_harness_process([] {
            pthread_attr_t attr{20, 4096, TASK_KIND_USER, nullptr, nullptr};
            pthread_t h;
            pthread_create(&h, &attr, [](void *) -> void * {
                // Cancelling the main task ends the whole process, this thread included, so
                // after_cancel stays false on both paths.
                args_thread a{kernel_process_get(getpid())->main, -5};
                syscall_trap(SYS_PTHREAD_CANCEL, &a);  // ends this thread too
                after_cancel = true;
                return nullptr;
            }, nullptr);
            cyg_thread_delay(1000);  // the thread cancels this task meanwhile
            after_cancel = true;
        }, 5);
    });
    EXPECT_FALSE(after_cancel);
    EXPECT_EQ(kernel_process_get(pid), nullptr);
    EXPECT_EQ(task_list, nullptr);
}

TEST(process, with_a_parent_stays_as_an_ended_process_for_it_to_collect) {
    static int child;
    kernel_harness_run([] {
        // A child of process 1 that exits with 3; it is kept as an ended process with no main task
        // and no objects.
        child = kernel_harness_process([] { exit(3); }, 5, 1);
        kernel_process *p = kernel_process_get(child);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->main, nullptr);
        EXPECT_EQ(p->exit_status, 3);
        EXPECT_EQ(p->objects, nullptr);
    });
}

}  // namespace
}  // namespace korvex
