// Interrupts from host I/O threads: service routine, deferred routine, preemption.
#include <atomic>
#include <mutex>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include "cpu_test_util.h"

constexpr cyg_vector_t VEC = 7;
static int s_pipe[2];
static std::mutex s_fifo_m;
static std::string s_fifo;  // the "receive register" the host thread fills
static std::string s_ring;  // what the service routine took
static cyg_sem_t s_rx;
static int s_isr_runs, s_dsr_runs;
static volatile bool s_done;
static uint64_t s_worker_polls_at_wake;
static std::atomic<uint64_t> s_worker_polls;

// Creates and attaches the test's interrupt on VEC (left masked).
static void attach_vec(cyg_ISR_t *isr, cyg_DSR_t *dsr) {
    static cyg_interrupt in;
    cyg_handle_t h;
    cyg_interrupt_create(VEC, 0, 0, isr, dsr, &h, &in);
    cyg_interrupt_attach(h);
}

static void *io_thread(void *) {
    char b[64];
    for (;;) {
        ssize_t n = read(s_pipe[0], b, sizeof b);
        if (n <= 0)
            break;
        {
            std::lock_guard<std::mutex> lk(s_fifo_m);
            s_fifo.append(b, (size_t)n);
        }
        cpu_raise_irq(VEC);
    }
    cpu_io_source(-1);
    return nullptr;
}

static cyg_uint32 isr(cyg_vector_t v, cyg_addrword_t) {
    cyg_interrupt_mask(v);
    s_isr_runs++;
    std::lock_guard<std::mutex> lk(s_fifo_m);
    s_ring += s_fifo;
    s_fifo.clear();
    cyg_interrupt_acknowledge(v);
    return CYG_ISR_HANDLED | CYG_ISR_CALL_DSR;
}

static void dsr(cyg_vector_t v, cyg_uint32, cyg_addrword_t) {
    s_dsr_runs++;
    trace("dsr after %d isr", s_isr_runs);
    cyg_semaphore_post(&s_rx);
    cyg_interrupt_unmask(v);
}

static void reader(cyg_addrword_t) {
    while (s_ring.find("end") == std::string::npos) {
        cyg_semaphore_wait(&s_rx);
        s_worker_polls_at_wake = s_worker_polls;
        trace("reader woke with '%s'", s_ring.c_str());
    }
    s_done = true;
}

static void worker(cyg_addrword_t) {  // never blocks: only polls, as a driver polling a register
    while (!s_done) {
        cpu_poll(1000);
        s_worker_polls.fetch_add(1, std::memory_order_relaxed);
    }
}

static void *typist(void *) {
    const char *words[] = {"abc", "end"};
    for (const char *w : words) {
        while (s_worker_polls.load() < 1000)  // type only while the worker is busy
            usleep(100);
        usleep(2000);
        if (write(s_pipe[1], w, 3) != 3)
            abort();
    }
    close(s_pipe[1]);
    return nullptr;
}

TEST_F(cpu_fixture, a_host_io_interrupt_wakes_a_higher_thread_that_preempts_a_busy_one) {
    cyg_semaphore_init(&s_rx, 0);
    attach_vec(isr, dsr);
    cyg_interrupt_unmask(VEC);
    ASSERT_EQ(pipe(s_pipe), 0);
    cpu_io_source(+1);
    pthread_t io, ty;
    pthread_create(&io, nullptr, io_thread, nullptr);
    pthread_create(&ty, nullptr, typist, nullptr);
    spawn(3, "reader", reader);
    spawn(10, "worker", worker);
    cpu_run();
    pthread_join(io, nullptr);
    pthread_join(ty, nullptr);
    EXPECT_EQ(s_ring, "abcend");
    EXPECT_GE(s_isr_runs, 1);
    EXPECT_TRUE(trace_has_in_order({"dsr after", "reader woke with 'abc"})) << g_trace;
    EXPECT_GT(s_worker_polls_at_wake, 0u);  // the reader took over from a running worker
}

// A level line stays pending while the model holds it; masked, it waits for the unmask.
static int s_level_runs;
static cyg_uint32 level_isr(cyg_vector_t v, cyg_addrword_t) {
    s_level_runs++;
    cpu_set_irq_line(v, false);  // reading the device's status quietens it
    return CYG_ISR_HANDLED;
}
static void level_driver(cyg_addrword_t) {
    cyg_interrupt_mask(VEC);
    cpu_set_irq_line(VEC, true);
    cpu_poll(1000);
    trace("masked runs %d", s_level_runs);
    cyg_interrupt_unmask(VEC);
    trace("unmasked runs %d", s_level_runs);
    cyg_interrupt_disable();
    cpu_set_irq_line(VEC, true);
    cpu_poll(1000);
    trace("disabled runs %d", s_level_runs);
    cyg_interrupt_enable();
    trace("enabled runs %d", s_level_runs);
}

TEST_F(cpu_fixture, a_level_source_waits_for_unmask_and_interrupt_enable) {
    attach_vec(level_isr, nullptr);
    spawn(5, "drv", level_driver);
    cpu_run();
    EXPECT_TRUE(trace_has_in_order({"masked runs 0", "unmasked runs 1", "disabled runs 1",
                                    "enabled runs 2"}))
        << g_trace;
}

// A driver's load waits for its device's interrupt inside the start-up hook.
static cyg_sem_t s_loaded;
static cyg_alarm s_dev_alarm;
static void device_answers(cyg_handle_t, cyg_addrword_t) { cpu_raise_irq(VEC); }
static cyg_uint32 load_isr(cyg_vector_t, cyg_addrword_t) { return CYG_ISR_CALL_DSR; }
static void load_dsr(cyg_vector_t, cyg_uint32, cyg_addrword_t) { cyg_semaphore_post(&s_loaded); }
static void start_with_driver_load() {
    cyg_semaphore_init(&s_loaded, 0);
    attach_vec(load_isr, load_dsr);
    start_alarm(&s_dev_alarm, device_answers, 30);
    trace("load waits -> %d", cyg_semaphore_timed_wait(&s_loaded, 100));
}

