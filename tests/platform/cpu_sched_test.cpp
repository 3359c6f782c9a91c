// Scheduling, synchronisation and time on the virtual clock.
#include <cstdarg>
#include <cstring>
#include <ctime>
#include "cpu_test_util.h"

// Collects the lines written by trace() during one test; SetUp clears it, so each test checks only
// its own scenario.
std::string g_trace;

// Each line starts with the current tick in brackets, so "[3] sem wait -> 0" records both what
// happened and when. The formatted text goes after that prefix, and a line is cut at 512 bytes.
void trace(const char *fmt, ...) {
    char b[512];
    int n = snprintf(b, sizeof b, "[%llu] ", (unsigned long long)cyg_current_time());
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(b + n, sizeof b - (size_t)n, fmt, ap);
    va_end(ap);
    g_trace += b;
    g_trace += '\n';
}

// Each search starts just past the end of the previous match, so the parts must appear in the
// given order without overlapping. A part may span several lines, and an empty list returns true.
bool trace_has_in_order(std::initializer_list<const char *> parts) {
    size_t pos = 0;
    for (const char *p : parts) {
        size_t f = g_trace.find(p, pos);
        if (f == std::string::npos)
            return false;
        pos = f + strlen(p);
    }
    return true;
}

// Thread slots and their stacks are indexed by the spawn count. SetUp resets that count to 0, so
// every test reuses the slots from the first one.
static cyg_thread s_threads[16];
static int s_nthreads;

// The priority travels as the first cyg_addrword_t argument. The thread is resumed at once, so it
// is ready when cpu_run starts.
cyg_handle_t spawn(int prio, const char *name, void (*fn)(cyg_addrword_t), cyg_addrword_t arg) {
    static char stacks[16][4096];
    int i = s_nthreads++;
    cyg_handle_t h;
    cyg_thread_create((cyg_addrword_t)prio, fn, arg, name, stacks[i], sizeof stacks[i], &h,
                      &s_threads[i]);
    cyg_thread_resume(h);
    return h;
}

cyg_handle_t start_alarm(cyg_alarm *a, cyg_alarm_t *fn, cyg_tick_count_t tick,
                         cyg_tick_count_t interval) {
    cyg_handle_t counter, h;
    // The alarm hangs on the counter behind the real-time clock, so `tick` and `interval` are
    // counted in that clock's ticks. The alarm data is always 0.
    cyg_clock_to_counter(cyg_real_time_clock(), &counter);
    cyg_alarm_create(counter, fn, 0, &h, a);
    cyg_alarm_initialize(h, tick, interval);
    return h;
}

