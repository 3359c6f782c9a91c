// memd.h - memd: mirrors the shared register space "/dev/mem" to and from the measurement
// co-processor over its serial line.
//
// Frames (memd_frame, both directions, the payload of one SLIP frame): u16 length n, u16
// address, n data bytes, 0x00, and the low byte of the CRC-16/MODBUS of the first 4 + n
// bytes. The sender (the main thread) sends each region of "/usr/etc/.memd" flagged r once
// each time it changes; the receiver thread writes each received frame into the space at its
// address and resets the co-processor after a bad check byte. Each thread has its own
// "/dev/mem" descriptor; the device serialises zone accesses.
#pragma once
#include <cstdint>

namespace korvex {

constexpr const char *MEMD_CONFIG = "/usr/etc/.memd";
constexpr int MEMD_REGION_MAX = 30;    // regions memd sends
constexpr int MEMD_FRAME_MAX = 310;    // receive buffer: 304 data bytes and 6
constexpr int MEMD_FRAME_EXTRA = 6;    // length, address, 0x00, check byte
constexpr int MEMD_LINK_RATE = 512000;
constexpr int MEMD_RECEIVER_PRIORITY = 10, MEMD_RECEIVER_STACK = 2048;
constexpr long MEMD_IDLE_US = 100000;  // the main thread's look at a receiver left alone

// What the two threads share.
struct memd_ctx {
    int slip_in;     // "/dev/net/slip" linked over the input port
    int slip_out;    // "/dev/net/slip" linked over the output port
    int mem;         // "/dev/mem", read and write, blocking (the sender's)
    int port_in;     // the serial input port (descriptor 0), flushed by a resync
    volatile bool receiver_done;  // the receiver thread's loop has ended
};

// Counted by the receiver (debug only).
extern uint32_t memd_bad_length_count;
extern uint32_t memd_bad_crc_count;

// memd [-i DEV] [-o DEV] [-c] [-s]: -i and -o put the device on descriptor 0 (read) or 1
// (write), one without a name takes the other's; -c receives only; -s is accepted. Returns -1
// when a device cannot be opened, 0 when its loop ends.
int memd_main(int argc, char *argv[]);

// Declares every region line of MEMD_CONFIG as a zone of mem and watches those flagged r,
// listing their addresses in regions (MEMD_REGION_MAX entries, in file order) and the largest
// r size in *largest. Lines whose address or size do not scan are skipped; reading stops at
// MEMD_REGION_MAX regions. 0, or -1 when the file cannot be opened.
int memd_read_config(int mem, uint16_t *regions, int *count, int *largest);

// The sender loop: sleeps in "/dev/mem" until a region changes and sends it as one frame
// (with_check: always, the check bytes are always appended). Returns -1 when the
// configuration is missing, memory runs out or a SLIP write fails, 0 at once when no region
// is flagged r.
int memd_send(const memd_ctx *ctx, bool with_check);

// The receiver loop: returns 0 when a SLIP read gives nothing, -1 when its buffer or its
// "/dev/mem" descriptor cannot be had.
int memd_receive(const memd_ctx *ctx);
// Thread entry: memd_receive, then receiver_done is set.
void *memd_receiver_thread(void *ctx);

// Resets the co-processor after a bad frame: its reset line held, the port's receive ring
// emptied, the reset released.
void memd_resync(int port);

}  // namespace korvex
