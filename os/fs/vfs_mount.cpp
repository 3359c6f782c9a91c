// vfs_mount.cpp - the file-system types, the mount table and the volume calls.
//
// Every mounted volume owns a range [first, first + count) of global inode numbers; ranges are
// handed out in slot order, each directly after the ranges of the slots before it (freed ones
// included), never reaching into a later slot's range, and below 65535 (INODE_LIMIT). The FAT
// types are the exception: their numbers are directory-slot positions, far more than fit there,
// so their one volume takes the wide range from 65535 up, whatever its slot, and is left out
// when the later slots' ranges are placed. Its root's number, 65535, still fits the 16-bit
// mount-point records of rootfs and ufs. Mounting rewrites the mount point's directory entry to hold the mounted
// root's number (first + 0), so walks cross into the volume by number; unmounting puts the old
// number back.
//
// A type's mount may run for a slot that is then given up because the volume does not fit
// before the next slot's range: the type's umount is called then, so nothing it took at mount
// stays behind, and the next slot mounts it afresh.
#include <cstring>
#include "drivers/device.h"
#include "fs/fs_types.h"
#include "fs/vfs.h"
#include "fs/vfs_internal.h"
#include "kernel/errors.h"

namespace korvex {

fs_type fs_table[FS_TYPE_COUNT + 1] = {
    {"rootfs", &rootfs_ops}, {"ufs", &ufs_fs_ops},     {"ufsx", &ufs_fs_ops},
    {"kofs", &kofs_ops}, {"msdos", &msdos_fs_ops}, {"vfat", &vfat_fs_ops},
    {nullptr, nullptr},
};

mount_entry mount_table[MOUNT_MAX];
static fs_super s_super_pool[MOUNT_MAX];

int vfs_fs_type_of(const char *name) {
    for (int i = 0; i < FS_TYPE_COUNT; i++)
        if (name && strcmp(fs_table[i].name, name) == 0)
            return i;
    return -1;
}

static bool type_valid(int16_t type) { return type >= 0 && type < FS_TYPE_COUNT; }

const fs_ops *vfs_fs_ops_of(const mount_entry *m) {
    return m && type_valid(m->type) ? fs_table[m->type].ops : nullptr;
}

bool vfs_fs_type_is_wide(int16_t type) { return type == FS_MSDOS || type == FS_VFAT; }

fs_super *fs_super_alloc() {
    for (fs_super &s : s_super_pool)
        if (s.word[2] == 0)
            return &s;
    return nullptr;
}

void fs_super_free(fs_super *s) {
    if (s)
        s->word[2] = 0;
}

mount_entry *mount_of_inode(int16_t parent, int16_t entry) {
    if (entry < 0)
        return &mount_table[0];
    uint32_t inode = open_file_table[entry].inode;
    for (mount_entry &m : mount_table)
        if (m.super && inode >= m.first && inode - m.first < m.count)
            return &m;
    open_file *p = vfs_entry(parent);
    return p ? p->mount : nullptr;
}

// The first free global number for slot i: past every range of the slots before it, also of
// slots freed by an unmount (their numbers may still name open files of the old volume); the
// wide range is not among them.
static uint32_t range_base(int i) {
    uint32_t base = 0;
    for (int j = 0; j < i; j++)
        if (mount_table[j].first < INODE_LIMIT && mount_table[j].first + mount_table[j].count > base)
            base = mount_table[j].first + mount_table[j].count;
    return base;
}

// Whether `count` numbers from `base` fit in slot i: below every later used slot's range and
// below INODE_LIMIT.
static bool range_fits(int i, uint32_t base, uint32_t count) {
    uint32_t limit = INODE_LIMIT;
    for (int j = i + 1; j < MOUNT_MAX; j++)
        if (mount_table[j].super && mount_table[j].first < limit)
            limit = mount_table[j].first;
    return base <= limit && count <= limit - base;
}

// Whether the wide range [INODE_WIDE_FIRST, + count) is free of every other used slot's range.
static bool wide_range_fits(int i, uint32_t count) {
    if (count > UINT32_MAX - INODE_WIDE_FIRST)
        return false;
    for (int j = 0; j < MOUNT_MAX; j++) {
        const mount_entry &o = mount_table[j];
        if (j != i && o.super && o.first < INODE_WIDE_FIRST + count && o.first + o.count > INODE_WIDE_FIRST)
            return false;
    }
    return true;
}

static void slot_free(mount_entry &m) {
    fs_super_free(m.super);
    m.super = nullptr;
}

mount_entry *mount_table_add(mount_entry *parent, uint32_t old_inode, int16_t device, int16_t type) {
    if (!type_valid(type))
        return nullptr;
    const fs_ops *ops = fs_table[type].ops;
    for (int i = 0; i < MOUNT_MAX; i++) {
        mount_entry &m = mount_table[i];
        if (m.super)
            continue;
        fs_super *s = fs_super_alloc();
        if (!s)
            return nullptr;
        mount_entry before = m;  // a slot given up keeps the range it had
        m.device = device;
        m.type = type;
        m.old_inode = old_inode;
        m.super = s;
        if (ops->mount(&m) < 0) {
            slot_free(m);
            m = before;
            kernel_error_record(ERR_IO);
            return nullptr;
        }
        bool wide = parent && vfs_fs_type_is_wide(type);
        uint32_t base = !parent ? 0 : wide ? INODE_WIDE_FIRST : range_base(i);
        if (wide ? wide_range_fits(i, m.count) : range_fits(i, base, m.count)) {
            m.first = base;
            return &m;
        }
        ops->umount(&m);  // does not fit here: give back what the mount took
        slot_free(m);
        m = before;
        if (!parent)
            return nullptr;
    }
    return nullptr;
}

mount_entry *mount_table_remove(uint32_t first) {
    for (int i = 1; i < MOUNT_MAX; i++) {  // the root slot is never removed
        mount_entry &m = mount_table[i];
        if (m.super && m.first == first) {
            fs_table[m.type].ops->umount(&m);
            slot_free(m);
            return &m;
        }
    }
    return nullptr;
}

int vfs_init() {
    for (mount_entry &m : mount_table)
        m = mount_entry{-1, INODE_NONE, 0, nullptr, 0, 0, {}};
    for (fs_super &s : s_super_pool)
        s = fs_super{};
    for (int i = 0; i < OPEN_FILE_MAX; i++) {
        open_file &e = open_file_table[i];
        e.refs = 0;
        e.self = e.lower_read = e.lower_write = e.upper = -1;
        e.inode = INODE_NONE;
        e.kind = 0;
        cyg_semaphore_init(&e.read_lock, 1);
        cyg_semaphore_init(&e.write_lock, 1);
    }
    for (int t = 0; t < FS_TYPE_COUNT; t++)
        if (fs_table[t].ops)
            fs_table[t].ops->init();
    return 0;
}

int vfs_mount_root() {
    return mount_table_add(nullptr, INODE_NONE, -1, FS_ROOTFS) ? 0 : -1;
}

int vfs_dir_find_name(int16_t d, const char *name, uint32_t *inode) {
    const fs_ops *ops = open_file_table[d].fs;
    ops->seek(d, 0, 0);
    vfs_dirent de;
    while (ops->readdir(d, &de) >= 0)
        if (strncmp(de.name, name, sizeof de.name) == 0) {
            *inode = de.inode;
            return 0;
        }
    return -1;
}

// Opens a volume's device for reading and writing: its entry, or -1 when the path does not
// open or is no device (the entry closed again).
static int16_t volume_device_open(const char *path) {
    int16_t e = vfs_open(path, OPEN_READ | OPEN_WRITE, 0);
    if (e >= 0 && !(open_file_table[e].kind & NODE_DEVICE)) {
        vfs_close(e);
        return -1;
    }
    return e;
}

int vfs_mount(int16_t type, const char *device, const char *dir) {
    if (!type_valid(type) || !dir) {
        kernel_error_record(ERR_INVAL);
        return -1;
    }
    int16_t dev = -1;
    if (device && (dev = volume_device_open(device)) < 0) {
        kernel_error_record(ERR_NODEV);
        return -1;
    }
    int16_t parent = -1;
    char name[WALK_NAME_MAX + 1];
    uint32_t old;
    mount_entry *m = nullptr;
    if (vfs_walk_root(dir, &parent, name) == 0 && vfs_dir_find_name(parent, name, &old) == 0)
        m = mount_table_add(open_file_table[parent].mount, old, dev, type);
    if (!m) {
        kernel_error_record(ERR_NOENT);
        if (dev >= 0)
            vfs_close(dev);
        if (parent >= 0)
            vfs_entry_release(parent);
        return -1;
    }
    open_file_table[parent].fs->replace_inode(parent, old, m->first);
    vfs_put(parent);
    return 0;
}

int vfs_umount(const char *dir) {
    int16_t parent;
    char name[WALK_NAME_MAX + 1];
    if (!dir || vfs_walk_root(dir, &parent, name) < 0) {
        if (dir && parent >= 0)
            vfs_entry_release(parent);
        kernel_error_record(ERR_NOENT);
        return -1;
    }
    uint32_t key;
    mount_entry *m = nullptr;
    if (vfs_dir_find_name(parent, name, &key) == 0)
        m = mount_table_remove(key);
    if (!m) {  // not a mount point: no error of its own
        vfs_entry_release(parent);
        return -1;
    }
    if (m->device >= 0)
        vfs_close(m->device);
    open_file_table[parent].fs->replace_inode(parent, key, m->old_inode);
    vfs_put(parent);
    return 0;
}

int vfs_sync() {
    for (mount_entry &m : mount_table) {
        if (!m.super || m.device < 0)
            continue;
        const fs_ops *ops = fs_table[m.type].ops;
        ops->umount(&m);
        ops->mount(&m);
    }
    return 0;
}

int vfs_mkfs(int16_t type, const char *device, const mkfs_params *p) {
    if (!type_valid(type) || !device || !p) {
        kernel_error_record(ERR_INVAL);
        return -1;
    }
    int16_t e = vfs_open(device, OPEN_READ | OPEN_WRITE, 0);
    if (e < 0 || !(open_file_table[e].kind & NODE_DEVICE)) {
        if (e >= 0)
            vfs_entry_release(e);
        kernel_error_record(ERR_NOENT);
        return -1;
    }
    if (vfs_device_is_mounted(e)) {
        vfs_entry_release(e);
        kernel_error_record(ERR_BUSY);  // the volume would be lost and its mount left stale
        return -1;
    }
    int r = fs_table[type].ops->mkfs(e, p);
    vfs_entry_release(e);  // without the device's close
    return r;
}

uint32_t vfs_device_size(int16_t e) {
    open_file *f = vfs_entry(e);
    if (!f || !(f->kind & NODE_BLOCK) || !f->dev || !f->dev->ioctl)
        return 0;
    uint32_t size = 0;
    intptr_t args[1] = {(intptr_t)&size};
    if (f->dev->ioctl(e, 1, args) != 0)  // asked directly: no error of the caller's
        return 0;
    if (size && f->dev->seek) {
        // The card answers its capacity but reaches only its window: its end holds the size.
        uint32_t at = f->position;
        int32_t end = f->dev->seek(e, 0, 2);
        f->position = at;
        if (end > 0 && (uint32_t)end < size)
            size = (uint32_t)end;
    }
    return size;
}

bool vfs_device_is_mounted(int16_t e) {
    const open_file *f = vfs_entry(e);
    if (!f || !(f->kind & NODE_DEVICE))
        return false;
    for (const mount_entry &m : mount_table) {
        const open_file *d = m.super ? vfs_entry(m.device) : nullptr;
        if (d && d->refs && (d->kind & NODE_DEVICE) && d->device == f->device)
            return true;
    }
    return false;
}

int vfs_scan_dir(const char *path) {
    int16_t d = vfs_opendir(path);
    if (d < 0)
        return -1;
    vfs_dirent de;
    while (vfs_readdir(d, &de))
        ;
    return vfs_closedir(d);
}

}  // namespace korvex
