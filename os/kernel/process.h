// process.h - the process slots and the tasks of a process.
//
// A process is one of 8 slots of process_table (ids 1..8) holding a kernel_process record from
// the kernel heap: one main task, any number of further threads chained behind it, its kernel
// objects, descriptors and command line. Every access by a process id goes through
// kernel_process_get, which refuses ids outside 1..8 instead of indexing past the table.
//
// Locking: slots and task chains change under the scheduler lock or inside a system call
// (kernel_lock), or before the scheduler runs; getpid and getppid read without a lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include "kernel/object.h"
#include "kernel/task.h"

namespace korvex {

constexpr int PROCESS_MAX = 8;
constexpr int FD_MAX = 42;
constexpr int PROCESS_CMDLINE = 64;
constexpr int PROCESS_ARGS = 20;

using program_main_fn = int(int argc, char *argv[]);

// The process record. /dev/proc hands it out whole, so its layout is a format.
struct kernel_process {
    int16_t pid;
    int16_t parent;          // 0: started by the kernel
    int16_t group;
    int16_t pad;
    uint32_t start_time;     // seconds since 1970
    kernel_task *main;       // NULL once every task has ended
    kernel_object *objects;  // head of the object list
    uint32_t cwd;            // global inode number of the current directory
    int16_t fd[FD_MAX];      // open_file index per descriptor, -1 never used
    uint8_t fd_used[6];      // bit n%8 of byte n/8
    uint8_t fd_cloexec[6];
    char cmdline[PROCESS_CMDLINE];
    int32_t argc;
    char *argv[PROCESS_ARGS];
    int32_t exit_status;
    program_main_fn *main_fn;
    uint8_t reserved[8];
};
static_assert(sizeof(kernel_process) == 284, "the /dev/proc record");
static_assert(offsetof(kernel_process, main) == 12 && offsetof(kernel_process, objects) == 16 &&
                  offsetof(kernel_process, fd) == 24 && offsetof(kernel_process, fd_used) == 108 &&
                  offsetof(kernel_process, cmdline) == 120 && offsetof(kernel_process, argv) == 188 &&
                  offsetof(kernel_process, exit_status) == 268 &&
                  offsetof(kernel_process, main_fn) == 272,
              "the /dev/proc record");

struct process_table_t {
    kernel_process *slot[PROCESS_MAX];  // index pid - 1; NULL free
    int16_t last_pid;
};
extern process_table_t process_table;

// All slots free, last pid 0.
void kernel_process_table_init();
// The record of process pid; NULL for a free slot or a pid outside 1..PROCESS_MAX.
kernel_process *kernel_process_get(int pid);
// The next free pid after the last one handed out (wrapping 8 -> 1) into *pid: 0, or -6.
int kernel_pid_alloc(int16_t *pid);

// Makes process pid's slot hold a new zeroed record and its main task: record, stack of
// params->stack_size and task from the heap, descriptors -1, the task created with entry and
// argument and completed (pid, default signal actions, event queue, library area, stack top).
// Returns the pid, or -48 when no slot or memory is left. Runs before the scheduler or under
// the scheduler lock, so the task does not run before its record is complete.
int kernel_process_new(const pthread_attr_t *params, task_entry_fn *entry, void *argument,
                       int16_t parent);

// A further thread of process pid, made by `creator`: task and stack (attr->stack) from the
// heap, named after the process's command line, the creator's signal actions, its own event
// queue. 0, or -1 without memory (nothing changed).
int kernel_thread_create(kernel_task **out, kernel_task *creator, pthread_attr_t *attr,
                         task_entry_fn *entry, void *argument, int16_t pid);

// The task chain: add puts t right after the main task (or makes it the main task); remove
// unlinks it, the next task becoming main when the main task goes. 0.
int process_task_add(kernel_process *p, kernel_task *t);
int process_task_remove(kernel_process *p, kernel_task *t);
// Detaches t from process pid and destroys it, freeing the record with the last task
// (detach keeps it). -1 when t does not belong to pid. Does not return when t is the caller.
int kernel_task_release(kernel_task *t, int16_t pid);
int kernel_task_detach(kernel_task *t, int16_t pid);
// Releases every task of process pid but keep (NULL: all). 0.
int kernel_process_release_tasks(int16_t pid, kernel_task *keep);

// Ends process pid with `status`: its objects and its threads are released; a process without
// parent is freed at once, one with a parent stays as an ended process (no main task) for the
// parent to collect. Does not return when the caller belongs to the process.
int kernel_process_end(int16_t pid, int32_t status);

// The default signal actions of a new program: ALRM, PIPE, KILL and TERM end it, the rest are
// ignored.
void kernel_signal_defaults(signal_action *actions);

// The calling task's process id, or -1 when the caller is no task, its pid is below 1, its
// slot is empty or it is exiting. getppid: that process's parent under the same conditions.
int getpid();
int getppid();

}  // namespace korvex
