// process.h - processes: the slots, their tasks, program start, vfork, execve, exit and
// waitpid, and process groups.
//
// A process is one of 8 slots of process_table (ids 1..8) holding a kernel_process record from
// the kernel heap: one main task, any number of further threads chained behind it, its kernel
// objects, descriptors and command line. Every access by a process id goes through
// kernel_process_get, which refuses ids outside 1..8 instead of indexing past the table.
//
// A process runs, then ends (exit: its main task flagged exiting, then no task left) and stays
// in its slot until its parent collects it with waitpid; one without parent (started by the
// kernel) is freed at once. vfork lends the caller's thread to the child: the parent's task
// record and the used part of its stack are kept aside (a heap copy flagged TASK_VFORK_COPY,
// reached from the running record's vfork_parent) until the child replaces its program or
// ends; while lent, the parent neither runs nor counts as ended.
//
// Results that carry a process id are 16-bit: PID_NO_PROGRAM (0xFFFF) when a path names no
// program, PID_NO_SLOT (0xFFD0) when no slot or no memory is left.
//
// Locking: slots and task chains change inside system calls (kernel_lock) and under the
// scheduler lock, or before the scheduler runs; getpid and getppid read without a lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include "kernel/image_config.h"
#include "kernel/object.h"
#include "kernel/program.h"
#include "kernel/task.h"

