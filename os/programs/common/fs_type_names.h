// fs_type_names.h - the file-system type names of the mount and mkfs programs.
#pragma once

namespace korvex {

constexpr int FS_TYPE_NAME_COUNT = 6;
// By file-system type index: "rootfs", "ufs", "ufsx", "" (kofs, which the kernel mounts
// itself, has no name here), "msdos", "vfat".
extern const char *const fs_type_names[FS_TYPE_NAME_COUNT];

// The type index of an exact, case-sensitive name, or -1 (also for a null or empty name).
int fs_type_of_name(const char *name);

}  // namespace korvex
