// vfs_test_util.h - the VFS booted inside a harness task, with the file system calls served.
//
// vfs_run(fn) runs fn as process 1 on a fresh CPU in virtual time after the VFS start-up: the
// open-file, mount and lock tables, rootfs on "/", "/dev" with a node for every device of the
// table, and the device statistics with timer/counter 1 running. vfs_rows puts the handlers of
// the file and descriptor calls into syscall_table for the life of the object (every fixture
// below holds one).
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include "kernel/syscall.h"

namespace korvex {

void vfs_test_boot();
void vfs_run(void (*fn)());

struct vfs_rows {
    vfs_rows();
    ~vfs_rows();
    syscall_handler *saved[SYSCALL_COUNT];
};

struct vfs_fixture : ::testing::Test {
    vfs_rows rows;
};

// The calls that have no user-side function, made by their traps (the result, or -1 when the
// call was not served). Tests use these, never a host function of the same name.
int sys_truncate(const char *path, int length);
int sys_ftruncate(int fd, int length);
int sys_dup2(int fd, int newfd);
int sys_rm(const char *path);

// The error word of the calling task, and a fresh start for it.
int err();
void err_clear();

}  // namespace korvex

namespace korvex {

// A small file-system type for mount tests: its root (local 0) holds "etc" (local 1), both
// directories with "." and ".."; its mount takes tfs_count inode numbers, or fails while
// tfs_fail is set. tfs_install puts it into fs_table slot FS_KOFS for the life of the object.
extern uint32_t tfs_count;
extern bool tfs_fail;
extern bool tfs_empty;  // the root holds only "." and ".."

struct tfs_install {
    tfs_install();
    ~tfs_install();
};

}  // namespace korvex
