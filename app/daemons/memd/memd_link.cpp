// memd_link.cpp - memd's two loops: changed regions out as frames, received frames into the
// shared space, and the co-processor's reset after a bad frame.
#include "daemons/memd/memd.h"
#include "drivers/board/dev_board.h"
#include "drivers/tty/dev_tty.h"
#include "fs/vfs.h"
#include "kernel/image_config.h"
#include "ulib/helpers.h"
#include "ulib/syscalls.h"

namespace korvex {

uint32_t memd_bad_length_count;
uint32_t memd_bad_crc_count;

static uint16_t memd_crc(const uint8_t *p, int n) {
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < n; i++)
        crc = crc16_update(crc, p[i]);
    return crc;
}

int memd_send(const memd_ctx *ctx, bool) {
    uint16_t regions[MEMD_REGION_MAX];
    int count, largest;
    if (memd_read_config(ctx->mem, regions, &count, &largest) < 0)
        return -1;
    if (count == 0)
        return 0;  // nothing to send: the receiver works alone
    uint8_t *frame = (uint8_t *)malloc((size_t)largest + MEMD_FRAME_EXTRA);
    if (!frame)
        return -1;
    for (;;) {
        for (int i = 0; i < count; i++) {
            lseek(ctx->mem, regions[i], 0);
            int n = read(ctx->mem, frame + 4, largest);
            if (n <= 0)
                continue;  // unchanged, or another region changed first
            frame[0] = (uint8_t)n;
            frame[1] = (uint8_t)(n >> 8);
            frame[2] = (uint8_t)regions[i];
            frame[3] = (uint8_t)(regions[i] >> 8);
            frame[4 + n] = 0;
            frame[5 + n] = (uint8_t)memd_crc(frame, 4 + n);
            if (write(ctx->slip_out, frame, n + MEMD_FRAME_EXTRA) < 0) {
                free(frame);
                return -1;
            }
        }
    }
}

// One received frame of c bytes: checked, then written into the space.
static void memd_take(const memd_ctx *ctx, int mem, const uint8_t *f, int c) {
    int n = f[0] | f[1] << 8;
    if (c != n + MEMD_FRAME_EXTRA) {
        memd_bad_length_count++;
        if (IMAGE_BOOT)
            memd_resync(ctx->port_in);
        return;
    }
    if (f[c - 2] != 0 || f[c - 1] != (uint8_t)memd_crc(f, c - 2)) {
        memd_bad_crc_count++;
        memd_resync(ctx->port_in);
        return;
    }
    lseek(mem, f[2] | f[3] << 8, 0);
    write(mem, f + 4, n);  // refused when no zone holds the address
}

int memd_receive(const memd_ctx *ctx) {
    // One byte more than a frame may have: a read that fills it is a frame too long, whose
    // rest the next reads return; those pieces are dropped up to the one that ends it.
    uint8_t *buf = (uint8_t *)malloc(MEMD_FRAME_MAX + 1);
    int mem = open("/dev/mem", (int)(OPEN_READ | OPEN_WRITE));
    if (!buf || mem < 0) {
        free(buf);
        if (mem >= 0)
            close(mem);
        return -1;
    }
    bool too_long = false;
    for (;;) {
        int c = read(ctx->slip_in, buf, MEMD_FRAME_MAX + 1);
        if (c <= 0)
            break;
        bool piece = c > MEMD_FRAME_MAX;
        if (piece && !too_long)
            memd_bad_length_count++;
        if (!piece && !too_long && c > 4)
            memd_take(ctx, mem, buf, c);
        too_long = piece;
    }
    free(buf);
    close(mem);
    return 0;
}

void *memd_receiver_thread(void *arg) {
    memd_ctx *ctx = (memd_ctx *)arg;
    memd_receive(ctx);
    ctx->receiver_done = true;
    return nullptr;
}

void memd_resync(int port) {
    int board = open("/dev/board", (int)OPEN_WRITE);
    ioctl(board, (int)BOARD_M16C_HOLD);
    ioctl(port, (int)TTY_FLUSH);
    ioctl(board, (int)BOARD_M16C_RESET);
    close(board);
}

}  // namespace korvex
