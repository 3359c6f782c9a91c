// vfs.h - the virtual file system: open-file entries, paths, mounts and the file operations.
//
// The one open-file table (42 entries, 32 in korvex-boot) is at the same time the table of open
// files and of in-core inodes: every layer names a file, directory, device or fifo by its entry
// index.
// Path walks take one entry per component; the mount table gives every node of every mounted
// volume one 32-bit global inode number (mount's first + local number), so a walk crosses into
// a mounted volume by number alone. Ordinary volumes share the numbers below 65535; the one FAT
// volume, whose numbers are the positions of its directory slots (hundreds of thousands), has
// the range from 65535 to itself. A mount point holds its volume's first number in a 16-bit
// record (rootfs, ufs), so every first number stays at or below 65535. File-system types plug
// in through the 21 operations
// of fs_ops, devices through the device_desc of drivers/device.h.
//
// Locking: everything here runs under the kernel_lock (system-call handlers) or during the
// start-up. Exceptions: the owner pid and the reader and writer task words of an entry are
// written with interrupts disabled, because the direct device path and the drivers read them
// outside the lock; the two entry semaphores belong to the direct device path.
//
// Results: >= 0 success, -1 failure with the error recorded in the calling task
// (kernel_error_record), unless a function says otherwise.
#pragma once
#include <cstddef>
#include <cstdint>
#include "kernel/image_config.h"
#include "rtos.h"

