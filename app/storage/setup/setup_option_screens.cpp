// setup_option_screens.cpp - the four one-choice pages of the setup menu: the touch-voltage
// limit UL (25), the automatic power-off delay (67), the backlight delay (68) and the key beep
// (69). Each shows a list of pictures (widget 107) whose choice the toolkit steps with up and
// down; OK takes the choice into the settings and goes back to the menu, soft key 4 goes back
// without change. The pages share one choice word: only one is open at a time.
#include "drivers/board/dev_board.h"
#include "gui/sbar_areas.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"
#include "mgr/mgr_state.h"
#include "storage/setup/setup_pictures.h"
#include "storage/setup/setup_screens.h"
#include "ulib/syscalls.h"

namespace korvex {

int32_t setup_choice;

namespace {

constexpr int32_t LIST_X = 110, LIST_Y = 80;
constexpr uint32_t BEEP_ON_LEVEL = 4;

const gui_image *const s_ul_items[] = {&setup_choice_ul_25, &setup_choice_ul_50,
                                       &setup_choice_ul_65};
const gui_image *const s_autooff_items[] = {&setup_choice_min_5, &setup_choice_min_10,
                                            &setup_choice_min_30, &setup_choice_never};
const gui_image *const s_backlight_items[] = {&setup_choice_min_1, &setup_choice_min_2,
                                              &setup_choice_min_5, &setup_choice_min_10};
const gui_image *const s_beep_items[] = {&setup_choice_on, &setup_choice_off};
const gui_image_items s_ul = {3, s_ul_items}, s_autooff = {4, s_autooff_items},
                      s_backlight = {4, s_backlight_items}, s_beep = {2, s_beep_items};
gui_icon_list s_ul_list = {{SETUP_LIST_ID, gui_widget_type::icon_list, LIST_X, LIST_Y}, &s_ul,
                           &setup_choice};
gui_icon_list s_autooff_list = {{SETUP_LIST_ID, gui_widget_type::icon_list, LIST_X, LIST_Y},
                                &s_autooff, &setup_choice};
gui_icon_list s_backlight_list = {{SETUP_LIST_ID, gui_widget_type::icon_list, LIST_X, LIST_Y},
                                  &s_backlight, &setup_choice};
gui_icon_list s_beep_list = {{SETUP_LIST_ID, gui_widget_type::icon_list, LIST_X, LIST_Y},
                             &s_beep, &setup_choice};

// Seconds of each entry of the power-off and backlight lists.
constexpr int32_t AUTOOFF_SECONDS[] = {300, 600, 1800, 0};
constexpr int32_t BACKLIGHT_SECONDS[] = {60, 120, 300, 600};

void repaint_list() { gui_repaint_widget(gui_widget_index(SETUP_LIST_ID)); }

// The keys every option page shares: false when the page handles the key itself.
bool common_key(gui_ctx *ctx, int32_t code, uint16_t steps) {
    switch (code) {
    case GUI_KEY_UP:
    case GUI_KEY_DOWN: repaint_list(); return true;
    case GUI_KEY_SOFT1 + 3: setup_back_to_menu(ctx, steps); return true;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return true;
    default: return false;
    }
}

// UL: the code into the manager's copies and the parameter blocks, the bound of the R8C's
// touch-voltage alarm in its counts (UL x 3.1571493, rounded).
void take_ul(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    s->UlCode = (int16_t)setup_choice;
    s->prm_rcd.iv_voltagesecurity = (uint8_t)setup_choice;
    float ul = mgr_ul_limit(s);
    s->prm_acq.iv_voltage_limit = (uint16_t)ul;
    s->prm_loop.iv_25_50 = (int16_t)ul;
    mgr_r8c_put_u16(s, R8C_BOUND_VOLTAGE, (uint16_t)(ul * R8C_BOUND_COUNTS_PER_VOLT + 0.5f));
    mgr_r8c_write_bounds(ctx);
}

void take_autooff(mgr_state *s) {
    bool was_never = s->setup_values.autooff_delay == 0;
    s->setup_values.autooff_delay = AUTOOFF_SECONDS[setup_choice & 3];
    if (was_never)
        mgr_autooff_restart(s);
}

uint32_t beep_level(int32_t entry) { return entry == 0 ? BEEP_ON_LEVEL : 0; }

// The beep of the entry now shown: silent for "off".
void test_beep(gui_ctx *ctx) {
    board_beep b = {ctx->click_hz, (int32_t)ctx->click_ms, beep_level(setup_choice)};
    ioctl(ctx->board_fd, BOARD_BEEP, &b);
}

void take_beep(gui_ctx *ctx) {
    uint32_t level = beep_level(setup_choice);
    ctx->click_level = level;
    ctx->alarm_level = level;
    gui_set_key_beep(ctx, ctx->click_hz, ctx->click_ms, level);
    ctx->state->setup_values.sound_level = (int32_t)level;
}

}  // namespace

gui_widget *const setup_ul_list[] = {&sbar_area_top.head, &sbar_area_bottom.head,
                                     &s_ul_list.head};
gui_widget *const setup_autooff_list[] = {&sbar_area_top.head, &sbar_area_bottom.head,
                                          &s_autooff_list.head};
gui_widget *const setup_backlight_list[] = {&sbar_area_top.head, &sbar_area_bottom.head,
                                            &s_backlight_list.head};
gui_widget *const setup_beep_list[] = {&sbar_area_top.head, &sbar_area_bottom.head,
                                       &s_beep_list.head};
const uint32_t SETUP_OPTION_COUNT = 3;

int setup_ul_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    if (code == GUI_OPEN) {
        int16_t ul = ctx->state->UlCode;
        setup_choice = ul >= 0 && ul <= 2 ? ul : 1;
    } else if (code == GUI_KEY_OK) {
        take_ul(ctx);
        setup_back_to_menu(ctx, SETUP_FOCUS_UL);
    } else {
        common_key(ctx, code, SETUP_FOCUS_UL);
    }
    return 0;
}

