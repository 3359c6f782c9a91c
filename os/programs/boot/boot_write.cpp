// boot_write.cpp - boot -w: the image from standard input into the partition on descriptor 1,
// checked by reading it back, then sealed with its trailer in the partition's last 12 bytes.
//
// The CRC is CRC-16/MODBUS over every byte read. The copy is read back once, after a pause of
// 1 s, from the start offset; the trailer is written only when the read-back CRC matches.
#include "programs/boot/boot.h"
#include "ulib/helpers.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int BOOT_SETTLE_US = 1000000;

static uint16_t boot_crc(uint16_t crc, const uint8_t *p, int n) {
    for (int i = 0; i < n; i++)
        crc = crc16_update(crc, p[i]);
    return crc;
}

// Fills block from standard input until it is full or the input ends: the count, or -1 when a
// read fails.
static int boot_read_block(uint8_t *block) {
    int got = 0;
    while (got < BOOT_BLOCK) {
        int n = read(0, block + got, BOOT_BLOCK - got);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// The CRC of size bytes of descriptor 1 from start, read in blocks; a short block is reported
// and counted as it came, an empty or failed one ends the read-back.
static uint16_t boot_read_back(uint32_t start, uint32_t size, uint8_t *block) {
    lseek(1, (int)start, 0);
    uint16_t crc = 0xFFFF;
    for (uint32_t done = 0; done < size;) {
        int want = size - done < (uint32_t)BOOT_BLOCK ? (int)(size - done) : BOOT_BLOCK;
        int n = read(1, block, want);
        if (n <= 0)
            break;
        if (n < want)
            fprintf(stderr, "error: read device\r\n");
        crc = boot_crc(crc, block, n);
        done += (uint32_t)n;
    }
    return crc;
}

int boot_write(uint32_t start, uint16_t mark) {
    uint8_t block[BOOT_BLOCK];
    boot_trailer t{start, 0, 0xFFFF, mark};
    lseek(1, (int)start, 0);
    for (int n = 1; n > 0; ) {
        n = boot_read_block(block);
        if (n < 0)
            return -1;
        t.crc = boot_crc(t.crc, block, n);
        if (n > 0)
            write(1, block, n);
        t.size += (uint32_t)n;
    }
    usleep(BOOT_SETTLE_US);
    fprintf(stderr, "\r\n check crc ...");
    if (boot_read_back(start, t.size, block) != t.crc) {
        fprintf(stderr, "error: corrupted\r\n");
        return -1;
    }
    fprintf(stderr, " ok\r\n");
    int end = lseek(1, 0, 2);
    lseek(1, end - (int)sizeof t, 0);
    if (end < (int)sizeof t || write(1, &t, sizeof t) != (int)sizeof t) {
        fprintf(stderr, "error: cannot write trailer\r\n");
        return -1;
    }
    return 0;
}

}  // namespace korvex
