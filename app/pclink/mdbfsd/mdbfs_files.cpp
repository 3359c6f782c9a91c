// mdbfs_files.cpp - the procedures on the held file: open, read, write and create.
//
// open and create take the held object; read and write use it through the reference the PC
// got back, checked against the one the server holds. A read is capped to what one reply
// carries; a write never takes more bytes than its data item brought, nor reaches past what the
// file can hold on its volume (a gap up to there would be filled in vain).
#include <algorithm>
#include <cstring>
#include "fs/ufs/ufs.h"
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "pclink/mdbfsd/mdbfs_server_internal.h"
#include "ulib/syscalls.h"

namespace korvex {

static mdbfs_server &s = mdbfs_server_state;

// The attributes of a node's status record.
static mdbfs_attr mdbfs_attr_of(const stat_record &st) {
    return mdbfs_attr{st.inode, (int32_t)st.kind, st.size, st.mtime};
}

// The largest size a file at path can reach on its volume: the PC reaches files only on ufs
// volumes, whose files end one byte short of what their block maps address. 0 when not known.
static uint32_t mdbfs_file_end(const char *path) {
    statvfs_record v;
    if (statvfs(path, &v) < 0 || v.block_size == 0 || v.block_size > UFS_BLOCK_SIZE_MAX)
        return 0;
    return ufs_max_size_of(v.block_size) - 1;
}

// Holds a freshly opened descriptor; a file's write limit is taken from its volume.
static uint32_t mdbfs_hold_node(void *dir, int fd, const char *path, const stat_record &st) {
    uint32_t handle = mdbfs_hold(dir, fd);
    if (st.kind & NODE_FILE)
        s.held_end = mdbfs_file_end(path);
    return handle;
}

// ---------------------------------------------------------------- open
// Opens what a path names for the PC: a directory as a stream and a descriptor, anything else
// as a descriptor, read and write. Fills r and holds the object; r->status set on a failure.
static void mdbfs_open_node(const char *path, mdbfs_node_results *r) {
    stat_record st;
    if (stat(path, &st) < 0) {
        r->status = mdbfs_errno_status();
        return;  // the reference stays the call's
    }
    r->attr = mdbfs_attr_of(st);
    r->ref = mdbfs_ref{0, -1};
    DIR *dir = nullptr;
    if ((st.kind & NODE_DIR) && !(dir = opendir(path))) {
        r->status = mdbfs_errno_status();
        return;
    }
    int fd = open(path, (int)(OPEN_READ | OPEN_WRITE));
    if (fd < 0) {
        r->status = mdbfs_errno_status();
        if (dir)
            closedir(dir);
        return;
    }
    r->ref = mdbfs_ref{mdbfs_hold_node(dir, fd, path, st), fd};
    r->status = MDBFS_OK;
}

int mdbfs_open(uint8_t *out, const uint8_t *in, int length) {
    mdbfs_ref_path_args a;
    int32_t consumed;
    if (mdbfs_args(&a, sizeof a, in, length, mdbfs_ref_path_args_list, &consumed) < 0)
        return -1;
    mdbfs_node_results r{};
    r.status = mdbfs_session_check(a.handle, true);
    if (r.status != MDBFS_OK)
        return mdbfs_results(out, &r, sizeof r, mdbfs_node_results_list);
    r.ref = a.ref;
    mdbfs_reach reach = mdbfs_path_reach(a.path);
    if (reach == mdbfs_reach::refused) {  // refused before anything changes
        r.status = MDBFS_NOT_PERMITTED;
        return mdbfs_results(out, &r, sizeof r, mdbfs_node_results_list);
    }
    mdbfs_close_held();
    mdbfs_open_node(reach == mdbfs_reach::card_raw ? MDBFS_CARD_DEVICE : a.path, &r);
    return mdbfs_results(out, &r, r.status == MDBFS_OK ? consumed : (int32_t)sizeof r,
                         mdbfs_node_results_list);
}

// ---------------------------------------------------------------- read
struct __attribute__((packed)) read_args {
    uint32_t handle;
    mdbfs_ref ref;
    int32_t offset;
    uint32_t count;
};
static const mdbfs_field read_args_list[] = {MDBFS_F_U32, mdbfs_list(mdbfs_ref_list),
                                             MDBFS_F_I32, MDBFS_F_U32, MDBFS_F_END};
// Laid out as the reply has always carried it: the status after the end-of-file byte is taken
// from the next four record bytes, so it travels in the fourth byte of its item.
struct read_results {
    uint32_t count;
    mdbfs_buffer data;
    uint8_t eof;
    uint8_t pad[3];
    int32_t status;
};
static_assert(sizeof(read_results) == 20 && offsetof(read_results, eof) == 12 &&
                  offsetof(read_results, status) == 16,
              "read results");
static const mdbfs_field read_results_list[] = {MDBFS_F_U32, MDBFS_F_BUFFER, MDBFS_F_U8,
                                                MDBFS_F_I32, MDBFS_F_END};
static_assert(MDBFS_READ_MAX <= MDBFS_READ_BUFFER, "a read fits the buffer");

int mdbfs_read(uint8_t *out, const uint8_t *in, int length) {
    read_args a;
    if (mdbfs_args(&a, sizeof a, in, length, read_args_list) < 0)
        return -1;
    read_results r{};
    r.data = mdbfs_buffer{0, s.read_buf};
    r.status = mdbfs_session_check(a.handle, true);
    if (r.status == MDBFS_OK && !mdbfs_ref_is_held(a.ref, false))
        r.status = MDBFS_BAD_REF;
    if (r.status != MDBFS_OK)
        return mdbfs_results(out, &r, sizeof r, read_results_list);
    uint32_t want = std::min(a.count, (uint32_t)MDBFS_READ_MAX);
    int n = 0;  // a count of 0 reads nothing: read itself refuses it
    if (lseek(s.fd, a.offset, 0) < 0 || (want && (n = read(s.fd, s.read_buf, (int)want)) < 0)) {
        r.status = mdbfs_errno_status();
        return mdbfs_results(out, &r, sizeof r, read_results_list);
    }
    r.count = (uint32_t)n;
    r.data.length = n;
    r.eof = n == 0 || (uint32_t)n < want;
    return mdbfs_results(out, &r, 20 + n, read_results_list);
}

// ---------------------------------------------------------------- write
struct __attribute__((packed)) write_args {
    uint32_t handle;
    mdbfs_ref ref;
    int32_t offset;
    uint32_t count;
    mdbfs_buffer data;
};
static const mdbfs_field write_args_list[] = {MDBFS_F_U32, mdbfs_list(mdbfs_ref_list),
                                              MDBFS_F_I32, MDBFS_F_U32, MDBFS_F_BUFFER,
                                              MDBFS_F_END};
struct __attribute__((packed)) write_results {
    uint32_t count;
    int32_t status;
};
static const mdbfs_field write_results_list[] = {MDBFS_F_U32, MDBFS_F_I32, MDBFS_F_END};

// With write_inhibit set (the results memory in tabular mode) nothing is written and the reply
// is empty, session or not.
int mdbfs_write(uint8_t *out, const uint8_t *in, int length) {
    if (mdbfs_write_inhibited())
        return 0;
    write_args a;
    if (mdbfs_args(&a, sizeof a, in, length, write_args_list) < 0)
        return -1;
    write_results r{0, mdbfs_session_check(a.handle, true)};
    if (r.status == MDBFS_OK && !mdbfs_ref_is_held(a.ref, false))
        r.status = MDBFS_BAD_REF;
    if (r.status == MDBFS_OK && (a.data.length < 0 || a.count > (uint32_t)a.data.length))
        r.status = ERR_INVAL;  // more bytes asked than the call brought
    if (r.status == MDBFS_OK && s.held_end && a.offset >= 0 &&
        (uint64_t)a.offset + a.count > s.held_end)
        r.status = ERR_NOSPC;  // past what the file can hold: refused before a gap is filled
    if (r.status != MDBFS_OK)
        return mdbfs_results(out, &r, sizeof r, write_results_list);
    int n = -1;
    if (lseek(s.fd, a.offset, 0) < 0 || (n = write(s.fd, a.data.data, (int)a.count)) < 0)
        r.status = mdbfs_errno_status();
    else
        r.count = (uint32_t)n;
    return mdbfs_results(out, &r, sizeof r, write_results_list);
}

// ---------------------------------------------------------------- create
// A new file on the card's volume or the setup file; the raw card's name is not a file.
int mdbfs_create(uint8_t *out, const uint8_t *in, int length) {
    mdbfs_ref_path_args a;
    if (mdbfs_args(&a, sizeof a, in, length, mdbfs_ref_path_args_list) < 0)
        return -1;
    mdbfs_node_results r{};
    r.status = mdbfs_session_check(a.handle, true);
    if (r.status != MDBFS_OK)
        return mdbfs_results(out, &r, sizeof r, mdbfs_node_results_list);
    r.ref = mdbfs_ref{0, -1};
    mdbfs_reach reach = mdbfs_path_reach(a.path);
    if ((reach != mdbfs_reach::mem && reach != mdbfs_reach::setup) || mdbfs_write_inhibited()) {
        r.status = MDBFS_NOT_PERMITTED;  // refused before anything changes
        return mdbfs_results(out, &r, sizeof r, mdbfs_node_results_list);
    }
    mdbfs_close_held();
    int fd = open(a.path, (int)(OPEN_READ | OPEN_WRITE | OPEN_CREATE | OPEN_EXCL));
    stat_record st;
    if (fd < 0) {
        r.status = mdbfs_errno_status();
    } else if (stat(a.path, &st) < 0) {
        r.status = mdbfs_errno_status();
        close(fd);  // not held: nothing would ever close it
        r.ref = mdbfs_ref{0, fd};
    } else {
        r.attr = mdbfs_attr_of(st);
        mdbfs_hold_node(nullptr, fd, a.path, st);
        r.ref = mdbfs_ref{0, fd};
        r.status = MDBFS_OK;
    }
    return mdbfs_results(out, &r, sizeof r, mdbfs_node_results_list);
}

}  // namespace korvex