uint64_t wall_ns() {
    timespec ts;
    // The monotonic clock is used so that setting the wall time cannot make measured intervals
    // jump or go negative.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

void cpu_fixture::SetUp() {
    cpu_reset();
    // Every test starts on the virtual clock; real-time tests switch it on themselves after SetUp.
    cpu_set_realtime(false);
    s_nthreads = 0;
    g_trace.clear();
}

// ---------------------------------------------------------------- priority order
static void named(cyg_addrword_t a) { trace("%s runs", (const char *)a); }

// A lower number runs first, so 5 runs before 10 and 10 before 20. The two priority-10 threads run
// in the order they were spawned.
TEST_F(cpu_fixture, threads_run_in_strict_priority_order_and_equal_ones_in_turn) {
    spawn(20, "low", named, (cyg_addrword_t) "low");
    spawn(5, "high", named, (cyg_addrword_t) "high");
    spawn(10, "mid1", named, (cyg_addrword_t) "mid1");
    spawn(10, "mid2", named, (cyg_addrword_t) "mid2");
    cpu_run();
    EXPECT_TRUE(trace_has_in_order({"high runs", "mid1 runs", "mid2 runs", "low runs"})) << g_trace;
}

// ---------------------------------------------------------------- scheduler lock
static cyg_handle_t s_child;
static cyg_sem_t s_sem;
static void child(cyg_addrword_t) { trace("child runs"); }
static void creator(cyg_addrword_t) {
    static cyg_thread t;
    // The child's priority 1 outranks the creator's 10, so it would preempt at resume. The
    // expected trace shows it runs only once the lock is dropped.
    cyg_thread_create(1, child, 0, "child", nullptr, 0, &s_child, &t);
    cyg_scheduler_lock();
    cyg_thread_resume(s_child);
    trace("creator resumed the child under the lock");
    cyg_scheduler_unlock();
    trace("creator after unlock");
}

TEST_F(cpu_fixture, a_thread_resumed_under_the_scheduler_lock_runs_only_at_unlock) {
    spawn(10, "creator", creator);
    cpu_run();
    EXPECT_TRUE(trace_has_in_order(
        {"creator resumed the child under the lock", "child runs", "creator after unlock"}))
        << g_trace;
}

static cyg_handle_t s_poster;
static void waiter(cyg_addrword_t) {
    cyg_semaphore_wait(&s_sem);
    // This reads the poster's suspend count directly. A value of 1 shows the suspend had already
    // taken effect when the higher-priority waiter woke from the post.
    trace("waiter woke; poster suspended=%d", ((cyg_thread *)s_poster)->suspend > 0);
}
static void poster(cyg_addrword_t) {
    cyg_scheduler_lock();
    cyg_semaphore_post(&s_sem);
    cyg_thread_suspend(cyg_thread_self());
    cyg_scheduler_unlock();
    trace("poster resumed");
}

TEST_F(cpu_fixture, post_then_suspend_under_the_lock_is_one_step) {
    cyg_semaphore_init(&s_sem, 0);
    spawn(5, "waiter", waiter);
    s_poster = spawn(10, "poster", poster);
    cpu_run();
    EXPECT_TRUE(trace_has_in_order({"waiter woke; poster suspended=1"})) << g_trace;
    // Nothing resumes the poster, so its last line must never appear.
    EXPECT_EQ(g_trace.find("poster resumed"), std::string::npos);
}

// Suspends are counted: spawn's resume leaves the count at 0, two suspends raise it to 2, and one
// resume lowers it to 1. The thread runs only once a second resume brings the count back to 0.
TEST_F(cpu_fixture, suspend_counts_so_an_early_resume_is_not_lost) {
    s_poster = spawn(10, "x", named, (cyg_addrword_t) "x");
    cyg_thread_suspend(s_poster);
    cyg_thread_suspend(s_poster);
    cyg_thread_resume(s_poster);
    cpu_run();
    EXPECT_EQ(g_trace, "");
    cyg_thread_resume(s_poster);
    cpu_run();
    EXPECT_NE(g_trace.find("x runs"), std::string::npos);
}

// ---------------------------------------------------------------- broken waits, polls
static cyg_handle_t s_sleeper;
static cyg_mutex_t s_mutex;
// The wait returns 0 when it is broken by cyg_thread_release rather than satisfied by a post.
static void sem_sleeper(cyg_addrword_t) { trace("sem wait -> %d", cyg_semaphore_wait(&s_sem)); }
static void mutex_holder(cyg_addrword_t) {
    cyg_mutex_lock(&s_mutex);
    cyg_thread_delay(10);
    cyg_mutex_unlock(&s_mutex);
}
static void mutex_sleeper(cyg_addrword_t) { trace("mutex lock -> %d", cyg_mutex_lock(&s_mutex)); }
static void releaser(cyg_addrword_t) {
    // Delaying 3 ticks puts the release at tick 3, which is why the expected trace lines start
    // with "[3]".
    cyg_thread_delay(3);
    cyg_thread_release(s_sleeper);
}

TEST_F(cpu_fixture, a_released_semaphore_wait_reports_failure) {
    cyg_semaphore_init(&s_sem, 0);
    s_sleeper = spawn(5, "sleeper", sem_sleeper);
    spawn(10, "releaser", releaser);
    cpu_run();
    EXPECT_TRUE(trace_has_in_order({"[3] sem wait -> 0"})) << g_trace;
}

TEST_F(cpu_fixture, a_released_mutex_wait_reports_failure) {
    cyg_mutex_init(&s_mutex);
    // The priority-3 holder takes the mutex first and keeps it for 10 ticks. The release at tick 3
    // therefore breaks a wait that would otherwise have lasted until tick 10.
    spawn(3, "holder", mutex_holder);
    s_sleeper = spawn(5, "sleeper", mutex_sleeper);
    spawn(10, "releaser", releaser);
    cpu_run();
    EXPECT_TRUE(trace_has_in_order({"[3] mutex lock -> 0"})) << g_trace;
}

static void timed(cyg_addrword_t) {
    // The timeout is an absolute tick. At tick 0, a timeout of 0 is already due, so the call
    // returns 0 without blocking. A timeout of 50 blocks until tick 50 and then returns 0. After a
    // post, the count is taken and the call returns 1.
    trace("poll at 0 -> %d", cyg_semaphore_timed_wait(&s_sem, 0));
    trace("wait until 50 -> %d", cyg_semaphore_timed_wait(&s_sem, 50));
    cyg_semaphore_post(&s_sem);
    trace("poll with count -> %d", cyg_semaphore_timed_wait(&s_sem, 0));
}

TEST_F(cpu_fixture, a_timed_wait_at_tick_0_polls_and_a_later_tick_times_out_there) {
    cyg_semaphore_init(&s_sem, 0);
    spawn(5, "timed", timed);
    cpu_run();
    EXPECT_TRUE(trace_has_in_order(
        {"[0] poll at 0 -> 0", "[50] wait until 50 -> 0", "[50] poll with count -> 1"}))
        << g_trace;
}

// ---------------------------------------------------------------- priority inheritance
static void pi_low(cyg_addrword_t) {
    cyg_mutex_lock(&s_mutex);
    // From tick 1, high waits on the mutex and lends low priority 5. When mid wakes at tick 2 at
    // priority 10, it therefore cannot preempt low until low unlocks at tick 5.
    while (cyg_current_time() < 5)  // busy: without inheritance mid would preempt it
        ;
    trace("low unlocks at priority %d", cyg_thread_get_priority(cyg_thread_self()));
    cyg_mutex_unlock(&s_mutex);
    // The unlock drops low back to 20, so high and then mid run before this line is written.
    trace("low back at priority %d", cyg_thread_get_priority(cyg_thread_self()));
}
static void pi_high(cyg_addrword_t) {
    cyg_thread_delay(1);
    cyg_mutex_lock(&s_mutex);
    trace("high got the mutex");
    cyg_mutex_unlock(&s_mutex);
}
static void pi_mid(cyg_addrword_t) {
    cyg_thread_delay(2);
    trace("mid runs");
}

TEST_F(cpu_fixture, a_mutex_owner_inherits_its_waiters_priority) {
    cyg_mutex_init(&s_mutex);
    spawn(20, "low", pi_low);
    spawn(5, "high", pi_high);
    spawn(10, "mid", pi_mid);
    cpu_run();
    EXPECT_TRUE(trace_has_in_order({"[5] low unlocks at priority 5", "high got the mutex",
                                    "mid runs", "low back at priority 20"}))
        << g_trace;
}

// Two mutexes held at once: high waits for `waited`, nobody for `free`. Giving back `free`
// keeps what high lends, in either order; giving back `waited` hands it to high at once.
static cyg_mutex_t s_waited, s_free;
static bool s_free_first;
static void two_low(cyg_addrword_t) {
    cyg_mutex_lock(&s_waited);
    cyg_mutex_lock(&s_free);
    // High starts waiting for `waited` at tick 1 and lends priority 5 to low, which holds both
    // mutexes.
    cyg_thread_delay(2);  // high starts waiting meanwhile
    cyg_mutex_t *order[2] = {&s_free, &s_waited};
    if (!s_free_first)
        std::swap(order[0], order[1]);
    for (cyg_mutex_t *m : order) {
        // Unlocking `waited` hands it to high at once, and high preempts low before low's trace
        // line for that unlock.
        cyg_mutex_unlock(m);
        trace("low gave back %s, at priority %d", m == &s_free ? "free" : "waited",
              cyg_thread_get_priority(cyg_thread_self()));
    }
}
static void two_high(cyg_addrword_t) {
    cyg_thread_delay(1);
    cyg_mutex_lock(&s_waited);
    trace("high got waited");
    cyg_mutex_unlock(&s_waited);
}

static void run_two_mutexes(bool free_first) {
    cyg_mutex_init(&s_waited);
    cyg_mutex_init(&s_free);
    s_free_first = free_first;
    spawn(20, "low", two_low);
    spawn(5, "high", two_high);
    cpu_run();
}

TEST_F(cpu_fixture, giving_back_a_mutex_nobody_waits_for_keeps_the_priority_another_lends) {
    // With `free` given back first, low keeps priority 5 at tick 2; giving back `waited` then lets
    // high run and drops low to 20.
    run_two_mutexes(true);
    EXPECT_TRUE(trace_has_in_order({"[2] low gave back free, at priority 5", "high got waited",
                                    "low gave back waited, at priority 20"}))
        << g_trace;
}

TEST_F(cpu_fixture, giving_back_mutexes_out_of_order_drops_only_what_the_waited_one_lent) {
    // With `waited` given back first, high runs at tick 2 before low traces anything; low is at 20
    // for both of its lines.
    run_two_mutexes(false);
    EXPECT_TRUE(trace_has_in_order({"[2] high got waited", "low gave back waited, at priority 20",
                                    "low gave back free, at priority 20"}))
        << g_trace;
}

// ---------------------------------------------------------------- lifecycle
static int s_runs;
static void counted(cyg_addrword_t) { s_runs++; }
static void self_deleter(cyg_addrword_t) {
    trace("deleting itself");
    // Deleting the current thread never returns, so the next line must never appear in the trace.
    cyg_thread_delete(cyg_thread_self());
    trace("must not print");
}

TEST_F(cpu_fixture, resume_restarts_an_exited_thread_and_delete_of_itself_never_returns) {
    cyg_handle_t h = spawn(10, "counted", counted);
    spawn(10, "self", self_deleter);
    cpu_run();
    // Resuming a thread whose function has returned starts that function again, so `counted` runs
    // twice in total.
    cyg_thread_resume(h);
    cpu_run();
    EXPECT_EQ(s_runs, 2);
    EXPECT_EQ(g_trace.find("must not print"), std::string::npos);
}

// ---------------------------------------------------------------- time
static int s_alarm_count;
static void on_alarm(cyg_handle_t, cyg_addrword_t) { s_alarm_count++; }
static void alarm_owner(cyg_addrword_t) {
    static cyg_alarm a;
    // The alarm fires at ticks 10, 20 and so on up to 100. The expected count of 10 includes the
    // tick-100 firing, so it runs before the owner, woken at tick 100, disables the alarm.
    cyg_handle_t h = start_alarm(&a, on_alarm, cyg_current_time() + 10, 10);
    cyg_thread_delay(100);
    cyg_alarm_disable(h);
    trace("alarms %d", s_alarm_count);
}

TEST_F(cpu_fixture, an_alarm_with_period_10_fires_10_times_in_100_ticks) {
    spawn(10, "owner", alarm_owner);
    cpu_run();
    EXPECT_EQ(s_alarm_count, 10);
}

static void long_sleeper(cyg_addrword_t) { cyg_thread_delay(10000); }

TEST_F(cpu_fixture, a_10000_tick_delay_takes_no_wall_time_on_the_virtual_clock) {
    spawn(10, "sleeper", long_sleeper);
    uint64_t t0 = wall_ns();
    cpu_run();
    // On the virtual clock, idle time jumps straight to the next due event. A 10000-tick delay
    // therefore ends at tick 10000, within one second of wall time.
    EXPECT_EQ(cyg_current_time(), 10000u);
    EXPECT_LT(wall_ns() - t0, 1000000000ull);
}

// In real time a thread that never blocks still sees the clock follow the wall clock: its
// preemption points read it (not at every point, but well within a tick). Bounded by 5 s of
// wall time, so a clock that never moves fails instead of hanging.
static uint64_t s_spin_ticks, s_spin_wall_ns;
static void wall_spinner(cyg_addrword_t) {
    uint64_t t0 = wall_ns(), tick0 = cyg_current_time(), now = tick0;
    // The loop stops after 4 ticks or after 5 s of wall time, whichever comes first; the test then
    // checks that the ticks were reached.
    while (now < tick0 + 4 && wall_ns() - t0 < 5000000000ull)
        now = cyg_current_time();
    s_spin_ticks = now - tick0;
    s_spin_wall_ns = wall_ns() - t0;
}

TEST_F(cpu_fixture, in_real_time_a_thread_that_never_blocks_sees_the_clock_follow_the_wall) {
    // The time-scale variable is removed before real time is switched on, so the measured pace
    // does not depend on the caller's environment.
    unsetenv("KORVEX_TIME_SCALE");
    cpu_set_realtime(true);
    spawn(10, "spinner", wall_spinner);
    cpu_run();
    EXPECT_GE(s_spin_ticks, 4u);  // more when the host stops the CPU thread a while
    // The 2900000 bound leaves 100000 ns of slack below the 3 ms.
    EXPECT_GE(s_spin_wall_ns, 2900000u);  // 3 ms from the first of four tick starts on
}

static void deferred(cyg_addrword_t) { trace("kernel thread runs"); }
static cyg_handle_t s_early;
// cpu_start runs this hook before any kernel thread. The expected trace shows cyg_thread_self()
// returns 0 inside it.
static void user_start() {
    static cyg_thread t;
    cyg_thread_create(1, deferred, 0, "early", nullptr, 0, &s_early, &t);
    // The early thread has priority 1, yet it still waits until the hook returns; per the expected
    // trace it first runs at tick 20.
    cyg_thread_resume(s_early);
    trace("start-up self=%lu", (unsigned long)cyg_thread_self());
    cyg_thread_delay(20);
    trace("start-up after delay");
}

TEST_F(cpu_fixture, the_start_up_hook_may_delay_and_no_kernel_thread_runs_before_it_returns) {
    // No cpu_run follows, so the expected "[20] kernel thread runs" shows that cpu_start itself
    // goes on to run the threads once the hook returns.
    cpu_start(user_start);
    EXPECT_TRUE(trace_has_in_order(
        {"[0] start-up self=0", "[20] start-up after delay", "[20] kernel thread runs"}))
        << g_trace;
}
