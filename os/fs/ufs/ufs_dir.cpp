// ufs_dir.cpp - directories: looking names up, creating, removing and renaming entries, listing.
//
// A directory is a file of packed 32-byte records {u16 local inode, 30-byte name}; it has no free
// records: removing an entry moves the last record into its place. Directories made here begin
// with "." and ".."; the root of a newly formatted volume is empty. Records name nodes by local
// number; callers see global numbers (the volume's first number plus the local one, modulo
// 65536, so that a mount point can name a volume mounted before this one).
//
// Every change either completes or is undone: a create that cannot write its records returns the
// inode and the directory to what they were.
#include <cstring>
#include "fs/ufs/ufs_internal.h"

namespace korvex {

namespace {

constexpr uint32_t RECORDS_PER_READ = UFS_BLOCK_SIZE_MAX / UFS_DIRENT_SIZE;
uint8_t record_buf[RECORDS_PER_READ * UFS_DIRENT_SIZE];

// Characters of a name field: up to its zero, at most 30.
size_t name_length(const char *field) {
    const void *end = memchr(field, 0, UFS_NAME_MAX);
    return end ? size_t(static_cast<const char *>(end) - field) : size_t(UFS_NAME_MAX);
}

int dir_open(ufs_volume *vol, uint32_t dir, ufs_file *d) {
    *d = ufs_file{};
    d->inode = dir;
    d->device = -1;
    return ufs_load_inode(vol, d);
}

bool name_equals(const ufs_dirent *rec, const void *key, const ufs_volume *) {
    const char *name = static_cast<const char *>(key);
    size_t len = strlen(name);
    return len == name_length(rec->name) && memcmp(rec->name, name, len) == 0;
}

bool inode_equals(const ufs_dirent *rec, const void *key, const ufs_volume *vol) {
    return ufs_global(vol, rec->ino) == *static_cast<const uint32_t *>(key);
}

// The byte position of the first record of d at or after byte position from that matches key
// (the record copied to *out), -44 when none does, or negative when the directory cannot be read.
long dir_find(ufs_volume *vol, ufs_file *d, uint32_t from,
              bool (*match)(const ufs_dirent *, const void *, const ufs_volume *),
              const void *key, ufs_dirent *out) {
    d->position = from;
    for (;;) {
        uint32_t at = d->position;
        long n = ufs_read(vol, d, record_buf, sizeof record_buf);
        if (n < 0)
            return n;
        if (n < long(UFS_DIRENT_SIZE))
            return -UFS_ERR_NOT_FOUND;
        for (uint32_t off = 0; off + UFS_DIRENT_SIZE <= uint32_t(n); off += UFS_DIRENT_SIZE) {
            memcpy(out, record_buf + off, UFS_DIRENT_SIZE);
            if (match(out, key, vol))
                return long(at + off);
        }
    }
}

void make_record(ufs_dirent *rec, uint32_t local, const char *name) {
    memset(rec, 0, sizeof *rec);
    rec->ino = uint16_t(local);
    memcpy(rec->name, name, name_length(name));
}

// Writes one record at byte position at of d; a record that does not fit whole is no space.
int dir_put(ufs_volume *vol, ufs_file *d, uint32_t at, const ufs_dirent *rec) {
    d->position = at;
    long n = ufs_write(vol, d, rec, UFS_DIRENT_SIZE);
    if (n < 0)
        return int(n);
    return n == long(UFS_DIRENT_SIZE) ? 0 : -UFS_ERR_NO_SPACE;
}

int dir_append(ufs_volume *vol, ufs_file *d, uint32_t local, const char *name) {
    ufs_dirent rec;
    make_record(&rec, local, name);
    return dir_put(vol, d, d->size, &rec);
}

// Drops the record at byte position at of d: the last record is written over it (unless it is
// the last), then the directory shrinks by one record. 0, or negative with the directory's size
// unchanged or its shrink not known to be on the device.
int dir_drop(ufs_volume *vol, ufs_file *d, uint32_t at) {
    uint32_t last = d->size - UFS_DIRENT_SIZE;
    if (at != last) {
        ufs_dirent rec;
        d->position = last;
        long n = ufs_read(vol, d, &rec, UFS_DIRENT_SIZE);
        if (n != long(UFS_DIRENT_SIZE))
            return n < 0 ? int(n) : -UFS_ERR_IO;
        int r = dir_put(vol, d, at, &rec);
        if (r < 0)
            return r;
    }
    return ufs_truncate(vol, d, last);
}

// Gives a directory back the size it had (dropping records appended to it) and stores it.
// 0, or negative when the shorter size may not have reached the device.
int dir_restore(ufs_volume *vol, ufs_file *d, uint32_t size) {
    int r = ufs_truncate(vol, d, size);
    ufs_store_inode(vol, d);
    return r;
}

int check_new_name(const char *name) {
    size_t len = strlen(name);
    if (len > size_t(UFS_NAME_MAX))
        return -UFS_ERR_NAME_TOO_LONG;
    return len == 0 ? -UFS_ERR_INVALID : 0;
}

// Writes "." and ".." into the new directory child.
int fill_new_dir(ufs_volume *vol, uint32_t child, uint32_t parent) {
    ufs_file d;
    int r = dir_open(vol, child, &d);
    if (r < 0)
        return r;
    if ((r = dir_append(vol, &d, child - vol->first, ".")) < 0 ||
        (r = dir_append(vol, &d, parent - vol->first, "..")) < 0) {
        ufs_truncate(vol, &d, 0);
        return r;
    }
    return ufs_store_inode(vol, &d);
}

}  // namespace

// The global inode number of name in directory dir, -44 when it has none.
int32_t ufs_lookup(ufs_volume *vol, uint32_t dir, const char *name) {
    if (strlen(name) > size_t(UFS_NAME_MAX))
        return -UFS_ERR_NOT_FOUND;
    ufs_file d;
    int r = dir_open(vol, dir, &d);
    if (r < 0)
        return r;
    ufs_dirent rec;
    long at = dir_find(vol, &d, 0, name_equals, name, &rec);
    return at < 0 ? int32_t(at) : int32_t(ufs_global(vol, rec.ino));
}

// A new empty node of the given kind named name in dir; the caller has checked that the name is
// not there yet. Returns its global inode number, -37 for a name over 30 characters, -51 when
// the volume has no free block or inode or the directory is full.
int32_t ufs_create(ufs_volume *vol, uint32_t dir, const char *name, uint32_t kind) {
    int r = check_new_name(name);
    if (r < 0)
        return r;
    if (ufs_free_blocks(vol) == 0)
        return -UFS_ERR_NO_SPACE;
    int32_t ino = ufs_inode_alloc(vol);
    if (ino < 0)
        return ino;
    ufs_inode ip{uint16_t(kind), 0, 0, ufs_now(vol), UFS_NO_BLOCK, UFS_NO_BLOCK, UFS_NO_BLOCK};
    ufs_file parent;
    if ((r = ufs_write_inode(vol, uint32_t(ino), &ip)) < 0 ||
        (r = dir_open(vol, dir, &parent)) < 0) {
        ufs_inode_free(vol, uint32_t(ino));
        return r;
    }
    uint32_t old_size = parent.size;
    if ((r = dir_append(vol, &parent, uint32_t(ino) - vol->first, name)) < 0 ||
        ((kind & UFS_KIND_DIR) && (r = fill_new_dir(vol, uint32_t(ino), dir)) < 0)) {
        if (dir_restore(vol, &parent, old_size) == 0)   // else a record may still name it
            ufs_inode_free(vol, uint32_t(ino));
        return r;
    }
    r = ufs_store_inode(vol, &parent);
    return r < 0 ? r : ino;
}

// Removes the entry naming inode from dir and releases the node's blocks and inode. The last
// record of the directory takes the removed record's place.
//
// Order on the device, so that a power cut at any write leaves at worst blocks or an inode marked
// used that nothing names: the record goes first (the last record is written over it, then the
// directory shrinks by one record), then the node is emptied (its record without blocks, then
// its blocks released), and its inode is released last. A cut between the move and the shrink
// leaves the moved record twice; every record naming the node is therefore dropped before the
// node goes, so that a name left twice by such a cut never outlives its node. While a record may
// still name the node (a failed transfer), nothing of the node is released.
int ufs_remove(ufs_volume *vol, uint32_t dir, uint32_t inode) {
    if (ufs_local(vol, inode) <= 0)
        return -UFS_ERR_INVALID;
    ufs_file d;
    int r = dir_open(vol, dir, &d);
    if (r < 0)
        return r;
    ufs_dirent rec;
    long at = dir_find(vol, &d, 0, inode_equals, &inode, &rec);
    if (at < 0)
        return int(at);
    while (at >= 0) {
        if ((r = dir_drop(vol, &d, uint32_t(at))) < 0)
            return r;
        at = dir_find(vol, &d, uint32_t(at), inode_equals, &inode, &rec);
    }
    if (at != -UFS_ERR_NOT_FOUND)
        return int(at);
    d.modified = true;
    int err = ufs_store_inode(vol, &d);
    ufs_file node{};
    node.inode = inode;
    node.device = -1;
    if ((r = ufs_load_inode(vol, &node)) < 0 || (r = ufs_truncate(vol, &node, 0)) < 0)
        return r;   // the node may still reach its blocks: it keeps them and its inode
    r = ufs_inode_free(vol, inode);
    return err < 0 ? err : r;
}

int ufs_rename(ufs_volume *vol, uint32_t dir, const char *old_name, const char *new_name) {
    int r = check_new_name(new_name);
    if (r < 0)
        return r;
    ufs_file d;
    if ((r = dir_open(vol, dir, &d)) < 0)
        return r;
    ufs_dirent rec;
    long at = dir_find(vol, &d, 0, name_equals, old_name, &rec);
    if (at < 0)
        return int(at);
    make_record(&rec, rec.ino, new_name);
    if ((r = dir_put(vol, &d, uint32_t(at), &rec)) < 0)
        return r;
    return ufs_store_inode(vol, &d);
}

// Makes the entry of dir that names old_inode name new_inode: a mount point is pointed at the
// mounted root and back. The directory's time is left as it was.
int ufs_replace_inode(ufs_volume *vol, uint32_t dir, uint32_t old_inode, uint32_t new_inode) {
    ufs_file d;
    int r = dir_open(vol, dir, &d);
    if (r < 0)
        return r;
    ufs_dirent rec;
    long at = dir_find(vol, &d, 0, inode_equals, &old_inode, &rec);
    if (at < 0)
        return int(at);
    rec.ino = uint16_t(new_inode - vol->first);
    return dir_put(vol, &d, uint32_t(at), &rec);
}

int ufs_set_device(ufs_volume *vol, uint32_t inode, int32_t device) {
    ufs_inode ip;
    int r = ufs_read_inode(vol, inode, &ip);
    if (r < 0)
        return r;
    ip.first = uint16_t(device);
    return ufs_write_inode(vol, inode, &ip);
}

// The record at the directory's position: its name (zero-terminated) and global inode number.
// -44 at the end of the directory.
int ufs_readdir(ufs_volume *vol, ufs_file *dir, char name[UFS_NAME_MAX + 1], uint32_t *inode) {
    uint32_t at = dir->position;
    ufs_dirent rec;
    long n = ufs_read(vol, dir, &rec, UFS_DIRENT_SIZE);
    if (n != long(UFS_DIRENT_SIZE)) {
        dir->position = at;
        return n < 0 ? int(n) : -UFS_ERR_NOT_FOUND;
    }
    size_t len = name_length(rec.name);
    memcpy(name, rec.name, len);
    name[len] = '\0';
    *inode = ufs_global(vol, rec.ino);
    return 0;
}

long ufs_telldir(const ufs_file *dir) { return long(dir->position / UFS_DIRENT_SIZE); }

long ufs_seekdir(ufs_volume *, ufs_file *dir, long index) {
    if (index < 0 || index > long(INT32_MAX / UFS_DIRENT_SIZE))
        return -UFS_ERR_INVALID;
    dir->position = uint32_t(index) * UFS_DIRENT_SIZE;
    return index;
}

}  // namespace korvex
