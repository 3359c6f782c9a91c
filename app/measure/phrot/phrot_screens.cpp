// phrot_screens.cpp - the main screen of the phase-rotation position (53) and its result page
// (54).
//
// Screen 53 starts the co-processor's phase-rotation measurement and shows each voltage block;
// TEST checks the conditions and opens page 54, which keeps showing the blocks with the
// rotation picture and refilling the record until the memory key saves it or the user leaves.
// A result that fails the conditions is not saved.
#include <cstring>
#include "measure/phrot/phrot.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

// Clears the slots to dashes and resets the record to type 18. It starts the co-processor's
// phase-rotation function unless monitoring is already running and no restart was asked for. It
// also clears the messages so a previous test's error does not carry over.
void open_main(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    s->msr_done = 0;
    mgr_show_debug_widget(ctx);
    phrot_keys();
    phrot_voltage_monitor(1, ctx);
    if (s->restart_monitor == 1 || s->seq_state != seq::monitoring) {
        s->prm_acq.iv_function = PHROT_ACQ_FUNCTION;
        s->seq_state = seq::start_measure;
        mgr_msr_step(ctx);
    }
    s->restart_monitor = 0;
    // On the main screen, the memory key recalls records rather than storing the result.
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
    gui_show_widget(PHROT_ARROWS, 0);
    test_record *r = s->cur_record;
    // Label 0 is not above 0, so the views treat this result as unstored.
    r->label = 0;
    r->test_type = PHROT_TYPE;
    r->pass_mark[0] = MARK_PASS;
    r->pass_mark[1] = MARK_NOT_JUDGED;
    s->msr_error = s->msr_warning = 0;
    s->info_msg = s->error_msg = 0;
}

// Page 54 starts with an empty picture and dashed slots; phrot_compute fills them on the first
// voltage block.
void open_result(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    mgr_show_debug_widget(ctx);
    phrot_keys();
    gui_set_icon(PHROT_PICTURE, nullptr, "");
    phrot_compute(1, ctx);
    mgr_show_memory_key(s, MEMORY_KEY_STORE);
    test_record *r = s->cur_record;
    // The last live block is copied into the record only while monitoring, when res_volt holds
    // data.
    if (s->seq_state == seq::monitoring)
        memcpy(&r->voltages, &s->res_volt, sizeof s->res_volt);
    r->ul_code = s->UlCode;
    s->prm_acq.iv_function = PHROT_ACQ_FUNCTION;
    s->restart_monitor = 0;
    s->msr_done = 0;
    // Label −1 is not above 0 either, so the record views still treat the result as unstored.
    r->label = -1;
    gui_show_widget(PHROT_ARROWS, 0);
}

// The sequencing stopped and the record filled, unless a block filled it already.
void finish(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // phrot_fill_record sets msr_done, so finish neither stops the sequencing nor refills the
    // record twice.
    if (s->msr_done != 0)
        return;
    // The sequencing is set idle and stepped so it stops before the record takes the last block.
    s->seq_state = seq::idle;
    mgr_msr_step(ctx);
    phrot_fill_record(ctx);
}

}  // namespace

bool phrot_voltage_in(const mgr_state *s) {
    return (s->data_fresh & (FRESH_VOLT_NEW | FRESH_VOLT_SHOWN)) != 0;
}

void phrot_test(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    s->msr_error = s->msr_warning = 0;
    s->info_msg = 0;
    // With the debug setting on, only the frequency is checked. A failure opens the error page
    // over this screen, and page 54 never opens.
    s->error_msg = phrot_check(s, s->setup_values.debug);
    if (s->error_msg != 0)
        gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
    else
        mgr_goto_screen(ctx, PHROT_SCREEN_RESULT);
}

int phrot_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_main(ctx); return 0;
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, 0); return 0;
    case GUI_KEY_TEST:
        // TEST acts only once a voltage block has arrived, whether new or already shown.
        if (phrot_voltage_in(s))
            phrot_test(ctx);
        return 0;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return 0;
    default: break;
    }
    // Idle events act only when the results memory's descriptor is readable.
    if (code != GUI_NO_KEY || !measure_mem_event(ctx, flags))
        return 0;
    mgr_msr_step(ctx);
    measure_debug_text(ctx);
    if (s->seq_state == seq::measuring && (s->data_fresh & FRESH_VOLT_NEW)) {
        // NEW is swapped for SHOWN, so each block is drawn once while phrot_voltage_in stays true
        // for TEST.
        s->data_fresh = (uint16_t)((s->data_fresh & ~FRESH_VOLT_NEW) | FRESH_VOLT_SHOWN);
        phrot_voltage_monitor(0, ctx);
    }
    return 0;
}

int phrot_result_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_result(ctx); return 0;
    case GUI_KEY_SOFT1 + 3:
        mgr_alarm_tone(ctx, 0);
        // A result that failed the check is never saved; the key only silences the alarm.
        if (s->error_msg != 0)
            return 0;
        finish(ctx);
        mgr_enter_memory(ctx, 1);
        return 0;
    case GUI_KEY_OK:
        // With a filled record, debug mode may go to view 125; otherwise OK returns to screen 53.
        if (!(s->msr_done != 0 && mgr_debug_goto_screen(ctx, PHROT_SCREEN_VIEW_RESULT)))
            mgr_goto_screen(ctx, PHROT_SCREEN_MAIN);
        return 0;
    case GUI_KEY_HELP:
        mgr_alarm_tone(ctx, 0);
        finish(ctx);
        gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS);
        // The help page returns to view 125, since finish has just filled the record.
        ctx->return_screen = PHROT_SCREEN_VIEW_RESULT;
        return 0;
    default: break;
    }
    if (code != GUI_NO_KEY || !measure_mem_event(ctx, flags))
        return 0;
    mgr_msr_step(ctx);
    measure_debug_text(ctx);
    mgr_msr_step(ctx);
    // Each new block updates the page, and while measuring it replaces the record. This is why
    // pass_mark follows the latest order.
    if (s->seq_state != seq::monitoring && (s->data_fresh & FRESH_VOLT_NEW)) {
        s->data_fresh = (uint16_t)((s->data_fresh & ~FRESH_VOLT_NEW) | FRESH_VOLT_SHOWN);
        phrot_compute(0, ctx);
        if (s->seq_state == seq::measuring)
            phrot_fill_record(ctx);
    }
    return 0;
}

}  // namespace korvex
