// xmodem_receive.cpp - the receiving side of a transfer.
//
// Phases: the start, in which the receiver asks with "C" every wait (CRC mode), and after 16
// unanswered waits with NAK (checksum mode) for 16 more; then the packets, between which it
// sends nothing and gives up after 16 silent waits. Every packet is answered by one byte: ACK
// for a new packet (written to the file first) and for a repeat of the last one, NAK for a bad
// one once the line has gone quiet. The duplicate budget ends a transfer whose sender repeats
// itself: 24 repeats in a row are acknowledged, the 25th cancels.
//
// A file that refuses a write (a full volume, or a partition's end) cancels the transfer: left alone,
// the sender would go on sending its packets into the shell, which would take them for
// commands.
//
// The expected block number and its predecessor are compared modulo 256: once block 255 has
// been taken the expected number is 0, and a repeat of 255 (its ACK lost on the line) is a
// repeat like any other, not a bad packet that would make the sender send it for ever.
#include "fs/vfs.h"
#include "programs/xmodem/xmodem.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int XMODEM_TURNS = 16;          // waits per phase of the wait loop
constexpr int XMODEM_REPEAT_BUDGET = 25;  // before the first packet
constexpr int XMODEM_CAN_COUNT = 3;
constexpr long XMODEM_FIFO_RETRY_US = 1000;

struct xmodem_receiver {
    int in_fd, out_fd;
    uint8_t start;       // "C", NAK, or 0 once the first header has come
    int crc_mode;
    uint8_t expected;    // the next new block number
    int32_t total;       // bytes written
    int budget;          // duplicate budget
};

// Cancels the transfer: once the line is quiet, three CAN; then whatever the sender answers
// (many senders reply with a burst of CAN, which the shell would take for ctrl-x) is read and
// dropped until the line is quiet again.
static void xmodem_cancel(int in_fd, int out_fd) {
    xmodem_flush_input(in_fd);
    for (int i = 0; i < XMODEM_CAN_COUNT; i++)
        xmodem_write_byte(out_fd, XMODEM_CAN);
    xmodem_flush_input(in_fd);
}

// The wait loop: the header of the next packet (XMODEM_SOH or XMODEM_STX), 0 after the
// sender's EOT (answered), or the failure to return.
static int xmodem_wait_header(xmodem_receiver *r) {
    for (;;) {
        for (int turn = 0; turn < XMODEM_TURNS; turn++) {
            if (r->start)
                xmodem_write_byte(r->out_fd, r->start);
            switch (xmodem_read_byte(r->in_fd)) {
            case XMODEM_SOH:
                return XMODEM_SOH;
            case XMODEM_STX:
                return XMODEM_STX;
            case XMODEM_EOT:
                xmodem_flush_input(r->in_fd);
                xmodem_write_byte(r->out_fd, XMODEM_ACK);
                return 0;
            case XMODEM_CAN:
                if (xmodem_read_byte(r->in_fd) == XMODEM_CAN) {
                    xmodem_flush_input(r->in_fd);
                    xmodem_write_byte(r->out_fd, XMODEM_ACK);
                    return XMODEM_CANCELLED;
                }
                break;  // the second byte is dropped, whatever it was
            default:
                break;
            }
        }
        if (r->start != XMODEM_CRC_ASK) {
            xmodem_cancel(r->in_fd, r->out_fd);
            return XMODEM_NO_START;
        }
        r->start = XMODEM_NAK;
    }
}

// Reads the rest of a packet behind its header: block number, complement, data and check.
// False when the line falls silent or a read fails first.
static bool xmodem_read_body(int fd, xmodem_frame *f, int count) {
    uint8_t *p = &f->block;
    for (int got = 0; got < count;) {
        int n = read(fd, p + got, count - got);
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

// Writes all len bytes at the file's position. False when a write fails, or takes nothing
// where nothing more will fit (a partition's end, a full volume). A fifo takes what its ring
// has room for and never waits: the rest is written again a tick later, once its reader (boot
// -w in lboot) has taken some.
static bool xmodem_write_all(int fd, const uint8_t *data, int len) {
    for (int done = 0; done < len;) {
        int n = write(fd, data + done, len - done);
        if (n < 0)
            return false;
        if (n == 0) {
            stat_record st;
            if (fstat(fd, &st) < 0 || !(st.kind & NODE_FIFO))
                return false;
            usleep(XMODEM_FIFO_RETRY_US);
        }
        done += n;
    }
    return true;
}

// One packet behind its header: 0 when it was answered, or the transfer's result.
static int xmodem_take_packet(xmodem_receiver *r, int file_fd, uint8_t header, int verbose) {
    xmodem_frame f;
    if (r->start == XMODEM_CRC_ASK)
        r->crc_mode = 1;
    r->start = 0;
    int len = header == XMODEM_STX ? XMODEM_BIG : XMODEM_SMALL;
    bool good = xmodem_read_body(r->in_fd, &f, 2 + len + (r->crc_mode ? 2 : 1)) &&
                f.complement == (uint8_t)~f.block &&
                (f.block == r->expected || f.block == (uint8_t)(r->expected - 1)) &&
                xmodem_check_packet(r->crc_mode, f.data, len);
    if (!good) {
        xmodem_flush_input(r->in_fd);
        xmodem_write_byte(r->out_fd, XMODEM_NAK);
        return 0;
    }
    if (f.block == r->expected) {
        if (!xmodem_write_all(file_fd, f.data, len)) {
            xmodem_cancel(r->in_fd, r->out_fd);
            return XMODEM_CANCELLED;
        }
        r->expected++;
        r->total += len;
        r->budget = XMODEM_REPEAT_BUDGET + 1;
        if (verbose)
            fprintf(stderr, "rcv pckt[%9d],[%9d]Bytes\r", r->expected, (int)r->total);
    }
    if (--r->budget == 0) {
        xmodem_cancel(r->in_fd, r->out_fd);
        return XMODEM_TOO_MANY_REPEATS;
    }
    xmodem_write_byte(r->out_fd, XMODEM_ACK);
    return 0;
}

int xmodem_receive(int file_fd, int in_fd, int out_fd, int verbose) {
    xmodem_receiver r{in_fd, out_fd, XMODEM_CRC_ASK, 0, 1, 0, XMODEM_REPEAT_BUDGET};
    for (;;) {
        int h = xmodem_wait_header(&r);
        if (h <= 0)
            return h == 0 ? r.total : h;
        if (int end = xmodem_take_packet(&r, file_fd, (uint8_t)h, verbose); end < 0)
            return end;
    }
}

}  // namespace korvex
