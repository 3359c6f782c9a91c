// ufs_ops.cpp - the file-system types ufs and ufsx: the ufs layer behind the VFS's fs_ops.
//
// Both types share this one table: a volume mounted as either is the same volume. Each mount
// slot has its ufs_volume here, filled by the slot's mount and emptied by its umount; the
// mount's fs_super receives a copy of the volume's geometry (its third word, the inode-bitmap
// size, marks the pool record as used). The layer reaches the volume's device through the
// device entry the VFS opened: the driver's seek, then its read or write, repeated by the layer
// for short transfers. The device size comes from the block device's size request (1) when it
// has one, so that blocks past the device's end are never handed out; a device without it
// (hda, read-only) is not bounded.
//
// Each operation copies the in-core fields of its open-file entry into a ufs_file, calls the
// layer and copies them back. The layer's errors become -1 here; device failures (29), names
// too long (37) and a full volume (51) are recorded for the caller, a name or number that is
// not there is left to the VFS to report.
//
// Runs under the kernel_lock or during the start-up, as the layer's shared buffers require.
#include <cstring>
#include "drivers/device.h"
#include "fs/fs_types.h"
#include "fs/ufs/ufs.h"
#include "kernel/errors.h"
#include "kernel/image_config.h"
#include "kernel/ktime.h"

