// mdbfs_server.cpp - the file-access server's state, its checks, the held object and the
// dispatch of calls to the 16 procedures.
//
// The server holds at most one file or directory for the PC (a directory both as a stream and
// as a descriptor) from the open, create or mkdir that took it to the next of those. The card's
// volume on /mem is taken off and put back by the results memory's write-back
// (rec_ramdisk_flush) while the server may hold something of it: a held object taken before
// such a remount is dropped at the next call, before anything uses it, so the PC's reference
// then answers 8 instead of reaching a volume that is gone.
//
// A session that mdbfsd opens becomes mgrd's in mgrd's next tick: it stops measuring, saves the
// setup and writes the results memory back to the card, which replaces the card's volume.
// Until mgrd says it is done (mgr_pclink_ready) the calls that reach the card or the setup
// answer 10, so nothing a PC writes is replaced by that write-back; mdbfsd_main waits for it
// first, so a PC rarely sees the 10.
#include <cstring>
#include "fs/vfs.h"
#include "mgr/mgr_blocks.h"
#include "pclink/mdbfsd/mdbfs_server_internal.h"
#include "storage/records/rec_image.h"
#include "ulib/errno.h"
#include "ulib/syscalls.h"

namespace korvex {

mdbfs_server mdbfs_server_state{0, 0, nullptr, -1, 0, 0, 0, {{0, 1, 1, 1}}, -1, 0, {0, 0}, {}, 0};
static mdbfs_server &s = mdbfs_server_state;

const mdbfs_field mdbfs_version_list[] = {MDBFS_F_U8, MDBFS_F_U8, MDBFS_F_U8, MDBFS_F_U8,
                                          MDBFS_F_END};
const mdbfs_field mdbfs_ref_list[] = {MDBFS_F_U32, MDBFS_F_I32, MDBFS_F_END};
const mdbfs_field mdbfs_attr_list[] = {MDBFS_F_U32, MDBFS_F_U32, MDBFS_F_U32, MDBFS_F_U32,
                                       MDBFS_F_END};
const mdbfs_field mdbfs_node_results_list[] = {mdbfs_list(mdbfs_ref_list),
                                               mdbfs_list(mdbfs_attr_list), MDBFS_F_I32,
                                               MDBFS_F_END};
const mdbfs_field mdbfs_path_args_list[] = {MDBFS_F_U32, MDBFS_F_STRING, MDBFS_F_END};
const mdbfs_field mdbfs_ref_path_args_list[] = {MDBFS_F_U32, mdbfs_list(mdbfs_ref_list),
                                                MDBFS_F_STRING, MDBFS_F_END};
const mdbfs_field mdbfs_status_list[] = {MDBFS_F_I32, MDBFS_F_END};

int mdbfs_args(void *record, int size, const uint8_t *in, int length, const mdbfs_field *list,
               int32_t *consumed) {
    memset(record, 0, (size_t)size);
    int32_t budget = length;
    int r = mdbfs_decode_args(record, in, length, &budget, list);
    if (consumed)
        *consumed = budget;
    return r;
}

int mdbfs_results(uint8_t *out, const void *record, int32_t budget, const mdbfs_field *list) {
    return mdbfs_encode_results(out, MDBFS_PAYLOAD_MAX, record, &budget, list);
}

// ---------------------------------------------------------------- checks
bool mdbfs_handover_done() {
    if (!s.initialised || mgr_pclink_ready)
        return true;
    if (s.raise_pending)
        mdbfs_session_raise();
    return false;
}

int32_t mdbfs_session_check(uint32_t handle, bool reaches_files) {
    if (!s.handle || handle != s.handle)
        return s.initialised ? MDBFS_BAD_HANDLE : MDBFS_NO_SESSION;
    if (reaches_files && !mdbfs_handover_done())
        return MDBFS_BUSY;
    return MDBFS_OK;
}

bool mdbfs_ref_is_held(const mdbfs_ref &ref, bool directory) {
    return directory ? ref.dir == s.dir_handle : ref.fd == s.fd;
}

int32_t mdbfs_errno_status() {
    int e = errno_get();
    return e ? e : MDBFS_NO_ERRNO;
}

void mdbfs_read_flags() {
    if (s.mem_fd < 0 || lseek(s.mem_fd, MGR_ADDR_PCLINK_FLAGS, 0) < 0)
        return;
    uint8_t f[2];
    if (read(s.mem_fd, f, 2) == 2)
        memcpy(s.flags, f, 2);
}

bool mdbfs_write_inhibited() {
    mdbfs_read_flags();
    return s.flags[1] == 1;
}

// ---------------------------------------------------------------- the held object
void mdbfs_close_held() {
    if (s.dir)
        closedir((DIR *)s.dir);
    if (s.fd >= 0)
        close(s.fd);
    s.dir = nullptr;
    s.dir_handle = 0;
    s.fd = -1;
}

void mdbfs_release_held() { mdbfs_close_held(); }

uint32_t mdbfs_hold(void *dir, int fd) {
    s.dir = dir;
    s.fd = fd;
    s.held_remounts = rec_card_remounts;
    s.held_end = 0;
    s.dir_handle = 0;
    if (dir) {
        if (++s.handle_seq == 0)
            s.handle_seq = 1;
        s.dir_handle = s.handle_seq;
    }
    return s.dir_handle;
}

// A held object taken before the card's volume was last remounted is dropped unused.
static void mdbfs_drop_stale() {
    if ((s.dir || s.fd >= 0) && s.held_remounts != rec_card_remounts)
        mdbfs_close_held();
}

// ---------------------------------------------------------------- dispatch
using mdbfs_proc_fn = int (*)(uint8_t *out, const uint8_t *in, int length);

static const mdbfs_proc_fn mdbfs_procs[MDBFS_PROC_COUNT] = {
    mdbfs_ping,  mdbfs_open_session, mdbfs_check_session, mdbfs_reserved3,
    mdbfs_open,  mdbfs_read,         mdbfs_write,         mdbfs_create,
    mdbfs_remove, mdbfs_rename,      mdbfs_mkdir,         mdbfs_rmdir,
    mdbfs_readdir, mdbfs_statfs,     mdbfs_reserved14,    mdbfs_format,
};

int mdbfs_dispatch(uint8_t proc, uint8_t *out, const uint8_t *in, int length) {
    if (proc >= MDBFS_PROC_COUNT || !out || !in || length < 0 || length > MDBFS_PAYLOAD_MAX)
        return -1;
    mdbfs_drop_stale();
    return mdbfs_procs[proc](out, in, length);
}

bool mdbfs_waits_for_handover(uint8_t proc) {
    return proc >= (uint8_t)mdbfs_proc::open && proc < MDBFS_PROC_COUNT &&
           proc != (uint8_t)mdbfs_proc::reserved14;
}

int mdbfs_reserved3(uint8_t *, const uint8_t *, int) { return -1; }
int mdbfs_reserved14(uint8_t *, const uint8_t *, int) { return -1; }

// ---------------------------------------------------------------- packets
static void put_u16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

int mdbfs_packet(const uint8_t *rx, int n, uint8_t *reply) {
    if (n < 1 || rx[0] != MDBFS_KIND)
        return 0;
    uint8_t proc = n > 1 ? rx[1] : 0xFF;
    int r = -1;
    int length = n >= MDBFS_HEADER ? rx[4] | rx[5] << 8 : -1;
    if (length >= 0 && length <= n - MDBFS_HEADER) {  // the payload came in whole
        pthread_mutex_lock(&sd_image_lock);
        r = mdbfs_dispatch(proc, reply + MDBFS_HEADER, rx + MDBFS_HEADER, length);
        pthread_mutex_unlock(&sd_image_lock);
    }
    memset(reply, 0, MDBFS_HEADER);
    reply[0] = MDBFS_KIND;
    reply[1] = proc;
    put_u16(reply + 4, r < 0 ? MDBFS_FAILED : (uint16_t)r);
    return r < 0 ? MDBFS_HEADER - 1 : MDBFS_HEADER + r;
}

}  // namespace korvex
