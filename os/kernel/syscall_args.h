// syscall_args.h - the argument block of every system call.
//
// A block lives on the stack of the user-side function for the length of one call: 32-bit
// slots, the arguments in parameter order (a 16-bit argument in the first half of its slot),
// then the slot(s) the handler fills. Some calls take their result in an argument slot (noted
// "→"). The user side and the handlers share these records, so the layouts are pinned.
#pragma once
#include <cstddef>
#include <cstdint>
#include "kernel/task.h"

namespace korvex {

struct kernel_object;
struct timeval;
struct timezone;

// True when T is n slots long.
template <class T>
constexpr bool args_slots(int n) { return sizeof(T) == 4 * (size_t)n; }

struct args_waitpid { int16_t pid; uint16_t unused; uint32_t options; int32_t status; int32_t result; };
static_assert(args_slots<args_waitpid>(4), "slots");
struct args_execve { const char *path; char *const *argv; char *const *envp; int16_t parent; uint16_t unused; int16_t result; uint16_t unused2; };
static_assert(args_slots<args_execve>(5), "slots");
struct args_exit { int16_t pid; uint16_t unused; int32_t status; };
static_assert(args_slots<args_exit>(2), "slots");
struct args_kill { int16_t pid; uint16_t unused; int32_t signal; int32_t interrupt; int32_t result; };
static_assert(args_slots<args_kill>(4), "slots");
struct args_vfork { int16_t pid; uint16_t unused; int16_t result; uint16_t unused2; };
static_assert(args_slots<args_vfork>(2), "slots");
struct args_sigprocmask { int32_t how; const uint32_t *set; uint32_t *old; int32_t result; };
static_assert(args_slots<args_sigprocmask>(4), "slots");
struct args_sigpending { uint32_t *set; int32_t result; };
static_assert(args_slots<args_sigpending>(2), "slots");
struct args_sigaction { int32_t signal; const signal_action *act; signal_action *old; int32_t result; };
static_assert(args_slots<args_sigaction>(4), "slots");
struct args_mount { int16_t type; uint16_t unused; const char *device; const char *dir; int32_t result; };
static_assert(args_slots<args_mount>(4), "slots");
// umount, rmdir, chdir, rm, remove, fdetach, opendir (result: the handle), closedir,
// telldir (handle; result: the position)
struct args_path { const char *path; int32_t result; };
static_assert(args_slots<args_path>(2), "slots");
struct args_handle { void *handle; intptr_t result; };
static_assert(args_slots<args_handle>(2), "slots");
struct args_readdir { void *handle; void *entry; };  // entry → the filled entry or NULL
static_assert(args_slots<args_readdir>(2), "slots");
struct args_seekdir { void *handle; int32_t position; };
static_assert(args_slots<args_seekdir>(2), "slots");
struct args_open { const char *path; int32_t flags; int32_t kind; uint16_t mode; uint16_t unused; int32_t fd; };
static_assert(args_slots<args_open>(5), "slots");
struct args_fd { int32_t fd; int32_t result; };  // close
static_assert(args_slots<args_fd>(2), "slots");
struct args_dup { int32_t fd; };  // fd → result
static_assert(args_slots<args_dup>(1), "slots");
struct args_rw { int32_t fd; void *buffer; int32_t count; };  // read, write: count → result
static_assert(args_slots<args_rw>(3), "slots");
struct args_lseek { int32_t fd; int32_t offset; int32_t whence; };  // offset → result
static_assert(args_slots<args_lseek>(3), "slots");
struct args_path_buf { const char *path; void *buf; int32_t result; };  // stat, statvfs
static_assert(args_slots<args_path_buf>(3), "slots");
struct args_fd_buf { int32_t fd; void *buf; int32_t result; };  // fstat, fstatvfs
static_assert(args_slots<args_fd_buf>(3), "slots");
struct args_mkdir { const char *path; uint16_t mode; uint16_t unused; int32_t result; };
static_assert(args_slots<args_mkdir>(3), "slots");
struct args_dup2 { int32_t fd; int32_t newfd; };  // fd → result
static_assert(args_slots<args_dup2>(2), "slots");
struct args_pipe { int32_t rfd; int32_t wfd; int32_t result; };
static_assert(args_slots<args_pipe>(3), "slots");
struct args_mknod { const char *path; uint16_t kind; uint16_t unused; int32_t device; int32_t result; };
static_assert(args_slots<args_mknod>(4), "slots");
struct args_truncate { intptr_t target; int32_t length; int32_t result; };  // fd or path
static_assert(args_slots<args_truncate>(3), "slots");
struct args_time { timeval *tv; timezone *tz; int32_t result; };  // gettimeofday, settimeofday
static_assert(args_slots<args_time>(3), "slots");
struct args_malloc { uint32_t size; void *result; };
static_assert(args_slots<args_malloc>(2), "slots");
struct args_calloc { uint32_t count; uint32_t size; void *result; };
static_assert(args_slots<args_calloc>(3), "slots");
struct args_realloc { uint32_t size; void *pointer; };  // pointer → the new block
static_assert(args_slots<args_realloc>(2), "slots");
struct args_free { void *pointer; };
static_assert(args_slots<args_free>(1), "slots");
struct args_fcntl { int32_t fd; int32_t cmd; int32_t nwords; int32_t word1; int32_t word2; int32_t result; };
static_assert(args_slots<args_fcntl>(6), "slots");
struct args_getcwd { char *buf; uint32_t size; int32_t result; };
static_assert(args_slots<args_getcwd>(3), "slots");
struct args_mkfs { int16_t type; uint16_t unused; const char *device; const void *params; int32_t result; };
static_assert(args_slots<args_mkfs>(4), "slots");
struct args_setpgid { int16_t pid; uint16_t unused; int16_t group; uint16_t unused2; };  // group → result
static_assert(args_slots<args_setpgid>(2), "slots");
struct args_getpgrp { int16_t pid; uint16_t unused; int16_t result; uint16_t unused2; };
static_assert(args_slots<args_getpgrp>(2), "slots");
struct args_result { int32_t result; };  // sync
static_assert(args_slots<args_result>(1), "slots");
struct args_fattach { int32_t fd; const char *path; int32_t result; };
static_assert(args_slots<args_fattach>(3), "slots");
struct args_ioctl { int32_t fd; int32_t request; void *argp; int32_t result; };
static_assert(args_slots<args_ioctl>(4), "slots");
struct args_sysctl { const int32_t *name; int32_t namelen; void *oldval; uint32_t *oldlenp; const void *newval; uint32_t newlen; int32_t result; };
static_assert(args_slots<args_sysctl>(7), "slots");
struct args_rename { const char *oldpath; const char *newpath; int32_t result; };
static_assert(args_slots<args_rename>(3), "slots");
struct args_pthread_create { kernel_task *handle; pthread_attr_t *attr; task_entry_fn *start; void *arg; int32_t result; };
static_assert(args_slots<args_pthread_create>(5), "slots");
struct args_thread { kernel_task *handle; int32_t result; };  // pthread_cancel, pthread_exit
static_assert(args_slots<args_thread>(2), "slots");
struct args_object_word { kernel_object **word; int32_t result; };  // mutex and condition words
static_assert(args_slots<args_object_word>(2), "slots");
struct args_timer_create { uint32_t clock_id; const uint32_t *notify; kernel_object **handle; int32_t result; };
static_assert(args_slots<args_timer_create>(4), "slots");
struct args_timer_delete { kernel_object **handle; };
static_assert(args_slots<args_timer_delete>(1), "slots");
struct args_sem_init { int32_t flag; kernel_object *record; uint32_t unused; uint32_t initial; int32_t result; };
static_assert(args_slots<args_sem_init>(5), "slots");
struct args_sem_destroy { kernel_object *record; int32_t result; };
static_assert(args_slots<args_sem_destroy>(2), "slots");

}  // namespace korvex
