// rcd_type_page.cpp - page 46, the ramp test's RCD type and kind: two picture lists (four types,
// six with the type-B board in the board's list of the page). OK stores the choice with its
// waveform or type-B code and caps IΔn for the type; soft key 3 asks to reset the lists to STD,
// type 0 and 30 mA; soft key 4 goes back (rcd_settings_screens.h).
#include "gui/sbar_areas.h"
#include "measure/loop/loop_screens.h"
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_pictures.h"
#include "measure/rcd/rcd_pretest.h"
#include "measure/rcd/rcd_settings.h"
#include "measure/rcd/rcd_settings_screens.h"
#include "measure/rcd/rcd_settings_widgets.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_seq.h"
#include "storage/setup/setup.h"

namespace korvex {

constexpr int32_t WIDGET_HINT = 130, BOARD_RAISE = 15;

// The page state: the two lists' values.
static int32_t s_type, s_kind;

static gui_icon_list s_type_list = {{RCD_WIDGET_LIST, gui_widget_type::icon_list, 90, 48},
                                    &rcd_items_type, &s_type};
static gui_icon_list s_kind_list = {{RCD_WIDGET_LIST_2, gui_widget_type::icon_list, 200, 48},
                                    &rcd_items_kind, &s_kind};
static gui_bitmap s_hint = {{WIDGET_HINT, gui_widget_type::bitmap, 140, 196}, &hint_ok, nullptr,
                            0, nullptr};
gui_widget *const rcd_type_page_list[RCD_TYPE_PAGE_COUNT] = {
    &sbar_area_top.head,  &sbar_area_bottom.head, &rcd_w_set_key1.head,
    &rcd_w_set_key2.head, &rcd_w_set_key3.head,   &rcd_w_set_key4.head,
    &s_type_list.head,    &s_kind_list.head,      &s_hint.head};

static gui_icon_list s_type_list_b = {
    {RCD_WIDGET_LIST, gui_widget_type::icon_list, 90, 48 - BOARD_RAISE}, &rcd_items_type_b,
    &s_type};
static gui_icon_list s_kind_list_b = {
    {RCD_WIDGET_LIST_2, gui_widget_type::icon_list, 200, 48 - BOARD_RAISE}, &rcd_items_kind,
    &s_kind};
static gui_widget *const s_board_list[RCD_TYPE_PAGE_COUNT] = {
    &sbar_area_top.head,  &sbar_area_bottom.head, &rcd_w_set_key1.head,
    &rcd_w_set_key2.head, &rcd_w_set_key3.head,   &rcd_w_set_key4.head,
    &s_type_list_b.head,  &s_kind_list_b.head,    &s_hint.head};

gui_widget *const *mgr_rcdb_list_46(uint32_t *count) {
    *count = RCD_TYPE_PAGE_COUNT;
    return s_board_list;
}

static void show_idn(const mgr_state *s) { rcd_show_rated_current(1, rcd_rated_current_ma(s)); }

static void open_page(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    rcd_typeb_kind_fixup(s);
    // codes a PC wrote outside the lists read as their first entry
    s_kind = s->setup_values.rcd_kind & 3;
    if (s_kind >= RCD_KIND_COUNT)
        s_kind = RCD_KIND_STD;
    s_type = rcd_has_board(s) ? s->setup_values.rcd_type
                              : setup_rcd_type_of_wave(s->prm_rcd.iv_signalcurrent);
    if (s_type >= (rcd_has_board(s) ? RCD_TYPE_COUNT_B : RCD_TYPE_COUNT))
        s_type = RCD_TYPE_AC_POS;
    show_idn(s);
    gui_set_softkey(2, &key_blank, "");
    gui_set_softkey(3, &rcd_key_reset, "");
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
}

int rcd_ramp_type_page(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    bool question = rcd_question_shown(ctx);
    switch (code) {
    case GUI_OPEN: open_page(ctx); break;
    case GUI_KEY_OK:
        if (question) {
            s_type = s_kind = 0;
            s->prm_rcd.iv_ratedcurrent = 0.03f;
            show_idn(s);
            rcd_close_question(ctx);
        } else {
            rcd_type_page_store(s, s_type, s_kind);
            rcd_settings_back(ctx, false);
        }
        break;
    case GUI_KEY_SOFT1 + 2:
        if (!question)
            rcd_ask_reset(ctx);
        break;
    case GUI_KEY_SOFT1 + 3:
        if (question)
            rcd_close_question(ctx);
        else
            rcd_settings_back(ctx, false);
        break;
    case GUI_KEY_UP:
    case GUI_KEY_DOWN:
        if (!question) {
            rcd_repaint(RCD_WIDGET_LIST);
            rcd_repaint(RCD_WIDGET_LIST_2);
        }
        break;
    case GUI_KEY_LEFT:
        if (!question)
            mgr_focus_prev(ctx);
        break;
    case GUI_KEY_RIGHT:
        if (!question)
            mgr_focus_next(ctx);
        break;
    case GUI_NO_KEY:
        if (flags & GUI_EV_FD)
            mgr_msr_step(ctx);
        break;
    default: break;
    }
    return 0;
}

}  // namespace korvex