namespace korvex {

static ufs_volume s_volumes[MOUNT_MAX];

static_assert(sizeof(ufs_super) == sizeof(fs_super), "the geometry fills the mount's record");
static_assert(sizeof(ufs_stats) == sizeof(statvfs_record), "the same eleven words");

// ---------------------------------------------------------------- the device of a volume
static int16_t device_of(void *ctx) { return (int16_t)(intptr_t)ctx; }

static long device_read(void *ctx, uint32_t off, void *buf, uint32_t count) {
    int16_t e = device_of(ctx);
    if (off > (uint32_t)INT32_MAX || vfs_lseek(e, (int32_t)off, 0) != (int32_t)off)
        return -1;
    return vfs_read(e, buf, count);
}

static long device_write(void *ctx, uint32_t off, const void *buf, uint32_t count) {
    int16_t e = device_of(ctx);
    if (off > (uint32_t)INT32_MAX || vfs_lseek(e, (int32_t)off, 0) != (int32_t)off)
        return -1;
    return vfs_write(e, buf, count);
}

static uint32_t clock_now() {
    timeval tv;
    kernel_gettimeofday(&tv, nullptr);
    return (uint32_t)tv.tv_sec;
}

static ufs_device device_record(int16_t e, uint32_t size) {
    return ufs_device{device_read, device_write, (void *)(intptr_t)e, size, clock_now};
}

// ---------------------------------------------------------------- volumes and entries
// The volume of a mount slot, its first inode number brought up to date (the VFS sets it only
// after the mount); null for an entry outside the table or a slot this type has not mounted.
static ufs_volume *volume_of(const mount_entry *m) {
    if (!m || m < mount_table || m >= mount_table + MOUNT_MAX)
        return nullptr;
    ufs_volume *vol = &s_volumes[m - mount_table];
    if (!vol->version)
        return nullptr;
    vol->first = m->first;
    return vol;
}

static ufs_volume *entry_volume(int16_t e) {
    const open_file *f = vfs_entry(e);
    return f ? volume_of(f->mount) : nullptr;
}

static ufs_file file_of(const open_file &f) {
    return ufs_file{f.inode, f.kind, f.size, f.position, f.mtime, f.device,
                    (f.state & ENTRY_MODIFIED) != 0};
}

static void file_back(open_file &f, const ufs_file &u) {
    f.kind = u.kind;
    f.size = u.size;
    f.position = u.position;
    f.mtime = u.mtime;
    f.device = u.device;
    f.state = u.modified ? f.state | ENTRY_MODIFIED : f.state & ~ENTRY_MODIFIED;
}

// A layer result as the VFS takes it: the value, or -1 with the errors callers are told of.
static int32_t result(long r) {
    if (r >= 0)
        return (int32_t)r;
    if (r == -UFS_ERR_IO || r == -UFS_ERR_NAME_TOO_LONG || r == -UFS_ERR_NO_SPACE)
        kernel_error_record((int)-r);
    return -1;
}

// ---------------------------------------------------------------- whole volumes
// The VFS starts (a power-on): no slot holds a volume of an earlier start.
static int type_init() {
    for (ufs_volume &vol : s_volumes)
        vol = ufs_volume{};
    ufs_forget_volumes();
    return 0;
}

static int type_mount(mount_entry *m) {
    if (!m || m < mount_table || m >= mount_table + MOUNT_MAX || m->device < 0)
        return -1;
    ufs_volume *vol = &s_volumes[m - mount_table];
    ufs_device dev = device_record(m->device, vfs_device_size(m->device));
    if (ufs_mount(vol, &dev, m->first) < 0) {
        *vol = ufs_volume{};
        return -1;
    }
    m->count = vol->inode_count;
    memcpy(m->super, &vol->super, sizeof *m->super);
    return 0;
}

static int type_umount(mount_entry *m) {
    if (ufs_volume *vol = volume_of(m)) {
        ufs_umount(vol);
        *vol = ufs_volume{};
    }
    return 0;
}

static int type_check(mount_entry *m) {
    ufs_volume *vol = volume_of(m);
    return vol && ufs_check(vol) == 0 ? 0 : -1;
}

// Formats the device of entry e. The caller's record is read only: the block count the
// volume gets may be lower than asked.
static int type_mkfs(int16_t e, const mkfs_params *p) {
    if (!p || !vfs_entry(e))
        return -1;
    ufs_device dev = device_record(e, p->device_size);
    uint32_t blocks = p->blocks;
    return result(ufs_makefs(&dev, p->nodes, &blocks, p->block_size, p->device_size)) < 0 ? -1 : 0;
}

// korvex-boot reports no node counts.
static int type_statvfs(mount_entry *m, statvfs_record *r) {
    ufs_volume *vol = volume_of(m);
    ufs_stats s;
    if (!vol || ufs_statvfs(vol, &s) < 0)
        return -1;
    if (IMAGE_BOOT)
        s.nodes = s.free_nodes = s.available_nodes = 0;
    memcpy(r, &s, sizeof *r);
    return 0;
}

// ---------------------------------------------------------------- directories
static int type_replace_inode(int16_t dir, uint32_t from, uint32_t to) {
    ufs_volume *vol = entry_volume(dir);
    return vol ? result(ufs_replace_inode(vol, open_file_table[dir].inode, from, to)) : -1;
}

static int type_readdir(int16_t dir, vfs_dirent *d) {
    ufs_volume *vol = entry_volume(dir);
    if (!vol)
        return -1;
    open_file &f = open_file_table[dir];
    ufs_file u = file_of(f);
    char name[UFS_NAME_MAX + 1];
    uint32_t inode;
    int r = ufs_readdir(vol, &u, name, &inode);
    file_back(f, u);
    if (r < 0)
        return result(r);
    memset(d->name, 0, sizeof d->name);
    memcpy(d->name, name, strlen(name));
    d->inode = inode;
    return 0;
}

static int32_t type_telldir(int16_t dir) {
    const open_file *f = vfs_entry(dir);
    if (!f)
        return -1;
    ufs_file u = file_of(*f);
    return (int32_t)ufs_telldir(&u);
}

static int32_t type_seekdir(int16_t dir, int32_t index) {
    ufs_volume *vol = entry_volume(dir);
    if (!vol)
        return -1;
    open_file &f = open_file_table[dir];
    ufs_file u = file_of(f);
    long r = ufs_seekdir(vol, &u, index);
    file_back(f, u);
    return result(r);
}

static int32_t type_lookup(int16_t dir, const char *name) {
    ufs_volume *vol = entry_volume(dir);
    return vol ? result(ufs_lookup(vol, open_file_table[dir].inode, name)) : -1;
}

static int type_set_device(int16_t dir, uint32_t inode, int32_t device) {
    ufs_volume *vol = entry_volume(dir);
    return vol ? result(ufs_set_device(vol, inode, device)) : -1;
}

static int32_t type_create(int16_t dir, const char *name, uint32_t kind) {
    ufs_volume *vol = entry_volume(dir);
    return vol ? result(ufs_create(vol, open_file_table[dir].inode, name, kind)) : -1;
}

static int type_remove(int16_t dir, int16_t node) {
    ufs_volume *vol = entry_volume(dir);
    const open_file *n = vfs_entry(node);
    return vol && n ? result(ufs_remove(vol, open_file_table[dir].inode, n->inode)) : -1;
}

static int type_rename(int16_t dir, const char *old_name, const char *new_name) {
    ufs_volume *vol = entry_volume(dir);
    return vol ? result(ufs_rename(vol, open_file_table[dir].inode, old_name, new_name)) : -1;
}

// ---------------------------------------------------------------- nodes and contents
static int type_load_inode(int16_t e) {
    ufs_volume *vol = entry_volume(e);
    if (!vol)
        return -1;
    open_file &f = open_file_table[e];
    ufs_file u = file_of(f);
    int r = ufs_load_inode(vol, &u);
    file_back(f, u);
    return result(r) < 0 ? -1 : 0;
}

// An entry that was never loaded has nothing to give back: its fields are only cleared.
static int type_store_inode(int16_t e) {
    open_file *f = vfs_entry(e);
    if (!f)
        return -1;
    ufs_volume *vol = volume_of(f->mount);
    int r = 0;
    if (vol && f->kind != 0) {
        ufs_file u = file_of(*f);
        r = result(ufs_store_inode(vol, &u));
        file_back(*f, u);
    }
    f->position = f->kind = f->size = 0;
    return r < 0 ? -1 : 0;
}

static int32_t type_read(int16_t e, void *buf, uint32_t count) {
    ufs_volume *vol = entry_volume(e);
    if (!vol)
        return -1;
    open_file &f = open_file_table[e];
    ufs_file u = file_of(f);
    long r = ufs_read(vol, &u, buf, count);
    file_back(f, u);
    return result(r);
}

// A write the volume cannot hold in full returns what it wrote, with error 51 recorded.
static int32_t type_write(int16_t e, const void *buf, uint32_t count) {
    ufs_volume *vol = entry_volume(e);
    if (!vol)
        return -1;
    open_file &f = open_file_table[e];
    ufs_file u = file_of(f);
    long r = ufs_write(vol, &u, buf, count);
    file_back(f, u);
    if (r >= 0 && (uint32_t)r < count && u.position < vol->max_size - 1 &&
        ufs_free_blocks(vol) == 0)
        kernel_error_record(ERR_NOSPC);
    return result(r);
}

static int32_t type_seek(int16_t e, int32_t offset, int whence) {
    ufs_volume *vol = entry_volume(e);
    if (!vol)
        return -1;
    open_file &f = open_file_table[e];
    ufs_file u = file_of(f);
    long r = ufs_seek(vol, &u, offset, whence);
    file_back(f, u);
    return result(r);
}

static int type_truncate(int16_t e, uint32_t length) {
    ufs_volume *vol = entry_volume(e);
    if (!vol)
        return -1;
    open_file &f = open_file_table[e];
    ufs_file u = file_of(f);
    int r = ufs_truncate(vol, &u, length);
    file_back(f, u);
    return result(r) < 0 ? -1 : 0;
}

constexpr fs_ops ufs_fs_ops = [] {
    fs_ops o{};
    o.init = type_init;
    o.check = type_check;
    o.mkfs = type_mkfs;
    o.mount = type_mount;
    o.umount = type_umount;
    o.statvfs = type_statvfs;
    o.replace_inode = type_replace_inode;
    o.readdir = type_readdir;
    o.telldir = type_telldir;
    o.seekdir = type_seekdir;
    o.lookup = type_lookup;
    o.set_device = type_set_device;
    o.create = type_create;
    o.load_inode = type_load_inode;
    o.store_inode = type_store_inode;
    o.read = type_read;
    o.write = type_write;
    o.seek = type_seek;
    o.truncate = type_truncate;
    o.remove = type_remove;
    o.rename = type_rename;
    return o;
}();

}  // namespace korvex
