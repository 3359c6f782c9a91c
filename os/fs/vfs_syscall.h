// vfs_syscall.h - the kernel side of the 32 file system calls.
//
// Each handler takes the calling task, its process id and the call's argument block
// (kernel/syscall_args.h), turns descriptors into open-file entries through the process's
// descriptor table, calls one VFS function, writes the result into the block and marks the
// request done. They run on the caller's kernel stack under the kernel_lock. A descriptor that
// is negative or not open never reaches a table: the call fails with -1 and error 8.
#pragma once
#include "kernel/syscall.h"

namespace korvex {

int _syscall_mount(kernel_task *t, int16_t pid, void *block);      // 9
int _syscall_umount(kernel_task *t, int16_t pid, void *block);     // 10
int _syscall_opendir(kernel_task *t, int16_t pid, void *block);    // 11
int _syscall_closedir(kernel_task *t, int16_t pid, void *block);   // 12
int _syscall_readdir(kernel_task *t, int16_t pid, void *block);    // 13
int _syscall_rewinddir(kernel_task *t, int16_t pid, void *block);  // 14
int _syscall_telldir(kernel_task *t, int16_t pid, void *block);    // 15
int _syscall_seekdir(kernel_task *t, int16_t pid, void *block);    // 16
int _syscall_creat(kernel_task *t, int16_t pid, void *block);      // 17
int _syscall_open(kernel_task *t, int16_t pid, void *block);       // 18
int _syscall_close(kernel_task *t, int16_t pid, void *block);      // 19
int _syscall_read(kernel_task *t, int16_t pid, void *block);       // 20
int _syscall_write(kernel_task *t, int16_t pid, void *block);      // 21
int _syscall_lseek(kernel_task *t, int16_t pid, void *block);      // 22
int _syscall_stat(kernel_task *t, int16_t pid, void *block);       // 23
int _syscall_mkdir(kernel_task *t, int16_t pid, void *block);      // 24
int _syscall_rmdir(kernel_task *t, int16_t pid, void *block);      // 25
int _syscall_chdir(kernel_task *t, int16_t pid, void *block);      // 26
int _syscall_mknod(kernel_task *t, int16_t pid, void *block);      // 31
int _syscall_ftruncate(kernel_task *t, int16_t pid, void *block);  // 32
int _syscall_truncate(kernel_task *t, int16_t pid, void *block);   // 33
int _syscall_rm(kernel_task *t, int16_t pid, void *block);         // 34
int _syscall_fstatvfs(kernel_task *t, int16_t pid, void *block);   // 35
int _syscall_statvfs(kernel_task *t, int16_t pid, void *block);    // 36
int _syscall_remove(kernel_task *t, int16_t pid, void *block);     // 37
int _syscall_getcwd(kernel_task *t, int16_t pid, void *block);     // 44
int _syscall_fstat(kernel_task *t, int16_t pid, void *block);      // 45
int _syscall_mkfs(kernel_task *t, int16_t pid, void *block);       // 46
int _syscall_sync(kernel_task *t, int16_t pid, void *block);       // 50
int _syscall_fattach(kernel_task *t, int16_t pid, void *block);    // 51
int _syscall_fdetach(kernel_task *t, int16_t pid, void *block);    // 52
int _syscall_rename(kernel_task *t, int16_t pid, void *block);     // 55

}  // namespace korvex
