// fs_types.h - the operation tables of the file-system types that fs_table names.
#pragma once
#include "fs/vfs.h"

namespace korvex {

extern const fs_ops rootfs_ops;     // the RAM root (rootfs/)
extern const fs_ops ufs_fs_ops;     // ufs and ufsx, one volume format (ufs/vfs/)
extern const fs_ops kofs_ops;       // the kernel's tables as names, on /kernel (kofs/)
// A type whose code is not part of this build: its mount fails (error 29 for the caller),
// so no volume of it is ever mounted and its other operations are never reached through a
// mount; they answer -1 (0 for the operations whose result the VFS ignores).
extern const fs_ops fs_absent_ops;

}  // namespace korvex
