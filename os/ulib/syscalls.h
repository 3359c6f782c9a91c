// syscalls.h - the user side of the system calls.
//
// Every program reaches the kernel through these functions, which keep their POSIX names and
// argument orders. A trapping function packs its arguments into the call's block
// (kernel/syscall_args.h), writes the calling task's request and traps; the handler runs on
// the caller's thread and writes its result into the block. A function returns -1 (NULL for
// pointers) when it refuses its arguments before the trap (the error word unchanged), and when
// the call was not served: the caller is no task, its task may not make calls (exiting, a
// vfork copy, stopped), or the call's handler is not part of this build (error 59). The reason
// of a failure is in the calling task's error word (errno_get, ulib/errno.h).
//
// open, close, read, write, lseek and ioctl trap here for files and directories; device
// descriptors take the direct driver path, which comes with the descriptor layer.
#pragma once
#include <cstddef>
#include <cstdint>
#include "kernel/task.h"
#include "ulib/timelib.h"

namespace korvex {

struct open_file;
struct vfs_dirent;
struct stat_record;
struct statvfs_record;
struct mkfs_params;
using DIR = open_file;  // a directory handle is the address of its open_file entry

// The trap protocol: writes the calling task's request for call `number` with `block`, traps
// with interrupts disabled, and returns 0 when the kernel served the call (the block is
// complete), -1 when it did not (no task, the task may not make calls, no handler).
int syscall_trap(int number, void *block);

// ---- processes (kernel/process.h)
int waitpid(int pid, int *status, int options);
int execl(const char *path, const char *arg, ...);  // returns only on failure
int execv(const char *path, char *const argv[]);
int execve(const char *path, char *const argv[], char *const envp[]);
[[noreturn]] void exit(int status);
int vfork();
int setpgid(int pid, int pgid);

// ---- signals (kernel/signal.h)
int kill(int pid, int signal);
int sigaction(int signal, const signal_action *act, signal_action *old);
using signal_handler = void (*)(int);
// Installs handler for signal (encoded -1: default, 0: ignore); the previous handler, or 0 when
// sigaction fails.
signal_handler signal(int signal, signal_handler handler);

// ---- files and directories (the handlers come with the file system)
int open(const char *path, int flags, int mode = 0);
int close(int fd);
int read(int fd, void *buf, int count);
int write(int fd, const void *buf, int count);
int lseek(int fd, int offset, int whence);
int ioctl(int fd, int request, ...);
int creat(const char *path, int mode);
int mount(int type, const char *device, const char *dir);
int umount(const char *dir);
DIR *opendir(const char *path);
int closedir(DIR *dir);
vfs_dirent *readdir(DIR *dir, vfs_dirent *entry = nullptr);
long telldir(DIR *dir);
void seekdir(DIR *dir, long pos);
int stat(const char *path, stat_record *buf);
int fstat(int fd, stat_record *buf);
int mkdir(const char *path, int mode);
int rmdir(const char *path);
int chdir(const char *path);
int dup(int fd);
int pipe(int fds[2]);
int mkfifo(const char *path, int mode);
int statvfs(const char *path, statvfs_record *buf);
int remove(const char *path);
int fcntl(int fd, int cmd, ...);
char *getcwd(char *buf, size_t size);
int mkfs(int type, const char *device, const mkfs_params *params);
void sync();
int fattach(int fd, const char *path);
int rename(const char *oldpath, const char *newpath);

// ---- time
int gettimeofday(timeval *tv, timezone *tz);
int settimeofday(const timeval *tv, const timezone *tz);
int stime(const time_t *t);
time_t time(time_t *t);
unsigned sleep(unsigned seconds);  // does not wait: returns seconds at once
int usleep(long microseconds);     // waits microseconds / 1000 ticks of 1 ms
// korvex-boot's programs only (korvex-app's have no such call): no trap, the kernel's clocks
// read directly. The identifier counts as 8 bits: CLOCK_ID_REALTIME (1) stores the time of day,
// CLOCK_ID_MONOTONIC (4) the time since start from the 1 ms tick count. 0; -1 (error word
// untouched) for any other identifier or a null ts, which is then left as it was.
constexpr int CLOCK_ID_REALTIME = 1, CLOCK_ID_MONOTONIC = 4;
int clock_gettime(int clock_id, kernel_timespec *ts);

// ---- memory
void *malloc(size_t size);
void free(void *p);

// ---- identification
int sysctl(const int32_t *name, int namelen, void *oldval, uint32_t *oldlenp, const void *newval,
           uint32_t newlen);
struct utsname;
int uname(utsname *u);

}  // namespace korvex
