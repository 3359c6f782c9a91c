// msdos.cpp - the file-system type msdos: FAT16 volumes whose entries carry 8.3 names only.
//
// Names are stored as given (no change of case) and compared over their 11 bytes, so names
// that differ in case are different names. A node keeps its slot, and with it its inode
// number, for its whole life: a rename rewrites the 11 name bytes in place.
#include <cstring>
#include "fs/fat/fat.h"
#include "fs/fs_types.h"
#include "kernel/errors.h"

namespace korvex {

// The cluster of directory entry dir (0: the root), or -1.
static int dir_cluster(const fat_volume *v, int16_t dir, uint32_t *cluster) {
    return v ? fat_dir_cluster(v, false, fat_local(dir), cluster) : -1;
}

static int msdos_statvfs(mount_entry *m, statvfs_record *r) { return fat_statvfs(m, r, 11); }
static int msdos_readdir(int16_t dir, vfs_dirent *d) { return fat_readdir_as(dir, d, false); }
static int32_t msdos_lookup(int16_t dir, const char *name) { return fat_lookup_as(dir, name, false); }
static int msdos_load_inode(int16_t e) { return fat_load_node(e, false); }
static int msdos_remove(int16_t, int16_t node) { return fat_remove_node(node); }

// A new node in the first free or deleted slot (a subdirectory grows by a cluster when it has
// none). The new node's local number, or -1 (28 for an invalid name, 51 without room).
static int32_t msdos_create(int16_t dir, const char *name, uint32_t kind) {
    fat_volume *v = fat_volume_of(dir);
    uint32_t cluster;
    fat16_dirent d{};
    if (dir_cluster(v, dir, &cluster) < 0)
        return -1;
    if (msdos_make_name(name, d.name) < 0 || d.name[0] == '.') {
        kernel_error_record(ERR_INVAL);
        return -1;
    }
    fat_cursor at;
    if (fat_dir_room(v, cluster, 1, &at) < 0 || fat_init_dirent(v, &d, kind, cluster) < 0)
        return -1;
    if (fat_dir_write_slots(v, at, &d, 1) < 0) {
        if (d.cluster)
            fat_free_cluster(v, d.cluster);
        kernel_error_record(ERR_IO);
        return -1;
    }
    return (int32_t)fat_slot_number(v, fat_cursor_offset(v, &at));
}

// Rewrites the old name's 11 bytes; a directory is given no extension. 0, or -1.
static int msdos_rename(int16_t dir, const char *old_name, const char *new_name) {
    fat_volume *v = fat_volume_of(dir);
    uint32_t cluster;
    uint8_t name[11];
    fat_found f;
    if (dir_cluster(v, dir, &cluster) < 0)
        return -1;
    if (msdos_make_name(new_name, name) < 0 || name[0] == '.') {
        kernel_error_record(ERR_INVAL);
        return -1;
    }
    if (fat_find_name(v, cluster, old_name, false, &f, nullptr) != 1 ||
        ((f.entry.attr & FAT_ATTR_DIR) && memcmp(name + 8, "   ", 3) != 0))
        return -1;
    return fat_dev_write(v->device, f.entry_offset, name, 11);
}

constexpr fs_ops msdos_fs_ops = [] {
    fs_ops o{};
    o.init = fat_init;
    o.check = fat_check;
    o.mkfs = fat_mkfs;
    o.mount = fat_mount;
    o.umount = fat_umount;
    o.statvfs = msdos_statvfs;
    o.replace_inode = fat_replace_inode;
    o.readdir = msdos_readdir;
    o.telldir = fat_telldir;
    o.seekdir = fat_seekdir;
    o.lookup = msdos_lookup;
    o.set_device = fat_set_device;
    o.create = msdos_create;
    o.load_inode = msdos_load_inode;
    o.store_inode = fat_store_inode;
    o.read = fat_read;
    o.write = fat_write;
    o.seek = fat_seek;
    o.truncate = fat_truncate;
    o.remove = msdos_remove;
    o.rename = msdos_rename;
    return o;
}();

}  // namespace korvex
