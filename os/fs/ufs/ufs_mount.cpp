// ufs_mount.cpp - mounting and unmounting a volume.
//
// A mount identifies the version by the first seven bytes of the device, reads and checks the
// header, and keeps the bitmap area in RAM until the unmount writes it back. The VFS synchronises
// a volume by unmounting and mounting it again in place.
#include "fs/ufs/ufs_internal.h"

namespace korvex {

// Blocks below the returned number lie wholly inside the device.
static uint32_t block_limit_of(const ufs_volume *vol) {
    uint32_t count = vol->block_count;
    uint32_t size = vol->dev.size;
    if (size == 0)
        return count;
    uint32_t room = size - vol->super.data_offset;   // header checks keep the offset inside
    uint32_t fit = room / vol->super.block_size;
    return fit < count ? fit : count;
}

// 0; -28 when the device holds no volume of a known version or its header is unsound; -29 when
// it cannot be read; -51 when no bitmap copy is free.
int ufs_mount(ufs_volume *vol, const ufs_device *dev, uint32_t first) {
    *vol = ufs_volume{};
    vol->dev = *dev;
    vol->first = first;
    const ufs_version *v = ufs_find_version(dev);
    if (!v)
        return -UFS_ERR_INVALID;
    int r = ufs_read_header(vol, v);
    if (r < 0)
        return r;
    uint32_t b = vol->super.block_size;
    vol->inode_count = vol->super.inode_table_size / UFS_INODE_SIZE;
    vol->block_count = vol->super.data_size / b;
    vol->block_limit = block_limit_of(vol);
    vol->range = b * (b / 2);
    vol->max_size = ufs_max_size_of(b);
    return 0;
}

int ufs_umount(ufs_volume *vol) { return ufs_sync_bitmaps(vol); }

}  // namespace korvex
