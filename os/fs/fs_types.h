// fs_types.h - the operation tables of the file-system types that fs_table names.
#pragma once
#include "fs/vfs.h"

namespace korvex {

extern const fs_ops rootfs_ops;     // the RAM root (rootfs/)
extern const fs_ops ufs_fs_ops;     // ufs and ufsx, one volume format (ufs/vfs/)
extern const fs_ops kofs_ops;       // the kernel's tables as names, on /kernel (kofs/)
extern const fs_ops msdos_fs_ops;   // FAT16 volumes with 8.3 names (fat/)
extern const fs_ops vfat_fs_ops;    // FAT16 volumes with long names (fat/)

}  // namespace korvex
