// kofs.cpp - the file-system type kofs: its fs_ops over the kernel's tables.
//
// The local number of an entry (its inode minus the mount's first) selects the node; the
// entry's position is where a listing goes on: 52 per record in the root, one process record
// per slot in "proc", one per name in a process or objects directory. Counts, sizes and times
// are taken when a node is loaded; a listing reads the tables at each call and ends early, or
// skips, where a process, task or object has gone meanwhile.
//
// Runs under the kernel_lock; the task and object lists are walked with the scheduler locked
// as well, since threads come and go under that lock.
#include <cstring>
#include "fs/fs_types.h"
#include "fs/kofs/kofs_internal.h"
#include "ulib/strnlen.h"

namespace korvex {

// The root's three children in listing order: index k is local node KOFS_PROC + k, so "proc" is 1,
// "sem" 2 and "mqueue" 3, the numbers kofs_lookup and readdir_root both derive from k.
static const char *const ROOT_NAMES[] = {"proc", "sem", "mqueue"};

// An entry without a mount counts from 0, so its local and global numbers coincide.
static uint32_t first_of(const open_file &f) { return f.mount ? f.mount->first : 0; }
static uint32_t local_of(const open_file &f) { return f.inode - first_of(f); }

// The slot 1..8 of a process or objects directory number (base 512 or 2048); 0 for another.
static int slot_of(uint32_t local, uint32_t base) {
    // base itself is excluded: with base 512, local 512 gives 0 and 515 gives slot 3. The 0 result
    // doubles as "not this kind of directory" in the if-with-initializer dispatches below.
    return local > base && local <= base + PROCESS_MAX ? (int)(local - base) : 0;
}

// Gives a name and its global number to a listing.
static int listed(vfs_dirent *d, const char *name, uint32_t inode) {
    // Clearing the field first removes bytes of an earlier, longer name; capping the copy at one
    // byte under the field's size keeps a final NUL whatever the name's length.
    memset(d->name, 0, sizeof d->name);
    memcpy(d->name, name, strnlen(name, sizeof d->name - 1));
    d->inode = inode;
    return 0;
}

// ---------------------------------------------------------------- listing
static int readdir_root(open_file &f, vfs_dirent *d) {
    // In the root, position counts bytes, one 52-byte record per name: 0, 52 and 104 list the
    // three names, and 156 ends the listing.
    if (f.position >= KOFS_ROOT_SIZE)
        return -1;
    uint32_t k = f.position / KOFS_ROOT_RECORD;
    // Advancing before listing lets telldir report the next record: after "proc" position is 52,
    // so telldir gives 1.
    f.position += KOFS_ROOT_RECORD;
    return listed(d, ROOT_NAMES[k], first_of(f) + KOFS_PROC + k);
}

static int readdir_proc(open_file &f, vfs_dirent *d) {
    // In "proc", position counts whole process records: position / KOFS_PROC_STEP slots are
    // already passed, so the next slot is one more. The loop recomputes the slot from position
    // because the body advances position.
    for (int slot = (int)(f.position / KOFS_PROC_STEP) + 1; slot <= PROCESS_MAX;
         slot = (int)(f.position / KOFS_PROC_STEP) + 1) {
        // Position moves past empty slots too, so a later call resumes after the last slot tried
        // rather than retrying empty ones.
        f.position += KOFS_PROC_STEP;
        if (const kernel_process *p = kernel_process_get(slot)) {
            char name[KOFS_NAME_MAX];
            kofs_process_name(p, name);
            return listed(d, name, first_of(f) + KOFS_PROCESS_DIR + (uint32_t)slot);
        }
    }
    return -1;
}

static int readdir_process(open_file &f, int slot, vfs_dirent *d) {
    const kernel_process *p = kernel_process_get(slot);
    if (!p)
        return -1;
    // The lock object lives until the function returns, covering both the task walk and the task
    // count.
    kofs_tables_lock lock;
    // Here position is an index: tasks take 0..count-1 and "objects" takes index count; with two
    // tasks, 0 and 1 list tasks, 2 lists "objects" and 3 ends the listing.
    uint32_t k = f.position;
    char name[KOFS_NAME_MAX];
    if (const kernel_task *t = kofs_task_at(p, k)) {
        f.position++;
        kofs_task_name(t, name);
        return listed(d, name, first_of(f) + KOFS_TASK_FILE + t->id);
    }
    // Only k equal to the count lists "objects"; a position past it, or one stranded because tasks
    // ended since the last call, ends the listing instead.
    if (k != kofs_task_count(p))
        return -1;
    f.position++;
    return listed(d, "objects", first_of(f) + KOFS_OBJECTS_DIR + (uint32_t)slot);
}

static int readdir_objects(open_file &f, int slot, vfs_dirent *d) {
    const kernel_process *p = kernel_process_get(slot);
    if (!p)
        return -1;
    kofs_tables_lock lock;
    // Objects are listed by index; no object at that index ends the listing.
    const kernel_object *o = kofs_object_at(p, f.position);
    if (!o)
        return -1;
    f.position++;
    char name[KOFS_NAME_MAX];
    kofs_object_name(o, name);
    return listed(d, name, first_of(f) + KOFS_OBJECT_FILE + (uint32_t)o->id);
}

static int kofs_readdir(int16_t dir, vfs_dirent *d) {
    open_file *f = vfs_entry(dir);
    if (!f)
        return -1;
    uint32_t local = local_of(*f);
    // The local number picks the listing; "sem", "mqueue" and every file fall through to -1.
    if (local == KOFS_ROOT)
        return readdir_root(*f, d);
    if (local == KOFS_PROC)
        return readdir_proc(*f, d);
    if (int slot = slot_of(local, KOFS_PROCESS_DIR))
        return readdir_process(*f, slot, d);
    if (int slot = slot_of(local, KOFS_OBJECTS_DIR))
        return readdir_objects(*f, slot, d);
    return -1;  // "sem", "mqueue" and the files
}

static int32_t kofs_telldir(int16_t dir) {
    open_file *f = vfs_entry(dir);
    if (!f)
        return -1;
    // Only the root reports a record index, position / 52; every other directory reports 0.
    return local_of(*f) == KOFS_ROOT ? (int32_t)(f->position / KOFS_ROOT_RECORD) : 0;
}

static int32_t kofs_seekdir(int16_t dir, int32_t index) {
    open_file *f = vfs_entry(dir);
    if (f && local_of(*f) == KOFS_ROOT)
        f->position = (uint32_t)index * KOFS_ROOT_RECORD;
    return index;
}

// ---------------------------------------------------------------- looking up
static int32_t lookup_proc(open_file &f, const char *name) {
    // The search starts at the slot position points at, not slot 1, and advances position past
    // each slot that does not match.
    for (int slot = (int)(f.position / KOFS_PROC_STEP) + 1; slot <= PROCESS_MAX; slot++) {
        const kernel_process *p = kernel_process_get(slot);
        char have[KOFS_NAME_MAX];
        if (p) {
            kofs_process_name(p, have);
            if (strcmp(have, name) == 0)
                return (int32_t)(first_of(f) + KOFS_PROCESS_DIR + (uint32_t)slot);
        }
        f.position += KOFS_PROC_STEP;
    }
    return -1;
}

static int32_t lookup_process(const open_file &f, int slot, const char *name) {
    const kernel_process *p = kernel_process_get(slot);
    if (!p)
        return -1;
    // "objects" is answered before the task list is walked.
    if (strcmp(name, "objects") == 0)
        return (int32_t)(first_of(f) + KOFS_OBJECTS_DIR + (uint32_t)slot);
    kofs_tables_lock lock;
    char have[KOFS_NAME_MAX];
    // The walk stops at the first index without a task. The number comes from the task's id, not
    // its index: a task with id 6 is local 1030.
    for (uint32_t k = 0; const kernel_task *t = kofs_task_at(p, k); k++) {
        kofs_task_name(t, have);
        if (strcmp(have, name) == 0)
            return (int32_t)(first_of(f) + KOFS_TASK_FILE + t->id);
    }
    return -1;
}

static int32_t lookup_objects(const open_file &f, int slot, const char *name) {
    const kernel_process *p = kernel_process_get(slot);
    if (!p)
        return -1;
    kofs_tables_lock lock;
    char have[KOFS_NAME_MAX];
    for (uint32_t k = 0; const kernel_object *o = kofs_object_at(p, k); k++) {
        kofs_object_name(o, have);
        if (strcmp(have, name) == 0)
            return (int32_t)(first_of(f) + KOFS_OBJECT_FILE + (uint32_t)o->id);
    }
    return -1;
}

static int32_t kofs_lookup(int16_t dir, const char *name) {
    open_file *f = vfs_entry(dir);
    if (!f || !name)
        return -1;
    // "." and ".." are answered from the entry itself, for every directory, before dispatch on the
    // local number.
    if (strcmp(name, ".") == 0)
        return (int32_t)f->inode;
    if (strcmp(name, "..") == 0)
        return (int32_t)f->parent_inode;
    uint32_t local = local_of(*f);
    if (local == KOFS_ROOT) {
        for (uint32_t k = 0; k < 3; k++)
            if (strcmp(ROOT_NAMES[k], name) == 0)
                return (int32_t)(first_of(*f) + KOFS_PROC + k);
        return -1;
    }
    if (local == KOFS_PROC)
        return lookup_proc(*f, name);
    if (int slot = slot_of(local, KOFS_PROCESS_DIR))
        return lookup_process(*f, slot, name);
    if (int slot = slot_of(local, KOFS_OBJECTS_DIR))
        return lookup_objects(*f, slot, name);
    return -1;
}

// ---------------------------------------------------------------- nodes
static void node_set(open_file &f, uint32_t kind, uint32_t size, uint32_t mtime) {
    f.kind = kind;
    f.size = size;
    f.mtime = mtime;
}

static int load_task(open_file &f, uint32_t id) {
    // Kind and size are set before the search, so they hold even when the task is gone and -1 is
    // returned; mtime stays 0 unless the task's process is found.
    node_set(f, NODE_FILE, KOFS_TASK_SIZE, 0);
    kofs_tables_lock lock;
    const kernel_task *t = kofs_task_find(id);
    if (!t)
        return -1;
    if (const kernel_process *p = kernel_process_get(t->pid))
        f.mtime = p->start_time;
    return 0;
}

// The object's process is the one whose objects directory the entry was reached through.
static int load_object(open_file &f, uint32_t id) {
    node_set(f, NODE_FILE, KOFS_OBJECT_SIZE, 0);
    // The parent's local number must be an objects directory: parent 2050 gives slot 2. Any other
    // parent gives slot 0, and the load fails.
    int slot = slot_of(f.parent_inode - first_of(f), KOFS_OBJECTS_DIR);
    const kernel_process *p = slot ? kernel_process_get(slot) : nullptr;
    if (!p)
        return -1;
    kofs_tables_lock lock;
    // The node is valid only if that process still holds an object with this id.
    for (uint32_t k = 0; const kernel_object *o = kofs_object_at(p, k); k++)
        if ((uint32_t)o->id == id)
            return 0;
    return -1;
}

static int kofs_load_inode(int16_t e) {
    open_file *f = vfs_entry(e);
    if (!f)
        return -1;
    uint32_t local = local_of(*f);
    // Resetting position makes every listing and seek start from the beginning after a load.
    f->position = 0;
    if (local == KOFS_ROOT) {
        node_set(*f, NODE_DIR, KOFS_ROOT_SIZE, 0);
    } else if (local == KOFS_PROC) {
        node_set(*f, NODE_DIR, KOFS_PROC_SIZE, 0);
    } else if (local == KOFS_SEM || local == KOFS_MQUEUE) {
        node_set(*f, NODE_DIR, 0, 0);
    } else if (int slot = slot_of(local, KOFS_PROCESS_DIR)) {
        const kernel_process *p = kernel_process_get(slot);
        kofs_tables_lock lock;
        // One entry per task plus "objects", matching what readdir_process lists; a process that
        // is gone gives size 1.
        node_set(*f, NODE_DIR, 1 + (p ? kofs_task_count(p) : 0), p ? p->start_time : 0);
    } else if (int slot = slot_of(local, KOFS_OBJECTS_DIR)) {
        const kernel_process *p = kernel_process_get(slot);
        kofs_tables_lock lock;
        node_set(*f, NODE_DIR, p ? kofs_object_count(p) : 0, 0);
    } else if (local - KOFS_TASK_FILE < KOFS_ID_RANGE) {
        return load_task(*f, local - KOFS_TASK_FILE);
    } else if (local - KOFS_OBJECT_FILE < KOFS_ID_RANGE) {
        return load_object(*f, local - KOFS_OBJECT_FILE);
    } else {
        return -1;  // no node of this number
    }
    return 0;
}

static int32_t kofs_seek(int16_t e, int32_t offset, int whence) {
    open_file *f = vfs_entry(e);
    if (!f)
        return -1;
    switch (whence) {
    // whence 0 sets the position, 1 adds to it and 2 adds to the size. Offsets are added as
    // unsigned, so a negative offset moves back by wraparound.
    case 0: f->position = (uint32_t)offset; break;
    case 1: f->position += (uint32_t)offset; break;
    case 2: f->position = f->size + (uint32_t)offset; break;
    default: return -1;
    }
    return (int32_t)f->position;
}

// ---------------------------------------------------------------- the rest of the table
static int kofs_nothing() { return 0; }
static int kofs_volume(mount_entry *) { return 0; }
static int kofs_mount(mount_entry *m) {
    // The mount reserves KOFS_NODES local numbers, the space the layout in kofs.h divides.
    m->count = KOFS_NODES;
    return 0;
}
static int kofs_mkfs(int16_t, const mkfs_params *) { return 0; }
static int kofs_statvfs(mount_entry *, statvfs_record *r) {
    *r = statvfs_record{};
    // Every field is zero except the longest name.
    r->name_max = KOFS_NAME_MAX;
    return 0;
}
// Replacing, reading, writing and creating fail; removing, renaming and truncating report success
// and change nothing.
static int kofs_replace_inode(int16_t, uint32_t, uint32_t) { return -1; }
static int kofs_set_device(int16_t, uint32_t, int32_t) { return 0; }
static int32_t kofs_create(int16_t, const char *, uint32_t) { return -1; }
static int kofs_entry(int16_t) { return 0; }
static int32_t kofs_read(int16_t, void *, uint32_t) { return -1; }
static int32_t kofs_write(int16_t, const void *, uint32_t) { return -1; }
static int kofs_truncate(int16_t, uint32_t) { return 0; }
static int kofs_remove(int16_t, int16_t) { return 0; }
static int kofs_rename(int16_t, const char *, const char *) { return 0; }

// Every slot is filled, including those that only return a fixed result.
constexpr fs_ops kofs_ops = [] {
    fs_ops o{};
    o.init = kofs_nothing;
    o.check = kofs_volume;
    o.mkfs = kofs_mkfs;
    o.mount = kofs_mount;
    o.umount = kofs_volume;
    o.statvfs = kofs_statvfs;
    o.replace_inode = kofs_replace_inode;
    o.readdir = kofs_readdir;
    o.telldir = kofs_telldir;
    o.seekdir = kofs_seekdir;
    o.lookup = kofs_lookup;
    o.set_device = kofs_set_device;
    o.create = kofs_create;
    o.load_inode = kofs_load_inode;
    o.store_inode = kofs_entry;
    o.read = kofs_read;
    o.write = kofs_write;
    o.seek = kofs_seek;
    o.truncate = kofs_truncate;
    o.remove = kofs_remove;
    o.rename = kofs_rename;
    return o;
}();

}  // namespace korvex
