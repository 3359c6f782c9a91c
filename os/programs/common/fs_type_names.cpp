// fs_type_names.cpp - the type names that mount and mkfs take.
#include "programs/common/fs_type_names.h"
#include <cstring>

namespace korvex {

const char *const fs_type_names[FS_TYPE_NAME_COUNT] = {"rootfs", "ufs", "ufsx", "", "msdos", "vfat"};

int fs_type_of_name(const char *name) {
    if (!name || !name[0])
        return -1;
    for (int i = 0; i < FS_TYPE_NAME_COUNT; i++)
        if (strcmp(name, fs_type_names[i]) == 0)
            return i;
    return -1;
}

}  // namespace korvex
