// tstsd.cpp - tstsd: the card speed test. Writes blocks of assorted sizes from the first byte
// of "/dev/hd/sdhd0" on, reads each back, checks it and times both, up to 1 MiB; then prints
// the fastest and slowest times per size. It overwrites what the card window held there.
//
// The per-pass lines go to standard output, everything else to standard error. The block
// sizes come from the standard library's generator seeded with 0, so every run draws the same
// sequence. A failed transfer or a read-back that differs ends the passes; the summary is
// printed and the status is 0 all the same. -1 only when the card device does not open.
#include <cstring>
#include "boot/tstsd.h"
#include "drivers/sd/dev_sd.h"
#include "fs/vfs.h"
#include "programs/programs.h"
#include "ulib/rand.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr const char *TSTSD_DEVICE = "/dev/hd/sdhd0";
constexpr int TSTSD_SIZES = 8;
constexpr int32_t tstsd_sizes[TSTSD_SIZES] = {15, 2048, 511, 3051, 46, 127, 728, 30};
constexpr uint32_t TSTSD_LIMIT = 0x100000;  // bytes a run writes (the last block may pass it)
constexpr int TSTSD_BUFFER = 4096;

// The statistics of a run, in ms, by size; a minimum of 0 is "no value yet".
static struct {
    uint32_t write_max[TSTSD_SIZES], write_min[TSTSD_SIZES];
    uint32_t read_max[TSTSD_SIZES], read_min[TSTSD_SIZES];
    uint8_t write_buf[TSTSD_BUFFER], read_buf[TSTSD_BUFFER];
    uint32_t write_mark, read_mark;
    int32_t total;  // bytes written and read back
    int writes, reads;  // successful calls over the run
} tstsd;

static uint32_t tstsd_now_ms() {
    kernel_timespec ts{0, 0};
    clock_gettime(CLOCK_ID_MONOTONIC, &ts);
    return (uint32_t)ts.tv_sec * 1000u + (uint32_t)ts.tv_nsec / 1000000u;
}

int tstsd_elapsed_ms(uint32_t *mark) {
    uint32_t elapsed = tstsd_now_ms() - *mark;
    *mark = tstsd_now_ms();
    return (int)elapsed;
}

static void tstsd_note(uint32_t *max, uint32_t *min, uint32_t ms) {
    if (ms > *max)
        *max = ms;
    if (*min == 0 || ms < *min)
        *min = ms;
}

// One pass: a block of the size at index i filled with fill, written, read back and compared.
// false when the run ends (reported); the device is then closed when a transfer failed.
static bool tstsd_pass(int fd, int i, char fill, bool *closed) {
    int32_t size = tstsd_sizes[i];
    memset(tstsd.write_buf, fill, (size_t)size);
    tstsd_elapsed_ms(&tstsd.write_mark);
    int32_t done = 0;
    while (done < size) {
        int n = write(fd, tstsd.write_buf + done, size - done);
        if (n <= 0) {
            close(fd);
            *closed = true;
            fprintf(stderr, "close cb_wr : %d [%d]\r\n", (int)done, (int)tstsd.total);
            return false;
        }
        tstsd.writes++;
        done += n;
    }
    uint32_t ms = (uint32_t)tstsd_elapsed_ms(&tstsd.write_mark);
    tstsd_note(&tstsd.write_max[i], &tstsd.write_min[i], ms);
    printf("%d) WR %c (%d) %d ms\r\n", tstsd.writes, fill, (int)done, (int)ms);

    lseek(fd, -done, 1);
    memset(tstsd.read_buf, 0, sizeof tstsd.read_buf);
    tstsd_elapsed_ms(&tstsd.read_mark);
    int32_t got = 0;
    while (got < done) {
        int n = read(fd, tstsd.read_buf + got, done - got);
        if (n <= 0) {
            close(fd);
            *closed = true;
            fprintf(stderr, "[close] cb_rd : %d r : %d [%d]\r\n", (int)got, n, (int)tstsd.total);
            return false;
        }
        tstsd.reads++;
        got += n;
    }
    ms = (uint32_t)tstsd_elapsed_ms(&tstsd.read_mark);
    tstsd_note(&tstsd.read_max[i], &tstsd.read_min[i], ms);
    printf("%d] rd (%d) %ld ms\r\n", tstsd.reads, (int)got, (long)ms);
    if (memcmp(tstsd.read_buf, tstsd.write_buf, (size_t)done) != 0) {
        fprintf(stderr, "(EE) buf_wr != buf_rd [%d]\r\n", (int)tstsd.total);
        return false;
    }
    tstsd.total += done;
    return true;
}

static void tstsd_summary(time_t start) {
    fprintf(stderr, "%d bytes written in %d sec\r\n", (int)tstsd.total,
            (int)(time(nullptr) - start));
    for (int i = 0; i < TSTSD_SIZES; i++) {
        fprintf(stderr, "%d bytes\r\n", (int)tstsd_sizes[i]);
        fprintf(stderr, "write min:%d - MAX:%d ms\r\n", (int)tstsd.write_min[i],
                (int)tstsd.write_max[i]);
        fprintf(stderr, "read  min:%d - MAX:%d ms\r\n", (int)tstsd.read_min[i],
                (int)tstsd.read_max[i]);
        fprintf(stderr, "-------------\r\n");
    }
}

int tstsd_main(int, char *[]) {
    memset(&tstsd, 0, sizeof tstsd);
    int fd = open(TSTSD_DEVICE, (int)(OPEN_READ | OPEN_WRITE));
    if (fd < 0) {
        fprintf(stderr, "(EE) Can't open %s\r\n", TSTSD_DEVICE);
        return -1;
    }
    uint32_t capacity = 0, type = 0;
    ioctl(fd, SD_GET_SIZE, &capacity);
    ioctl(fd, SD_GET_TYPE, &type);
    fprintf(stderr, "SD_size = %d Mbytes\r\n", (int)(capacity >> 20));
    fprintf(stderr, "SD_type (0->Unknown, 1->SD, 2->SDHC, 3->MMC) = %d\r\n", (int)type);
    srand(0);
    time_t start = time(nullptr);
    char fill = 'e';
    bool closed = false;
    while ((uint32_t)tstsd.total <= TSTSD_LIMIT) {
        if (!tstsd_pass(fd, rand() % TSTSD_SIZES, fill, &closed))
            break;
        fill = fill == 'z' ? 'a' : (char)(fill + 1);
    }
    if (!closed)
        close(fd);
    tstsd_summary(start);
    return 0;
}

}  // namespace korvex
