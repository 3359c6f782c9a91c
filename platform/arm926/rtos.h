// rtos.h - the real-time kernel interface as the instrument's ARM926 port offers it, for the
// firmware's compile check (tools/arm926-check): declarations only. The port itself is not in
// this repository and nothing here is linked.
//
// It declares what platform/cpu/rtos.h declares for the firmware, call for call, with the
// instrument's sizes: 32-bit words and pointers, the 160-byte thread object, the 80-byte saved
// frame (r0-r15, CPSR and the kernel's words) and the 4 KB system-call stack. The controls of
// the host's emulated CPU (cpu_start, cpu_raise_irq, the ns timers...) are not here: the
// firmware never calls them. Kernel objects the firmware allocates are words it must not look
// into, except the fields named below, which it reads.
#pragma once
#include <cstddef>
#include <cstdint>

typedef uintptr_t cyg_addrword_t;
typedef uintptr_t cyg_handle_t;
typedef uint32_t cyg_uint32;
typedef uint64_t cyg_tick_count_t;
typedef int cyg_bool_t;
typedef uint32_t cyg_vector_t;
typedef int cyg_priority_t;
typedef int cyg_code_t;
typedef void cyg_thread_entry_t(cyg_addrword_t);
typedef cyg_uint32 cyg_ISR_t(cyg_vector_t, cyg_addrword_t);
typedef void cyg_DSR_t(cyg_vector_t, cyg_uint32 count, cyg_addrword_t);
typedef void cyg_alarm_t(cyg_handle_t alarm, cyg_addrword_t data);
typedef void cyg_exception_handler_t(cyg_addrword_t data, cyg_code_t number, cyg_addrword_t info);

constexpr cyg_uint32 CYG_ISR_HANDLED = 1;
constexpr cyg_uint32 CYG_ISR_CALL_DSR = 2;
constexpr int CPU_VECTORS = 32;           // interrupt sources of the controller
constexpr int CPU_SUB_VECTORS = 32;       // the units behind the system interrupt, from 32 on
constexpr int CPU_THREAD_DATA_WORDS = 4;  // per-thread data words
constexpr int CPU_LOWEST_PRIORITY = 31;
constexpr cyg_code_t CPU_EXC_SWI = 2;     // the software-interrupt exception: the trap
constexpr size_t CPU_MIN_STACK = 4096;    // a system-call stack
constexpr size_t CPU_FRAME_SIZE = 80;

// The register frame a trap or a thread switch saves; the kernel copies it whole.
struct Frame {
    alignas(void *) unsigned char opaque[CPU_FRAME_SIZE];
};

struct cyg_thread {
    void *stack_base;
    size_t stack_size;
    Frame *saved_frame;  // while switched out
    cyg_addrword_t data[CPU_THREAD_DATA_WORDS];
    cyg_addrword_t kernel_words[33];
};
static_assert(sizeof(cyg_thread) == 160, "the port's thread object");

struct cyg_mutex_t {
    cyg_thread *owner;  // NULL when free
    cyg_addrword_t kernel_words[3];
};
struct cyg_sem_t {
    cyg_addrword_t kernel_words[3];
};
struct cyg_alarm {
    cyg_addrword_t kernel_words[10];
};
struct cyg_interrupt {
    cyg_addrword_t kernel_words[8];
};
struct cyg_counter {
    cyg_addrword_t kernel_words[4];
};
struct cyg_clock {
    cyg_counter counter;
};

// ---- threads
void cyg_thread_create(cyg_addrword_t prio, cyg_thread_entry_t *entry, cyg_addrword_t data,
                       const char *name, void *stack, cyg_uint32 size, cyg_handle_t *handle,
                       cyg_thread *thread);