int setup_autooff_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    if (code == GUI_OPEN) {
        int32_t minutes = ctx->state->setup_values.autooff_delay / 60;
        setup_choice = minutes == 10 ? 1 : minutes == 30 ? 2 : minutes == 0 ? 3 : 0;
    } else if (code == GUI_KEY_OK) {
        take_autooff(ctx->state);
        setup_back_to_menu(ctx, SETUP_FOCUS_AUTOOFF);
    } else {
        common_key(ctx, code, SETUP_FOCUS_AUTOOFF);
    }
    return 0;
}

int setup_backlight_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    if (code == GUI_OPEN) {
        int32_t minutes = ctx->state->setup_values.backlight_delay / 60;
        setup_choice = minutes == 1 ? 0 : minutes == 5 ? 2 : minutes == 10 ? 3 : 1;
    } else if (code == GUI_KEY_OK) {
        ctx->state->setup_values.backlight_delay = BACKLIGHT_SECONDS[setup_choice & 3];
        setup_back_to_menu(ctx, SETUP_FOCUS_BACKLIGHT);
    } else {
        common_key(ctx, code, SETUP_FOCUS_BACKLIGHT);
    }
    return 0;
}

int setup_beep_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    switch (code) {
    case GUI_OPEN: setup_choice = ctx->click_level == 0 ? 1 : 0; break;
    case GUI_KEY_UP:
    case GUI_KEY_DOWN:
        test_beep(ctx);
        repaint_list();
        break;
    case GUI_KEY_OK:
        take_beep(ctx);
        setup_back_to_menu(ctx, SETUP_FOCUS_BEEP);
        break;
    case GUI_KEY_TEST: setup_back_to_menu(ctx, SETUP_FOCUS_BEEP); break;
    default: common_key(ctx, code, SETUP_FOCUS_BEEP); break;
    }
    return 0;
}

}  // namespace korvex