namespace korvex {

constexpr int PROCESS_MAX = 8;
// Descriptors per process and the bytes of each descriptor bitmap: 42 and 6 in korvex-app,
// 32 and 5 in korvex-boot (a 264-byte record with argv at byte 168).
constexpr int FD_MAX = IMAGE_BOOT ? 32 : 42;
constexpr int FD_MAP_BYTES = IMAGE_BOOT ? 5 : 6;
constexpr int PROCESS_CMDLINE = 64;
constexpr int PROCESS_ARGS = 20;  // argv slots: the path and at most 19 arguments
constexpr int16_t PID_NO_PROGRAM = -1;
constexpr int16_t PID_NO_SLOT = -48;

// The process record. /dev/proc hands it out whole, so its layout is a format.
struct kernel_process {
    int16_t pid;
    int16_t parent;          // 0: started by the kernel
    int16_t group;
    int16_t pad;
    uint32_t start_time;     // seconds since 1970
    kernel_task *main;       // NULL once every task has ended (or while lent to a vfork child)
    kernel_object *objects;  // head of the object list
    uint32_t cwd;            // global inode number of the current directory
    int16_t fd[FD_MAX];      // open_file index per descriptor, -1 never used
    uint8_t fd_used[FD_MAP_BYTES];  // bit n%8 of byte n/8
    uint8_t fd_cloexec[FD_MAP_BYTES];
    char cmdline[PROCESS_CMDLINE];  // each word ended by NUL: read as a string, the path
    int32_t argc;
    char *argv[PROCESS_ARGS];       // into cmdline; NULL after the last word
    int32_t exit_status;
    program_main_fn *main_fn;
    uint8_t reserved[8];
};
static_assert(offsetof(kernel_process, main) == 12 && offsetof(kernel_process, objects) == 16 &&
                  offsetof(kernel_process, cwd) == 20 && offsetof(kernel_process, fd) == 24,
              "the /dev/proc record");
static_assert(IMAGE_BOOT || (sizeof(kernel_process) == 284 && offsetof(kernel_process, fd_used) == 108 &&
                             offsetof(kernel_process, cmdline) == 120 && offsetof(kernel_process, argv) == 188 &&
                             offsetof(kernel_process, exit_status) == 268 &&
                             offsetof(kernel_process, main_fn) == 272),
              "korvex-app's /dev/proc record");
static_assert(!IMAGE_BOOT || (sizeof(kernel_process) == 264 && offsetof(kernel_process, fd_used) == 88 &&
                              offsetof(kernel_process, cmdline) == 98 && offsetof(kernel_process, argv) == 168 &&
                              offsetof(kernel_process, exit_status) == 248 &&
                              offsetof(kernel_process, main_fn) == 252),
              "korvex-boot's /dev/proc record");

struct process_table_t {
    kernel_process *slot[PROCESS_MAX];  // index pid - 1; NULL free
    int16_t last_pid;
};
extern process_table_t process_table;

// ---------------------------------------------------------------- slots (process.cpp)
// All slots free, last pid 0.
void kernel_process_table_init();
// The record of process pid; NULL for a free slot or a pid outside 1..PROCESS_MAX.
kernel_process *kernel_process_get(int pid);
// The next free pid after the last one handed out (wrapping 8 -> 1) into *pid: 0, or -6.
int kernel_pid_alloc(int16_t *pid);
// Frees the record of process pid and clears its slot.
void kernel_process_free(int16_t pid);
// True while process pid's thread runs a vfork child of it.
bool kernel_process_is_lent(int pid);
// True for an ended process: no main task (and not lent), or a main task flagged exiting.
bool kernel_process_has_ended(const kernel_process *p);

// ---------------------------------------------------------------- tasks (process.cpp)
// Completes task t as a task of process p: pid, its event queue on p's objects, the library
// area and the stack top of its thread. Under the scheduler lock or before the scheduler runs.
void kernel_task_join(kernel_process *p, kernel_task *t);
// A further thread of process pid, made by `creator`: task and stack (attr->stack) from the
// heap, named after the process's command line, the creator's signal actions, its own event
// queue. 0, or -1 without memory (nothing changed).
int kernel_thread_create(kernel_task **out, kernel_task *creator, pthread_attr_t *attr,
                         task_entry_fn *entry, void *argument, int16_t pid);
// The task chain: add puts t right after the main task (or makes it the main task); remove
// unlinks it, the next task becoming main when the main task goes. 0.
int process_task_add(kernel_process *p, kernel_task *t);
int process_task_remove(kernel_process *p, kernel_task *t);
// Detaches t from process pid and destroys it (its entry locks given back, its signal frame
// freed), freeing the record with the last task (detach keeps it). -1 when t does not belong
// to pid. Does not return when t is the caller.
int kernel_task_release(kernel_task *t, int16_t pid);
int kernel_task_detach(kernel_task *t, int16_t pid);
// Releases every task of process pid but keep (NULL: all). 0. Does not return when the
// caller is one of them (it goes last).
int kernel_process_release_tasks(int16_t pid, kernel_task *keep);

// ---------------------------------------------------------------- program start (spawn.cpp)
// The command line of a start, built apart so that a start that fails changes no record.
struct process_cmdline {
    char line[PROCESS_CMDLINE];
    int32_t argc;
    uint8_t start[PROCESS_ARGS];  // offset of each word in line
};
// Builds the words path, argv[1], argv[2] ... (argv[0] is replaced by path; argv may be NULL),
// each ended by NUL. 0; -ERR_NAMETOOLONG when the words with their NULs exceed 64 bytes,
// -ERR_INVAL for more than 19 arguments after the path or a NULL path.
int process_cmdline_build(process_cmdline *c, const char *path, char *const *argv);
// Puts a built command line into p: cmdline, argc and argv (NULL after the last word).
void process_cmdline_set(kernel_process *p, const process_cmdline *c);

// Starts the program that path names as a new process whose parent is `parent` (0: none;
// group and current directory come from the parent). The new pid; PID_NO_PROGRAM when path
// names no program (or its command line is refused); PID_NO_SLOT when no slot or memory is
// left. The `spare` word is not read. Start-up (before the scheduler) or under the kernel_lock.
int kernel_spawn(const char *path, char *const *argv, uint32_t spare, int16_t parent);
// A process whose main task runs entry(argument), not a program of the table (kernel-made
// helpers and tests): pid, or PID_NO_SLOT. The command line is params->name.
int kernel_process_new(const pthread_attr_t *params, task_entry_fn *entry, void *argument,
                       int16_t parent);
// The entry of every program's main task: runs the deferred constructors at the first start,
// then the row's main with the process's argc and argv, and exits with its result.
void *kernel_program_start(void *argv);
// Marks where the constructors begin that the first program start runs again.
void kernel_ctor_marker();
// Runs the constructors from kernel_ctor_marker on, once (the first program start).
void kernel_ctor_run_deferred();
// Calls list[i] for every i from the entry equal to marker on; the number called (0 when the
// marker is not in the list).
int kernel_ctor_run_from(void (*const *list)(), int count, void (*marker)());

// ---------------------------------------------------------------- vfork (vfork.cpp)
// Makes a child process that borrows the calling task t's thread: the child's pid, or
// PID_NO_SLOT (nothing changed) when no slot or memory is left or t is a vfork child itself
// (its thread is lent already; error 64). Under the scheduler lock; disables interrupts itself.
int kernel_vfork(kernel_task *t);
// t is a vfork child's main task: true.
bool kernel_task_is_vfork_child(const kernel_task *t);
// Gives the thread of vfork child t back to the parent: t becomes the parent's task again
// (same address, same place on task_list), the parent's stack is put back and t joins the
// parent's task chain. Under the scheduler lock.
void kernel_vfork_give_back(kernel_task *t);
// Ends vfork child t (process pid) with status without a new program: its objects and other
// threads go, the thread goes back to the parent, and pid stays as an ended process. 0.
int kernel_vfork_return(kernel_task *t, int32_t status);

// ---------------------------------------------------------------- execve (execve.cpp)
// Replaces the program of t's process by the one path names: pid, descriptors (but the
// close-on-exec ones, closed by the handler), current directory and group stay. The pid;
// PID_NO_PROGRAM or PID_NO_SLOT with nothing changed. On success the scheduler is locked, the
// new main task made, and t is either the vfork parent again or (not a vfork child) off its
// process, for the caller to end.
int kernel_exec(const char *path, char *const *argv, char *const *envp, kernel_task *t);

// ---------------------------------------------------------------- exit (exit.cpp)
// Ends process pid for its task t with `status`: descriptors, record locks, objects and every
// other task go; the parent (when there is one) collects it at once if it is waiting, else gets
// CHLD. Returns only for a vfork child, whose thread is then the parent's again (the request
// done: the return trap resumes the parent from its vfork); otherwise t ends here. A thread of
// a vfork child ends alone, leaving the borrowed thread to the child.
void kernel_exit(kernel_task *t, int16_t pid, int32_t status);
// Exit status, objects and every task but keep released, keep flagged exiting, children handed
// on. 0.
int kernel_process_exit(int16_t pid, int32_t status, kernel_task *keep);
// Hands the running children of ending process pid to its parent (a child of a group leader
// becomes its own group's leader) and frees its ended children, which nobody can collect now.
int kernel_reparent(int16_t pid);

// ---------------------------------------------------------------- waitpid (waitpid.cpp)
constexpr uint32_t WAIT_NOHANG = 1;  // option bit 0: return 0 at once instead of waiting
// Looks for a child of process caller (w > 0: that one; w = 0: one of caller's group; w < 0:
// any) that has ended, and reports the first to `collector` (whose request holds the waitpid
// block): its pid. 0 when matching children all still run; -1 when none matches.
int kernel_waitpid(kernel_task *collector, int16_t caller, int16_t w, uint32_t options);
// Writes child's status (low 8 bits) and pid into collector's block, resumes the collector
// when it is stopped waiting, and releases the child. May not return (the child's last task
// is the caller, an exit).
int kernel_waitpid_complete(kernel_task *collector, int16_t child, int16_t caller);

// ---------------------------------------------------------------- groups (process_group.cpp)
int kernel_setpgid(int16_t pid, int16_t group);  // the group set (0: pid itself), or -1
int kernel_getpgrp(int16_t pid);                  // the group, or -1

// ---------------------------------------------------------------- timing (syscall_timing.cpp)
// vfork and execve are timed on timer/counter 2 (32768 Hz); the duration goes into the task
// and into syscall_stats[number] with the process id.
void kernel_timing_start();
uint16_t kernel_timing_end();
void kernel_timing_record(int number, int16_t pid, uint16_t duration);

// ---------------------------------------------------------------- the system calls
int _syscall_waitpid(kernel_task *t, int16_t pid, void *block);
int _syscall_execve(kernel_task *t, int16_t pid, void *block);
int _syscall_exit(kernel_task *t, int16_t pid, void *block);
int _syscall_vfork(kernel_task *t, int16_t pid, void *block);
int _syscall_setpgid(kernel_task *t, int16_t pid, void *block);
int _syscall_getpgrp(kernel_task *t, int16_t pid, void *block);

// The calling task's process id, or -1 when the caller is no task, its pid is below 1, its
// slot is empty or it is exiting. getppid: that process's parent under the same conditions.
int getpid();
int getppid();

}  // namespace korvex
