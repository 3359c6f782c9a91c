// Kernel objects: the pool, ids, and the mutex, condition, semaphore and timer calls.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "kernel/errors.h"
#include "kernel/object.h"
#include "kernel/process.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "kernel_harness.h"
#include "ulib/errno.h"
#include "ulib/pthread.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

// The calls without a user-side function, made with the trap protocol.
int call(int number, void *block) { return syscall_trap(number, block); }

// Counts the objects listed on the process by walking their next links.
int objects_of(int pid) {
    int n = 0;
    for (kernel_object *o = kernel_process_get(pid)->objects; o; o = o->next)
        n++;
    return n;
}

// With k spare records, k+1 mutex inits use up every spare and one newly made record; all k+1
// destroys return their records to the pool, which ends one larger than it began.
TEST(object_pool, k_plus_one_mutexes_take_the_spares_and_one_new_record_and_all_come_back) {
    static size_t spare_before, spare_during, spare_after;
    kernel_harness_run([] {
        spare_before = object_pool_count();
        size_t k = spare_before;
        std::vector<kernel_object *> words(k + 1);
        for (size_t i = 0; i <= k; i++) {
            // result starts at -1 so the check below proves the call itself wrote 0.
            args_object_word a{&words[i], -1};
            ASSERT_EQ(call(SYS_PTHREAD_MUTEX_INIT, &a), 0);
            ASSERT_EQ(a.result, 0);
        }
        spare_during = object_pool_count();
        for (size_t i = 0; i <= k; i++) {
            args_object_word a{&words[i], -1};
            call(SYS_PTHREAD_MUTEX_DESTROY, &a);
            EXPECT_EQ(words[i], nullptr);
        }
        spare_after = object_pool_count();
    });
    EXPECT_GT(spare_before, 0u);
    EXPECT_EQ(spare_during, 0u);
    EXPECT_EQ(spare_after, spare_before + 1);
}

TEST(object_ids, are_handed_out_lowest_first) {
    object_pool_fill(0);
    kernel_object *list = nullptr;
    kernel_object *o[5];
    for (auto &x : o)
        x = kernel_object_create(&list, kernel_object_kind::none, OBJECT_POOLED, nullptr, nullptr);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(o[i]->id, i);
    // Ids go to the lowest free one: five creates got 0 to 4, so after freeing 2 the next create
    // gets 2 again and the one after that gets 5.
    kernel_object_destroy(&list, o[2]);
    EXPECT_EQ(kernel_object_create(&list, kernel_object_kind::none, OBJECT_POOLED, nullptr, nullptr)->id, 2);
    EXPECT_EQ(kernel_object_create(&list, kernel_object_kind::none, OBJECT_POOLED, nullptr, nullptr)->id, 5);
    kernel_objects_release(&list);
    EXPECT_EQ(list, nullptr);
}

