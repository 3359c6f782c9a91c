// mdbfs_tree.cpp - the procedures on names and volumes: remove, rename, mkdir, rmdir,
// readdir, statfs and format.
//
// Every one that changes something answers 64 while mgrd inhibits writes (the results memory
// in tabular mode), as write writes nothing then.
#include <cstring>
#include "drivers/sd/dev_sd.h"
#include "fs/vfs.h"
#include "pclink/mdbfsd/mdbfs_server_internal.h"
#include "ulib/errno.h"
#include "ulib/syscalls.h"

namespace korvex {

// The alias shares the server state with the other procedure files. Its s.dir is the held
// directory stream that mkdir sets and readdir reads.
static mdbfs_server &s = mdbfs_server_state;

// The status of a call that changes the path: 0 when it may go on.
static int32_t mdbfs_change_check(uint32_t handle, const char *path, bool setup_too) {
    // Passing true lets the session check also answer 10 while mgrd has not yet taken a new
    // session over. Any other status ends the check before the path is looked at.
    int32_t status = mdbfs_session_check(handle, true);
    if (status != MDBFS_OK)
        return status;
    mdbfs_reach reach = mdbfs_path_reach(path);
    // Only paths under the card's volume always pass. Setup paths pass only when setup_too is set,
    // so remove may delete a setup path while rmdir and rename refuse it. Inhibited writes refuse
    // even allowed paths.
    bool allowed = reach == mdbfs_reach::mem || (setup_too && reach == mdbfs_reach::setup);
    return allowed && !mdbfs_write_inhibited() ? MDBFS_OK : MDBFS_NOT_PERMITTED;
}

// Replies with the status alone, using its full four bytes as budget.
static int mdbfs_status_reply(uint8_t *out, int32_t status) {
    return mdbfs_results(out, &status, sizeof status, mdbfs_status_list);
}

// ---------------------------------------------------------------- remove, rmdir, rename
int mdbfs_remove(uint8_t *out, const uint8_t *in, int length) {
    mdbfs_path_args a;
    if (mdbfs_args(&a, sizeof a, in, length, mdbfs_path_args_list) < 0)
        return -1;
    int32_t status = mdbfs_change_check(a.handle, a.path, true);
    // A failing remove answers the task's error number, or 17 when there is none.
    if (status == MDBFS_OK && remove(a.path) < 0)
        status = mdbfs_errno_status();
    return mdbfs_status_reply(out, status);
}

int mdbfs_rmdir(uint8_t *out, const uint8_t *in, int length) {
    mdbfs_path_args a;
    if (mdbfs_args(&a, sizeof a, in, length, mdbfs_path_args_list) < 0)
        return -1;
    int32_t status = mdbfs_change_check(a.handle, a.path, false);
    if (status == MDBFS_OK && rmdir(a.path) < 0)
        status = mdbfs_errno_status();
    return mdbfs_status_reply(out, status);
}

struct __attribute__((packed)) rename_args {
    uint32_t handle;
    const char *from, *to;
};
static const mdbfs_field rename_args_list[] = {MDBFS_F_U32, MDBFS_F_STRING, MDBFS_F_STRING,
                                               MDBFS_F_END};

// Both names on the card's volume.
int mdbfs_rename(uint8_t *out, const uint8_t *in, int length) {
    rename_args a;
    if (mdbfs_args(&a, sizeof a, in, length, rename_args_list) < 0)
        return -1;
    int32_t status = mdbfs_change_check(a.handle, a.from, false);
    // The target is checked only after the source passes. Both must reach mem, so a rename can
    // neither move a file out of the card's volume nor onto a setup path.
    if (status == MDBFS_OK && mdbfs_path_reach(a.to) != mdbfs_reach::mem)
        status = MDBFS_NOT_PERMITTED;
    if (status == MDBFS_OK && rename(a.from, a.to) < 0)
        status = mdbfs_errno_status();
    return mdbfs_status_reply(out, status);
}

// ---------------------------------------------------------------- mkdir
// The new directory becomes the held object; its attributes are sent as zeros.
int mdbfs_mkdir(uint8_t *out, const uint8_t *in, int length) {
    mdbfs_ref_path_args a;
    if (mdbfs_args(&a, sizeof a, in, length, mdbfs_ref_path_args_list) < 0)
        return -1;
    // Zero-filling means every refused or failed call sends a zero reference and zero attributes.
    mdbfs_node_results r{};
    r.status = mdbfs_change_check(a.handle, a.path, false);
    stat_record st;
    // stat only confirms that the new directory can be looked up; its record is not sent.
    if (r.status == MDBFS_OK && (mkdir(a.path, 0) < 0 || stat(a.path, &st) < 0))
        r.status = mdbfs_errno_status();
    if (r.status != MDBFS_OK)
        return mdbfs_results(out, &r, sizeof r, mdbfs_node_results_list);
    // The old held object is closed only once the directory exists, so a refused mkdir keeps the
    // previous one.
    mdbfs_close_held();
    // The reference is set to none first, so a failure below sends {0, -1}.
    r.ref = mdbfs_ref{0, -1};
    DIR *dir = opendir(a.path);
    // The descriptor is opened only when the stream opened. If either fails, the stream is closed
    // and nothing is held.
    int fd = dir ? open(a.path, (int)(OPEN_READ | OPEN_WRITE)) : -1;
    if (fd < 0) {
        r.status = mdbfs_errno_status();
        if (dir)
            closedir(dir);
    } else {
        // The reference carries the handle from mdbfs_hold and the descriptor, which readdir later
        // compares with the held object.
        r.ref = mdbfs_ref{mdbfs_hold(dir, fd), fd};
    }
    return mdbfs_results(out, &r, sizeof r, mdbfs_node_results_list);
}

// ---------------------------------------------------------------- readdir
constexpr int MDBFS_DIR_NODES = 11;  // the most entries one reply lists
// Example: list_bytes 40 allows 40 / 12 = 3 entries; list_bytes 1000 gives 83, which is capped at
// 11.
constexpr int MDBFS_NODE_BYTES = 12; // what an entry counts for in the list bytes

struct mdbfs_dirent {
    uint32_t inode;
    const char *name;
    mdbfs_dirent *next;
};
// The sum holds only where pointers take four bytes.
static_assert(sizeof(mdbfs_dirent) == MDBFS_NODE_BYTES, "one node of the list");
extern const mdbfs_field mdbfs_dirent_list[];
// The list names itself through next, so the encoder follows the chain node after node.
const mdbfs_field mdbfs_dirent_list[] = {MDBFS_F_U32, MDBFS_F_STRING,
                                         mdbfs_field{MDBFS_LIST, 0, 0, mdbfs_dirent_list, 1},
                                         MDBFS_F_END};

struct __attribute__((packed)) readdir_args {
    uint32_t handle;
    mdbfs_ref ref;
    int32_t position;
    uint32_t list_bytes;
};
static const mdbfs_field readdir_args_list[] = {MDBFS_F_U32, mdbfs_list(mdbfs_ref_list),
                                                MDBFS_F_I32, MDBFS_F_U32, MDBFS_F_END};
// As read's results: the status after the end byte travels in the fourth byte of its item.
struct readdir_results {
    mdbfs_dirent *list;
    int32_t position;
    uint8_t end;
    uint8_t pad[3];
    int32_t status;
};
static_assert(sizeof(readdir_results) == 16 && offsetof(readdir_results, end) == 8 &&
                  offsetof(readdir_results, status) == 12,
              "readdir results");
static const mdbfs_field readdir_results_list[] = {
    mdbfs_field{MDBFS_LIST, 0, 0, mdbfs_dirent_list, 1}, MDBFS_F_I32, MDBFS_F_U8, MDBFS_F_I32,
    MDBFS_F_END};

struct mdbfs_dir_area {
    mdbfs_dirent node[MDBFS_DIR_NODES];
    char name[MDBFS_DIR_NODES][sizeof(vfs_dirent::name) + 1];
};
// One static area serves every readdir. The chain in the results points into it and stays valid
// until the next call clears it.
static mdbfs_dir_area s_area;

// Reads up to `allowance` entries from the held stream into the node area. The node count.
static int mdbfs_dir_collect(int allowance, readdir_results *r) {
    DIR *dir = (DIR *)s.dir;
    vfs_dirent e;
    int n = 0;
    // link always addresses the slot to fill next, so entries chain in read order. An empty stream
    // leaves list null.
    mdbfs_dirent **link = &r->list;
    while (n < allowance) {
        if (!readdir(dir, &e)) {
            // Stopping at the allowance leaves end at 0, so the PC asks again from the returned
            // position.
            r->end = 1;
            break;
        }
        // Copying the whole name field and terminating it after the field ends even a name that
        // fills the field.
        memcpy(s_area.name[n], e.name, sizeof e.name);
        s_area.name[n][sizeof e.name] = '\0';
        s_area.node[n] = mdbfs_dirent{e.inode, s_area.name[n], nullptr};
        *link = &s_area.node[n];
        link = &s_area.node[n].next;
        n++;
    }
    return n;
}

int mdbfs_readdir(uint8_t *out, const uint8_t *in, int length) {
    readdir_args a;
    if (mdbfs_args(&a, sizeof a, in, length, readdir_args_list) < 0)
        return -1;
    readdir_results r{};
    r.status = mdbfs_session_check(a.handle, true);
    // The call is refused with BAD_REF when no stream is held or the reference does not name the
    // held directory handle.
    if (r.status == MDBFS_OK && (!s.dir || !mdbfs_ref_is_held(a.ref, true)))
        r.status = MDBFS_BAD_REF;
    if (r.status != MDBFS_OK)
        return mdbfs_results(out, &r, 16, readdir_results_list);
    uint32_t allowance = a.list_bytes / MDBFS_NODE_BYTES;
    if (allowance > (uint32_t)MDBFS_DIR_NODES)
        allowance = MDBFS_DIR_NODES;
    // Clearing the area drops the previous call's nodes and names.
    memset(&s_area, 0, sizeof s_area);
    // The PC's position is applied to the held stream. telldir's result below is sent back so the
    // next call continues after the last entry listed.
    seekdir((DIR *)s.dir, a.position);
    int n = mdbfs_dir_collect((int)allowance, &r);
    r.position = (int32_t)telldir((DIR *)s.dir);
    // The status is the error number as it stands after the reads. It is not replaced by 17 as
    // mdbfs_errno_status would do.
    r.status = errno_get();
    // Example: three entries give a budget of 12 * 3 + 16 = 52 bytes.
    return mdbfs_results(out, &r, MDBFS_NODE_BYTES * n + 16, readdir_results_list);
}

// ---------------------------------------------------------------- statfs
struct __attribute__((packed)) statfs_results {
    uint32_t blocks, block_size, free_blocks, name_max;
    int32_t status;
};
static const mdbfs_field statfs_results_list[] = {MDBFS_F_U32, MDBFS_F_U32, MDBFS_F_U32,
                                                  MDBFS_F_U32, MDBFS_F_I32, MDBFS_F_END};

int mdbfs_statfs(uint8_t *out, const uint8_t *in, int length) {
    mdbfs_path_args a;
    if (mdbfs_args(&a, sizeof a, in, length, mdbfs_path_args_list) < 0)
        return -1;
    statfs_results r{};
    r.status = mdbfs_session_check(a.handle, true);
    // Only paths on the card's volume may be asked about; setup and raw card paths are refused.
    if (r.status == MDBFS_OK && mdbfs_path_reach(a.path) != mdbfs_reach::mem)
        r.status = MDBFS_NOT_PERMITTED;
    stat_record st;
    // A failed stat is also answered as NOT_DIR, not with its error number.
    if (r.status == MDBFS_OK && (stat(a.path, &st) < 0 || !(st.kind & NODE_DIR)))
        r.status = MDBFS_NOT_DIR;
    statvfs_record v;
    if (r.status == MDBFS_OK) {
        if (statvfs(a.path, &v) < 0)
            r.status = mdbfs_errno_status();
        else
            r = statfs_results{v.blocks, v.block_size, v.free_blocks, v.name_max, MDBFS_OK};
    }
    return mdbfs_results(out, &r, sizeof r, statfs_results_list);
}

// ---------------------------------------------------------------- format
struct __attribute__((packed)) format_args {
    uint32_t handle;
    mdbfs_ref ref;       // not used
    uint32_t value[3];   // not used
};
static const mdbfs_field format_args_list[] = {MDBFS_F_U32, mdbfs_list(mdbfs_ref_list),
                                               MDBFS_F_U32, MDBFS_F_U32, MDBFS_F_U32,
                                               MDBFS_F_END};

// Makes the card's volume again and mounts it on /mem. What the server held of the old volume
// is closed first, so that nothing of it outlives the volume.
int mdbfs_format(uint8_t *out, const uint8_t *in, int length) {
    format_args a;
    if (mdbfs_args(&a, sizeof a, in, length, format_args_list) < 0)
        return -1;
    // format checks no path, only the session and the write inhibition.
    int32_t status = mdbfs_session_check(a.handle, true);
    if (status == MDBFS_OK && mdbfs_write_inhibited())
        status = MDBFS_NOT_PERMITTED;
    if (status != MDBFS_OK)
        return mdbfs_status_reply(out, status);
    mdbfs_close_held();
    // The unmount's result is ignored, so a volume that is not mounted does not stop the format.
    umount(MDBFS_MOUNT);
    uint32_t size = 0;
    // The card is opened only to ask its size through SD_GET_SIZE, and it is closed before mkfs
    // writes to the device.
    int card = open(MDBFS_CARD_DEVICE, (int)OPEN_READ);
    if (card < 0 || ioctl(card, (int)SD_GET_SIZE, &size) < 0) {
        status = mdbfs_errno_status();
        if (card >= 0)
            close(card);
        return mdbfs_status_reply(out, status);
    }
    close(card);
    // The card's size is the last parameter, so the new volume fills the card as reported.
    mkfs_params p{12000, 16384, 256, size};
    // mount runs only after mkfs succeeds. When either fails, /mem stays unmounted and the error
    // number is answered.
    if (mkfs(FS_UFSX, MDBFS_CARD_DEVICE, &p) < 0 || mount(FS_UFSX, MDBFS_CARD_DEVICE, MDBFS_MOUNT) < 0)
        status = mdbfs_errno_status();
    return mdbfs_status_reply(out, status);
}

}  // namespace korvex
