// setup_pclink_screen.cpp - screen 116, shown while a PC session is open (mgr_tick opens it
// when the PC link raises session_active of the PC-link flags).
//
// Opening saves the settings in use into "/etc/.setup" and writes the results memory back, so
// that the PC finds both current; the automatic power-off is stopped for the session and the
// backlight kept lit. Every 4 s the card's fill is checked: past 99.75 % the screen ends the
// session itself (session_active cleared, message 206). When the PC link clears session_active
// the setup the PC may have written is validated and the instrument restarts, so that it
// reloads the card image and the setup.
//
// The power-off delay the screen clears is the user's: it is kept aside and put back before
// anything saves the setup again (setup_pclink_finish), so a session never leaves the
// instrument without its automatic power-off.
#include "drivers/board/dev_board.h"
#include "drivers/lcd/dev_lcd.h"
#include "fs/vfs.h"
#include "mgr/mgr_blocks.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_state.h"
#include "mgr/msg_pages.h"
#include "storage/records/rec_image.h"
#include "storage/setup/setup.h"
#include "storage/setup/setup_pictures.h"
#include "storage/setup/setup_screens.h"
#include "ulib/syscalls.h"

namespace korvex {

int32_t setup_pclink_user_autooff;

namespace {

constexpr int32_t PICTURE_ID = 130;
constexpr uint32_t CHECK_PERIOD = 4;          // seconds between two fill checks
constexpr float FULL_PERCENT = 99.75f;
constexpr uint32_t FULL_MESSAGE_US = 1500000;  // message 206 stays this long before the end
constexpr const char *CARD_PATH = "/mem";

uint32_t s_last_check;  // seconds of the last fill check
const gui_image *s_picture;

gui_icon s_icon = {{PICTURE_ID, gui_widget_type::icon, 60, 70}, &s_picture, 0, 0, nullptr, 0,
                   "Terminal_6x8", nullptr, 0, nullptr};

uint32_t now() { return (uint32_t)time(nullptr); }

bool mem_readable(const gui_ctx *ctx) {
    int fd = ctx->state->mem_fd;
    return fd >= 0 && fd < GUI_WATCH_MAX && (ctx->working >> fd & 1);
}

void open_session(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    ctx->return_screen = SETUP_SCREEN_PC_LINK;  // a power-off now validates what the PC wrote
    s_picture = &setup_pclink_picture;
    setup_pack_measure(s);
    setup_save(&s->setup_values);
    ioctl(1, LCD_APPLY);
    setup_pclink_user_autooff = s->setup_values.autooff_delay;
    s->setup_values.autooff_delay = 0;
    s->autooff_deadline = 0;
    rec_ramdisk_flush();
    s_last_check = now();
}

// A card past 99.75 % ends the session: only session_active is written, so write_inhibit
// keeps what the PC link holds. -1 when the check could not run or ended the session.
int check_card(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (now() - s_last_check <= CHECK_PERIOD)
        return 0;
    statvfs_record st;
    if (statvfs(CARD_PATH, &st) < 0)
        return -1;
    if (mgr_memory_fill(s, CARD_PATH) <= FULL_PERCENT) {
        s_last_check = now();
        return 0;
    }
    uint8_t off = 0;
    mgr_block_write(s->mem_fd, MGR_ADDR_PCLINK_FLAGS, &off, 1);
    s->info_msg = MSG_MEMORY_FULL;
    gui_set_modal(ctx, GUI_MODAL_OVERLAY);
    msg_show_info(ctx);
    usleep(FULL_MESSAGE_US);
    return -1;
}

// The PC link cleared session_active: the PC's setup validated, then the board restarted. The
// restart starts afresh: a standby image from before the session would bring back the setup
// the manager held then, which the next save would write over the PC's.
void follow_flags(gui_ctx *ctx) {
    pclink_flags flags{};
    if (mgr_block_read(ctx->state->mem_fd, MGR_ADDR_PCLINK_FLAGS, &flags, sizeof flags) <= 0 ||
        flags.session_active)
        return;
    setup_pclink_finish(ctx);
    mgr_standby_files_remove();
    ioctl(ctx->board_fd, BOARD_RESET);
}

}  // namespace

gui_widget *const setup_pclink_list[] = {&s_icon.head};
const uint32_t SETUP_PCLINK_COUNT = sizeof setup_pclink_list / sizeof setup_pclink_list[0];

void setup_pclink_finish(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (ctx->return_screen != SETUP_SCREEN_PC_LINK)
        return;
    s->setup_values.autooff_delay = setup_pclink_user_autooff;
    setup_validate(s);
}

int setup_pclink_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    if (code == GUI_OPEN) {
        open_session(ctx);
        return 0;
    }
    s->backlight_deadline = now() + (uint32_t)s->setup_values.backlight_delay;
    if (flags & GUI_EV_TICK)
        return check_card(ctx);
    if ((flags & GUI_EV_FD) && mem_readable(ctx))
        follow_flags(ctx);
    return 0;
}

}  // namespace korvex