TEST(object_ids, beyond_512_objects_get_id_minus_1_and_work) {
    object_pool_fill(0);
    kernel_object *list = nullptr;
    for (int i = 0; i < OBJECT_IDS; i++)
        kernel_object_create(&list, kernel_object_kind::none, OBJECT_POOLED, nullptr, nullptr);
    kernel_object *m = kernel_object_create(&list, kernel_object_kind::mutex, OBJECT_POOLED, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    // Once all OBJECT_IDS ids are taken, the next object is still made but carries id -1;
    // destroying it frees no id, and only releasing the whole list makes id 0 available again.
    EXPECT_EQ(m->id, -1);
    kernel_object_destroy(&list, m);  // frees no id
    EXPECT_EQ(kernel_object_id_alloc(), -1);
    kernel_objects_release(&list);
    EXPECT_EQ(kernel_object_id_alloc(), 0);
}

TEST(mutex_calls, init_of_a_word_that_holds_an_object_makes_nothing_and_destroy_clears_it) {
    kernel_harness_run([] {
        int before = objects_of(1);
        // The loop relies on each destroy call number being its init number plus one.
        for (int number : {SYS_PTHREAD_MUTEX_INIT, SYS_PTHREAD_COND_INIT}) {
            kernel_object *word = nullptr;
            args_object_word a{&word, -1};
            EXPECT_EQ(call(number, &a), 0);
            EXPECT_EQ(a.result, 0);
            ASSERT_NE(word, nullptr);
            EXPECT_EQ(word->kind, (uint32_t)kernel_object_kind::mutex);  // a condition too
            kernel_object *first = word;
            // Reset so a 0 afterwards is written by the second init, which finds the word already
            // holding an object and makes no new one.
            a.result = -1;
            call(number, &a);
            EXPECT_EQ(a.result, 0);
            EXPECT_EQ(word, first);
            EXPECT_EQ(objects_of(1), before + 1);
            args_object_word d{&word, -1};
            call(number + 1, &d);  // the matching destroy
            EXPECT_EQ(d.result, 0);
            EXPECT_EQ(word, nullptr);
            EXPECT_EQ(objects_of(1), before);
        }
    });
}

TEST(mutex_calls, a_word_naming_no_object_of_the_process_is_refused_with_28) {
    kernel_harness_run([] {
        kernel_object bogus{};
        kernel_object *word = &bogus;
        // result starts at 0 here, so the -1 checked below comes from the call; the record lies on
        // the stack and is on no process list.
        args_object_word a{&word, 0};
        call(SYS_PTHREAD_MUTEX_DESTROY, &a);
        EXPECT_EQ(a.result, -1);
        EXPECT_EQ(errno_get(), ERR_INVAL);
        EXPECT_EQ(word, &bogus);
    });
}

TEST(pthread_mutex, a_zero_filled_mutex_gets_its_object_at_the_first_lock) {
    kernel_harness_run([] {
        pthread_mutex_t m{};
        // Unlocking first fails because the zero-filled mutex has no object yet; the first lock
        // then makes one owned by the calling thread.
        EXPECT_EQ(pthread_mutex_unlock(&m), -1);
        EXPECT_EQ(pthread_mutex_lock(&m), 0);
        ASSERT_NE(m.object, nullptr);
        EXPECT_EQ(object_mutex(m.object)->owner, kernel_current_task()->thread);
        EXPECT_EQ(pthread_mutex_unlock(&m), 0);
        EXPECT_EQ(pthread_mutex_lock(nullptr), -1);
        EXPECT_EQ(pthread_mutex_init(nullptr, nullptr), -1);
        uint32_t attr = 7;
        kernel_object *old = m.object;
        EXPECT_EQ(pthread_mutex_init(&m, &attr), 0);  // initialised twice: a new object
        EXPECT_NE(m.object, old);
        EXPECT_EQ(m.attr, 7u);
    });
}

TEST(pthread_mutex, serialises_two_processes_sharing_it) {
    // Static so both captureless lambdas reach it; zero-filled, it gets its object at the first
    // lock, and order is cleared because statics outlive a run.
    static pthread_mutex_t m;
    static std::string order;
    order.clear();
    kernel_harness_run([] {
        pthread_mutex_lock(&m);
        kernel_harness_process([] {
            pthread_mutex_lock(&m);
            order += "b";
            pthread_mutex_unlock(&m);
        }, 5);  // higher priority: runs at once, then waits
        // While process 1 delays, the other process still waits for m, so "a" is appended before
        // "b".
        cyg_thread_delay(3);
        order += "a";
        pthread_mutex_unlock(&m);
    });
    EXPECT_EQ(order, "ab");
}

TEST(timer_calls, create_lists_a_timer_with_its_notification_and_delete_releases_it) {
    kernel_harness_run([] {
        int before = objects_of(1);
        kernel_object *handle = nullptr;
        uint32_t notify[5] = {1, 12, 3, 4, 5};
        // 0x301 has low byte 1, the only clock the next test leaves unrefused; the five
        // notification words are copied into the timer.
        args_timer_create a{0x301, notify, &handle, -1};  // clock id: the low byte
        call(SYS_TIMER_CREATE, &a);
        EXPECT_EQ(a.result, 0);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->kind, (uint32_t)kernel_object_kind::timer);
        EXPECT_EQ(object_timer(handle)->notify[1], 12u);
        EXPECT_EQ(object_timer(handle)->attached, 0);
        EXPECT_EQ(objects_of(1), before + 1);

        kernel_object *plain = nullptr;
        // A null notification makes the timer take the five words of timer_default_notify.
        args_timer_create b{1, nullptr, &plain, -1};
        call(SYS_TIMER_CREATE, &b);
        ASSERT_NE(plain, nullptr);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(object_timer(plain)->notify[i], timer_default_notify[i]);  // ALRM

        args_timer_delete d{&handle};
        call(SYS_TIMER_DELETE, &d);
        EXPECT_NE(handle, nullptr);  // the handle keeps its value
        args_timer_delete d2{&plain};
        call(SYS_TIMER_DELETE, &d2);
        EXPECT_EQ(objects_of(1), before);
    });
}

