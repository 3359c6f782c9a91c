// mgr_power.cpp - power-off in its four modes, the resume from standby and the debug widget.
//
// The power-off sequence: the results memory written back, the co-processor stopped, the
// shutdown picture, the setup saved (during a PC session: the PC's setup validated first, with
// the user's own power-off delay back), the battery monitor told (empty, or its charge saved), the
// standby files written (standby) or deleted (any other mode), the LCD and the co-processors
// off, then the board. At OFF it gives up twice (after 50 ms and after the battery request)
// when the switch has left OFF meanwhile.
//
// The resume trusts nothing in "/etc/.xgui" but what this build wrote: the size, the layout
// and build words, and the switch position must match; the image's descriptors, record pointer
// and shown clock belong to the run that wrote it, so this run's values are kept.
#include <cstring>
#include "drivers/board/dev_board.h"
#include "drivers/kb/dev_kb.h"
#include "drivers/lcd/dev_lcd.h"
#include "drivers/pwr/dev_pwr.h"
#include "fs/vfs.h"
#include "gui/gui_screen.h"
#include "gui/gui_widget.h"
#include "mgr/mgr_callbacks.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "mgr/msg_pages.h"
#include "mgr/mgr_start.h"
#include "storage/records/rec_image.h"
#include "storage/records/test_record.h"
#include "storage/setup/setup.h"
#include "storage/setup/setup_screens.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int LOCALE_PATH_MAX = 64;

// The switch position as a kb_code (through the context's key table when it has one); 0 when
// it cannot be read.
static uint8_t read_switch(gui_ctx *ctx) {
    char c = 0;
    if (ioctl(0, KB_GET_SWITCH, &c) < 0)
        return 0;
    uint8_t byte = (uint8_t)c & 0x7F;
    return ctx->key_table ? ctx->key_table[byte] : byte;
}

static bool switch_left_off(gui_ctx *ctx) {
    uint8_t code = read_switch(ctx);
    return code != 0 && code != ROTARY_OFF;
}

static void shutdown_picture(const mgr_state *s) {
    char path[LOCALE_PATH_MAX];
    msg_language_folder(s->setup_values.language, path, sizeof path);
    msg_path_append(path, sizeof path, "shutdwn.bmp");
    gui_draw_image(0, 0, mgr_start_picture(2), 0);
    mgr_draw_bmp_centered(path, 48, 24, 272, 192);
    ioctl(1, LCD_REFRESH);
}

static void write_file(const char *path, const void *data, int size) {
    int fd = open(path, OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC);
    if (fd < 0)
        return;
    write(fd, data, size);
    close(fd);
}

static void remove_if_present(const char *path) {
    int fd = open(path, OPEN_READ);
    if (fd < 0)
        return;
    close(fd);
    remove(path);
}

void mgr_standby_files_remove() {
    remove_if_present(MGR_XGUI_PATH);
    remove_if_present(MGR_MEM_PATH);
}

void mgr_power_off(gui_ctx *ctx, int mode) {
    mgr_state *s = ctx->state;
    rec_ramdisk_flush();
    if (mode == POWER_OFF_SWITCH) {
        usleep(50000);
        if (switch_left_off(ctx))
            return;
    }
    ctx->modal_mode = GUI_MODAL_NONE;
    s->seq_state = seq::idle;
    mgr_msr_step(ctx);
    shutdown_picture(s);
    setup_pclink_finish(ctx);  // during a PC session: what the PC wrote is checked first
    setup_pack_measure(s);
    int n = setup_save(&s->setup_values);
    if (n > 0)
        mgr_log(s, "\r\nSETUP %4d Bytes Writed\r\n", n);
    if (mode == POWER_OFF_BATTERY)
        usleep(1000000);
    int pwr = open("/dev/pwr0", OPEN_WRITE);
    if (pwr < 0) {
        s->pwr_error = -1;
    } else {
        ioctl(pwr, mode == POWER_OFF_BATTERY ? PWR_SET_EMPTY : PWR_SAVE_CHARGE);
        close(pwr);
    }
    usleep(50000);
    if (mode == POWER_OFF_SWITCH && switch_left_off(ctx))
        return;
    if (mode == POWER_OFF_STANDBY) {
        mgr_state_stamp(s);
        write_file(MGR_XGUI_PATH, s, sizeof *s);
        usleep(1000);
        write_file(MGR_MEM_PATH, s->cur_record, TEST_RECORD_SIZE);
    } else {
        mgr_standby_files_remove();
    }
    int lcd = open("/dev/lcd0", OPEN_WRITE);
    if (lcd >= 0) {
        ioctl(lcd, LCD_SET_LUMINOSITY, 0);
        ioctl(lcd, LCD_OFF);
        close(lcd);
    }
    ioctl(ctx->board_fd, BOARD_M16C_HOLD);
    usleep(50000);
    mgr_r8c_reset_line(1);
    usleep(50000);
    if (ioctl(ctx->board_fd, BOARD_SHUTDOWN) < 0)
        return;
    for (;;)
        usleep(1000);
}

void mgr_power_off_unplugged(gui_ctx *ctx) { mgr_power_off(ctx, POWER_OFF_UNPLUGGED); }

// Reads exactly size bytes at the start of fd.
static bool read_whole(int fd, void *into, int size) {
    return lseek(fd, 0, 0) == 0 && read(fd, into, size) == size;
}

// The saved image of "/etc/.xgui" when this build wrote it whole and the switch stands where it
// stood: true, with the image in *image.
static bool take_image(int fd, mgr_state *image, uint8_t key) {
    if (!read_whole(fd, image, (int)sizeof *image))
        return false;
    uint8_t more;
    if (read(fd, &more, 1) != 0)
        return false;  // longer than this build's record
    return mgr_state_is_ours(image) && (uint8_t)image->rotary_code == key;
}

void mgr_resume(gui_ctx *ctx, uint8_t *key) {
    mgr_state *s = ctx->state;
    int fd = open(MGR_XGUI_PATH, OPEN_READ);
    if (fd < 0)
        return;
    static mgr_state image;
    bool ours = take_image(fd, &image, *key);
    close(fd);
    if (!ours)
        return;
    static test_record record;
    fd = open(MGR_MEM_PATH, OPEN_READ);
    if (fd < 0)
        return;
    bool whole = read_whole(fd, &record, TEST_RECORD_SIZE);
    close(fd);
    if (!whole)
        return;
    // this run's descriptors, clock and record stay; everything else comes back
    image.mem_fd = s->mem_fd;
    image.pc_port_fd = s->pc_port_fd;
    image.log_fd = s->log_fd;
    image.saved_fd = s->saved_fd;
    image.r8c_rd_fd = s->r8c_rd_fd;
    image.r8c_wr_fd = s->r8c_wr_fd;
    image.clock_shown = s->clock_shown;
    image.cur_record = s->cur_record;
    *s = image;
    memcpy(s->cur_record, &record, TEST_RECORD_SIZE);
    if (s->cur_record->label < 1 && s->msr_done) {
        const rec_type_screen_row *row = rec_type_screens(ctx);
        if (row) {
            s->seq_state = seq::start_monitor;
            mgr_msr_step(ctx);
            mgr_goto_screen(ctx, row->view_screen);
        }
        *key = ROTARY_HANDLED;
    }
}

void mgr_show_debug_widget(gui_ctx *ctx) {
    gui_show_widget(MGR_DEBUG_WIDGET, ctx->state->setup_values.debug ? 1 : 0);
}

}  // namespace korvex
