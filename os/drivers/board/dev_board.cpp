// dev_board.cpp - the board device's lines and control requests.
//
// A line is made an output by PIO_PER and PIO_OER of its port and driven with PIO_SODR (high)
// and PIO_CODR (low). The co-processors' reset waits of 400 ms suspend the calling task.
// The buzzer (board_beep.cpp) and the heartbeat run from load on in alarms and interrupts.
#include "drivers/board/dev_board.h"
#include "drivers/board/board_lines.h"
#include "bus.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr uint32_t AIC_IDCR = 0xFFFFF124;
constexpr uint32_t RSTC_MR = 0xFFFFFD08, SHDWC_CR = 0xFFFFFD10, SHDWC_MR = 0xFFFFFD14;
constexpr uint32_t MATRIX_MRCR = 0xFFFFEE00;
constexpr uint32_t KEY_USER_RESET = 0xA5000001;
constexpr long CO_RESET_US = 400000;

void board_line_out(uint32_t port, int line, bool high) {
    hw_write32(port + PIO_PER, 1u << line);
    hw_write32(port + PIO_OER, 1u << line);
    hw_write32(port + (high ? PIO_SODR : PIO_CODR), 1u << line);
}

int dev_board_read_id() {
    constexpr uint32_t id_lines = 0xFFu << 17;  // PA17-PA24
    hw_write32(PMC_PCER, 1u << PID_PIOA);
    hw_write32(PIOA + PIO_PER, id_lines);
    hw_write32(PIOA + PIO_ODR, id_lines);
    hw_write32(PIOA + PIO_PUDR, id_lines);
    return (int)((hw_read32(PIOA + PIO_PDSR) >> 17) & 0xFF);
}

static int board_load(int) {
    board_line_out(PIOA, 25, true);
    hw_write32(PMC_PCER, 1u << PID_PIOA | 1u << PID_PIOB | 1u << PID_PIOC);
    board_beep_init();
    board_line_out(PIOB, 6, true);
    board_line_out(PIOB, 22, true);
    board_line_out(PIOC, 11, true);
    board_line_out(PIOC, 1, true);
    hw_write32(PIOB + PIO_PER, 1u << 13);  // PB13: an input
    hw_write32(PIOB + PIO_ODR, 1u << 13);
    board_line_out(PIOB, 21, true);
    board_heartbeat_start();
    return 0;
}

static int board_open(int16_t e, uint32_t) {
    open_file_table[e].position = 0;
    return 0;
}

static int board_close(int16_t) { return 0; }
static int board_never_ready(int16_t, open_file *) { return -1; }
static int32_t board_read(int16_t, void *, int32_t) { return -1; }
static int32_t board_write(int16_t, const void *, int32_t) { return -1; }

static int32_t board_seek(int16_t e, int32_t offset, int whence) {
    open_file &f = open_file_table[e];
    if (whence == 0)
        f.position = (uint32_t)offset;
    else if (whence == 1)
        f.position += (uint32_t)offset;
    else if (whence == 2)
        f.position -= (uint32_t)offset;
    return (int32_t)f.position;
}

// Power off through the shutdown controller; returns only if the board keeps running.
static int board_shutdown() {
    hw_write32(AIC_IDCR, 0xFFFFFFFF);
    hw_write32(AIC_ICCR, 0xFFFFFFFF);
    hw_write32(RSTC_MR, KEY_USER_RESET);
    hw_write32(MATRIX_MRCR, 0);
    hw_write32(SHDWC_MR, 0x12);  // wake-up on a falling WKUP0, debounce 1
    hw_write32(SHDWC_CR, 0xA5000001);
    return 0;
}

// Resets the board through its reset line PC11 (the reset controller's NRST); never returns.
[[noreturn]] static void board_reset() {
    cyg_scheduler_lock();
    hw_write32(RSTC_MR, KEY_USER_RESET);
    board_line_out(PIOC, 11, false);
    for (volatile int i = 0; i < 1500000; i++) {
    }
    hw_write32(PIOC + PIO_SODR, 1u << 11);
    for (;;)
        hw_read32(RSTC_MR);  // until the reset takes effect
}

// A co-processor's reset line low for 400 ms, then released or held.
static int board_co_reset(uint32_t port, int line, bool release) {
    board_line_out(port, line, false);
    usleep(CO_RESET_US);
    if (release)
        hw_write32(port + PIO_SODR, 1u << line);
    return 0;
}

static int board_store(intptr_t at, int32_t v) {
    if (!at)
        return -1;
    *(int32_t *)at = v;
    return 0;
}

static int board_ioctl(int16_t, uint32_t request, intptr_t *args) {
    intptr_t a0 = args ? args[0] : 0;
    switch (request) {
    case BOARD_SHUTDOWN: return board_shutdown();
    case BOARD_RESET: board_reset();
    case BOARD_BEEP: return board_beep_start((const board_beep *)a0);
    case BOARD_ARG_CHECK: return a0 ? 0 : -1;
    case BOARD_PA25_KEEP: case BOARD_PA25_KEEP_2: return 0;
    case BOARD_GET_ID: return board_store(a0, dev_board_read_id());
    case BOARD_PA25_HIGH: board_line_out(PIOA, 25, true); return 0;
    case BOARD_PA25_LOW: case BOARD_PA25_LOW_2: board_line_out(PIOA, 25, false); return 0;
    case BOARD_READ_ZERO: case BOARD_READ_STORED: return board_store(a0, 0);
    case BOARD_PA27_HIGH: board_line_out(PIOA, 27, true); return 0;
    case BOARD_PA27_LOW: board_line_out(PIOA, 27, false); return 0;
    case BOARD_STANDBY: return 0;
    case BOARD_M16C_HOLD: return board_co_reset(PIOB, 22, false);
    case BOARD_M16C_RESET: return board_co_reset(PIOB, 22, true);
    case BOARD_R8C_RESET: return board_co_reset(PIOC, 1, true);
    case BOARD_R8C_HOLD: board_line_out(PIOC, 1, false); return 0;
    case BOARD_R8C_RUN: board_line_out(PIOC, 1, true); return 0;
    }
    return -1;
}

constexpr device_desc dev_board_desc = [] {
    device_desc d{};
    d.name = "board\0";
    d.kind = NODE_CHAR;
    d.load = board_load;
    d.open = board_open;
    d.close = board_close;
    d.read_ready = board_never_ready;
    d.write_ready = board_never_ready;
    d.read = board_read;
    d.write = board_write;
    d.seek = board_seek;
    d.ioctl = board_ioctl;
    return d;
}();

}  // namespace korvex
