// tstspy.cpp - watches the measurement co-processor's shared-memory blocks and prints five of
// them whenever they are written.
//
// The descriptor watches eleven zones; the loop reads five blocks in turn, each read waiting
// until its zone has been written since this descriptor last read it (or returning 0 at once
// when another watched zone changed first), and prints a block's fields when its read brought
// bytes. The six zones it watches without printing are read too, a byte each, so that their
// marks are cleared: a mark left there would make every read return 0 at once and the loop spin
// on the processor. It runs until it is killed. Fields are taken by their offsets in the blocks,
// little-endian.
#include <cstring>
#include "drivers/mem/dev_mem.h"
#include "fs/vfs.h"
#include "programs/programs.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

static const int tstspy_watched[] = {0x100, 0x1100, 0x800, 0x2300, 0x500, 0x1500,
                                     0x700, 0x2200, 0x2600, 0x2100, 0x400};
static const int tstspy_unprinted[] = {0x800, 0x2300, 0x500, 0x1500, 0x700, 0x2200};

static uint32_t spy_u32(const uint8_t *b, int at) {
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
static int32_t spy_i32(const uint8_t *b, int at) { return (int32_t)spy_u32(b, at); }
static int16_t spy_i16(const uint8_t *b, int at) { return (int16_t)(b[at] | b[at + 1] << 8); }
static double spy_f32(const uint8_t *b, int at) {
    uint32_t bits = spy_u32(b, at);
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

static void spy_prm_msrd(const uint8_t *b) {
    printf("prm_msrd.msr_type=%d\r\n", b[0]);
    printf("prm_msrd.startstop=%d\r\n", b[1]);
}

static void spy_res_msrd(const uint8_t *b) { printf("res_msrd.msr_status=%d\r\n", b[0]); }

static void spy_res_dropout(const uint8_t *b) {
    printf("res_dropout.ov_DeltaV       = %f\r\n", spy_f32(b, 0));
    printf("res_dropout.ov_In           = %f\r\n", spy_f32(b, 12));
    printf("res_dropout.ov_Un           = %f\r\n", spy_f32(b, 16));
    printf("res_dropout.ov_Zline1       = %f\r\n", spy_f32(b, 4));
    printf("res_dropout.ov_Zline2       = %f\r\n", spy_f32(b, 8));
    printf("res_dropout.ov_error        = %d\r\n", (int)spy_i32(b, 20));
    printf("res_dropout.ov_warning      = %d\r\n", (int)spy_i32(b, 24));
}

static void spy_prm_loop(const uint8_t *b) {
    printf("prm_loop.iv_Function         = %d\r\n", spy_i16(b, 2));
    printf("prm_loop.iv_dropout_meas     = %d\r\n", b[29]);
}

static void spy_res_loop(const uint8_t *b) {
    printf("res_loop.ov_error           = %d\r\n", (int)spy_i32(b, 72));
}

static const struct {
    int addr, size;
    void (*print)(const uint8_t *);
} tstspy_blocks[] = {
    {0x100, 2, spy_prm_msrd},    {0x1100, 1, spy_res_msrd}, {0x2600, 28, spy_res_dropout},
    {0x400, 46, spy_prm_loop},   {0x2100, 88, spy_res_loop},
};
constexpr int TSTSPY_BUFFER = 88;

int tstspy_main(int, char *[]) {
    printf("spy /dev/mem...\r\n");
    int fd = open("/dev/mem", OPEN_READ | OPEN_WRITE);
    if (fd < 0) {  // without the device every read would fail at once, for ever
        printf("error: cannot open /dev/mem\r\n");
        return -1;
    }
    for (int zone : tstspy_watched)
        ioctl(fd, MEM_WATCH, zone);
    for (;;) {
        for (auto &b : tstspy_blocks) {
            uint8_t data[TSTSPY_BUFFER] = {};
            lseek(fd, b.addr, 0);
            if (read(fd, data, b.size) > 0)
                b.print(data);
        }
        for (int zone : tstspy_unprinted) {
            uint8_t byte;
            lseek(fd, zone, 0);
            read(fd, &byte, 1);
        }
    }
}

}  // namespace korvex
