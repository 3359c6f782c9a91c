// vfs_test_util.cpp - the VFS start-up for tests, and the file system rows of syscall_table.
#include "vfs_test_util.h"
#include <cstring>
#include "board_internal.h"
#include "bus.h"
#include "drivers/device.h"
#include "fs/vfs.h"
#include "fs/vfs_syscall.h"
#include "kernel/errors.h"
#include "kernel/fd.h"
#include "kernel/syscall_args.h"
#include "kernel_harness.h"
#include "ulib/errno.h"
#include "ulib/io_stats.h"
#include "ulib/syscalls.h"

namespace korvex {

// Redirects the file-system system calls to their VFS handlers and boots the VFS for tests, and
// supplies a small in-memory file-system type for mount tests. vfs_rows copies every syscall_table
// handler, then writes the rows of s_rows over it, and its destructor puts all of them back.
// vfs_run stores the test body and hands the harness a lambda that boots the VFS and then calls
// the body. The test file system serves two fixed directories from static name arrays, using each
// open entry's position as its directory cursor. tfs_install swaps it into fs_table slot FS_KOFS
// and resets its three knobs.
static const struct {
    int number;
    syscall_handler *handler;
} s_rows[] = {
    {SYS_MOUNT, _syscall_mount},       {SYS_UMOUNT, _syscall_umount},
    {SYS_OPENDIR, _syscall_opendir},   {SYS_CLOSEDIR, _syscall_closedir},
    {SYS_READDIR, _syscall_readdir},   {SYS_REWINDDIR, _syscall_rewinddir},
    {SYS_TELLDIR, _syscall_telldir},   {SYS_SEEKDIR, _syscall_seekdir},
    {SYS_CREAT, _syscall_creat},       {SYS_OPEN, _syscall_open},
    {SYS_CLOSE, _syscall_close},       {SYS_READ, _syscall_read},
    {SYS_WRITE, _syscall_write},       {SYS_LSEEK, _syscall_lseek},
    {SYS_STAT, _syscall_stat},         {SYS_MKDIR, _syscall_mkdir},
    {SYS_RMDIR, _syscall_rmdir},       {SYS_CHDIR, _syscall_chdir},
    {SYS_DUP, _syscall_dup},           {SYS_DUP2, _syscall_dup2},
    {SYS_PIPE, _syscall_pipe},         {SYS_MKNOD, _syscall_mknod},
    {SYS_FTRUNCATE, _syscall_ftruncate}, {SYS_TRUNCATE, _syscall_truncate},
    {SYS_RM, _syscall_rm},             {SYS_FSTATVFS, _syscall_fstatvfs},
    {SYS_STATVFS, _syscall_statvfs},   {SYS_REMOVE, _syscall_remove},
    {SYS_FCNTL, _syscall_fcntl},       {SYS_GETCWD, _syscall_getcwd},
    {SYS_FSTAT, _syscall_fstat},       {SYS_MKFS, _syscall_mkfs},
    {SYS_SYNC, _syscall_sync},         {SYS_FATTACH, _syscall_fattach},
    {SYS_FDETACH, _syscall_fdetach},   {SYS_IOCTL, _syscall_ioctl},
    {SYS_RENAME, _syscall_rename},
};

// The whole table is copied before any row is written, so the destructor restores the handlers
// that were in place before, including rows that s_rows does not list.
vfs_rows::vfs_rows() {
    for (int i = 0; i < SYSCALL_COUNT; i++)
        saved[i] = syscall_table[i].handler;
    for (auto &r : s_rows)
        syscall_table[r.number].handler = r.handler;
}

vfs_rows::~vfs_rows() {
    for (int i = 0; i < SYSCALL_COUNT; i++)
        syscall_table[i].handler = saved[i];
}

// Rows this boot leaves out: their devices need the board's peripheral models, which it does
// not attach, and their tests boot the whole board (tests/drivers/display_test_util). The
// display family's devices without hardware (tty0, fb/fb, mem, gpio) are left out with it, so
// that /dev stays as the VFS tests know it; so are the serial lines (tests/drivers/
// tty_test_util) with the devices stacked over them (r8c, net/slip), and the storage devices
// from i2c0 to sd (tests/drivers/storage_driver_util).
static bool needs_board(int n) {
    // The last term covers every device number from DEV_I2C0 to DEV_SD inclusive, so it relies on
    // the storage devices being numbered in one run.
    return n == DEV_BOARD || n == DEV_LCD0 || n == DEV_KB0 || n == DEV_PWR0 || n == DEV_CPU ||
           n == DEV_RTT0 || n == DEV_TTY0 || n == DEV_FB || n == DEV_MEM || n == DEV_GPIO ||
           n == DEV_TTYS0 || n == DEV_TTYS1 || n == DEV_TTYS2 || n == DEV_TTYDBGU ||
           n == DEV_R8C || n == DEV_SLIP ||
           (n >= DEV_I2C0 && n <= DEV_SD);
}

// A node under /dev for every device row that loads, as the start-up makes them.
static void make_device_nodes() {
    for (int n = 0; n < DEVICE_COUNT; n++) {
        const device_desc *d = device_table[n];
        // A row is skipped when its slot is empty, when it needs the board, or when its load step
        // returns a negative value. A row with no load step at all still gets a node.
        if (!d || needs_board(n) || (d->load && d->load(0) < 0))
            continue;
        // The buffer holds 40 bytes. "/dev/" takes 5, strncat may add up to 34 name characters (40
        // - 6), and it writes the terminating NUL itself, so 5 + 34 + 1 = 40 at most. Longer names
        // are cut at 34 characters.
        char path[40] = "/dev/";
        strncat(path, d->name, sizeof path - 6);
        vfs_mknod(path, d->kind, n);
    }
}

void vfs_test_boot() {
    // The order matters. The bus is emptied and made strict before the timer models are attached.
    // The root must be mounted before "/dev" is made, and "/dev" must exist before the device
    // nodes are made under it.
    bus_detach_all();
    bus_set_strict(true);
    pmc_attach();
    tc_attach();
    kernel_booting = 1;
    vfs_init();
    vfs_lock_init();
    vfs_mount_root();
    vfs_mkdir("/dev", 0);
    make_device_nodes();
    io_stats_init();
    kernel_booting = 0;
}

// Holds the body for the lambda below, which captures nothing. There is only one slot, so each
// vfs_run replaces the body stored by the one before.
static void (*s_fn)();

void vfs_run(void (*fn)()) {
    s_fn = fn;
    kernel_harness_run([] {
        vfs_test_boot();
        s_fn();
    });
}

int sys_truncate(const char *path, int length) {
    // The result word starts at -1, so a handler that returns without setting it still yields -1.
    // A negative trap result also gives -1 without reading the word.
    args_truncate a{(intptr_t)path, length, -1};
    return syscall_trap(SYS_TRUNCATE, &a) < 0 ? -1 : a.result;
}

int sys_ftruncate(int fd, int length) {
    args_truncate a{fd, length, -1};
    return syscall_trap(SYS_FTRUNCATE, &a) < 0 ? -1 : a.result;
}

int sys_dup2(int fd, int newfd) {
    args_dup2 a{fd, newfd};
    // Unlike the other wrappers, dup2 hands its result back in the fd field of its argument block
    // rather than in a separate result word.
    return syscall_trap(SYS_DUP2, &a) < 0 ? -1 : a.fd;
}

int sys_rm(const char *path) {
    args_path a{path, -1};
    return syscall_trap(SYS_RM, &a) < 0 ? -1 : a.result;
}

int err() { return errno_get(); }
void err_clear() { errno_set(0); }

}  // namespace korvex