TEST_F(cpu_fixture, interrupts_are_served_while_the_start_up_hook_waits) {
    cpu_start(start_with_driver_load);
    EXPECT_TRUE(trace_has_in_order({"[30] load waits -> 1"})) << g_trace;
}

// A device answers while its driver's thread waits with a deadline, but the CPU reaches the
// interrupt only after time past that deadline has been paid (interrupts held off; in real
// time, a host that held the CPU thread): the deferred routine, which follows its service
// routine at once on the part, ends the wait before the time moves on.
static cyg_sem_t s_answer;
static cyg_uint32 answer_isr(cyg_vector_t v, cyg_addrword_t) {
    cyg_interrupt_acknowledge(v);
    return CYG_ISR_HANDLED | CYG_ISR_CALL_DSR;
}
static void answer_dsr(cyg_vector_t, cyg_uint32, cyg_addrword_t) {
    trace("answer posted");
    cyg_semaphore_post(&s_answer);
}
static void answer_waiter(cyg_addrword_t) {
    cyg_tick_count_t deadline = cyg_current_time() + 2;
    trace("wait -> %d", cyg_semaphore_timed_wait(&s_answer, deadline));
}
static void late_device(cyg_addrword_t) {
    cyg_interrupt_disable();
    for (int i = 0; i < 5000; i++)  // five ticks of work with interrupts off
        cpu_poll(1000);
    cpu_raise_irq(VEC);
    cyg_interrupt_enable();
    trace("device done");
}

TEST_F(cpu_fixture, a_deferred_routine_ends_its_wait_before_a_late_time_expires_it) {
    cyg_semaphore_init(&s_answer, 0);
    attach_vec(answer_isr, answer_dsr);
    cyg_interrupt_unmask(VEC);
    spawn(5, "waiter", answer_waiter);
    spawn(6, "device", late_device);
    cpu_run();
    EXPECT_TRUE(trace_has_in_order({"answer posted", "wait -> 1", "device done"})) << g_trace;
}

// An alarm whose work reaches a preemption point (a register access) while an interrupt is
// pending lets the service routine in there, with the scheduler locked: its deferred routine
// still runs before the time moves on to a model's timer due at that moment (on the part it
// follows at once; a co-processor that paces the line takes its next byte from the service
// routine and its change is cleared by the deferred one, so a timer first would lose an edge).
static cpu_timer s_model_timer;
static void model_timer_ran(void *) { trace("model timer"); }
static void alarm_with_register_access(cyg_handle_t, cyg_addrword_t) {
    cpu_raise_irq(VEC);
    cpu_poll(1000);
    trace("alarm done");
}
static void busy_thread(cyg_addrword_t) {
    static cyg_alarm a;
    start_alarm(&a, alarm_with_register_access, 10);
    cpu_timer_init(&s_model_timer, model_timer_ran, nullptr);
    cpu_timer_at(&s_model_timer, 10 * 1000000 + 500);
    for (int i = 0; i < 20000; i++)
        cpu_poll(1000);
}

TEST_F(cpu_fixture, an_interrupt_an_alarm_lets_in_has_its_deferred_routine_run_before_the_timers) {
    cyg_semaphore_init(&s_answer, 0);
    attach_vec(answer_isr, answer_dsr);
    cyg_interrupt_unmask(VEC);
    spawn(5, "busy", busy_thread);
    cpu_run();
    EXPECT_TRUE(trace_has_in_order({"[10] alarm done", "[10] answer posted", "[10] model timer"}))
        << g_trace;
}

// In real time the idle CPU sleeps until its next event; an interrupt from host I/O meanwhile
// ends the sleep at once, whether it comes before the sleep begins or during it.
static std::atomic<bool> s_io_awaited;
static uint64_t s_io_served_at;
static void *host_late_device(void *arg) {
    while (!s_io_awaited.load())
        usleep(1000);
    usleep((useconds_t)(uintptr_t)arg);  // 0: at once, else while the CPU sleeps
    cpu_raise_irq(VEC);
    return nullptr;
}
static void io_awaiter(cyg_addrword_t) {
    uint64_t t0 = cyg_current_time();
    s_io_awaited = true;
    cyg_semaphore_wait(&s_loaded);
    s_io_served_at = cyg_current_time() - t0;
    trace("interrupt served");
}
static void far_sleeper(cyg_addrword_t) {
    cyg_thread_delay(400);
    trace("far event");
}

TEST_F(cpu_fixture, in_real_time_host_io_ends_the_idle_sleep_before_the_next_event) {
    for (uintptr_t delay_us : {0u, 20000u}) {
        SCOPED_TRACE(delay_us);
        cyg_semaphore_init(&s_loaded, 0);
        attach_vec(load_isr, load_dsr);
        cyg_interrupt_unmask(VEC);
        s_io_awaited = false;
        s_io_served_at = ~0ull;
        cpu_set_realtime(true);
        spawn(5, "awaiter", io_awaiter);
        spawn(6, "far", far_sleeper);
        pthread_t dev;
        pthread_create(&dev, nullptr, host_late_device, (void *)delay_us);
        cpu_run();
        pthread_join(dev, nullptr);
        EXPECT_LT(s_io_served_at, 200u) << "the interrupt waited for the far event";
        EXPECT_TRUE(trace_has_in_order({"interrupt served", "far event"})) << g_trace;
        cpu_reset();
        g_trace.clear();
    }
}
