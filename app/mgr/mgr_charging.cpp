// mgr_charging.cpp - the charging screen, screen 73: shown at OFF while a charger is connected.
// Once a second it checks that the charger is still there (its removal switches the instrument
// off), steps the charger state machine every 30 s, and animates the charge arrow beside the
// battery-cell picture; a full charge shows the complete cell and the last arrow.
#include "drivers/lcd/dev_lcd.h"
#include "gui/gui_widget.h"
#include "mgr/mgr_battery.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "mgr/mgr_start.h"
#include "mgr/msg_pages.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

uint32_t charge_screen_second;
int32_t arrow_phase;
int32_t arrow_index;

constexpr int32_t CHARGING_LUMINOSITY = 10;
constexpr uint32_t CHARGER_STEP_SECONDS = 30;
constexpr int ARROW_X = 84, ARROW_Y = 72;
constexpr int ARROW_COUNT = 6;

static gui_image charge_arrow_image;
gui_widget *const mgr_charging_list[1] = {nullptr};

void mgr_show_battery_cell(mgr_state *s, int kind) {
    const char *name = kind == 3 ? "cell_hs.bmp" : kind == 2 || kind == 4 ? "cellend.bmp"
                                                                          : "cell_on.bmp";
    msg_language_folder(s->setup_values.language, msg_folder_path, MSG_PATH_SIZE);
    msg_path_append(msg_folder_path, MSG_PATH_SIZE, name);
    if (mgr_draw_bmp_centered(msg_folder_path, 0, 0, GUI_SCREEN_WIDTH, GUI_SCREEN_HEIGHT) < 0)
        msg_show_file_not_found(s);
    msg_refresh_lcd();
}

void mgr_show_charge_arrow(mgr_state *, int index) {
    if (index < 0 || index >= ARROW_COUNT)
        return;
    char path[GUI_IMAGE_PATH_MAX];
    snprintf(path, sizeof path, "/mnt/share/locale/arrow%d.bmp", index + 1);
    if (gui_draw_bmp_file(path, &charge_arrow_image, ARROW_X, ARROW_Y) != 0)
        charge_arrow_image.path[0] = 0;
    arrow_index = index;
    msg_refresh_lcd();
}

// The arrow of a charge percentage at a phase: two neighbours that alternate; from 90 % on the
// last two.
static int charge_arrow_of(int percent, int phase) {
    static const struct {
        int below;
        int8_t arrows[2];
    } bands[] = {{20, {0, 1}}, {30, {1, 2}}, {50, {2, 3}}, {70, {3, 4}}, {90, {4, 5}}};
    for (const auto &band : bands)
        if (percent < band.below)
            return band.arrows[phase & 1];
    return phase & 1 ? 4 : 5;
}

// The once-a-second animation: arrow, then the cell when its kind changed.
static void charging_animate(mgr_state *s, uint32_t now) {
    if (s->pwr_status.mode == PWR_CHARGING) {
        mgr_show_battery_cell(s, 2);
        mgr_show_charge_arrow(s, 5);
        return;
    }
    if (now == s->lowbatt_check_time)
        return;
    mgr_show_charge_arrow(s, charge_arrow_of(s->pwr_status.percent, arrow_phase));
    arrow_phase ^= 1;
    if (s->charge_kind == 3 && s->charge_kind_shown != 3) {
        mgr_show_battery_cell(s, 1);
        s->charge_kind_shown = 3;
    } else if (s->charge_kind != 3 && s->charge_kind != s->charge_kind_shown) {
        mgr_show_battery_cell(s, 4);
        s->charge_kind_shown = s->charge_kind;
    }
    s->lowbatt_check_time = now;
}

static void charging_second(gui_ctx *ctx, uint32_t now) {
    mgr_state *s = ctx->state;
    if (mgr_charger_state(ctx) == CHARGER_NONE)
        mgr_power_off_unplugged(ctx);
    if (s->battery_check_time == 0) {
        mgr_battery_init(ctx);
        s->battery_check_time = now;
    } else if (now - s->battery_check_time >= CHARGER_STEP_SECONDS) {
        mgr_charger_step(ctx);
        s->battery_check_time = now;
    }
    if (s->lowbatt_check_time == 0)
        s->lowbatt_check_time = now;
    else
        charging_animate(s, now);
    charge_screen_second = now;
}

int mgr_charging_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    uint32_t now = (uint32_t)time(nullptr);
    if (code == GUI_OPEN) {
        s->seq_state = seq::idle;
        mgr_msr_step(ctx);
        ioctl(1, (int)LCD_SET_LUMINOSITY, CHARGING_LUMINOSITY);
        s->charge_kind_shown = 0;
        charge_screen_second = now;
    } else if (code == GUI_NO_KEY && flags == GUI_EV_TICK && now != charge_screen_second) {
        charging_second(ctx, now);
    }
    return 0;
}

}  // namespace korvex
