// vfs_syscall_dir.cpp - the system calls on volumes and directory streams.
//
// A directory handle is the address of the stream's open_file entry. A handle that is not
// the address of an entry in use is refused (error 8) before anything is read through it. A
// stream's 40-byte record buffer comes from the kernel heap at its first readdir without one,
// is kept in the entry's driver word and is freed by closedir.
#include "fs/vfs.h"
#include "fs/vfs_syscall.h"
#include "kernel/errors.h"
#include "kernel/fd.h"
#include "kernel/object.h"
#include "kernel/syscall_args.h"

namespace korvex {

static int done(kernel_task *t) {
    syscall_done(t);
    return 0;
}

// The entry index a directory handle names, or -1 with error 8.
static int16_t handle_entry(const void *handle) {
    int16_t e = vfs_entry_index(handle);
    if (e < 0 || open_file_table[e].refs == 0) {
        kernel_error_record(ERR_BADF);
        return -1;
    }
    return e;
}

int _syscall_mount(kernel_task *t, int16_t, void *block) {
    args_mount *a = (args_mount *)block;
    a->result = vfs_mount(a->type, a->device, a->dir);
    return done(t);
}

int _syscall_umount(kernel_task *t, int16_t, void *block) {
    args_path *a = (args_path *)block;
    a->result = vfs_umount(a->path);
    return done(t);
}

int _syscall_opendir(kernel_task *t, int16_t, void *block) {
    args_path *a = (args_path *)block;
    int16_t e = vfs_opendir(a->path);
    a->result = e < 0 ? 0 : (int32_t)(intptr_t)&open_file_table[e];
    return done(t);
}

int _syscall_closedir(kernel_task *t, int16_t, void *block) {
    args_handle *a = (args_handle *)block;
    int16_t e = handle_entry(a->handle);
    a->result = -1;
    if (e >= 0) {
        void *buffer = (void *)open_file_table[e].driver_word;
        a->result = vfs_closedir(e);
        if (a->result == 0) {  // a stream: the word was its buffer
            kernel_free(buffer);
            open_file_table[e].driver_word = 0;
        }
    }
    return done(t);
}

int _syscall_readdir(kernel_task *t, int16_t, void *block) {
    args_readdir *a = (args_readdir *)block;
    int16_t e = handle_entry(a->handle);
    vfs_dirent *buffer = (vfs_dirent *)a->entry;
    a->entry = nullptr;
    if (e >= 0 && (open_file_table[e].kind & NODE_DIR)) {
        open_file &f = open_file_table[e];
        if (!f.driver_word)
            f.driver_word = (uintptr_t)kernel_calloc(1, sizeof(vfs_dirent));
        if (!buffer)
            buffer = (vfs_dirent *)f.driver_word;
        a->entry = buffer ? vfs_readdir(e, buffer) : nullptr;
    } else if (e >= 0) {
        kernel_error_record(ERR_NOTDIR);
    }
    return done(t);
}

int _syscall_rewinddir(kernel_task *t, int16_t, void *block) {
    int16_t e = handle_entry(((args_handle *)block)->handle);
    if (e >= 0)
        vfs_rewinddir(e);
    return done(t);
}

int _syscall_telldir(kernel_task *t, int16_t, void *block) {
    args_handle *a = (args_handle *)block;
    int16_t e = handle_entry(a->handle);
    a->result = e < 0 ? -1 : vfs_telldir(e);
    return done(t);
}

int _syscall_seekdir(kernel_task *t, int16_t, void *block) {
    args_seekdir *a = (args_seekdir *)block;
    int16_t e = handle_entry(a->handle);
    if (e >= 0)
        vfs_seekdir(e, a->position);
    return done(t);
}

int _syscall_statvfs(kernel_task *t, int16_t, void *block) {
    args_path_buf *a = (args_path_buf *)block;
    a->result = a->buf ? vfs_statvfs(a->path, (statvfs_record *)a->buf) : -1;
    return done(t);
}

int _syscall_fstatvfs(kernel_task *t, int16_t pid, void *block) {
    args_fd_buf *a = (args_fd_buf *)block;
    a->result = -1;
    int16_t e = kernel_fd_entry(pid, a->fd);
    if (e < 0)
        kernel_error_record(ERR_BADF);
    else if (a->buf)
        a->result = vfs_fstatvfs(e, (statvfs_record *)a->buf);
    return done(t);
}

int _syscall_mkfs(kernel_task *t, int16_t, void *block) {
    args_mkfs *a = (args_mkfs *)block;
    a->result = vfs_mkfs(a->type, a->device, (const mkfs_params *)a->params);
    return done(t);
}

int _syscall_sync(kernel_task *t, int16_t, void *block) {
    ((args_result *)block)->result = vfs_sync();
    return done(t);
}

}  // namespace korvex