namespace korvex {

struct kernel_task;
struct device_desc;
struct fs_ops;
struct mount_entry;

// ---------------------------------------------------------------- open flags and node kinds
constexpr uint32_t OPEN_READ = 0x01;
constexpr uint32_t OPEN_WRITE = 0x02;
constexpr uint32_t OPEN_CREATE = 0x04;
constexpr uint32_t OPEN_APPEND = 0x08;
constexpr uint32_t OPEN_NONBLOCK = 0x20;
constexpr uint32_t OPEN_EXCL = 0x40;
constexpr uint32_t OPEN_TRUNC = 0x100;

constexpr uint32_t NODE_FILE = 0x01;
constexpr uint32_t NODE_BLOCK = 0x02;
constexpr uint32_t NODE_CHAR = 0x04;
constexpr uint32_t NODE_DIR = 0x08;
constexpr uint32_t NODE_FIFO = 0x10;
constexpr uint32_t NODE_ATTACHED = 0x20;
constexpr uint32_t NODE_DEVICE = NODE_BLOCK | NODE_CHAR;

// ---------------------------------------------------------------- the open-file table
constexpr int OPEN_FILE_MAX = IMAGE_BOOT ? 32 : 42;  // the next open fails with 40
constexpr int PATH_MAX_CHARS = 64;        // a path holds at most 64 characters
constexpr int WALK_NAME_MAX = 31;         // a name given back by vfs_walk_root
// Ordinary volumes' global numbers stay below this. The instrument's own volumes take 10728
// numbers (rootfs 128, the built-in image 512, kofs 4096, the data image 5892, the EEPROM 100)
// and the card and its RAM copy up to 13000 each; with the range a remounted card volume leaves
// behind, they reach at most 49228.
constexpr uint32_t INODE_LIMIT = 65535;
constexpr uint32_t INODE_WIDE_FIRST = INODE_LIMIT;  // the FAT volume's range starts here
constexpr uint32_t INODE_NONE = 0xFFFFFFFF;
constexpr int ATTACHED_BASE = 31;         // device number of an attached node: 31 + entry
constexpr uint8_t ENTRY_MODIFIED = 0x01;  // state bit: contents changed through the entry

struct open_file {
    // written with interrupts disabled: the direct device path and drivers read them unlocked
    int16_t owner;             // process using the entry; -1 after a release
    kernel_task *reader;       // task that reads through the entry: drivers wake it
    kernel_task *writer;       // task that writes through the entry
    // links and counts (kernel_lock)
    int16_t self;              // own index; in a copy of an attached entry, the source's
    int16_t lower_read;        // entry stacked below on the read side, -1 none
    int16_t lower_write;       // entry stacked below on the write side, -1 none
    int16_t upper;             // entry this one is stacked under, -1 none
    int32_t refs;              // 0: free
    uint8_t readers;           // opens holding the entry for reading
    uint8_t writers;           // opens holding the entry for writing
    // the in-core inode (kernel_lock; drivers own position for their devices)
    uint32_t size;             // bytes
    uint32_t flags;            // open flags of the open that holds the entry
    uint32_t position;         // byte offset, or the file system's directory position
    uint32_t kind;             // node kind; 0 while not loaded
    uint32_t mtime;            // Unix seconds
    uint8_t state;             // ENTRY_MODIFIED
    uint32_t parent_inode;     // directory through which the entry was reached (0 none)
    uint32_t inode;            // global inode number: the file key
    mount_entry *mount;
    const fs_ops *fs;          // operations of the file system holding the node
    const device_desc *dev;    // a device node's operations once it is open, else null
    int32_t device;            // device_table index, 31 + attached entry, or fifo index
    uintptr_t driver_word;     // private word of the driver or file system
    // the direct device path's serialisation (never taken by the VFS itself)
    cyg_sem_t read_lock;
    cyg_sem_t write_lock;
    uint16_t stamp;            // timer/counter 1 stamp, then the last elapsed count
};

extern open_file open_file_table[OPEN_FILE_MAX];

// The entry of index i, or null for an index outside the table.
open_file *vfs_entry(int i);
// The index of a directory handle (the address of an entry), or -1 when p is no entry.
int16_t vfs_entry_index(const void *p);

// Takes the lowest free entry for `inode`, reached through `parent` (-1 none). The index, or
// -1 with error 40 when every entry is in use.
int16_t vfs_entry_alloc(uint32_t inode, int16_t parent);
// Drops one use of a plain entry; an attached chain only loses its per-user fields. 0, or -1
// with error 28 for a negative index.
int vfs_entry_release(int16_t index);
int vfs_link_lower(int16_t upper, int16_t lower);  // 0, or -1
int vfs_unlink_lower(int16_t upper);               // 0, or -1
// Forgets a task that is being destroyed: entries stop naming it as reader or writer, and an
// entry whose lock it held gets both locks back at count 1. For the task destruction.
void vfs_task_forget(const kernel_task *t);

// ---------------------------------------------------------------- paths
// Splits a path at "/" (empty components skipped): with a path, copies it into the walk's
// buffer and returns the first component; with null, the next one; null when none is left or
// the path does not fit the buffer (more than 64 characters).
char *vfs_path_token(const char *path);
// Resolves a path from "/" or the calling process's current directory. 0 with the node's
// entry in *out (stored, not loaded). -1 when a name is missing: *out is the directory that
// lacks it (the caller releases it), *name the missing name; use vfs_walk_name_is_last to know
// whether it was the last component. -1 with *out -1 when the path is empty (28), too long
// (37), passes through a node that is not a directory (56) or the table is full (40).
int vfs_walk(const char *path, int16_t *out, char **name);
// After a walk that missed a name: true when that name was the path's last component.
bool vfs_walk_name_is_last();
// Resolves the directory holding the last component of a path, from "/". 0 with that
// directory (loaded) in *out and the last name copied into name (32 characters); -1 when an
// intermediate name is missing (*out its directory) or is no directory (56, *out that node).
int vfs_walk_root(const char *path, int16_t *out, char *name);

// ---------------------------------------------------------------- file systems and mounts
struct vfs_dirent {
    uint32_t reserved;  // not written by readdir
    char name[32];
    uint32_t inode;     // global
};
static_assert(sizeof(vfs_dirent) == 40, "the directory record");

struct statvfs_record {
    uint32_t block_size, fragment_size, blocks, free_blocks, available_blocks;
    uint32_t nodes, free_nodes, available_nodes, id, flags, name_max;
};
static_assert(sizeof(statvfs_record) == 44, "eleven words");

struct mkfs_params {
    uint32_t nodes, blocks, block_size, device_size;
};
static_assert(sizeof(mkfs_params) == 16, "four words");

struct fs_super {
    uint32_t word[10];  // the type's; word[2] non-zero while a mount uses the record
};

struct mount_entry {
    int16_t device;      // open-file index of the volume's device, -1 none
    uint32_t old_inode;  // what the mount point's directory entry held before
    int16_t type;        // index into fs_table
    fs_super *super;     // non-null: the slot is in use
    uint32_t count;      // inode numbers the volume uses (set by the type's mount)
    uint32_t first;      // first global inode number
    uint32_t word[6];    // the type's
};

// The 21 operations of a file-system type. Entries are open-file indexes, inode numbers
// global. Every slot of every type is filled: the VFS calls them without a test.
struct fs_ops {
    int (*init)();
    int (*check)(mount_entry *m);
    int (*mkfs)(int16_t device, const mkfs_params *p);
    int (*mount)(mount_entry *m);
    int (*umount)(mount_entry *m);
    int (*statvfs)(mount_entry *m, statvfs_record *r);
    int (*replace_inode)(int16_t dir, uint32_t from, uint32_t to);
    int (*readdir)(int16_t dir, vfs_dirent *d);
    int32_t (*telldir)(int16_t dir);
    int32_t (*seekdir)(int16_t dir, int32_t index);
    int32_t (*lookup)(int16_t dir, const char *name);
    int (*set_device)(int16_t dir, uint32_t inode, int32_t device);
    int32_t (*create)(int16_t dir, const char *name, uint32_t kind);
    int (*load_inode)(int16_t e);
    int (*store_inode)(int16_t e);
    int32_t (*read)(int16_t e, void *buf, uint32_t count);
    int32_t (*write)(int16_t e, const void *buf, uint32_t count);
    int32_t (*seek)(int16_t e, int32_t offset, int whence);
    int (*truncate)(int16_t e, uint32_t length);
    int (*remove)(int16_t dir, int16_t node);
    int (*rename)(int16_t dir, const char *old_name, const char *new_name);
};

constexpr int FS_TYPE_COUNT = 6;
constexpr int FS_ROOTFS = 0, FS_UFS = 1, FS_UFSX = 2, FS_KOFS = 3, FS_MSDOS = 4, FS_VFAT = 5;
constexpr int MOUNT_MAX = 16;

struct fs_type {
    const char *name;
    const fs_ops *ops;
};
// The types by number, then an empty slot: rootfs, ufs, ufsx, kofs, msdos, vfat. Filled at
// build time; a test may put a type of its own into a slot for the length of one test.
extern fs_type fs_table[FS_TYPE_COUNT + 1];
extern mount_entry mount_table[MOUNT_MAX];

// The type number of a name of fs_table, or -1.
int vfs_fs_type_of(const char *name);
const fs_ops *vfs_fs_ops_of(const mount_entry *m);
// Whether a type's volumes take the wide range from INODE_WIDE_FIRST (msdos and vfat).
bool vfs_fs_type_is_wide(int16_t type);
// The used slot whose range holds the entry's inode; the root slot for entry -1; else the
// parent's mount (null without a parent).
mount_entry *mount_of_inode(int16_t parent, int16_t entry);
mount_entry *mount_table_add(mount_entry *parent, uint32_t old_inode, int16_t device, int16_t type);
mount_entry *mount_table_remove(uint32_t first);
fs_super *fs_super_alloc();
void fs_super_free(fs_super *s);

int vfs_init();        // tables, entry semaphores, every type's init; start-up, once
int vfs_mount_root();  // rootfs in slot 0 from inode 0
int vfs_mount(int16_t type, const char *device, const char *dir);
int vfs_umount(const char *dir);
int vfs_sync();
// Formats the device with the type's mkfs: the type's result, or -1 with error 44 for a path that
// is no device and 10 (busy) for a device a mounted volume lives on, whatever the type.
int vfs_mkfs(int16_t type, const char *device, const mkfs_params *p);
int vfs_scan_dir(const char *path);
// The bytes a block device entry reaches: its answer to the size request (1), held to its end
// (seek from the end) where that lies below; 0 when it answers no size request.
uint32_t vfs_device_size(int16_t e);
// Whether a mounted volume lives on the device of entry e (the same device_table row).
bool vfs_device_is_mounted(int16_t e);

// ---------------------------------------------------------------- open files
int16_t vfs_open(const char *path, uint32_t flags, int16_t mode);
int vfs_close(int16_t e);
int32_t vfs_read(int16_t e, void *buf, uint32_t count);
int32_t vfs_write(int16_t e, const void *buf, uint32_t count);
int32_t vfs_lseek(int16_t e, int32_t offset, int whence);
// Device control: args is the address of the request's argument words. For DEV_LINK args[0]
// is the lower entry's index and args[1] the address of the caller's argument words.
int vfs_vioctl(int16_t e, uint32_t request, intptr_t *args);
int vfs_ioctl(int16_t e, uint32_t request, ...);
int vfs_create(const char *path, uint32_t kind, int16_t mode);
int vfs_mkdir(const char *path, int16_t mode);
int vfs_mknod(const char *path, uint32_t kind, int32_t device);
int vfs_fattach(int16_t e, const char *path);
int vfs_fdetach(const char *path);

// ---------------------------------------------------------------- paths and directories
struct stat_record {
    int32_t device;      // block and character devices: the device number; else -1
    uint32_t inode;
    uint16_t kind;
    uint16_t unused16[3];
    uint32_t unused32;
    uint32_t size;
    uint32_t atime, mtime, ctime;  // all three: the modification time
};
static_assert(sizeof(stat_record) == 36 && offsetof(stat_record, size) == 20, "the stat record");

int vfs_ftruncate(int16_t e, uint32_t length);
int vfs_truncate(const char *path, uint32_t length);
int vfs_rm(const char *path);
int vfs_rmdir(const char *path);
int vfs_remove(const char *path);
int vfs_rename(const char *old_path, const char *new_path);
int vfs_chdir(const char *path);
int16_t vfs_opendir(const char *path);
int vfs_closedir(int16_t e);
vfs_dirent *vfs_readdir(int16_t e, vfs_dirent *d);
void vfs_rewinddir(int16_t e);
int32_t vfs_telldir(int16_t e);
int32_t vfs_seekdir(int16_t e, int32_t position);
int vfs_getcwd(char *buf, uint32_t size);
int vfs_fstatvfs(int16_t e, statvfs_record *r);
int vfs_statvfs(const char *path, statvfs_record *r);
int vfs_fstat(int16_t e, stat_record *r);
int vfs_stat(const char *path, stat_record *r);

// ---------------------------------------------------------------- record locks
struct flock_record {
    int16_t type;    // 1 read, 2 unlock, 3 write
    int16_t whence;  // stored only
    uint32_t start;  // stored only
    uint32_t length; // stored only
    int16_t owner;   // process id (the fcntl handler fills it)
};
constexpr int16_t LOCK_READ = 1, LOCK_UNLOCK = 2, LOCK_WRITE = 3;
constexpr int LOCK_GET = 32, LOCK_SET = 64, LOCK_SET_WAIT = 128;
constexpr int LOCK_MAX = IMAGE_BOOT ? 32 : 42;       // record-lock slots

struct lock_slot {
    int16_t type, whence;
    uint32_t start, length;
    int16_t owner;
    int32_t key;  // global inode number of the file; -1 free
};
extern lock_slot lock_table[LOCK_MAX];

void vfs_lock_init();
int vfs_lock_alloc(int32_t key);
int vfs_lock_free(int32_t key);
int vfs_lock_find(int32_t key);
int vfs_lock_fcntl(kernel_task *t, int fd, int command, flock_record *r);
// Whether a lock request (type 1 or 3) of task t on descriptor fd meets another process's
// lock: the only failure a blocking request waits out.
bool vfs_lock_is_conflict(kernel_task *t, int fd, const flock_record *r);
int vfs_lock_wake();

}  // namespace korvex
