// syscall_dir.cpp - the user side of the path, directory and file-system calls.
#include <cstdarg>
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "ulib/syscalls.h"

namespace korvex {

// This bit is or-ed into mkfifo's mode so that the MKNOD call makes a fifo node.
constexpr int NODE_FIFO = 0x10;
constexpr int FCNTL_ARG_WORDS = 2;

// A call whose block is {path, result}.
static int path_call(int number, const char *path) {
    // A negative trap return means the call was not served, which gives -1. Otherwise the result
    // the block holds after the trap is returned.
    args_path a{path, -1};
    if (syscall_trap(number, &a) < 0)
        return -1;
    return a.result;
}

int mount(int type, const char *device, const char *dir) {
    args_mount a{(int16_t)type, 0, device, dir, -1};
    if (syscall_trap(SYS_MOUNT, &a) < 0)
        return -1;
    return a.result;
}

int umount(const char *dir) { return path_call(SYS_UMOUNT, dir); }
int rmdir(const char *path) { return path_call(SYS_RMDIR, path); }
int chdir(const char *path) { return path_call(SYS_CHDIR, path); }
int remove(const char *path) { return path_call(SYS_REMOVE, path); }

DIR *opendir(const char *path) {
    // The result is preset to 0 and read back as the directory handle, so a served call that
    // leaves it 0 gives NULL.
    args_path a{path, 0};
    if (syscall_trap(SYS_OPENDIR, &a) < 0)
        return nullptr;
    return (DIR *)(intptr_t)a.result;
}

int closedir(DIR *dir) {
    args_handle a{dir, -1};
    if (syscall_trap(SYS_CLOSEDIR, &a) < 0)
        return -1;
    return (int)a.result;
}

// Whatever pointer the block's entry field holds after the trap is returned, not necessarily the
// entry passed in.
vfs_dirent *readdir(DIR *dir, vfs_dirent *entry) {
    args_readdir a{dir, entry};
    if (syscall_trap(SYS_READDIR, &a) < 0)
        return nullptr;
    return (vfs_dirent *)a.entry;
}

long telldir(DIR *dir) {
    args_handle a{dir, -1};
    if (syscall_trap(SYS_TELLDIR, &a) < 0)
        return -1;
    return (long)a.result;
}

void seekdir(DIR *dir, long pos) {
    args_seekdir a{dir, (int32_t)pos};
    // Whether the call was served is not reported to the caller.
    syscall_trap(SYS_SEEKDIR, &a);
}

int stat(const char *path, stat_record *buf) {
    args_path_buf a{path, buf, -1};
    if (syscall_trap(SYS_STAT, &a) < 0)
        return -1;
    return a.result;
}

int fstat(int fd, stat_record *buf) {
    args_fd_buf a{fd, buf, -1};
    if (syscall_trap(SYS_FSTAT, &a) < 0)
        return -1;
    return a.result;
}

int statvfs(const char *path, statvfs_record *buf) {
    args_path_buf a{path, buf, -1};
    if (syscall_trap(SYS_STATVFS, &a) < 0)
        return -1;
    return a.result;
}

int mkdir(const char *path, int mode) {
    args_mkdir a{path, (uint16_t)mode, 0, -1};
    if (syscall_trap(SYS_MKDIR, &a) < 0)
        return -1;
    return a.result;
}

int mkfifo(const char *path, int mode) {
    // The fifo bit is added to the caller's mode: 0x180 becomes 0x190.
    args_mknod a{path, (uint16_t)(mode | NODE_FIFO), 0, -1, -1};
    if (syscall_trap(SYS_MKNOD, &a) < 0)
        return -1;
    return a.result;
}

int dup(int fd) {
    args_dup a{fd};
    if (syscall_trap(SYS_DUP, &a) < 0)
        return -1;
    return a.fd;
}

int pipe(int fds[2]) {
    args_pipe a{-1, -1, -1};
    int served = syscall_trap(SYS_PIPE, &a);
    fds[0] = a.rfd;  // written also on failure
    fds[1] = a.wfd;
    // fds gets the block's two descriptors whether or not the call was served. Only the return
    // value tells failure.
    return served < 0 ? -1 : a.result;
}

int fcntl(int fd, int cmd, ...) {
    // Only a command that is a single bit from 1 to 128 reaches the kernel. Zero, 3 or 256 give -1
    // without a trap.
    switch (cmd) {
    case 1: case 2: case 4: case 8: case 16: case 32: case 64: case 128:
        break;
    default:
        return -1;
    }
    args_fcntl a{fd, cmd, 0, 0, 0, -1};
    va_list ap;
    va_start(ap, cmd);
    // Up to two words follow the command, whether it uses them or not; a negative one ends them.
    for (int i = 0; i < FCNTL_ARG_WORDS; i++) {
        // Each word is taken as an int32_t. fcntl(fd, 4, 5, -1) sends word1 5 with nwords 1, and
        // fcntl(fd, 4, -1, 0) sends no words.
        int32_t w = va_arg(ap, int32_t);
        if (w < 0)
            break;
        (i == 0 ? a.word1 : a.word2) = w;
        a.nwords = i + 1;
    }
    va_end(ap);
    if (syscall_trap(SYS_FCNTL, &a) < 0)
        return -1;
    return a.result;
}

char *getcwd(char *buf, size_t size) {
    // A null buffer or zero size is refused before the trap. A served call with a negative result
    // also gives NULL, and success returns buf itself.
    if (!buf || size == 0)
        return nullptr;
    args_getcwd a{buf, (uint32_t)size, -1};
    if (syscall_trap(SYS_GETCWD, &a) < 0 || a.result < 0)
        return nullptr;
    return buf;
}

int mkfs(int type, const char *device, const mkfs_params *params) {
    args_mkfs a{(int16_t)type, 0, device, params, -1};
    if (syscall_trap(SYS_MKFS, &a) < 0)
        return -1;
    return a.result;
}

void sync() {
    args_result a{-1};
    // The outcome is dropped; sync reports nothing.
    syscall_trap(SYS_SYNC, &a);
}

int fattach(int fd, const char *path) {
    // A negative descriptor or null path gives -1 without a trap.
    if (fd < 0 || !path)
        return -1;
    args_fattach a{fd, path, -1};
    if (syscall_trap(SYS_FATTACH, &a) < 0)
        return -1;
    return a.result;
}

int rename(const char *oldpath, const char *newpath) {
    args_rename a{oldpath, newpath, -1};
    if (syscall_trap(SYS_RENAME, &a) < 0)
        return -1;
    return a.result;
}

}  // namespace korvex
