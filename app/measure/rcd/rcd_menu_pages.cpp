// rcd_menu_pages.cpp - the RCD tests' small settings pages: the summary menus 47 (ramp) and 38
// (trip time), the fault-voltage fraction 81, the voltage beep 97 and the network voltage 48
// (ramp) and 41 (trip time) (rcd_settings_screens.h).
#include "gui/sbar_areas.h"
#include "measure/loop/loop_screens.h"
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_pictures.h"
#include "measure/rcd/rcd_settings.h"
#include "measure/rcd/rcd_settings_screens.h"
#include "measure/rcd/rcd_settings_widgets.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_seq.h"

namespace korvex {

// When rotary_code equals this, the fraction page returns to RCD_SCREEN_PARAMS instead of the ramp
// summary.
constexpr int32_t ROTARY_TRIP_TIME = 34;

// Shows the rated residual current in mA on the given soft key.
static void show_idn(int32_t key, const mgr_state *s) {
    rcd_show_rated_current(key, rcd_rated_current_ma(s));
}

// ---- summary menus 47 and 38: soft keys to the pages below

gui_widget *const rcd_ramp_summary_list[RCD_SUMMARY_COUNT] = {
    &sbar_area_top.head,  &sbar_area_bottom.head, &rcd_w_set_key1.head,
    &rcd_w_set_key2.head, &rcd_w_set_key3.head,   &rcd_w_set_key4.head};
// Holds the same widgets as the ramp list. The two summaries differ only in their keys and
// handlers.
gui_widget *const rcd_trip_summary_list[RCD_SUMMARY_COUNT] = {
    &sbar_area_top.head,  &sbar_area_bottom.head, &rcd_w_set_key1.head,
    &rcd_w_set_key2.head, &rcd_w_set_key3.head,   &rcd_w_set_key4.head};

int rcd_ramp_summary_page(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        rcd_show_fraction(ctx, 1);
        // Any nonzero vbip_on shows the beep-on picture.
        gui_set_softkey(2, s->setup_values.vbip_on ? &rcd_key_beep_on : &rcd_key_beep_off, "");
        show_idn(3, s);
        mgr_show_memory_key(s, MEMORY_KEY_RECALL);
        break;
    case GUI_KEY_SOFT1: mgr_goto_screen(ctx, RCD_SCREEN_FRACTION); break;
    case GUI_KEY_SOFT1 + 1: mgr_goto_screen(ctx, RCD_SCREEN_BEEP); break;
    case GUI_KEY_SOFT1 + 3: rcd_settings_back(ctx, false); break;
    default: break;
    }
    return 0;
}

int rcd_trip_summary_page(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        rcd_show_fraction(ctx, 1);
        rcd_show_limits_key(2, s);
        gui_set_softkey(3, &rcd_key_tools, "");
        mgr_show_memory_key(s, MEMORY_KEY_RECALL);
        break;
    case GUI_KEY_SOFT1: mgr_goto_screen(ctx, RCD_SCREEN_FRACTION); break;
    case GUI_KEY_SOFT1 + 1: mgr_goto_screen(ctx, RCD_SCREEN_LIMITS); break;
    // true sends the user back to the trip-time test, while the ramp summary passes false.
    case GUI_KEY_SOFT1 + 3: rcd_settings_back(ctx, true); break;
    default: break;
    }
    return 0;
}

// ---- one-list pages: 81, 97, 48 and 41

static int32_t s_fraction, s_beep;
static gui_icon_list s_fraction_list = {{RCD_WIDGET_LIST, gui_widget_type::icon_list, 120, 48},
                                        &rcd_items_fraction, &s_fraction};
static gui_icon_list s_beep_list = {{RCD_WIDGET_LIST, gui_widget_type::icon_list, 120, 48},
                                    &rcd_items_off_on, &s_beep};
static const gui_image_items s_mains_items = {UNOM_CHOICES, mains_choice_icons};
// Its value is unom_edit_choice, which is shared with the rest of the program and holds
// UNOM_CHOICES entries.
static gui_icon_list s_voltage_list = {{RCD_WIDGET_LIST, gui_widget_type::icon_list, 120, 85},
                                       &s_mains_items, &unom_edit_choice};
gui_widget *const rcd_fraction_page_list[RCD_CHOICE_PAGE_COUNT] = {
    &sbar_area_top.head,  &sbar_area_bottom.head, &rcd_w_set_key1.head, &rcd_w_set_key2.head,
    &rcd_w_set_key3.head, &rcd_w_set_key4.head,   &s_fraction_list.head};
