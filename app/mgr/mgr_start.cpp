// mgr_start.cpp - mgrd_main: the state record and the loop context (both in its frame for the
// whole run), the setup and the results memory, the start screen, the shared-memory blocks,
// the co-processor's identification, the R8C register device, then the screen loop; and the
// identification files "/var/.idm16c", "/var/.idarm7" and "/etc/.rcdb_pres".
//
// The first event callback (mgr_event, GUI_EV_INIT) completes the start-up. With
// "/etc/key.cfg" present the program never reaches the loop: it shows two pictures in turn,
// one a second, for ever (the key test of the production line).
#include <cstdarg>
#include <cstring>
#include "drivers/board/dev_board.h"
#include "drivers/device.h"
#include "drivers/lcd/dev_lcd.h"
#include "drivers/tty/dev_tty.h"
#include "fs/vfs.h"
#include "mgr/mgr_blocks.h"
#include "mgr/mgr_callbacks.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_start.h"
#include "programs/programs.h"
#include "storage/records/mem_tree.h"
#include "storage/records/rec_image.h"
#include "storage/setup/setup.h"
#include "storage/setup/setup_date.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

mgr_state *mgr_state_ref;
test_record mgr_record;

constexpr uint32_t SOUND_HZ = 2380;
constexpr int IDENT_ROUNDS = 50;
constexpr long IDENT_ROUND_US = 40000;
constexpr uint8_t RCDB_UNKNOWN = 255;

void mgr_log(const mgr_state *s, const char *fmt, ...) {
    if (!s->setup_values.debug || s->log_fd < 0)
        return;
    char text[160];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (n > (int)sizeof text - 1)
        n = (int)sizeof text - 1;
    if (n > 0)
        write(s->log_fd, text, n);
}

// Writes the 32-bit value at the start of path (created when missing, kept otherwise).
static void write_int_file(const char *path, int32_t value, uint32_t extra_flags) {
    int fd = open(path, (int)(OPEN_WRITE | OPEN_CREATE | extra_flags));
    if (fd < 0)
        return;
    write(fd, &value, sizeof value);
    close(fd);
}

// The RCD board value of "/etc/.rcdb_pres"; a missing file is made with 255 (not known yet).
static int32_t read_rcdb_pres() {
    int32_t value = RCDB_UNKNOWN;
    int fd = open(MGR_RCDB_PRES_PATH, OPEN_READ);
    if (fd < 0) {
        write_int_file(MGR_RCDB_PRES_PATH, RCDB_UNKNOWN, OPEN_TRUNC);
        return value;
    }
    if (read(fd, &value, sizeof value) != (int)sizeof value)
        value = RCDB_UNKNOWN;
    close(fd);
    return value;
}

void mgr_read_m16c_ident(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    s->rcdb_board = 0;
    mgr_block_write(s->mem_fd, MGR_ADDR_PRM_MSRD, &s->prm_msrd, sizeof s->prm_msrd);
    s->prm_msrd = prm_msrd{(uint8_t)msr_type::identification, 1};
    mgr_block_write(s->mem_fd, MGR_ADDR_PRM_MSRD, &s->prm_msrd, sizeof s->prm_msrd);
    for (int round = 0; round < IDENT_ROUNDS; round++) {
        usleep(IDENT_ROUND_US);
        idm16c id;
        if (mgr_block_read(s->mem_fd, MGR_ADDR_IDM16C, &id, sizeof id) <= 0)
            continue;
        memcpy(s->result, &id, sizeof id);
        int fd = open(MGR_IDM16C_PATH, OPEN_WRITE | OPEN_CREATE);
        if (fd >= 0) {
            write(fd, &id, sizeof id);
            close(fd);
        }
        s->rcdb_board = (uint8_t)id.soft[0];
        write_int_file(MGR_RCDB_PRES_PATH, s->rcdb_board, 0);
        return;
    }
}

int mgr_write_idarm7() {
    uint8_t record[IDARM7_SIZE] = {};
    record[1] = (uint8_t)dev_board_read_id();
    int fd = open(MGR_BUILD_PATH, OPEN_READ);
    if (fd < 0)
        return -1;
    uint8_t chunk[IDARM7_SOFT_SIZE] = {};
    while (read(fd, chunk, sizeof chunk) > 0) {
    }
    close(fd);
    memcpy(record + 4, chunk, sizeof chunk);
    fd = open(MGR_IDARM7_PATH, OPEN_WRITE | OPEN_CREATE);
    if (fd < 0)
        return -1;
    int n = write(fd, record, sizeof record);
    close(fd);
    return n == (int)sizeof record ? 0 : -1;
}

