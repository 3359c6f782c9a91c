// task.h - tasks: the kernel's record around one platform thread.
//
// A task is a program's main thread, a thread it added, or a kernel-only thread. Its record
// carries everything the kernel keeps per thread: process id, stacks, the system-call request
// and the saved trap frame, the signal state, the event queue and the error word. Every task
// is on task_list; a task finds its own record by looking up the calling thread there.
//
// Locking: task_list is read under the scheduler lock and changed with the scheduler locked
// (and interrupts off when a task is destroyed), or before the scheduler runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include "kernel/event.h"
#include "kernel/sync.h"
#include "rtos.h"

namespace korvex {

struct kernel_task;
struct signal_frame;

// The system-call request words (user side writes them, the kernel completes them).
constexpr uint8_t SYSCALL_PENDING = 0x80;
constexpr uint8_t SYSCALL_MARKER = 0xFF;
struct syscall_request {
    uint8_t pending;     // SYSCALL_PENDING while pending; 0 when the handler has finished
    uint8_t marker;      // SYSCALL_MARKER, written with every request
    uint8_t number;      // index into syscall_table
    kernel_task *self;   // the requesting task
    void *args;          // the caller's argument block
};

// Task flags.
constexpr uint8_t TASK_VFORK_COPY = 0x01;  // the saved copy of a vfork parent
constexpr uint8_t TASK_IN_SIGNAL = 0x02;   // running a signal handler
constexpr uint8_t TASK_IN_CALL = 0x04;     // inside a system call
constexpr uint8_t TASK_STOPPED = 0x08;     // stopped in waitpid or pause
constexpr uint8_t TASK_EXITING = 0x10;
constexpr uint8_t TASK_SIGNAL_DUE = 0x20;  // with 0x02: a handler to start at the next return

constexpr int16_t TASK_KIND_SYSTEM = 5;    // program kinds, kept, not interpreted
constexpr int16_t TASK_KIND_USER = 1;
constexpr int SIGNAL_ACTIONS = 64;

// The platform sizes behind the record: thread object, trap frame, system-call stack.
constexpr size_t TASK_THREAD_SIZE = sizeof(cyg_thread);
constexpr size_t TASK_FRAME_SIZE = sizeof(Frame);
constexpr size_t KERNEL_STACK_SIZE = CPU_MIN_STACK;

// Name of a task created without one.
constexpr const char *TASK_DEFAULT_NAME = "deamon_ecos_kernel_thread";

// A signal action: handler -1 default, 0 ignore, else a function of the signal number.
struct signal_action {
    intptr_t handler;
    uint32_t word1, word2;
    uint32_t flags;  // 0x40: a queued signal arriving masked is posted as an event
    uint32_t word4;
};
static_assert(sizeof(signal_action) == 20, "five words");

// The task parameter record (also the thread attributes of pthread_create).
struct pthread_attr_t {
    uint8_t priority;
    uint16_t stack_size;  // bytes
    int16_t kind;
    void *stack;
    const char *name;
};
static_assert(sizeof(pthread_attr_t) == 16, "u8, u16, i16, two pointers");

using task_entry_fn = void *(void *);

struct kernel_task {
    int16_t pid;           // process 1..8; -1 while set up or detached; < 1 kernel-only
    uint32_t id;           // unique on task_list
    uint8_t priority;
    uint16_t stack_size;   // bytes of `stack`
    int16_t kind;
    char *stack;           // kernel heap; the library area grows up from its bottom
    const char *name;
    void *argument;
    void *exit_value;
    char *reserve;         // next free byte of the library area
    int16_t held_entry;    // open_file entry whose lock the task holds; -1 none
    cyg_sem_t wait_sem;    // drivers, fifos and select wake the task through it
    task_entry_fn *entry;
    uint8_t flags;         // TASK_...
    uint16_t timed_duration;  // last vfork or execve, in 32768 Hz counts
    cyg_thread *thread;    // the thread object (kernel heap)
    cyg_handle_t handle;   // 0 until the thread exists
    char *kstack;          // KERNEL_STACK_SIZE bytes: system calls run here
    cyg_sem_t handshake;   // waitpid stop
    kernel_task *vfork_parent;  // while a vfork child: the saved copy of the parent
    uint32_t sig_pending[2];    // bit n-1 for 1..14, bit n-32 for 32..62
    uint32_t sig_mask[2];
    signal_action actions[SIGNAL_ACTIONS];
    signal_action current_signal;
    event_queue events;
    syscall_request request;
    uintptr_t stack_top;   // just past the stack the thread really runs on
    Frame saved_frame;     // the caller's frame while inside a system call
    void *saved_stack;     // vfork: the saved parent's copy of its used stack
    signal_frame *sig_frame;  // while a signal is delivered: what its handler interrupted
    int32_t error;         // the error number, negated; 0 none
    kernel_task *next_in_process;
    kernel_task *list_next, *list_prev;
};

extern kernel_task *task_list;     // newest first
extern uint32_t task_id_counter;   // last id handed out

// Creates the task's thread and starts it. The caller has allocated the zeroed record and
// its stack (params->stack). 0; -28 for a NULL task; -6 when the thread object or the kernel
// stack cannot be allocated (the task then stays listed without a thread). The thread may
// run before this returns: callers that complete the record afterwards hold the scheduler
// lock or run before the scheduler starts.
int kernel_task_create(kernel_task *t, const pthread_attr_t *params, task_entry_fn *entry,
                       void *argument);
// Ends the task's thread and returns its memory (record, stack, thread object, kernel stack)
// to the heap. A task destroying itself does not return; its memory is freed once its thread
// is off the CPU. 0.
int kernel_task_destroy(kernel_task *t);
// The thread data word that holds the thread's task (word 0 is the signal stack size).
constexpr int TASK_DATA_WORD = 1;
// The task of the calling thread, NULL for start-up code or a thread that is no task (or no
// longer one: a task leaves the list when it is destroyed). Every system call asks this
// several times, so a task's thread carries its task in a data word, set while the task is
// on task_list; the answer is the one a walk of the list would give.
inline kernel_task *kernel_current_task() {
    cyg_handle_t self = cyg_thread_self();
    return self ? (kernel_task *)((cyg_thread *)self)->data[TASK_DATA_WORD] : nullptr;
}

// A free id into t->id (1, 2 ... 1024, 0, 1 ..., ids in use skipped). 0, or -1 when none.
int kernel_task_id_alloc(kernel_task *t);
// Id allocation, then insertion at the head of task_list (even without an id); t->id.
uint32_t kernel_task_register(kernel_task *t);
int task_list_insert(kernel_task *t);  // 0, -1 for NULL
int task_list_remove(kernel_task *t);  // 0, -1 for NULL

// size zeroed bytes from the task's library area, advancing by size rounded up to the next
// multiple of 4 beyond it (12 -> 16, 10 -> 12). NULL when the stack has no room left.
void *kernel_task_reserve(kernel_task *t, size_t size);
// Runs every library set-up hook for a new task; 0.
int kernel_task_lib_init(kernel_task *t);
// The library area of hook `offset` in task t (NULL before the hook has run once).
void *kernel_task_lib_data(const kernel_task *t, int32_t offset);

// The thread entry of every task.
void kernel_task_entry(cyg_addrword_t);

// Frees the memory of tasks that destroyed themselves and are now off the CPU.
void kernel_task_reap();

}  // namespace korvex
