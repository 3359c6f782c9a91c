// mdbfs_server_internal.h - what the procedure files share: the descriptor lists' pieces,
// the records of the open reference and attributes, the session and reference checks, the
// held object and the confinement of paths.
#pragma once
#include <cstdint>
#include "pclink/mdbfsd/mdbfs.h"

namespace korvex {

// ---------------------------------------------------------------- list pieces
constexpr mdbfs_field MDBFS_F_U8{MDBFS_U8, 0, 1, nullptr, 0};
constexpr mdbfs_field MDBFS_F_U32{MDBFS_U32, 0, 4, nullptr, 0};
constexpr mdbfs_field MDBFS_F_I32{MDBFS_I32, 0, 4, nullptr, 0};
constexpr mdbfs_field MDBFS_F_STRING{MDBFS_STRING, 0, 4, nullptr, 0};
constexpr mdbfs_field MDBFS_F_BUFFER{MDBFS_BUFFER, 0, 8, nullptr, 0};
constexpr mdbfs_field MDBFS_F_END{MDBFS_END, 0, 0, nullptr, 0};
constexpr mdbfs_field mdbfs_list(const mdbfs_field *nested) {
    return mdbfs_field{MDBFS_LIST, 0, 0, nested, 0};
}
extern const mdbfs_field mdbfs_version_list[];
extern const mdbfs_field mdbfs_ref_list[];
extern const mdbfs_field mdbfs_attr_list[];

// ---------------------------------------------------------------- shared records
struct __attribute__((packed)) mdbfs_ref {
    uint32_t dir;   // directory handle, 0 none
    int32_t fd;     // descriptor, -1 none
};
struct __attribute__((packed)) mdbfs_attr {
    uint32_t inode;
    int32_t kind;
    uint32_t size;
    uint32_t mtime;
};
static_assert(sizeof(mdbfs_ref) == 8 && sizeof(mdbfs_attr) == 16, "sub-records");

// Result record of open, create and mkdir.
struct __attribute__((packed)) mdbfs_node_results {
    mdbfs_ref ref;
    mdbfs_attr attr;
    int32_t status;
};
static_assert(sizeof(mdbfs_node_results) == 28, "node results");
extern const mdbfs_field mdbfs_node_results_list[];

// Argument record of the calls that take a handle and one path (remove, rmdir, statfs).
struct __attribute__((packed)) mdbfs_path_args {
    uint32_t handle;
    const char *path;
};
extern const mdbfs_field mdbfs_path_args_list[];
// Argument record of open, create and mkdir.
struct __attribute__((packed)) mdbfs_ref_path_args {
    uint32_t handle;
    mdbfs_ref ref;
    const char *path;
};
extern const mdbfs_field mdbfs_ref_path_args_list[];
extern const mdbfs_field mdbfs_status_list[];

// ---------------------------------------------------------------- coding a procedure
// Decodes the call's arguments into a zero-filled record. -1 when they cannot be decoded.
int mdbfs_args(void *record, int size, const uint8_t *in, int length, const mdbfs_field *list,
               int32_t *consumed = nullptr);
// Encodes results with the whole record (or `budget` record bytes) as budget: the result
// length or -1.
int mdbfs_results(uint8_t *out, const void *record, int32_t budget, const mdbfs_field *list);

// ---------------------------------------------------------------- checks and the held object
// The session check of procedures 2 and 4-15: 0, or the status 18 or 19. For a procedure that
// reaches the card or the setup also 10 while mgrd has not taken the session over yet.
int32_t mdbfs_session_check(uint32_t handle, bool reaches_files);
// The reference check of read, write (the descriptor) and readdir (the directory handle).
bool mdbfs_ref_is_held(const mdbfs_ref &ref, bool directory);
// Closes the held directory stream and descriptor and marks both as none.
void mdbfs_close_held();
// Takes a freshly opened object as the held one; its directory handle (0 without a stream).
uint32_t mdbfs_hold(void *dir, int fd);
// The failed call's status: the task's error number, or 17 when there is none.
int32_t mdbfs_errno_status();
// Reads pclink_flags into the server's copy when "/dev/mem" is open.
void mdbfs_read_flags();
bool mdbfs_write_inhibited();
// Raises session_active (the single byte); raise_pending stays 1 while the block is not there.
void mdbfs_session_raise();

// What a path names for the PC; `refused` when it is outside what the PC may reach or not
// well formed (relative, ".", "..", empty components, control bytes, too long).
enum class mdbfs_reach { refused, mem, card_raw, setup };
mdbfs_reach mdbfs_path_reach(const char *path);
constexpr const char *MDBFS_CARD_NAME = "/dev/sdcard0";  // the card's raw device for the PC
constexpr const char *MDBFS_CARD_DEVICE = "/dev/hd/sd0";
constexpr const char *MDBFS_MOUNT = "/mem";

// ---------------------------------------------------------------- the procedures
int mdbfs_ping(uint8_t *out, const uint8_t *in, int length);
int mdbfs_open_session(uint8_t *out, const uint8_t *in, int length);
int mdbfs_check_session(uint8_t *out, const uint8_t *in, int length);
int mdbfs_reserved3(uint8_t *out, const uint8_t *in, int length);
int mdbfs_open(uint8_t *out, const uint8_t *in, int length);
int mdbfs_read(uint8_t *out, const uint8_t *in, int length);
int mdbfs_write(uint8_t *out, const uint8_t *in, int length);
int mdbfs_create(uint8_t *out, const uint8_t *in, int length);
int mdbfs_remove(uint8_t *out, const uint8_t *in, int length);
int mdbfs_rename(uint8_t *out, const uint8_t *in, int length);
int mdbfs_mkdir(uint8_t *out, const uint8_t *in, int length);
int mdbfs_rmdir(uint8_t *out, const uint8_t *in, int length);
int mdbfs_readdir(uint8_t *out, const uint8_t *in, int length);
int mdbfs_statfs(uint8_t *out, const uint8_t *in, int length);
int mdbfs_reserved14(uint8_t *out, const uint8_t *in, int length);
int mdbfs_format(uint8_t *out, const uint8_t *in, int length);

}  // namespace korvex