// Stacks the R8C register device over the third serial port as "/dev/r8c0" and opens it for
// the tick (reading, non-blocking) and the writers. Failures are only logged.
static void open_r8c(mgr_state *s) {
    int tty = open("/dev/ttys2", OPEN_READ | OPEN_WRITE);
    if (tty < 0)
        mgr_log(s, "error: cannot open device r8cs2\r\n");
    else
        ioctl(tty, TTY_SET_SPEED, 57600);
    int r8c = open("/dev/r8c", OPEN_READ | OPEN_WRITE);
    if (r8c < 0) {
        mgr_log(s, "error: cannot open device r8c\r\n");
    } else if (tty >= 0) {
        ioctl(tty, TTY_SET_SPEED, 57600);
        ioctl(r8c, DEV_LINK, tty);
        fattach(r8c, "/dev/r8c0");
    }
    if (r8c >= 0)
        close(r8c);
    if (tty >= 0)
        close(tty);
    s->r8c_rd_fd = open("/dev/r8c0", OPEN_READ | OPEN_NONBLOCK);
    if (s->r8c_rd_fd < 0)
        mgr_log(s, "error: cannot open device /dev/r8cs2 in read mode\r\n");
    s->r8c_wr_fd = open("/dev/r8c0", OPEN_WRITE);
    if (s->r8c_wr_fd < 0)
        mgr_log(s, "error: cannot open device /dev/r8cs2 in write mode\r\n");
}

// The production line's key test: two pictures in turn, one a second, for ever.
[[noreturn]] static void key_test_loop() {
    ioctl(1, LCD_SET_LUMINOSITY, 5);
    for (int i = 0;; i ^= 1) {
        mgr_draw_fullscreen_bmp(i ? "/usr/share/bmp/ScrIm112.bmp" : "/usr/share/bmp/ScrIm111.bmp");
        usleep(1000000);
    }
}

// Steps 2 to 4 of the start-up: the records zeroed and their start values, the RCD board file,
// the setup.
static int32_t start_records(gui_ctx *ctx, mgr_state *s) {
    memset(ctx, 0, sizeof *ctx);
    memset(s, 0, sizeof *s);
    mgr_state_stamp(s);
    s->pwr_status.charge = 0;
    s->pwr_status.mode = 1;
    s->pwr_status.flag = 1;
    s->pwr_status.percent = 0;
    s->pwr_status.capacity = 1;
    s->log_fd = s->pc_port_fd = s->saved_fd = -1;
    s->r8c_rd_fd = s->r8c_wr_fd = s->mem_fd = -1;
    s->rcdb_board = 1;
    mgr_state_ref = s;
    int32_t rcdb = read_rcdb_pres();
    s->rcdb_board = (uint8_t)rcdb;
    setup_load(&s->setup_values, s->rcdb_board);
    // The mode the results memory is organised in and its folder order, as loaded; the memory
    // screens change them.
    mem_mode_active = s->setup_values.mem_mode;
    mem_sort_order = s->setup_values.sort_order;
    return rcdb;
}

int mgrd_main(int argc, char *argv[]) {
    (void)argc;
    (void)argv;
    gui_ctx ctx;
    mgr_state state;
    mgr_state *s = &state;
    // The clock never shows a time before 01:00 of the first day; the first clock shown would
    // move a clock below it forward, past every deadline taken before: move it now.
    setup_format_date_time((uint32_t)time(nullptr), nullptr, 0, 0);

    pthread_mutex_init(&sd_image_lock, nullptr);
    pthread_mutex_lock(&sd_image_lock);
    rec_ramdisk_load();
    pthread_mutex_unlock(&sd_image_lock);

    int32_t rcdb = start_records(&ctx, s);
    mgr_splash(rcdb);
    mgr_r8c_reset_line(0);
    usleep(300000);
    usleep(10000);

    s->mem_fd = open("/dev/mem", OPEN_READ | OPEN_WRITE | OPEN_NONBLOCK);
    mgr_register_blocks(s->mem_fd);
    gui_start_params params{mgr_event, mgr_key_table, -1};
    if (gui_init(&ctx, &params) < 0)
        return -1;
    ctx.state = s;
    gui_watch_fd(&ctx, s->mem_fd);
    ctx.click_hz = ctx.alarm_hz = SOUND_HZ;
    mgr_read_m16c_ident(&ctx);
    ioctl(1, LCD_SET_LUMINOSITY, (int)s->setup_values.luminosity);
    ioctl(1, LCD_SET_CONTRAST, (int)s->setup_values.contrast);
    mgr_write_idarm7();
    ctx.click_level = ctx.alarm_level = (uint32_t)s->setup_values.sound_level;
    gui_set_key_beep(&ctx, SOUND_HZ, ctx.click_ms, ctx.click_level);
    mgr_show_memory_key(s, MEMORY_KEY_CAPTION);
    s->memory_present = 1;
    s->setup_values.debug = 0;

    open_r8c(s);
    gui_watch_fd(&ctx, s->r8c_rd_fd);
    s->cur_record = &mgr_record;
    s->clock_shown = (uint32_t)time(nullptr);
    s->battery_check_time = s->lowbatt_check_time = 0;
    s->charger = 255;
    s->pwr_error = 0;

    int fd = open(MGR_KEY_CFG_PATH, OPEN_READ);
    if (fd >= 0) {
        close(fd);
        key_test_loop();
    }
    usleep(1000000);
    gui_run(&ctx);
    return 0;
}

}  // namespace korvex
