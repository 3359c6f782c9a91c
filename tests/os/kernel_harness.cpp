// kernel_harness.cpp - boots the kernel pieces that exist and runs test code as tasks.
#include "kernel_harness.h"
#include "kernel/errors.h"
#include "kernel/ktime.h"
#include "kernel/object.h"
#include "kernel/process.h"
#include "kernel/syscall.h"

namespace korvex {

// Handed from kernel_harness_run to harness_start through statics, because cpu_start takes a start
// function without arguments; s_main_pid is read back once cpu_start returns.
static void (*s_main_fn)();
static uint8_t s_main_priority;
static int s_main_pid;

void kernel_harness_boot() {
    // kernel_booting stays set for the whole sequence, so errors raised by the boot steps are not
    // recorded.
    kernel_booting = 1;
    task_list = nullptr;  // a previous run's tasks went with its CPU
    task_id_counter = 0;
    syscall_current_task = nullptr;
    kernel_boot_time = {};
    kernel_clock_device = nullptr;
    kernel_process_table_init();
    kernel_trap_install();
    kernel_mutex_init(&kernel_lock, nullptr);
    syscall_stats_init();
    object_pool_fill(10);
    kernel_booting = 0;
}

// Adapts the test's void() function to the thread entry signature, carrying the function pointer
// as the void* argument.
static void *harness_entry(void *fn) {
    ((void (*)())fn)();
    return nullptr;
}

int kernel_harness_process(void (*fn)(), uint8_t priority, int16_t parent) {
    pthread_attr_t attr{priority, HARNESS_STACK, TASK_KIND_SYSTEM, nullptr, "harness"};
    return kernel_process_new(&attr, harness_entry, (void *)fn, parent);
}

static void harness_start() {
    kernel_harness_boot();
    s_main_pid = kernel_harness_process(s_main_fn, s_main_priority);
}

int kernel_harness_run(void (*fn)(), uint8_t priority) {
    cpu_reset();
    cpu_set_realtime(false);
    s_main_fn = fn;
    s_main_priority = priority;
    cpu_start(harness_start);
    return s_main_pid;
}

syscall_row_swap::syscall_row_swap(int n, int (*handler)(kernel_task *, int16_t, void *))
    : number(n), saved(syscall_table[n].handler) {
    syscall_table[n].handler = handler;
}

syscall_row_swap::~syscall_row_swap() { syscall_table[number].handler = saved; }

}  // namespace korvex
