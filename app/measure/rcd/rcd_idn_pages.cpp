// rcd_idn_pages.cpp - the rated residual current pages: 45 (ramp) and 39 (trip time) with the
// list up to 1000 mA, 137 and 138 with the smooth-DC types' list up to 500 mA. Index 0 of the
// list is the free entry, a three-digit field shown only while the list stands there; the
// smooth-DC pages' hundreds digit runs 0 to 4. OK stores IΔn and goes back to the test; soft
// key 4 goes back without storing (rcd_settings_screens.h).
#include "gui/sbar_areas.h"
#include "measure/loop/loop_screens.h"
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_pictures.h"
#include "measure/rcd/rcd_settings.h"
#include "measure/rcd/rcd_settings_screens.h"
#include "measure/rcd/rcd_settings_widgets.h"
#include "mgr/mgr_helpers.h"

namespace korvex {

// The page state: the list's index, the one before the last key, the free entry's digits.
static int32_t s_index, s_previous;
static char s_text[RCD_IDN_TEXT_SIZE];

static gui_icon_list s_list = {{RCD_WIDGET_LIST, gui_widget_type::icon_list, 75, 33},
                               &rcd_items_idn, &s_index};
static gui_icon_list s_list_dc = {{RCD_WIDGET_LIST, gui_widget_type::icon_list, 75, 33},
                                  &rcd_items_idn_dc, &s_index};
static gui_edit_field s_edit = {{RCD_WIDGET_EDIT, gui_widget_type::edit, 200, 88}, 1, 3, 0,
                                s_text, sizeof s_text, "LiberationMono_8_16"};

gui_widget *const rcd_idn_list[RCD_IDN_PAGE_COUNT] = {
    &sbar_area_top.head, &sbar_area_bottom.head, &rcd_w_set_key1.head, &rcd_w_set_key2.head,
    &rcd_w_set_key3.head, &rcd_w_set_key4.head, &s_list.head, &s_edit.head};
gui_widget *const rcd_idn_dc_list[RCD_IDN_PAGE_COUNT] = {
    &sbar_area_top.head, &sbar_area_bottom.head, &rcd_w_set_key1.head, &rcd_w_set_key2.head,
    &rcd_w_set_key3.head, &rcd_w_set_key4.head, &s_list_dc.head, &s_edit.head};

static void open_page(gui_ctx *ctx, bool dc) {
    mgr_state *s = ctx->state;
    int32_t ma = rcd_rated_current_ma(s);
    s_index = s_previous = rcd_idn_index(ma, dc);
    rcd_idn_edit_text(ma, s_text);
    gui_show_widget(RCD_WIDGET_EDIT, s_index == 0);
    rcd_show_rated_current(1, ma);
    gui_set_softkey(2, &key_blank, "");
    gui_set_softkey(3, &key_blank, "");
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
}

// Up or down, after the toolkit moved the list or the digit under the cursor.
static void step(gui_ctx *ctx, bool dc, bool up) {
    if (s_index == 0) {
        if (dc) {
            int digit = rcd_idn_dc_wrap(s_text, up);
            if (digit >= 0)
                gui_edit.word[GUI_EDIT_INDEX] = digit;
        }
        gui_show_widget(RCD_WIDGET_EDIT, 1);
        rcd_repaint(RCD_WIDGET_EDIT);
    } else {
        gui_show_widget(RCD_WIDGET_EDIT, 0);
        gui_focus(gui_widget_index(RCD_WIDGET_LIST));
        rcd_repaint(RCD_WIDGET_LIST);
    }
    if ((s_index == 0) != (s_previous == 0)) {
        if (s_index == 0) {
            if (dc && !up)
                mgr_focus_next(ctx);
            else
                mgr_focus_prev(ctx);
        }
        rcd_repaint(RCD_WIDGET_LIST);
        rcd_repaint(RCD_WIDGET_EDIT);
        s_previous = s_index;
    }
}

static int idn_page(gui_ctx *ctx, int32_t code, bool dc, bool trip) {
    switch (code) {
    case GUI_OPEN: open_page(ctx, dc); return 0;
    case GUI_KEY_OK:
        ctx->state->prm_rcd.iv_ratedcurrent = rcd_idn_value(s_index, s_text, dc);
        rcd_settings_back(ctx, trip);
        return 0;
    case GUI_KEY_SOFT1 + 3: rcd_settings_back(ctx, trip); return 0;
    case GUI_KEY_UP:
    case GUI_KEY_DOWN: step(ctx, dc, code == GUI_KEY_UP); return 0;
    case GUI_KEY_LEFT: mgr_focus_prev(ctx); return 0;
    case GUI_KEY_RIGHT: mgr_focus_next(ctx); return 0;
    default: return 0;
    }
}

int rcd_ramp_idn_page(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    return idn_page(ctx, code, false, false);
}

int rcd_ramp_idn_dc_page(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    return idn_page(ctx, code, true, false);
}

int rcd_trip_idn_page(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    return idn_page(ctx, code, false, true);
}

int rcd_trip_idn_dc_page(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    return idn_page(ctx, code, true, true);
}

}  // namespace korvex