TEST(timer_calls, a_clock_other_than_1_is_refused_and_nothing_is_listed) {
    kernel_harness_run([] {
        int before = objects_of(1);
        size_t spare = object_pool_count();
        for (uint32_t clock : {0u, 2u}) {
            kernel_object *handle = nullptr;
            // result starts at 0 so the -1 comes from the call, and the handle stays null.
            args_timer_create a{clock, nullptr, &handle, 0};
            call(SYS_TIMER_CREATE, &a);
            EXPECT_EQ(a.result, -1);
            EXPECT_EQ(handle, nullptr);
        }
        EXPECT_EQ(objects_of(1), before);
        EXPECT_EQ(object_pool_count(), spare);  // the record went back to the pool
    });
}

TEST(sem_calls, init_makes_the_callers_record_a_listed_semaphore_that_is_never_pooled) {
    kernel_harness_run([] {
        int before = objects_of(1);
        size_t spare = object_pool_count();
        kernel_object rec;
        args_sem_init skip{1, &rec, 0, 3, -1};
        call(SYS_SEM_INIT, &skip);  // a nonzero flag: nothing made
        EXPECT_EQ(skip.result, 0);
        EXPECT_EQ(objects_of(1), before);
        args_sem_init a{0, &rec, 0, 0x103, -1};
        call(SYS_SEM_INIT, &a);
        EXPECT_EQ(a.result, 0);
        // The caller's own record becomes the semaphore and is marked OBJECT_CALLER_SEM, so the
        // pool count is the same after init and after destroy.
        EXPECT_EQ(rec.pool_flag, OBJECT_CALLER_SEM);
        EXPECT_EQ(object_sem(&rec)->initial, 0x103);
        EXPECT_EQ(object_sem(&rec)->sem.count, 3u);  // the low byte
        EXPECT_EQ(objects_of(1), before + 1);
        args_sem_destroy d{&rec, -1};
        call(SYS_SEM_DESTROY, &d);
        EXPECT_EQ(d.result, 0);
        EXPECT_EQ(objects_of(1), before);
        EXPECT_EQ(object_pool_count(), spare);
    });
}

TEST(objects, a_process_that_ends_leaves_no_object_behind) {
    static size_t spare_before, spare_after;
    static int child_objects;
    kernel_harness_run([] {
        spare_before = object_pool_count();
        // At priority 5 the child runs at once and ends before kernel_harness_process returns, so
        // its process is already gone at the next check.
        int pid = kernel_harness_process([] {
            kernel_object *w[4] = {};
            for (auto &x : w) {
                args_object_word a{&x, -1};
                syscall_trap(SYS_PTHREAD_MUTEX_INIT, &a);
            }
            child_objects = 0;
            for (kernel_object *o = kernel_process_get(getpid())->objects; o; o = o->next)
                child_objects++;
        }, 5);
        EXPECT_EQ(kernel_process_get(pid), nullptr);  // ended and freed (no parent)
        spare_after = object_pool_count();
    });
    EXPECT_EQ(child_objects, 6);  // four mutexes and the event queue's two objects
    // All six child objects went back to the pool when the process ended, so the spare count is
    // where it started.
    EXPECT_EQ(spare_after, spare_before);
}

}  // namespace
}  // namespace korvex