// ---------------------------------------------------------------- the test file system
namespace korvex {

uint32_t tfs_count = 16;
bool tfs_fail;
bool tfs_empty;

// Gives the inode number relative to the mount's first inode: 0 for the root and 1 for "etc". An
// entry with no mount gets 0xFFFF. tfs_dir gives a count of 0 for that value, so readdir and
// lookup find nothing.
static uint32_t tfs_local(int16_t e) {
    const open_file &f = open_file_table[e];
    return f.mount ? f.inode - f.mount->first : 0xFFFF;
}
static uint32_t tfs_first(int16_t e) { return open_file_table[e].mount->first; }

struct tfs_name {
    const char *name;
    uint32_t local;
};
// The names of directory `local` (0 root, 1 etc); their count into *n.
static const tfs_name *tfs_dir(uint32_t local, int *n) {
    static const tfs_name root[] = {{".", 0}, {"..", 0}, {"etc", 1}};
    static const tfs_name etc[] = {{".", 1}, {"..", 0}};
    *n = local == 0 ? (tfs_empty ? 2 : 3) : local == 1 ? 2 : 0;
    return local == 0 ? root : etc;
}

static int tfs_init() { return 0; }
static int tfs_volume(mount_entry *) { return 0; }
static int tfs_mount(mount_entry *m) {
    m->count = tfs_count;
    return tfs_fail ? -1 : 0;
}
static int tfs_mkfs(int16_t, const mkfs_params *) { return 7; }
static int tfs_statvfs(mount_entry *, statvfs_record *r) {
    *r = statvfs_record{};
    r->block_size = 512;
    return 0;
}
static int tfs_replace(int16_t, uint32_t, uint32_t) { return -1; }
static int tfs_readdir(int16_t d, vfs_dirent *out) {
    int n;
    const tfs_name *names = tfs_dir(tfs_local(d), &n);
    // The entry's position is the index of the next name to hand back. Once it reaches the count,
    // readdir returns -1 for the end of the directory.
    uint32_t &pos = open_file_table[d].position;
    if ((int)pos >= n)
        return -1;
    memset(out->name, 0, sizeof out->name);
    strcpy(out->name, names[pos].name);
    // Names map to absolute inode numbers. With a mount whose first inode is 128, "etc" comes back
    // as 129, and ".." in etc comes back as 128.
    out->inode = tfs_first(d) + names[pos].local;
    pos++;
    return 0;
}
static int32_t tfs_tell(int16_t d) { return (int32_t)open_file_table[d].position; }
static int32_t tfs_seekdir(int16_t d, int32_t i) { return (int32_t)(open_file_table[d].position = (uint32_t)i); }
static int32_t tfs_lookup(int16_t d, const char *name) {
    int n;
    const tfs_name *names = tfs_dir(tfs_local(d), &n);
    // A linear scan with exact strcmp, so a prefix or a longer name never matches. The result uses
    // the same mount-relative mapping as readdir.
    for (int i = 0; i < n; i++)
        if (strcmp(names[i].name, name) == 0)
            return (int32_t)(tfs_first(d) + names[i].local);
    return -1;
}
static int tfs_set_device(int16_t, uint32_t, int32_t) { return -1; }
static int32_t tfs_create(int16_t, const char *, uint32_t) {
    // Records ERR_NOSPC before failing, so any creation on this file system reports a full volume.
    kernel_error_record(ERR_NOSPC);
    return -1;
}
static int tfs_load(int16_t e) {
    open_file &f = open_file_table[e];
    // Only local 0 and 1 load as directories. Every other inode loads with kind 0, and each load
    // starts with size and position at 0.
    f.kind = tfs_local(e) <= 1 ? NODE_DIR : 0;
    f.size = 0;
    f.position = 0;
    return 0;
}
static int tfs_store(int16_t e) {
    open_file &f = open_file_table[e];
    // Clears kind, size and position on store. The walk tests check this when they expect a
    // handed-back entry to have kind 0.
    f.kind = f.size = f.position = 0;
    return 0;
}
static int32_t tfs_read(int16_t, void *, uint32_t) { return -1; }
static int32_t tfs_write(int16_t, const void *, uint32_t) { return -1; }
// The whence argument is ignored: every seek sets the position to off as given.
static int32_t tfs_seek(int16_t e, int32_t off, int) { return (int32_t)(open_file_table[e].position = (uint32_t)off); }
static int tfs_truncate(int16_t, uint32_t) { return 0; }
static int tfs_remove(int16_t, int16_t) { return -1; }
static int tfs_rename(int16_t, const char *, const char *) { return -1; }

static const fs_ops s_tfs_ops = [] {
    // The value-initialised fs_ops leaves every member not set below as null. The check and umount
    // members share tfs_volume, which always returns 0.
    fs_ops o{};
    o.init = tfs_init;
    o.check = tfs_volume;
    o.mkfs = tfs_mkfs;
    o.mount = tfs_mount;
    o.umount = tfs_volume;
    o.statvfs = tfs_statvfs;
    o.replace_inode = tfs_replace;
    o.readdir = tfs_readdir;
    o.telldir = tfs_tell;
    o.seekdir = tfs_seekdir;
    o.lookup = tfs_lookup;
    o.set_device = tfs_set_device;
    o.create = tfs_create;
    o.load_inode = tfs_load;
    o.store_inode = tfs_store;
    o.read = tfs_read;
    o.write = tfs_write;
    o.seek = tfs_seek;
    o.truncate = tfs_truncate;
    o.remove = tfs_remove;
    o.rename = tfs_rename;
    return o;
}();

// Holds a single saved slot. A second tfs_install made while one is live would save the test type
// here in place of the slot's earlier contents.
static fs_type s_saved_type;

tfs_install::tfs_install() {
    s_saved_type = fs_table[FS_KOFS];
    fs_table[FS_KOFS] = {"kofs", &s_tfs_ops};
    // The knobs are reset on each install, so a test starts with a count of 16, a mount that
    // succeeds, and a root that lists "etc".
    tfs_count = 16;
    tfs_fail = false;
    tfs_empty = false;
}

tfs_install::~tfs_install() { fs_table[FS_KOFS] = s_saved_type; }

}  // namespace korvex
