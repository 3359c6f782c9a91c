// mdbfs.h - the PC link's file-access protocol: packets, item coding, the procedures and the
// server that mdbfsd runs them in.
//
// A call is one SLIP packet: a 12-byte header (kind 1, procedure number, payload length at
// bytes 4-5) and its arguments as items; the reply has the same header with the result length
// (0xFFFF when the call failed as a whole) and the results as items. An item is a u32
// little-endian length L and L data bytes; a descriptor list (mdbfs_field) names a record's
// fields in order and drives both directions.
//
// What a PC reaches is confined: the card's volume under /mem, the card's raw device as
// "/dev/sdcard0" and the setup file "/etc/.setup"; every other path answers 64. Lengths are
// checked against the bytes that came in and the room a reply has, so that no call reads
// outside its packet and no reply is longer than 1980 bytes.
//
// Every procedure runs in mdbfsd's one thread with sd_image_lock held by the caller.
#pragma once
#include <cstddef>
#include <cstdint>

namespace korvex {

// ---------------------------------------------------------------- packets
constexpr int MDBFS_PACKET_MAX = 1980;   // bytes of a packet, either way
constexpr int MDBFS_HEADER = 12;
constexpr int MDBFS_PAYLOAD_MAX = MDBFS_PACKET_MAX - MDBFS_HEADER;
constexpr uint8_t MDBFS_KIND = 1;        // first byte of a file-access packet
constexpr uint16_t MDBFS_FAILED = 0xFFFF;  // reply length of a call that failed as a whole
constexpr int MDBFS_READ_BUFFER = 2048;
// The most data bytes one read reply carries: its four items in 1968 payload bytes.
constexpr int MDBFS_READ_MAX = 1939;

enum class mdbfs_proc : uint8_t {
    ping = 0, open_session = 1, check_session = 2, reserved3 = 3, open = 4, read = 5,
    write = 6, create = 7, remove = 8, rename = 9, mkdir = 10, rmdir = 11, readdir = 12,
    statfs = 13, reserved14 = 14, format = 15,
};
constexpr int MDBFS_PROC_COUNT = 16;

// ---------------------------------------------------------------- statuses
constexpr int32_t MDBFS_OK = 0;
constexpr int32_t MDBFS_NO_ERRNO = 17;       // a call failed without an error number
constexpr int32_t MDBFS_BAD_REF = 8;         // not the reference the server holds
constexpr int32_t MDBFS_BAD_HANDLE = 18;     // after at least one open session
constexpr int32_t MDBFS_NO_SESSION = 19;     // no open session since start
constexpr int32_t MDBFS_BAD_VERSION = 23;
constexpr int32_t MDBFS_NOT_DIR = -56;       // statfs of a path that is no directory
constexpr int32_t MDBFS_NOT_PERMITTED = 64;  // outside what a PC may reach, or writes refused
constexpr int32_t MDBFS_BUSY = 10;           // the session's start is not over yet: retry

// ---------------------------------------------------------------- item coding
// Field types of a descriptor list.
constexpr uint8_t MDBFS_END = 0, MDBFS_U8 = 1, MDBFS_U32 = 3, MDBFS_I32 = 6, MDBFS_STRING = 8,
                  MDBFS_BUFFER = 9, MDBFS_SKIP = 10, MDBFS_LIST = 11;

struct mdbfs_field {
    uint8_t type;                // 0 ends the list
    uint8_t zero;
    uint16_t size;               // bytes of the field in the record
    const mdbfs_field *nested;   // MDBFS_LIST: the nested list
    uint32_t indirect;           // 1: the record holds a pointer to a record of the nested list
};

// A counted buffer field: 8 bytes in a record.
struct __attribute__((packed)) mdbfs_buffer {
    int32_t length;
    const uint8_t *data;
};
static_assert(sizeof(void *) == 4, "records hold 4-byte pointers, as on the instrument");
static_assert(sizeof(mdbfs_buffer) == 8, "a buffer field");

// Fills the argument record from the items at in (in_bytes of them), following the list.
// *budget: on entry the record bytes wanted, on return the packet bytes consumed. Decoding
// stops when the budget is reached or the packet's bytes are used up (fields not reached keep
// their value). The record bytes produced, or -1: a null in, a scalar item longer than 4, an
// item running past the packet, a string without its NUL inside its item, an indirect or
// unknown field. A null record produces nothing and sets *budget to 0.
int mdbfs_decode_args(void *record, const uint8_t *in, int32_t in_bytes, int32_t *budget,
                      const mdbfs_field *list);
// Writes the items of the result record to out (out_room bytes there), following the list.
// *budget: on entry the record bytes to encode, on return those consumed. The packet bytes
// written, or -1: a null out, a buffer with a null data pointer, an unknown field, or items
// that do not fit out_room. A null record writes nothing and sets *budget to 0.
int mdbfs_encode_results(uint8_t *out, int32_t out_room, const void *record, int32_t *budget,
                         const mdbfs_field *list);

// ---------------------------------------------------------------- the server
struct mdbfs_version {
    uint8_t b[4];
};

struct mdbfs_server {
    uint32_t initialised;   // 1 from the first open session on
    uint32_t dir_handle;    // the held directory stream's handle given to the PC, 0 none
    void *dir;              // the held directory stream
    int32_t fd;             // the held descriptor, -1 none
    uint32_t held_remounts; // rec_card_remounts when the held object was taken
    uint32_t handle;        // session handle, 0 before the first open session
    uint32_t handle_seq;    // the last directory handle given out
    mdbfs_version version;
    int mem_fd;             // "/dev/mem", opened by the first open session
    uint8_t raise_pending;  // 1: session_active could not be written yet (mgrd still starting)
    uint8_t flags[2];       // the last copy of pclink_flags
    uint8_t read_buf[MDBFS_READ_BUFFER];
    uint32_t held_end;      // bytes the held file can reach on its volume, 0 when not known
};
extern mdbfs_server mdbfs_server_state;

// Runs procedure proc with the reply payload area out (MDBFS_PAYLOAD_MAX bytes), the call
// payload in and its length. The result length, or -1 for a procedure number of 16 or more,
// procedures 3 and 14 and a call that cannot be coded. Caller holds sd_image_lock.
int mdbfs_dispatch(uint8_t proc, uint8_t *out, const uint8_t *in, int length);

// Whether the call in must wait for mgrd to take the session over before it runs: a call of a
// procedure that reaches the card or the setup while the session just opened is not yet the
// manager's (the write-back that starts a session would undo what the call does).
bool mdbfs_waits_for_handover(uint8_t proc);
// Whether mgrd has taken the last session over (always true before the first session). A
// session opened before mgrd had set up its shared blocks raises session_active here again.
bool mdbfs_handover_done();

// Closes the file or directory held for the PC (the session has ended). Caller holds
// sd_image_lock.
void mdbfs_release_held();

// Handles one received packet of n bytes; fills reply and returns its length (11 or more), or
// 0 when the packet is no file-access call. Takes and releases sd_image_lock.
int mdbfs_packet(const uint8_t *rx, int n, uint8_t *reply);

// The console's read time-out in tenths of a second: 40 in a session, 0 outside.
int mdbfs_set_line_timeout(int tenths);

int mdbfsd_main(int argc, char *argv[]);

}  // namespace korvex
