// xmodem_send.cpp - the sending side of a transfer.
//
// The receiver's first request chooses the check ("C" CRC, NAK checksum). Each packet is read
// from the file, filled up with 0x1A, and sent byte by byte until it is acknowledged, at most
// 25 times; the end is EOT, sent until acknowledged, at most 10 times.
#include <cstring>
#include "programs/xmodem/xmodem.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int XMODEM_START_WAITS = 16;
constexpr int XMODEM_PACKET_TRIES = 25;
constexpr int XMODEM_EOT_TRIES = 10;

static void xmodem_cancel_send(int in_fd, int out_fd) {
    for (int i = 0; i < 3; i++)
        xmodem_write_byte(out_fd, XMODEM_CAN);
    xmodem_flush_input(in_fd);
}

// True when the byte b just read is CAN and the next wait brings a second one: answered by ACK.
static bool xmodem_is_cancel(int b, int in_fd, int out_fd) {
    if (b != XMODEM_CAN || xmodem_read_byte(in_fd) != XMODEM_CAN)
        return false;
    xmodem_write_byte(out_fd, XMODEM_ACK);
    xmodem_flush_input(in_fd);
    return true;
}

// The receiver's request: 1 CRC mode, 0 checksum mode, or the failure to return.
static int xmodem_wait_request(int in_fd, int out_fd) {
    for (int i = 0; i < XMODEM_START_WAITS; i++) {
        int b = xmodem_read_byte(in_fd);
        if (b == XMODEM_CRC_ASK)
            return 1;
        if (b == XMODEM_NAK)
            return 0;
        if (xmodem_is_cancel(b, in_fd, out_fd))
            return XMODEM_CANCELLED;
    }
    xmodem_cancel_send(in_fd, out_fd);
    return XMODEM_NO_START;
}

// Fills the frame's data from the file, the rest with 0x1A. The number of file bytes read.
static int xmodem_fill(int file_fd, xmodem_frame *f, int len) {
    memset(f->data, XMODEM_FILL, (size_t)len);
    int got = 0;
    while (got < len) {
        int n = read(file_fd, f->data + got, len - got);
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

static void xmodem_put_check(int crc_mode, xmodem_frame *f, int len) {
    if (crc_mode) {
        uint16_t crc = xmodem_crc_update(f->data, len);
        f->data[len] = (uint8_t)(crc >> 8);
        f->data[len + 1] = (uint8_t)crc;
        return;
    }
    uint8_t sum = 0;
    for (int i = 0; i < len; i++)
        sum = (uint8_t)(sum + f->data[i]);
    f->data[len] = sum;
}

// Sends the packet until it is acknowledged: 0, or the failure to return.
static int xmodem_deliver(int in_fd, int out_fd, const xmodem_frame *f, int count) {
    const uint8_t *bytes = &f->header;
    for (int t = 0; t < XMODEM_PACKET_TRIES; t++) {
        for (int i = 0; i < count; i++)
            xmodem_write_byte(out_fd, bytes[i]);
        int b = xmodem_read_byte(in_fd);
        if (b == XMODEM_ACK)
            return 0;
        if (xmodem_is_cancel(b, in_fd, out_fd))
            return XMODEM_CANCELLED;
    }
    xmodem_cancel_send(in_fd, out_fd);
    return XMODEM_NOT_ACKED;
}

int xmodem_send(int in_fd, int out_fd, int big, int file_fd, int32_t, int verbose) {
    int crc_mode = xmodem_wait_request(in_fd, out_fd);
    if (crc_mode < 0)
        return crc_mode;
    int len = big ? XMODEM_BIG : XMODEM_SMALL;
    xmodem_frame f;
    uint8_t block = 1;
    int32_t total = 0;
    while (xmodem_fill(file_fd, &f, len) > 0) {
        f.header = big ? XMODEM_STX : XMODEM_SOH;
        f.block = block;
        f.complement = (uint8_t)~block;
        xmodem_put_check(crc_mode, &f, len);
        if (int rc = xmodem_deliver(in_fd, out_fd, &f, len + 4 + crc_mode); rc < 0)
            return rc;
        block++;
        total += len;
        if (verbose)
            fprintf(stderr, "snd pckt [%9d],[%9d]Bytes\r", block, (int)total);
    }
    int b = -1;
    for (int i = 0; i < XMODEM_EOT_TRIES && b != XMODEM_ACK; i++) {
        xmodem_write_byte(out_fd, XMODEM_EOT);
        b = xmodem_read_byte(in_fd);
    }
    xmodem_flush_input(in_fd);
    return b == XMODEM_ACK ? total : XMODEM_END_NOT_ACKED;
}

}  // namespace korvex
