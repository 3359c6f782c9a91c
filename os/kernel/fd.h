// fd.h - the descriptor table of a process, fcntl, and their system calls.
//
// Each kernel_process maps descriptors 0..FD_MAX-1 (0..41, 0..31 in korvex-boot) to open_file
// entries, with an in-use bitmap and a close-on-exec bitmap. A descriptor's word may still hold
// its old entry after a close, so only the in-use bit says whether it is open: every function
// here checks that bit before it reads the word, and a negative or out-of-range descriptor is
// refused before any table is indexed. Every descriptor that names an entry counts once as its reader and/or writer by the
// entry's open flags; vfs_close takes one of each away.
//
// Locking: inside system-call handlers (kernel_lock), or in execve and exit under the
// scheduler lock; the direct device path reads the table without a lock.
#pragma once
#include <cstdint>
#include "kernel/syscall.h"

namespace korvex {

struct kernel_process;

// The fcntl commands.
constexpr int FCNTL_DUP = 1, FCNTL_GET_FD = 2, FCNTL_SET_CLOEXEC = 4, FCNTL_GET_FLAGS = 8,
              FCNTL_SET_FLAGS = 16;
constexpr int32_t FCNTL_CLOEXEC_BIT = 0x8000;
constexpr int FCNTL_SET_FLAGS_WHOLE = 64;  // result of command 16 when the whole word was taken

// Whether descriptor fd of process p is open (false for fd outside 0..FD_MAX-1 or a null p).
bool kernel_fd_is_open(const kernel_process *p, int fd);
// The open_file index of an open descriptor of process pid, or -1.
int16_t kernel_fd_entry(int pid, int fd);

int kernel_fd_alloc(int pid, int min);
int kernel_fd_free(int pid, int fd);
int kernel_fd_set_cloexec(int pid, int fd);
int kernel_fd_clear_cloexec(int pid, int fd);
int kernel_fd_close_on_exec(int pid);
int kernel_fd_close_all(int pid);
int kernel_fd_inherit(int child, int parent);
int kernel_fd_dup(int pid, int fd, int min);
int kernel_fd_dup2(int pid, int fd, int newfd);
int kernel_fcntl(int pid, int fd, int command, int nwords, const int32_t *args);

int _syscall_dup(kernel_task *t, int16_t pid, void *block);
int _syscall_dup2(kernel_task *t, int16_t pid, void *block);
int _syscall_pipe(kernel_task *t, int16_t pid, void *block);
int _syscall_fcntl(kernel_task *t, int16_t pid, void *block);
int _syscall_ioctl(kernel_task *t, int16_t pid, void *block);

}  // namespace korvex
