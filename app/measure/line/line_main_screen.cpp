// line_main_screen.cpp - the line position's main screen (32).
//
// It lives in voltage monitoring: the rows show L-PE, L-N and N-PE with the connection
// picture. TEST pressed only sets the board supervisor for the test; TEST released opens the
// result screen 36, which runs it. Opening prepares the record of a line test and the lead
// resistances the co-processor subtracts.
#include "measure/line/line_monitor.h"
#include "measure/line/line_result.h"
#include "measure/line/line_screens.h"
#include "measure/line/line_steps.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_pretest.h"
#include "measure/loop/loop_screens.h"
#include "measure/loop/loop_widgets.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "mgr/sbar.h"
#include "storage/records/test_record.h"

namespace korvex {

extern const nx_image_hdr key_dv_zi_bits;
const gui_image key_dv_zi = {42, 42, "", &key_dv_zi_bits};

namespace {

constexpr float DEFAULT_LEAD = 0.03f;  // ohm, each lead while no compensation is applied

// The leads the co-processor subtracts: the stored PE, N and L values with the compensation
// on, else 0.03 ohm each.
void set_leads(mgr_state *s) {
    bool on = s->lead_enable >> 3 & 1;
    loop_lead_key(on);
    s->prm_loop.iv_complead_pe = on ? s->loopcmp[0] : DEFAULT_LEAD;
    s->prm_loop.iv_complead_n = on ? s->loopcmp[1] : DEFAULT_LEAD;
    s->prm_loop.iv_complead_l = on ? s->loopcmp[2] : DEFAULT_LEAD;
}

void open_screen(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    s->msr_done = 0;
    mgr_show_debug_widget(ctx);
    s->cur_record->label = 0;
    s->prm_loop.iv_function = (int16_t)loop_function::line;
    line_set_device(ctx);
    s->prm_loop.iv_useuf = 0;
    line_fill_record(ctx);
    sbar_invalidate_alarm();
    line_show_drop_key(s);
    set_leads(s);
    gui_set_softkey(LOOP_KEY_SETTINGS, &key_tools, "");
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
    static const char *const names[] = {"L-PE", "L-N", "N-PE"};
    loop_set_row_names(names, 3);
    line_voltage_monitor(MONITOR_RESET, ctx);
    if (s->restart_monitor == 1 || s->seq_state != seq::monitoring) {
        s->seq_state = seq::start_monitor;
        mgr_msr_step(ctx);
    }
    s->restart_monitor = 0;
    gui_show_widget(LOOP_WIDGET_ARROWS, 0);
}

// TEST released: nothing before the first voltage block.
void test_released(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (impedance_pretest_check(s, PRETEST_LINE) != PRETEST_OK) {
        line_error_page(ctx, SCREEN_LINE_MAIN);
    } else if (mgr_voltages_ready(s)) {
        mgr_mains_range(s);
        mgr_goto_screen(ctx, SCREEN_LINE_RESULT);
    }
}

// Ticks step the sequencing too, so that a stop the co-processor missed is sent again; a
// readable descriptor may bring a voltage block for the rows.
void no_key(gui_ctx *ctx, uint32_t flags) {
    mgr_state *s = ctx->state;
    if (flags == GUI_EV_TICK) {
        mgr_msr_step(ctx);
        return;
    }
    if (!line_mem_readable(ctx, flags))
        return;
    mgr_msr_step(ctx);
    if (mgr_take_voltages(s)) {
        line_voltage_monitor(MONITOR_UPDATE, ctx);
        mgr_mains_range(s);
    }
    if (s->setup_values.debug)
        loop_show_debug_text();
}

}  // namespace

void line_show_drop_key(const mgr_state *s) {
    gui_set_softkey(LOOP_KEY_CURRENT, s->drop_option ? &key_dv_zi : &key_blank, "");
}

int line_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    switch (code) {
    case GUI_OPEN: open_screen(ctx); return 0;
    case GUI_KEY_SOFT1: line_to_drop(ctx); return 0;
    case GUI_KEY_SOFT1 + 1: mgr_goto_screen(ctx, SCREEN_LOOP_LEADS); return 0;
    case GUI_KEY_SOFT1 + 2: mgr_goto_screen(ctx, SCREEN_LINE_SETTINGS); return 0;
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, 0); return 0;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return 0;
    case GUI_KEY_TEST_PRESSED: line_test_pressed(ctx, count); return 0;
    case GUI_KEY_TEST: test_released(ctx); return 0;
    case GUI_NO_KEY: no_key(ctx, flags); return 0;
    default: return 0;
    }
}

}  // namespace korvex
