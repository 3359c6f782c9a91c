// pdt_screen.cpp - page 136, the protective-device choice: three lists (disconnection time,
// device kind, rating) and the chosen device's minimum fault current. OK keeps the choice in
// the setup and the current record; soft key 4 leaves without it. Either returns to the limit
// page of the position.
#include "measure/loop/loop_screens.h"
#include "measure/loop/loop_widgets.h"
#include "measure/loop/pdt_table.h"
#include "mgr/mgr_helpers.h"
#include "ulib/format.h"

namespace korvex {

namespace {

constexpr int32_t SCREEN_LOOP_LIMITS = 27, SCREEN_LINE_LIMITS = 35, SCREEN_DROP_LIMITS = 131;
constexpr int32_t ROTARY_LOOP = 31, ROTARY_LINE = 32;

void show_current(const char *format) {
    const pdt_list &l = pdt_list_of(pdt_page.time, pdt_page.kind);
    char text[24];
    snprintf(text, sizeof text, format, (double)l.rows[pdt_clamp_row(l, pdt_page.row)].min_current);
    gui_set_text(PDT_TEXT_CURRENT, text);
}

void leave(gui_ctx *ctx) {
    const mgr_state *s = ctx->state;
    if (s->rotary_code == ROTARY_LOOP)
        mgr_goto_screen(ctx, SCREEN_LOOP_LIMITS);
    else if (s->rotary_code == ROTARY_LINE)
        mgr_goto_screen(ctx, s->setup_values.zidv_toggle == 1 ? SCREEN_DROP_LIMITS
                                                              : SCREEN_LINE_LIMITS);
}

void step(gui_ctx *ctx, int direction) {
    pdt_step(direction);
    pdt_bind_ratings();
    show_current("ISC=%5.1f");
    gui_repaint_screen(ctx);
}

}  // namespace

int pdt_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    switch (code) {
    case GUI_OPEN:
        pdt_page_open(ctx->state);
        pdt_bind_ratings();
        for (int32_t key = 1; key <= 3; key++)
            gui_set_softkey(key, &key_blank, "");
        gui_set_softkey(MEMORY_KEY, &mgr_key_exit, "");
        show_current("ISC=%6.1f");
        break;
    case GUI_KEY_UP: step(ctx, PDT_UP); break;
    case GUI_KEY_DOWN: step(ctx, PDT_DOWN); break;
    case GUI_KEY_LEFT:
        pdt_page.column = (int16_t)(pdt_page.column == 0 ? 2 : pdt_page.column - 1);
        mgr_focus_prev(ctx);
        break;
    case GUI_KEY_RIGHT:
        pdt_page.column = (int16_t)(pdt_page.column == 2 ? 0 : pdt_page.column + 1);
        mgr_focus_next(ctx);
        break;
    case GUI_KEY_OK:
        pdt_page_accept(ctx->state);
        leave(ctx);
        break;
    case GUI_KEY_SOFT1 + 3: leave(ctx); break;
    default: break;
    }
    return 0;
}

}  // namespace korvex
