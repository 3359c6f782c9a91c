// mdbfs_session.cpp - the procedures that need no open reference: ping, open session and
// check session.
#include <cstring>
#include "fs/vfs.h"
#include "mgr/mgr_blocks.h"
#include "pclink/mdbfsd/mdbfs_server_internal.h"
#include "ulib/syscalls.h"

namespace korvex {

static mdbfs_server &s = mdbfs_server_state;

// ---------------------------------------------------------------- ping
static const mdbfs_field ping_args_list[] = {MDBFS_F_U32, MDBFS_F_END};

// The result takes as many bytes as the call's argument: 8 for a complete call, none without.
int mdbfs_ping(uint8_t *out, const uint8_t *in, int length) {
    uint32_t value;
    int32_t consumed;
    if (mdbfs_args(&value, sizeof value, in, length, ping_args_list, &consumed) < 0)
        return -1;
    int32_t zero = 0;
    return mdbfs_results(out, &zero, consumed, mdbfs_status_list);
}

// ---------------------------------------------------------------- open session
struct __attribute__((packed)) session_args {
    const char *name;  // not used
    mdbfs_version client;
};
static const mdbfs_field session_args_list[] = {MDBFS_F_STRING, mdbfs_list(mdbfs_version_list),
                                                MDBFS_F_END};
struct __attribute__((packed)) session_results {
    uint32_t handle;
    mdbfs_version server;
    int32_t status;
};
static_assert(sizeof(session_args) == 8 && sizeof(session_results) == 12, "session records");
static const mdbfs_field session_results_list[] = {
    MDBFS_F_U32, mdbfs_list(mdbfs_version_list), MDBFS_F_I32, MDBFS_F_END};

// Raises session_active, written alone so that write_inhibit stays as mgrd holds it. A session
// that starts now (none was open) is mgrd's only once mgrd says so. Until mgrd has defined its
// shared blocks (it loads the results memory first) the write fails and is made again later.
void mdbfs_session_raise() {
    if (s.mem_fd < 0)
        s.mem_fd = open("/dev/mem", (int)(OPEN_READ | OPEN_WRITE | OPEN_NONBLOCK));
    if (!s.raise_pending) {
        mdbfs_read_flags();
        if (!s.flags[0])
            mgr_pclink_ready = 0;
    }
    uint8_t one = 1;
    bool raised = s.mem_fd >= 0 && lseek(s.mem_fd, MGR_ADDR_PCLINK_FLAGS, 0) >= 0 &&
                  write(s.mem_fd, &one, 1) == 1;
    if (raised)
        s.flags[0] = 1;
    s.raise_pending = !raised;
}

int mdbfs_open_session(uint8_t *out, const uint8_t *in, int length) {
    session_args a;
    if (mdbfs_args(&a, sizeof a, in, length, session_args_list) < 0)
        return -1;
    if (!s.initialised) {
        s.initialised = 1;
        s.version = mdbfs_version{{0, 1, 1, 1}};
    }
    mdbfs_close_held();
    session_results r{0, s.version, MDBFS_BAD_VERSION};
    if (memcmp(a.client.b, s.version.b, 3) == 0) {
        uint32_t now = (uint32_t)time(nullptr);
        s.handle = now ? now : 1;  // 0 never passes the session check
        r.handle = s.handle;
        r.status = MDBFS_OK;
        mdbfs_session_raise();
        mdbfs_set_line_timeout(40);
    }
    return mdbfs_results(out, &r, sizeof r, session_results_list);
}

// ---------------------------------------------------------------- check session
struct __attribute__((packed)) check_args {
    uint32_t handle;
    mdbfs_ref ref;  // not used
};
static const mdbfs_field check_args_list[] = {MDBFS_F_U32, mdbfs_list(mdbfs_ref_list),
                                              MDBFS_F_END};
struct __attribute__((packed)) check_results {
    mdbfs_attr attr;
    int32_t status;
};
static const mdbfs_field check_results_list[] = {mdbfs_list(mdbfs_attr_list), MDBFS_F_I32,
                                                 MDBFS_F_END};

int mdbfs_check_session(uint8_t *out, const uint8_t *in, int length) {
    check_args a;
    int32_t consumed;
    if (mdbfs_args(&a, sizeof a, in, length, check_args_list, &consumed) < 0)
        return -1;
    check_results r{};
    r.status = mdbfs_session_check(a.handle, false);
    return mdbfs_results(out, &r, r.status == MDBFS_OK ? consumed : (int32_t)sizeof r,
                         check_results_list);
}

}  // namespace korvex