void cyg_thread_resume(cyg_handle_t);
void cyg_thread_suspend(cyg_handle_t);
cyg_bool_t cyg_thread_delete(cyg_handle_t);
cyg_handle_t cyg_thread_self();
void cyg_thread_delay(cyg_tick_count_t ticks);
void cyg_thread_release(cyg_handle_t);
void cyg_thread_yield();
[[noreturn]] void cyg_thread_exit();
cyg_priority_t cyg_thread_get_priority(cyg_handle_t);
void cyg_thread_set_priority(cyg_handle_t, cyg_priority_t);
cyg_addrword_t cyg_thread_get_data(int index);
void cyg_thread_set_data(int index, cyg_addrword_t value);

// ---- scheduler lock and interrupts
void cyg_scheduler_lock();
void cyg_scheduler_unlock();
int cyg_scheduler_read_lock();
void cyg_interrupt_disable();
void cyg_interrupt_enable();
void cyg_interrupt_create(cyg_vector_t, cyg_priority_t, cyg_addrword_t, cyg_ISR_t *, cyg_DSR_t *,
                          cyg_handle_t *, cyg_interrupt *);
void cyg_interrupt_delete(cyg_handle_t);
void cyg_interrupt_attach(cyg_handle_t);
void cyg_interrupt_detach(cyg_handle_t);
void cyg_interrupt_configure(cyg_vector_t, cyg_bool_t level, cyg_bool_t up);
void cyg_interrupt_mask(cyg_vector_t);
void cyg_interrupt_unmask(cyg_vector_t);
void cyg_interrupt_acknowledge(cyg_vector_t);
int cpu_irq_disable_depth();  // nesting of cyg_interrupt_disable on the running thread

// ---- mutexes (priority inheritance) and counting semaphores
void cyg_mutex_init(cyg_mutex_t *);
cyg_bool_t cyg_mutex_lock(cyg_mutex_t *);
cyg_bool_t cyg_mutex_trylock(cyg_mutex_t *);
void cyg_mutex_unlock(cyg_mutex_t *);
void cyg_mutex_release(cyg_mutex_t *);
void cyg_mutex_destroy(cyg_mutex_t *);
void cyg_semaphore_init(cyg_sem_t *, cyg_uint32 count);
void cyg_semaphore_post(cyg_sem_t *);
cyg_bool_t cyg_semaphore_wait(cyg_sem_t *);
cyg_bool_t cyg_semaphore_trywait(cyg_sem_t *);
cyg_bool_t cyg_semaphore_timed_wait(cyg_sem_t *, cyg_tick_count_t abstime);
void cyg_semaphore_peek(cyg_sem_t *, int *count);
void cyg_semaphore_destroy(cyg_sem_t *);

// ---- clock, counters, alarms
cyg_handle_t cyg_real_time_clock();
void cyg_clock_to_counter(cyg_handle_t clock, cyg_handle_t *counter);
cyg_tick_count_t cyg_current_time();
cyg_tick_count_t cyg_counter_current_value(cyg_handle_t counter);
void cyg_alarm_create(cyg_handle_t counter, cyg_alarm_t *, cyg_addrword_t, cyg_handle_t *,
                      cyg_alarm *);
void cyg_alarm_delete(cyg_handle_t);
void cyg_alarm_initialize(cyg_handle_t, cyg_tick_count_t trigger, cyg_tick_count_t interval);
void cyg_alarm_enable(cyg_handle_t);
void cyg_alarm_disable(cyg_handle_t);

// ---- exceptions: the trap
void cyg_exception_set_handler(cyg_code_t, cyg_exception_handler_t *, cyg_addrword_t,
                               cyg_exception_handler_t **, cyg_addrword_t *);
void hal_svc();
void frame_set_call(Frame *f, void (*fn)(void *), void *arg, void *top, void *lo, size_t size);
uintptr_t frame_sp(const Frame *f);
void stack_unregister(void *lo);
void hal_stack_save(void *dst, const void *stack_src, size_t n);
void hal_stack_restore(void *stack_dst, const void *src, size_t n);

// ---- the heap: a fixed arena; exhaustion returns NULL
void *cyg_heap_alloc(size_t size);
void *cyg_heap_realloc(void *p, size_t size);
void cyg_heap_free(void *p);
size_t cyg_heap_free_bytes();
void cpu_heap_configure(size_t bytes);  // the arena's size, before the first allocation
