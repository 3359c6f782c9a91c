// rcd_param_page.cpp - page 40, the trip-time test's RCD type, kind and multiplier. Three lists
// side by side (without the type-B board three picture lists; with it the type's pictures and
// two text lists, the board's list of the page); up and down change the settings at once under
// the rules of rcd_param_adjust, OK confirms them (waveform or type-B code, the IΔn cap, the
// limits), soft key 3 asks to reset them and soft key 4 leaves (rcd_settings_screens.h).
//
// The toolkit gives this page its own key path: it steps the focused list, then calls the
// handler, which repaints the lists itself and returns 0.
#include "gui/sbar_areas.h"
#include "measure/loop/loop_screens.h"
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_pictures.h"
#include "measure/rcd/rcd_settings_screens.h"
#include "measure/rcd/rcd_settings_widgets.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_seq.h"

namespace korvex {

constexpr int32_t WIDGET_HINT = 130;
constexpr int FIELDS = 3;

// Without the board: type 109, kind 107, multiplier 108, in the order of the fields.
static gui_icon_list s_type = {{RCD_WIDGET_LIST_3, gui_widget_type::icon_list, 75, 33},
                               &rcd_items_type, &rcd_param.type};
static gui_icon_list s_kind = {{RCD_WIDGET_LIST, gui_widget_type::icon_list, 155, 33},
                               &rcd_items_kind, &rcd_param.kind};
static gui_icon_list s_multiplier = {{RCD_WIDGET_LIST_2, gui_widget_type::icon_list, 227, 33},
                                     &rcd_items_multiplier, &rcd_param.multiplier};
static gui_bitmap s_hint = {{WIDGET_HINT, gui_widget_type::bitmap, 140, 196}, &hint_ok, nullptr,
                            0, nullptr};
gui_widget *const rcd_param_page_list[RCD_PARAM_PAGE_COUNT] = {
    &sbar_area_top.head,  &sbar_area_bottom.head, &rcd_w_set_key1.head,
    &rcd_w_set_key2.head, &rcd_w_set_key3.head,   &rcd_w_set_key4.head,
    &s_type.head,         &s_kind.head,           &s_multiplier.head,
    &s_hint.head};

// With the board: type 107 (six pictures), kind 108 and multiplier 109 as texts.
static const char *const s_kind_texts[] = {"STD", " S ", " G "};
static const char *const s_multiplier_texts[] = {"  X 1  ", "  X 2  ", "  X 4  ", "  X 5  ",
                                                 "X0.5/1s", "X0.5/2s", "  UF   "};
static const gui_text_items s_kind_items = {3, s_kind_texts};
static const gui_text_items s_multiplier_items = {7, s_multiplier_texts};
static gui_icon_list s_type_b = {{RCD_WIDGET_LIST, gui_widget_type::icon_list, 75, 33},
                                 &rcd_items_type_b, &rcd_param.type};
static gui_text_list s_kind_b = {{RCD_WIDGET_LIST_2, gui_widget_type::text_list, 147, 33},
                                 &s_kind_items, 3, &rcd_param.kind, "LiberationMono_8_16"};
static gui_text_list s_multiplier_b = {{RCD_WIDGET_LIST_3, gui_widget_type::text_list, 219, 33},
                                       &s_multiplier_items, 7, &rcd_param.multiplier,
                                       "LiberationMono_8_16"};
static gui_bitmap s_hint_b = {{WIDGET_HINT, gui_widget_type::bitmap, 140, 201}, &hint_ok,
                              nullptr, 0, nullptr};
static gui_widget *const s_board_list[RCD_PARAM_PAGE_COUNT] = {
    &sbar_area_top.head,  &sbar_area_bottom.head, &rcd_w_set_key1.head,
    &rcd_w_set_key2.head, &rcd_w_set_key3.head,   &rcd_w_set_key4.head,
    &s_type_b.head,       &s_kind_b.head,         &s_multiplier_b.head,
    &s_hint_b.head};

gui_widget *const *mgr_rcdb_list_40(uint32_t *count) {
    *count = RCD_PARAM_PAGE_COUNT;
    return s_board_list;
}

// The widget id of a field (0 type, 1 kind, 2 multiplier).
static int32_t field_widget(const mgr_state *s, int field) {
    static const int32_t plain[FIELDS] = {RCD_WIDGET_LIST_3, RCD_WIDGET_LIST, RCD_WIDGET_LIST_2};
    static const int32_t board[FIELDS] = {RCD_WIDGET_LIST, RCD_WIDGET_LIST_2, RCD_WIDGET_LIST_3};
    return (rcd_has_board(s) ? board : plain)[field];
}

// The lists repainted; a focused text list's row follows its value (the reset and the rules
// change values behind the toolkit's back).
static void repaint_lists(const mgr_state *s) {
    gui_widget *focused = gui_current_widget(&gui_state);
    if (focused && focused->type == gui_widget_type::text_list)
        gui_edit.word[GUI_TEXT_LIST_ROW] = *gui_widget_as<gui_text_list>(focused)->selection & 0xFF;
    for (int f = 0; f < FIELDS; f++)
        rcd_repaint(field_widget(s, f));
}

static void show_idn(const mgr_state *s) { rcd_show_rated_current(1, rcd_rated_current_ma(s)); }

static void open_page(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
    show_idn(s);
    rcd_show_fraction(ctx, 2);
    gui_set_softkey(3, &rcd_key_reset, "");
    rcd_param_load(s);
}

// Up (direction RCD_DIR_PREV) or down (RCD_DIR_NEXT): the settings follow the lists at once.
static void step(gui_ctx *ctx, int direction) {
    mgr_state *s = ctx->state;
    rcd_param_lists &l = rcd_param;
    l.multiplier = s->setup_values.rcd_multiplier;
    if (l.field == 2)
        l.multiplier += direction == RCD_DIR_NEXT ? 1 : -1;
    rcd_param_adjust(s, direction);
    repaint_lists(s);
    s->setup_values.rcd_kind = (uint16_t)(l.kind & 3);
    s->setup_values.rcd_multiplier = (int16_t)l.multiplier;
    s->setup_values.rcd_type = (uint8_t)l.type;
    l.commit = l.multiplier;
}

static void move_field(gui_ctx *ctx, bool next) {
    mgr_state *s = ctx->state;
    rcd_param_lists &l = rcd_param;
    l.field = (int16_t)(next ? (l.field + 1) % FIELDS : (l.field + FIELDS - 1) % FIELDS);
    l.multiplier = s->setup_values.rcd_multiplier;
    next ? mgr_focus_next(ctx) : mgr_focus_prev(ctx);
    rcd_repaint(field_widget(s, l.field));
}

int rcd_param_page(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    bool question = rcd_question_shown(ctx);
    switch (code) {
    case GUI_OPEN: open_page(ctx); break;
    case GUI_KEY_SOFT1 + 1:
        if (!question)
            mgr_goto_screen(ctx, RCD_SCREEN_FRACTION);
        break;
    case GUI_KEY_SOFT1 + 2:
        if (!question)
            rcd_ask_reset(ctx);
        break;
    case GUI_KEY_SOFT1 + 3:
        if (question)
            rcd_close_question(ctx);
        else
            rcd_settings_back(ctx, true);
        break;
    case GUI_KEY_OK:
        if (question) {
            rcd_param_reset(s);
            show_idn(s);
            rcd_close_question(ctx);
            repaint_lists(s);
        } else {
            rcd_param_confirm(s);
            rcd_settings_back(ctx, true);
        }
        break;
    case GUI_KEY_UP:
    case GUI_KEY_DOWN:
        if (!question)
            step(ctx, code == GUI_KEY_DOWN ? RCD_DIR_NEXT : RCD_DIR_PREV);
        break;
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT:
        if (!question)
            move_field(ctx, code == GUI_KEY_RIGHT);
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
