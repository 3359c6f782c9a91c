// dev_test_util.cpp - the test device and the short names of the device calls.
#include "dev_test_util.h"
#include <cstring>
#include "fs/vfs.h"
#include "kernel/fd.h"
#include "kernel/process.h"
#include "kernel/sync.h"
#include "ulib/devpath.h"

namespace korvex {

// Implements the test device: one set of t_ callbacks built by tdev_make into a character and a
// block descriptor that differ only in kind and name, all keeping their state in the global tdev.
// tdev_rows swaps those descriptors into their table rows for the fixture's life and restores the
// old rows after. Reads and writes pass through note_context, which records the running task and
// whether it held kernel_lock and can add a delay. dev_run stores the test body in s_fn, runs it
// under vfs_run after making the device nodes, and the d helpers forward to the devpath calls.
tdev_state tdev;

static void note_context() {
    kernel_task *t = kernel_current_task();
    tdev.ran_in = t;
    // The |= keeps the flag set once any call ran under the lock, until the fixture resets tdev;
    // the t check covers no current task.
    tdev.ran_under_kernel_lock |= t && kernel_lock.owner == t->thread;
    if (tdev.delay)
        cyg_thread_delay(tdev.delay);
}

static int t_load(int) { return 0; }
static int t_open(int16_t e, uint32_t) {
    tdev.entry = e;
    return 0;
}
static int t_close(int16_t e) {
    tdev.closes++;
    const open_file &f = open_file_table[e];
    tdev.close_counts += std::to_string(f.readers) + "/" + std::to_string(f.writers) + " ";
    return 0;
}
// -1 reports not ready while no input is queued.
static int t_read_ready(int16_t, open_file *) { return tdev.input.empty() ? -1 : 0; }
// Reports busy write_pending times: with 2 it returns 2, then 1, then 0 for ready.
static int t_write_ready(int16_t, open_file *) { return tdev.write_pending > 0 ? tdev.write_pending-- : 0; }

static int32_t t_read(int16_t, void *buf, int32_t count) {
    note_context();
    // Delivers at most count bytes: input "late" and count 2 gives "la", leaving "te".
    int32_t n = (int32_t)tdev.input.size() < count ? (int32_t)tdev.input.size() : count;
    memcpy(buf, tdev.input.data(), (size_t)n);
    tdev.input.erase(0, (size_t)n);
    return n;
}

static int32_t t_write(int16_t e, const void *buf, int32_t count) {
    note_context();
    // A non-zero write_answer is returned in place of the count and nothing is kept in output.
    if (tdev.write_answer)
        return tdev.write_answer;
    tdev.output.append((const char *)buf, (size_t)count);
    // Wakes the writer recorded in the entry, as a driver's deferred routine would.
    if (tdev.post_on_write)
        dev_wake(open_file_table[e].writer);
    return count;
}

static int32_t t_seek(int16_t e, int32_t offset, int whence) {
    tdev.seeks++;
    tdev.ran_under_kernel_lock |= kernel_lock.owner == kernel_current_task()->thread;
    open_file &f = open_file_table[e];
    // whence 0 sets the position; any other value adds to it, so position 10 with offset -3 gives
    // 7.
    f.position = (uint32_t)(whence == 0 ? offset : (int32_t)f.position + offset);
    return (int32_t)f.position;
}

static int t_ioctl(int16_t, uint32_t request, intptr_t *) {
    tdev.ioctls++;
    tdev.last_request = request;
    if (request == DEV_LINK)
        return tdev.link_answer;
    if (request == DEV_UNLINK)
        return tdev.unlink_answer;
    // Other requests get 5 so tests can tell the request reached the driver.
    return 5;
}

static device_desc tdev_make(uint32_t kind, const char *name) {
    device_desc d{};
    d.name = name;
    d.kind = kind;
    d.load = t_load;
    d.open = t_open;
    d.close = t_close;
    d.read_ready = t_read_ready;
    d.write_ready = t_write_ready;
    d.read = t_read;
    d.write = t_write;
    d.seek = t_seek;
    d.ioctl = t_ioctl;
    return d;
}

// The name ends in a NUL with nothing after it, so device_driver_name gives an empty driver name.
const device_desc tdev_char_desc = tdev_make(NODE_CHAR, "tchar\0");
const device_desc tdev_block_desc = tdev_make(NODE_BLOCK, "tblock\0");

tdev_rows::tdev_rows() {
    // The previous rows are kept so the destructor can restore them.
    saved[0] = device_table[TDEV_CHAR_ROW];
    saved[1] = device_table[TDEV_BLOCK_ROW];
    device_table[TDEV_CHAR_ROW] = &tdev_char_desc;
    device_table[TDEV_BLOCK_ROW] = &tdev_block_desc;
}

tdev_rows::~tdev_rows() {
    device_table[TDEV_CHAR_ROW] = saved[0];
    device_table[TDEV_BLOCK_ROW] = saved[1];
}

// Holds the body for the captureless lambda given to vfs_run.
static void (*s_fn)();

// The node of a test device row, unless the start-up made it already.
static void tdev_node(const char *path, uint32_t kind, int row) {
    stat_record s;
    // Only a failed stat makes the node, so a node already made by start-up is left as it is.
    if (vfs_stat(path, &s) < 0) {
        ASSERT_EQ(vfs_mknod(path, kind, row), 0) << path;
    }
}

void dev_run(void (*fn)()) {
    s_fn = fn;
    vfs_run([] {
        tdev_node("/dev/tchar", NODE_CHAR, TDEV_CHAR_ROW);
        tdev_node("/dev/tblock", NODE_BLOCK, TDEV_BLOCK_ROW);
        // Clears any error left by the stat or mknod so the body starts with none.
        err_clear();
        s_fn();
    });
}

void tdev_input(const std::string &data) {
    tdev.input += data;
    // An entry of -1, before any open, gives no entry, so the input is only queued.
    if (open_file *e = vfs_entry(tdev.entry))
        dev_wake(e->reader);
}

int dopen(const char *path, int flags) { return devpath_open(path, flags, 0); }
int dclose(int fd) { return devpath_close(fd); }
int dread(int fd, void *buf, int count) { return devpath_read(fd, buf, count); }
int dwrite(int fd, const void *buf, int count) { return devpath_write(fd, buf, count); }
int dwrite(int fd, const std::string &s) { return devpath_write(fd, s.data(), (int)s.size()); }
int dlseek(int fd, int offset, int whence) { return devpath_lseek(fd, offset, whence); }

int dioctl(int fd, int request, intptr_t arg0, intptr_t arg1) {
    // The two arguments are passed to the driver as a two-word array.
    intptr_t words[2] = {arg0, arg1};
    return devpath_ioctl(fd, request, words);
}

// Maps the calling process's descriptor to its index in the global open_file_table.
open_file &entry_of(int fd) { return open_file_table[kernel_fd_entry(getpid(), fd)]; }

uint32_t now() { return (uint32_t)cyg_current_time(); }

}  // namespace korvex
