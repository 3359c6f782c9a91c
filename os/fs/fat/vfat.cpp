// vfat.cpp - the file-system type vfat: FAT16 volumes with long names of up to 32 characters.
//
// Every node vfat creates is a run: one to three long-name slots and a short entry whose 8.3
// alias is valid and unique in its directory, so a PC lists the long name and keeps the alias.
// A node's number is the position of its run's first slot. Entries that carry a short name
// only (made by msdos or by a PC) are listed and found by that name.
//
// A rename keeps the node whatever happens: a new name that fits the old run's slots is
// written into them in place, the short entry staying where it is; a longer one first gets
// room of its own, the long-name slots and a copy of the short entry are written there, and
// only then the old run is deleted. Without room the node stays as it was. Either way the
// node's number may change.
#include <cstring>
#include "fs/fat/fat.h"
#include "fs/fs_types.h"
#include "kernel/errors.h"

namespace korvex {

constexpr int VFAT_SLOTS_MAX = 3;  // long-name slots of a name of 32 characters

static int dir_cluster(const fat_volume *v, int16_t dir, uint32_t *cluster) {
    return v ? fat_dir_cluster(v, true, fat_local(dir), cluster) : -1;
}

static int vfat_statvfs(mount_entry *m, statvfs_record *r) { return fat_statvfs(m, r, VFAT_NAME_MAX); }
static int vfat_readdir(int16_t dir, vfs_dirent *d) { return fat_readdir_as(dir, d, true); }
static int32_t vfat_lookup(int16_t dir, const char *name) { return fat_lookup_as(dir, name, true); }
static int vfat_load_inode(int16_t e) { return fat_load_node(e, true); }
static int vfat_remove(int16_t, int16_t node) { return fat_remove_node(node); }

// A new node's run at the first room for it. The local number of its first slot, or -1 (37
// for a name over 32 characters, 28 for an invalid one, 51 without room).
static int32_t vfat_create(int16_t dir, const char *name, uint32_t kind) {
    fat_volume *v = fat_volume_of(dir);
    uint32_t cluster;
    if (dir_cluster(v, dir, &cluster) < 0 || vfat_check_name(name) < 0)
        return -1;
    vfat_slot run[VFAT_SLOTS_MAX + 1];
    fat16_dirent d{};
    if (vfat_make_alias(v, cluster, name, d.name) < 0) {
        kernel_error_record(ERR_NOSPC);
        return -1;
    }
    int n = vfat_pack_long_name(name, run, vfat_checksum(d.name));
    fat_cursor at;
    if (fat_dir_room(v, cluster, n + 1, &at) < 0 || fat_init_dirent(v, &d, kind, cluster) < 0)
        return -1;
    memcpy(&run[n], &d, sizeof d);
    if (fat_dir_write_slots(v, at, run, n + 1) < 0) {
        if (d.cluster)
            fat_free_cluster(v, d.cluster);
        kernel_error_record(ERR_IO);
        return -1;
    }
    return (int32_t)fat_slot_number(v, fat_cursor_offset(v, &at));
}

// The new name's slots over the old run's, ending at its short entry: the leading slots the
// new name does not need are deleted first, so a cut-off rename leaves at worst the short
// entry without a long name.
static int rename_in_place(const fat_volume *v, fat_cursor first, int old_slots, const vfat_slot *run,
                           int n) {
    int spare = old_slots - (n + 1);
    if (spare > 0 && fat_dir_delete_slots(v, first, spare) < 0)
        return -1;
    for (int k = 0; k < spare; k++)
        fat_cursor_next(v, &first);
    return fat_dir_write_slots(v, first, run, n);
}

static int vfat_rename(int16_t dir, const char *old_name, const char *new_name) {
    fat_volume *v = fat_volume_of(dir);
    uint32_t cluster;
    if (dir_cluster(v, dir, &cluster) < 0 || vfat_check_name(new_name) < 0)
        return -1;
    fat_found f;
    fat_cursor first;
    if (fat_find_name(v, cluster, old_name, true, &f, &first) != 1)
        return -1;
    vfat_slot run[VFAT_SLOTS_MAX + 1];
    int n = vfat_pack_long_name(new_name, run, vfat_checksum(f.entry.name));
    if (n + 1 <= f.slots)
        return rename_in_place(v, first, f.slots, run, n) < 0 ? -1 : 0;
    fat_cursor at;
    if (fat_dir_room(v, cluster, n + 1, &at) < 0)
        return -1;
    memcpy(&run[n], &f.entry, sizeof f.entry);
    if (fat_dir_write_slots(v, at, run, n + 1) < 0)
        return -1;
    // the node lives at its new run now; the old one goes, short entry first
    const uint8_t mark = FAT_SLOT_DELETED;
    if (fat_dev_write(v->device, f.entry_offset, &mark, 1) < 0 ||
        (f.slots > 1 && fat_dir_delete_slots(v, first, f.slots - 1) < 0))
        return -1;
    return 0;
}

constexpr fs_ops vfat_fs_ops = [] {
    fs_ops o{};
    o.init = fat_init;
    o.check = fat_check;
    o.mkfs = fat_mkfs;
    o.mount = fat_mount;
    o.umount = fat_umount;
    o.statvfs = vfat_statvfs;
    o.replace_inode = fat_replace_inode;
    o.readdir = vfat_readdir;
    o.telldir = fat_telldir;
    o.seekdir = fat_seekdir;
    o.lookup = vfat_lookup;
    o.set_device = fat_set_device;
    o.create = vfat_create;
    o.load_inode = vfat_load_inode;
    o.store_inode = fat_store_inode;
    o.read = fat_read;
    o.write = fat_write;
    o.seek = fat_seek;
    o.truncate = fat_truncate;
    o.remove = vfat_remove;
    o.rename = vfat_rename;
    return o;
}();

}  // namespace korvex
