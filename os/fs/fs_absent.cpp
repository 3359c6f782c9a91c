// fs_absent.cpp - the operations of a file-system type that this build does not carry.
//
// fs_table names all six types; those whose code is not built in get this table. Every slot
// is filled, as the VFS calls them without a test: mount fails, so no volume of the type is
// ever mounted, and mkfs fails, so no device is formatted with it.
#include "fs/fs_types.h"

namespace korvex {

static int absent_none() { return 0; }
static int absent_volume(mount_entry *) { return -1; }
static int absent_umount(mount_entry *) { return 0; }
static int absent_mkfs(int16_t, const mkfs_params *) { return -1; }
static int absent_statvfs(mount_entry *, statvfs_record *) { return -1; }
static int absent_replace(int16_t, uint32_t, uint32_t) { return -1; }
static int absent_readdir(int16_t, vfs_dirent *) { return -1; }
static int32_t absent_tell(int16_t) { return -1; }
static int32_t absent_seekdir(int16_t, int32_t) { return -1; }
static int32_t absent_lookup(int16_t, const char *) { return -1; }
static int absent_set_device(int16_t, uint32_t, int32_t) { return -1; }
static int32_t absent_create(int16_t, const char *, uint32_t) { return -1; }
static int absent_entry(int16_t) { return 0; }
static int32_t absent_read(int16_t, void *, uint32_t) { return -1; }
static int32_t absent_write(int16_t, const void *, uint32_t) { return -1; }
static int32_t absent_seek(int16_t, int32_t, int) { return -1; }
static int absent_truncate(int16_t, uint32_t) { return 0; }
static int absent_remove(int16_t, int16_t) { return -1; }
static int absent_rename(int16_t, const char *, const char *) { return -1; }

constexpr fs_ops fs_absent_ops = [] {
    fs_ops o{};
    o.init = absent_none;
    o.check = absent_volume;
    o.mkfs = absent_mkfs;
    o.mount = absent_volume;
    o.umount = absent_umount;
    o.statvfs = absent_statvfs;
    o.replace_inode = absent_replace;
    o.readdir = absent_readdir;
    o.telldir = absent_tell;
    o.seekdir = absent_seekdir;
    o.lookup = absent_lookup;
    o.set_device = absent_set_device;
    o.create = absent_create;
    o.load_inode = absent_entry;
    o.store_inode = absent_entry;
    o.read = absent_read;
    o.write = absent_write;
    o.seek = absent_seek;
    o.truncate = absent_truncate;
    o.remove = absent_remove;
    o.rename = absent_rename;
    return o;
}();

}  // namespace korvex