gui_widget *const rcd_beep_page_list[RCD_CHOICE_PAGE_COUNT] = {
    &sbar_area_top.head,  &sbar_area_bottom.head, &rcd_w_set_key1.head, &rcd_w_set_key2.head,
    &rcd_w_set_key3.head, &rcd_w_set_key4.head,   &s_beep_list.head};
gui_widget *const rcd_voltage_page_list[RCD_CHOICE_PAGE_COUNT] = {
    &sbar_area_top.head,  &sbar_area_bottom.head, &rcd_w_set_key1.head, &rcd_w_set_key2.head,
    &rcd_w_set_key3.head, &rcd_w_set_key4.head,   &s_voltage_list.head};

// Soft keys of a one-list page: IΔn or blank on 1, blank 2 and 3, the exit on 4.
static void choice_keys(const mgr_state *s, bool idn) {
    if (idn)
        show_idn(1, s);
    else
        gui_set_softkey(1, &key_blank, "");
    gui_set_softkey(2, &key_blank, "");
    gui_set_softkey(3, &key_blank, "");
    gui_set_softkey(MEMORY_KEY, &mgr_key_exit, "");
}

int rcd_uf_fraction_page(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        // The list starts at the index of the stored fraction.
        s_fraction = rcd_fraction_index(s->setup_values.rcd_uf_check);
        choice_keys(s, true);
        break;
    case GUI_KEY_OK:
    case GUI_KEY_SOFT1 + 3:
        // Only OK stores the fraction. Soft key 4 discards it, and both keys leave for the same
        // screen.
        if (code == GUI_KEY_OK)
            rcd_fraction_store(s, s_fraction);
        mgr_goto_screen(ctx, s->rotary_code == ROTARY_TRIP_TIME ? RCD_SCREEN_PARAMS
                                                                : RCD_SCREEN_RAMP_SUMMARY);
        break;
    case GUI_KEY_UP:
    case GUI_KEY_DOWN: rcd_repaint(RCD_WIDGET_LIST); break;
    default: break;
    }
    return 0;
}

int rcd_vbip_page(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        // Only a stored 1 shows on; any other value, 2 for example, shows off.
        s_beep = s->setup_values.vbip_on == 1 ? 1 : 0;
        choice_keys(s, true);
        break;
    case GUI_KEY_OK:
        s->setup_values.vbip_on = (uint8_t)s_beep;
        mgr_goto_screen(ctx, RCD_SCREEN_RAMP_SUMMARY);
        break;
    case GUI_KEY_SOFT1 + 3: mgr_goto_screen(ctx, RCD_SCREEN_RAMP_SUMMARY); break;
    case GUI_KEY_UP:
    case GUI_KEY_DOWN: rcd_repaint(RCD_WIDGET_LIST); break;
    case GUI_NO_KEY:
        // Only with the GUI_EV_FD flag does this page step the measurement sequence.
        if (flags & GUI_EV_FD)
            mgr_msr_step(ctx);
        break;
    default: break;
    }
    return 0;
}

// Pages 48 and 41: the choice edited in unom_edit_choice while the page is up.
static int voltage_page(gui_ctx *ctx, int32_t code, bool trip) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        // Called before the stored choice is read here, and again in the OK case before a new one
        // is stored.
        mgr_mains_range(s);
        // An iUref of UNOM_CHOICES or more is shown as choice 0.
        unom_edit_choice = s->iUref < UNOM_CHOICES ? (int32_t)s->iUref : 0;
        choice_keys(s, false);
        break;
    case GUI_KEY_OK:
    case GUI_KEY_SOFT1 + 3:
        if (code == GUI_KEY_OK) {
            mgr_mains_range(s);
            s->iUref = (uint16_t)unom_edit_choice;
        }
        // Reset to -1 whichever key closes the page.
        unom_edit_choice = -1;
        // The trip-time page returns to its summary, while the ramp page goes to the main screen.
        if (trip)
            mgr_goto_screen(ctx, RCD_SCREEN_TRIP_SUMMARY);
        else
            mgr_goto_main_screen(ctx);
        break;
    case GUI_KEY_UP:
    // Repaints the whole screen, where the other one-list pages repaint only the list.
    case GUI_KEY_DOWN: gui_repaint_screen(ctx); break;
    default: break;
    }
    return 0;
}

int rcd_ramp_voltage_page(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    return voltage_page(ctx, code, false);
}

int rcd_trip_voltage_page(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    return voltage_page(ctx, code, true);
}

}  // namespace korvex
