// Event queues: counting repeats, the order of takes, masks, a full queue; deadlines in ms.
#include <gtest/gtest.h>
#include "kernel/errors.h"
#include "kernel/ktime.h"
#include "kernel/object.h"
#include "kernel/process.h"
#include "kernel_harness.h"
#include "ulib/errno.h"

namespace korvex {
namespace {

// Only number and type are set and the rest stays zero, so events built from one number are alike
// in every field, which the tests rely on to post repeats.
task_event signal_event(uint32_t n) {
    task_event e{};
    e.number = n;
    e.type = EVENT_SIGNAL;
    return e;
}

// Reads the count of the semaphore behind the queue's sem object; the tests expect one more per
// accepted post and one less per take.
int sem_count(kernel_task *t) { return (int)object_sem(t->events.sem)->sem.count; }

TEST(event_queue, counts_repeats_of_one_event_in_one_slot) {
    kernel_harness_run([] {
        kernel_task *t = kernel_current_task();
        task_event e = signal_event(40);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(event_queue_post(t, &e), 0);
        // Three posts of number 40 fill one slot with count 3, not three slots, while the
        // semaphore also reads 3, so each of the three waits below succeeds and the third frees
        // the slot.
        EXPECT_EQ(t->events.slots[0].count, 3u);
        EXPECT_EQ(t->events.slots[1].type, EVENT_FREE);
        EXPECT_EQ(sem_count(t), 3);
        for (int i = 0; i < 3; i++) {
            task_event req{};
            EXPECT_EQ(event_queue_wait(&req), 0);
            EXPECT_EQ(req.number, 40u);
        }
        EXPECT_EQ(t->events.slots[0].type, EVENT_FREE);
        EXPECT_EQ(sem_count(t), 0);
    });
}

TEST(event_queue, takes_the_lowest_number_the_mask_allows) {
    kernel_harness_run([] {
        kernel_task *t = kernel_current_task();
        // Posted in the order 45, 33, 40, yet the unmasked wait returns 33, so takes go by number,
        // not by arrival.
        for (uint32_t n : {45u, 33u, 40u}) {
            task_event e = signal_event(n);
            event_queue_post(t, &e);
        }
        task_event any{};
        EXPECT_EQ(event_queue_wait(&any), 0);
        EXPECT_EQ(any.number, 33u);
        // With numbers laid out 32 to a mask word, number 40 is bit 8 of word 1, the only bit set
        // here.
        uint32_t only_40[2] = {0, 1u << 8};
        task_event req{};
        req.mask = only_40;
        EXPECT_EQ(event_queue_wait(&req), 0);
        EXPECT_EQ(req.number, 40u);
        uint32_t none[2] = {0, 0};
        task_event nothing{};
        nothing.mask = none;
        EXPECT_EQ(event_queue_wait(&nothing), -1);  // 45 pending, not allowed: a count is used
        EXPECT_EQ(sem_count(t), 0);
    });
}

TEST(event_queue, by_number_events_are_taken_only_by_a_request_for_their_number) {
    kernel_harness_run([] {
        kernel_task *t = kernel_current_task();
        task_event e{};
        e.number = 7;
        e.type = EVENT_BY_NUMBER;
        e.payload0 = 99;
        event_queue_post(t, &e);
        task_event first{};
        // The lone pending event is by-number, so take_first finds nothing; only take_number with
        // the same type and number 7 gets it, payload included.
        EXPECT_EQ(event_queue_take_first(&t->events, &first), -1);
        task_event req{};
        req.type = EVENT_BY_NUMBER;
        req.number = 7;
        EXPECT_EQ(event_queue_take_number(&t->events, &req), 0);
        EXPECT_EQ(req.payload0, 99u);
    });
}

TEST(event_queue, refuses_the_seventeenth_distinct_event_and_does_not_count_it) {
    kernel_harness_run([] {
        kernel_task *t = kernel_current_task();
        for (uint32_t n = 32; n < 48; n++) {
            task_event e = signal_event(n);
            EXPECT_EQ(event_queue_post(t, &e), 0) << n;
        }
        task_event e17 = signal_event(48);
        // Numbers 32 to 47 filled sixteen distinct slots, so 48 would need a seventeenth and is
        // refused, and the semaphore stays at 16 because the refused post adds no count.
        EXPECT_EQ(event_queue_post(t, &e17), -1);
        EXPECT_EQ(sem_count(t), 16);
        task_event again = signal_event(32);  // a repeat still counts in its slot
        EXPECT_EQ(event_queue_post(t, &again), 0);
        EXPECT_EQ(t->events.slots[0].count, 2u);
        EXPECT_EQ(event_queue_post(nullptr, &again), -1);
    });
}

TEST(event_queue, a_timed_wait_runs_out_with_10) {
    // Statics, because a lambda passed as a plain function pointer captures nothing; the results
    // are checked after kernel_harness_run has returned.
    static uint64_t took;
    static int r, err;
    kernel_harness_run([] {
        task_event req{};
        kernel_timespec t{0, 20000000};
        uint64_t t0 = cyg_current_time();
        r = event_queue_timed_wait(&req, SEM_TIME_RELATIVE, &t);
        took = cyg_current_time() - t0;
        err = errno_get();
    });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(err, ERR_BUSY);
    // 20,000,000 ns is 20 ms, and the wait is expected to end after exactly 20 ticks of virtual
    // time.
    EXPECT_EQ(took, 20u);
}

TEST(event_queue, ends_with_its_thread_taking_its_two_objects_along) {
    kernel_harness_run([] {
        kernel_task *t = kernel_current_task();
        kernel_object **list = &kernel_process_get(1)->objects;
        int n = 0;
        for (kernel_object *o = *list; o; o = o->next)
            n++;
        // Process 1 is expected to hold exactly two objects, both belonging to the main task's
        // event queue.
        EXPECT_EQ(n, 2);
        EXPECT_EQ(t->events.self, &t->events);
        EXPECT_EQ(event_queue_destroy(&t->events), 0);
        EXPECT_EQ(*list, nullptr);
        EXPECT_EQ(event_queue_destroy(nullptr), -1);
        EXPECT_EQ(event_queue_init(list, nullptr), -1);
        EXPECT_EQ(event_queue_init(list, &t->events), 0);  // put back for the task's end
    });
}

TEST(abstime_to_ms, counts_to_a_deadline_and_gives_0_for_one_past) {
    static int64_t ms[4];
    kernel_harness_run([] {
        cyg_thread_delay(10500);  // uptime 10.5 s
        kernel_boot_time = {1000, 0};  // now: 1010.5 s
        kernel_timespec cases[] = {{1012, 0}, {1010, 900000000}, {1010, 400000000}, {900, 0}};
        for (int i = 0; i < 4; i++)
            ms[i] = kernel_abstime_to_ms(1, &cases[i]);
    });
    // Now is 1010.5 s: 1012 is 1.5 s ahead, giving 1500; 1010.9 gives 400; 1010.4 is 100 ms past
    // and 900 long past, both giving 0.
    EXPECT_EQ(ms[0], 1500);
    EXPECT_EQ(ms[1], 400);
    EXPECT_EQ(ms[2], 0);
    EXPECT_EQ(ms[3], 0);
}

}  // namespace
}  // namespace korvex
