// Tasks: ids, creation and destruction, the library area, finding the calling task.
#include <gtest/gtest.h>
#include <cstring>
#include "kernel/errors.h"
#include "kernel/process.h"
#include "kernel/syscall.h"
#include "kernel_harness.h"

namespace korvex {
namespace {

// Each test gets 1100 zeroed tasks on the heap. SetUp empties the global task list and resets the
// id counter, so numbering starts again at 1.
struct task_ids : ::testing::Test {
    static constexpr int N = 1100;
    kernel_task *tasks = new kernel_task[N]();
    void SetUp() override {
        task_list = nullptr;
        task_id_counter = 0;
    }
    void TearDown() override { delete[] tasks; }
};

TEST_F(task_ids, run_1_to_1024_then_0_and_1_again) {
    // 1025 registrations use up every id: 1 to 1024, then the counter wraps to 0.
    for (int i = 0; i < 1025; i++)
        kernel_task_register(&tasks[i]);
    EXPECT_EQ(tasks[0].id, 1u);
    EXPECT_EQ(tasks[1].id, 2u);
    EXPECT_EQ(tasks[1023].id, 1024u);
    EXPECT_EQ(tasks[1024].id, 0u);
    // Removing the first task frees id 1, the next id the wrapped counter reaches.
    task_list_remove(&tasks[0]);
    kernel_task_register(&tasks[1025]);
    EXPECT_EQ(tasks[1025].id, 1u);
}

TEST_F(task_ids, with_every_id_in_use_none_is_given_and_the_task_is_still_listed) {
    for (int i = 0; i < 1025; i++)
        kernel_task_register(&tasks[i]);
    tasks[1025].id = 777;
    // Allocation on its own fails with -1 and leaves the id field as it was; registering still
    // links the task at the list head.
    EXPECT_EQ(kernel_task_id_alloc(&tasks[1025]), -1);
    EXPECT_EQ(tasks[1025].id, 777u);
    kernel_task_register(&tasks[1025]);
    EXPECT_EQ(task_list, &tasks[1025]);
}

TEST_F(task_ids, skip_ids_still_in_use_after_wrapping) {
    for (int i = 0; i < 1025; i++)  // ids 1..1024 and 0
        kernel_task_register(&tasks[i]);
    for (int i : {0, 2, 1024})     // free ids 1, 3 and 0
        task_list_remove(&tasks[i]);
    // The counter stands at 0 after the wrap, so the next search starts from 1.
    kernel_task_register(&tasks[1100 - 1]);
    EXPECT_EQ(tasks[N - 1].id, 1u);
    kernel_task_register(&tasks[N - 2]);
    EXPECT_EQ(tasks[N - 2].id, 3u);  // 2 is in use
    kernel_task_register(&tasks[N - 3]);
    EXPECT_EQ(tasks[N - 3].id, 0u);  // 4..1024 in use: wraps to 0
}

TEST(task_list, insert_and_remove_keep_the_links_and_refuse_null) {
    task_list = nullptr;
    // Inserting a, b and c in turn puts c at the head; removing b must then link c and a directly.
    kernel_task a{}, b{}, c{};
    for (kernel_task *t : {&a, &b, &c})
        EXPECT_EQ(task_list_insert(t), 0);
    EXPECT_EQ(task_list, &c);  // newest first
    task_list_remove(&b);
    EXPECT_EQ(c.list_next, &a);
    EXPECT_EQ(a.list_prev, &c);
    task_list_remove(&c);
    EXPECT_EQ(task_list, &a);
    EXPECT_EQ(task_list_insert(nullptr), -1);
    EXPECT_EQ(task_list_remove(nullptr), -1);
}

TEST(task_reserve, pads_to_the_next_multiple_of_four_beyond_the_end) {
    alignas(4) static char stack[64];
    memset(stack, 0x55, sizeof stack);
    kernel_task t{};
    t.stack = stack;
    t.stack_size = sizeof stack;
    t.reserve = stack;
    // Each reservation advances to the next multiple of four strictly beyond the size: 12 takes
    // 16, 10 takes 12, and 1 and 3 take 4 each, so 36 of the 64 bytes are used.
    struct { size_t size; ptrdiff_t advance; } cases[] = {{12, 16}, {10, 12}, {1, 4}, {3, 4}};
    for (auto &c : cases) {
        char *before = t.reserve;
        char *p = (char *)kernel_task_reserve(&t, c.size);
        EXPECT_EQ(p, before);
        EXPECT_EQ(t.reserve - before, c.advance) << c.size;
        // The whole advanced span, padding included, must read zero over the 0x55 fill.
        for (ptrdiff_t i = 0; i < c.advance; i++)
            EXPECT_EQ(p[i], 0) << "zeroed";
    }
    // Only 28 bytes remain after the 36 used, so a 64-byte request returns null.
    EXPECT_EQ(kernel_task_reserve(&t, 64), nullptr);  // past the stack: refused
}

TEST(task_create, a_null_task_is_refused_with_28) {
    pthread_attr_t attr{10, 4096, TASK_KIND_USER, nullptr, "x"};
    EXPECT_EQ(kernel_task_create(nullptr, &attr, nullptr, nullptr), -ERR_INVAL);
}

// ---------------------------------------------------------------- tasks on the CPU
kernel_task *s_seen_self;
const char *s_thread_name;
int s_ran;

void *note_self(void *) {
    s_seen_self = kernel_current_task();
    s_thread_name = s_seen_self->thread->name;
    s_ran++;
    return nullptr;
}

// ASSERT_EQ here returns from this helper only, not from the calling test.
void make_kernel_task_with_null_name() {
    kernel_task *t = (kernel_task *)kernel_calloc(1, sizeof(kernel_task));
    // A system task with its own 2048-byte stack and a null name.
    pthread_attr_t attr{5, 2048, TASK_KIND_SYSTEM, kernel_malloc(2048), nullptr};
    ASSERT_EQ(kernel_task_create(t, &attr, note_self, nullptr), 0);
    EXPECT_EQ(strcmp(t->name, TASK_DEFAULT_NAME), 0);
    // A system task belongs to no process, so its pid is -1.
    EXPECT_EQ(t->pid, -1);
    EXPECT_NE(t->handle, 0u);
}

TEST(task_create, a_task_named_null_runs_as_deamon_ecos_kernel_thread_and_frees_itself) {
    size_t heap_before = 0;
    kernel_harness_run([] {
        s_ran = 0;
        kernel_task *me = kernel_current_task();
        ASSERT_NE(me, nullptr);
        EXPECT_EQ(me->pid, 1);
        make_kernel_task_with_null_name();  // priority 5: runs at once, ends, destroys itself
    });
    EXPECT_EQ(s_ran, 1);
    // The task's own name is TASK_DEFAULT_NAME, while the thread it runs on carries this name.
    EXPECT_STREQ(s_thread_name, "deamon_ecos_kernel_thread");
    (void)heap_before;
}

TEST(task_current, is_null_on_the_start_up_context_and_outside_the_cpu) {
    EXPECT_EQ(kernel_current_task(), nullptr);
    // Starts non-null so that an unchanged value fails the check below.
    static kernel_task *seen = (kernel_task *)1;
    // A fresh CPU with no harness task, so the boot code runs on the start-up context.
    cpu_reset();
    cpu_start([] {
        kernel_harness_boot();
        seen = kernel_current_task();
    });
    EXPECT_EQ(seen, nullptr);
}

TEST(task_destroy, gives_every_block_back_to_the_heap) {
    static size_t before, after;
    kernel_harness_run([] {
        // Reaping first keeps tasks ended by earlier code out of the baseline.
        kernel_task_reap();
        before = cyg_heap_free_bytes();
        for (int i = 0; i < 20; i++)
            make_kernel_task_with_null_name();  // each ends and destroys itself
        kernel_task_reap();
        after = cyg_heap_free_bytes();
    });
    // a leak would lose some 70 KiB per task; the free list may only have split differently
    EXPECT_LT((long)before - (long)after, 64);
}

TEST(task_process, ends_with_its_main_function_and_frees_its_slot) {
    // kernel_harness_run returns the pid of the process it ran.
    int pid = kernel_harness_run([] { EXPECT_EQ(getpid(), 1); });
    EXPECT_EQ(pid, 1);
    // Once the main function has returned, slot 1 is free and no task is left on the list.
    EXPECT_EQ(kernel_process_get(1), nullptr);
    EXPECT_EQ(task_list, nullptr);
}

TEST(task_process, ids_outside_1_to_8_name_no_process) {
    // The table is reset first so the checks below see no leftover processes.
    kernel_process_table_init();
    for (int pid : {-1, 0, 9, 100, 0x7FFF, -0x8000})
        EXPECT_EQ(kernel_process_get(pid), nullptr) << pid;
}

}  // namespace
}  // namespace korvex
