// harm_screens.cpp - the harmonics main screen (59), the bar-graph page (61), its record view
// (110) and the choice pages of the kind (60), the display (75) and the THD reference (76).
//
// Screen 59 monitors the voltages; TEST checks the voltage (or the clamp) and opens page 61 or
// the table page 78, which start the acquisition and show every res_fft block until a key
// leaves them.
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/clamp/clamp.h"
#include "measure/harm/harm.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

// Drives the harmonics screen callbacks, each of which receives GUI_OPEN, key codes and GUI_NO_KEY
// events with flags. The main screen monitors voltages. On TEST it sets prm_acq's function and
// opens the result page that harm_scale selects, or it sets error_msg and opens the error popup.
// The bar page starts the acquisition through harm_start when it opens, redraws from each fresh
// FFT block in bars_data, and stores through harm_store as it is left. The record view recomputes
// the bars from the stored block. The three choice pages share choice_page, which copies a field
// into harm_choice and writes it back on OK.
void error_page(gui_ctx *ctx, int32_t back) {
    gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
    ctx->return_screen = back;
}

void help(gui_ctx *ctx) { gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); }

// The table choice opens the table page; every other scale opens the bar page.
int32_t result_page(const mgr_state *s) {
    return s->harm_scale == HARM_SCALE_TABLE ? HARM_SCREEN_TABLE : HARM_SCREEN_BARS;
}

// For current, a clamp kind of 0 or none gives the no-clamp message and only the power clamp
// proceeds; any other kind gives the clamp message. Both refusals set HARM_REFUSED and return to
// the main screen through the error popup.
void main_test(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (s->harm_kind == HARM_KIND_CURRENT) {
        uint8_t kind = s->r8c_regs[R8C_MSR_INFO_CLAMP];
        if (kind == 0 || kind == CLAMP_KIND_NONE) {
            s->error_msg = HARM_MSG_NO_CLAMP;
        } else if (kind == CLAMP_KIND_POWER) {
            clamp_range(s);
            s->prm_acq.iv_function = HARM_FUNCTION_CURRENT;
            s->prm_acq.iv_exec_cpt = 0;
            mgr_goto_screen(ctx, result_page(s));
            return;
        } else {
            s->error_msg = HARM_MSG_CLAMP;
        }
        s->msr_error = HARM_REFUSED;
        error_page(ctx, HARM_SCREEN_MAIN);
        return;
    }
    if (harm_voltage_check(s) == 0) {
        s->prm_acq.iv_function = HARM_FUNCTION_VOLTAGE;
        s->prm_acq.iv_exec_cpt = 0;
        mgr_goto_screen(ctx, result_page(s));
        return;
    }
    // Reached with result 1 or 2, whose message and words harm_voltage_check has already written.
    error_page(ctx, HARM_SCREEN_MAIN);
}

// Setting label to 0 marks the record unstored, which enables the kind key. The monitor sequence
// restarts when asked to, or when it is not already monitoring. The message words are cleared only
// after that step.
void open_main(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    s->msr_done = 0;
    mgr_show_debug_widget(ctx);
    gui_set_icon(HARM_ICON, nullptr, "");
    harm_keys(s, false);
    s->cur_record->label = 0;
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
    harm_voltage_monitor(1, ctx);
    s->prm_acq.iv_exec_cpt = 0;
    s->prm_acq.iv_function = HARM_FUNCTION_MONITOR;
    clamp_range(s);
    if (s->restart_monitor == 1 || s->seq_state != seq::monitoring) {
        s->seq_state = seq::start_monitor;
        mgr_msr_step(ctx);
    }
    s->restart_monitor = 0;
    s->msr_error = s->msr_warning = 0;
    s->info_msg = s->error_msg = 0;
}

// The acquisition starts as the bar and table pages open.
void open_bars(gui_ctx *ctx) {
    // The cursor goes back to harmonic 1. Both scale pictures and all bars stay hidden or zero
    // until the first block's harm_compute_bars.
    mgr_state *s = ctx->state;
    harm_cursor = 0;
    mgr_show_debug_widget(ctx);
    gui_set_icon(HARM_WARNING, nullptr, "");
    harm_start(ctx);
    mgr_show_memory_key(s, MEMORY_KEY_STORE);
    s->msr_done = 0;
    memset(harm_bars, 0, sizeof harm_bars);
    harm_bar_text(1, ctx);
    gui_show_widget(HARM_SCALE_LIN_PICTURE, 0);
    gui_show_widget(HARM_SCALE_LOG_PICTURE, 0);
}

// A fresh FFT block outside monitoring clears its flag, recomputes the bars and marks the result
// unsaved. Texts are refreshed only while the sequence is not idle. Once the sequence is back to
// monitoring with an unsaved result, the result is stored once and the graph is shown.
void bars_data(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (s->seq_state != seq::monitoring && (s->data_fresh & FRESH_FFT)) {
        s->data_fresh &= (uint16_t)~FRESH_FFT;
        s->prm_acq.iv_exec_cpt = 0;
        res_fft r;
        memcpy(&r, s->result, sizeof r);
        s->harm_max = harm_compute_bars(ctx, r);
        if (s->seq_state != seq::idle) {
            harm_bar_text(0, ctx);
            gui_repaint_screen(ctx);
        }
        s->msr_done = 0;
    } else if (s->seq_state == seq::monitoring && s->msr_done == 0) {
        harm_store(s);
        gui_show_widget(HARM_GRAPH, 1);
        gui_repaint_screen(ctx);
    }
    mgr_msr_step(ctx);
    measure_debug_text(ctx);
}

// Restarts the monitor sequence before storing, so the stored words are those left by the
// acquisition.
void leave_to_monitor(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    s->seq_state = seq::start_monitor;
    s->prm_acq.iv_function = HARM_FUNCTION_MONITOR;
    mgr_msr_step(ctx);
    harm_store(s);
}

}  // namespace

// from_record reads the kind from the record's type. Otherwise the live kind is written into the
// record's type. A harm_scale outside 0 to 2 shows the " log " caption; for example, 5 gives " log
// ".
void harm_keys(mgr_state *s, bool from_record) {
    static const char *const scale[] = {" lin ", " log ", "H%RMS"};
    bool current = from_record ? s->cur_record->test_type != HARM_TYPE_VOLTAGE
                               : s->harm_kind == HARM_KIND_CURRENT;
    if (!from_record)
        s->cur_record->test_type = current ? HARM_TYPE_CURRENT : HARM_TYPE_VOLTAGE;
    gui_set_softkey(HARM_KEY_KIND, nullptr, current ? " I" : " U");
    int32_t k = s->harm_scale >= 0 && s->harm_scale <= 2 ? s->harm_scale : HARM_SCALE_LOG;
    gui_set_softkey(HARM_KEY_SCALE, nullptr, scale[k]);
    gui_set_softkey(HARM_KEY_THD, nullptr, s->harm_thd_ref ? " R" : " F");
}

// The monitored voltages go into the record only when the sequence is monitoring at this moment.
// The parameters are copied after iv_function is set, so the record holds the acquisition's own
// parameters. A label of -1 keeps harm_stored false.
void harm_start(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    harm_keys(s, false);
    if (s->seq_state == seq::monitoring)
        memcpy(&r->voltages, &s->res_volt, sizeof s->res_volt);
    s->prm_msrd.msr_type = (uint8_t)msr_type::acquisition;
    s->seq_state = seq::start_measure;
    s->prm_acq.iv_exec_cpt = 0;
    if (s->harm_kind == HARM_KIND_CURRENT) {
        clamp_range(s);
        s->prm_acq.iv_function = HARM_FUNCTION_CURRENT;
    } else {
        s->prm_acq.iv_function = HARM_FUNCTION_VOLTAGE;
    }
    s->msr_error = s->msr_warning = 0;
    s->info_msg = s->error_msg = 0;
    memcpy(r->parameters, &s->prm_acq, sizeof s->prm_acq);
    mgr_msr_step(ctx);
    r->label = -1;
    r->pass_mark[0] = MARK_PASS;
    r->pass_mark[1] = MARK_NOT_JUDGED;
}

// The kind can change only for an unstored record. For GUI_NO_KEY, work happens only when
// measure_mem_event accepts the flags. The voltage texts are reformatted only when
// mgr_take_voltages reports a block.
int harm_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_main(ctx); return 0;
    case GUI_KEY_SOFT1:
        if (!harm_stored(s))
            mgr_goto_screen(ctx, HARM_SCREEN_KIND);
        return 0;
    case GUI_KEY_SOFT1 + 1: mgr_goto_screen(ctx, HARM_SCREEN_SCALE); return 0;
    case GUI_KEY_SOFT1 + 2: mgr_goto_screen(ctx, HARM_SCREEN_THD); return 0;
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, 1); return 0;
    case GUI_KEY_HELP: help(ctx); return 0;
    case GUI_KEY_TEST: main_test(ctx); return 0;
    default: break;
    }
    if (code != GUI_NO_KEY || !measure_mem_event(ctx, flags))
        return 0;
    mgr_msr_step(ctx);
    if (mgr_take_voltages(s))
        harm_voltage_monitor(0, ctx);
    measure_debug_text(ctx);
    return 0;
}

// The three choice keys stop the measurement first. The kind key also clears the bars, because
// they belong to the other kind.
int harm_bar_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_bars(ctx); return 0;
    case GUI_KEY_SOFT1:
    case GUI_KEY_SOFT1 + 1:
    case GUI_KEY_SOFT1 + 2: {
        static const int32_t pages[] = {HARM_SCREEN_KIND, HARM_SCREEN_SCALE, HARM_SCREEN_THD};
        harm_stop(ctx);
        if (code == GUI_KEY_SOFT1)
            memset(harm_bars, 0, sizeof harm_bars);
        mgr_goto_screen(ctx, pages[code - GUI_KEY_SOFT1]);
        return 0;
    }
    case GUI_KEY_SOFT1 + 3:
        // Stores only a result not yet stored, then enters memory.
        if (s->msr_done == 0) {
            s->seq_state = seq::idle;
            mgr_msr_step(ctx);
            harm_store(s);
            mgr_enter_memory(ctx, 1);
        }
        return 0;
    // page_value 0 means the range checks have started, so the measurement is ended and stored
    // before leaving. The record view opens only with a stored result and when
    // mgr_debug_goto_screen accepts it.
    case GUI_KEY_OK:
        if (s->page_value == 0)
            leave_to_monitor(ctx);
        if (!(s->msr_done != 0 && mgr_debug_goto_screen(ctx, HARM_SCREEN_VIEW)))
            mgr_goto_screen(ctx, HARM_SCREEN_MAIN);
        return 0;
    // Texts are redrawn for the current harm_cursor; the key itself does not change the cursor
    // here.
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT:
        harm_bar_text(0, ctx);
        gui_repaint_screen(ctx);
        return 0;
    case GUI_KEY_TEST:
        if ((s->data_fresh & (FRESH_VOLT_NEW | FRESH_VOLT_SHOWN)) && s->setup_values.debug) {
            leave_to_monitor(ctx);
            mgr_goto_screen(ctx, HARM_SCREEN_VIEW);
        } else {
            mgr_goto_main_screen(ctx);
        }
        return 0;
    // Ignored while measuring. After the initial skips the result is stored, and help returns to
    // the record view.
    case GUI_KEY_HELP:
        if (s->seq_state == seq::measuring)
            return 0;
        if (s->page_value == 0) {
            s->seq_state = seq::idle;
            s->prm_acq.iv_function = HARM_FUNCTION_MONITOR;
            mgr_msr_step(ctx);
            harm_store(s);
        }
        help(ctx);
        ctx->return_screen = HARM_SCREEN_VIEW;
        return 0;
    default: break;
    }
    if (code != GUI_NO_KEY)
        return 0;
    // Each tick with a non-zero harm_max marks the result unsaved again, so bars_data stores it
    // again once monitoring resumes.
    if (flags & GUI_EV_TICK) {
        if (s->harm_max != 0)
            s->msr_done = 0;
        return 0;
    }
    if (measure_mem_event(ctx, flags))
        bars_data(ctx);
    return 0;
}

// Shows a record's block without measuring. Opening recomputes the bars and texts from
// cur_record's results.
int harm_record_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    switch (code) {
    case GUI_OPEN: {
        harm_cursor = 0;
        mgr_show_debug_widget(ctx);
        harm_keys(s, true);
        mgr_show_memory_key(s, MEMORY_KEY_STORE);
        memset(harm_bars, 0, sizeof harm_bars);
        gui_show_widget(HARM_SCALE_LIN_PICTURE, 0);
        gui_show_widget(HARM_SCALE_LOG_PICTURE, 0);
        res_fft f;
        memcpy(&f, r->results, sizeof f);
        s->harm_max = harm_compute_bars(ctx, f);
        harm_record_text(ctx);
        return 0;
    }
    case GUI_KEY_SOFT1:
        if (!harm_stored(s))
            mgr_goto_screen(ctx, HARM_SCREEN_KIND);
        return 0;
    case GUI_KEY_SOFT1 + 1: mgr_goto_screen(ctx, HARM_SCREEN_SCALE); return 0;
    case GUI_KEY_SOFT1 + 2: mgr_goto_screen(ctx, HARM_SCREEN_THD); return 0;
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, harm_stored(s) ? 1 : 0); return 0;
    case GUI_KEY_OK:
        if (!mgr_debug_close_message(ctx))
            mgr_goto_main_screen(ctx);
        return 0;
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT:
        harm_record_text(ctx);
        gui_repaint_screen(ctx);
        return 0;
    // A new measurement starts from here only for an unstored record when the voltages are ready.
    case GUI_KEY_TEST:
        if (!harm_stored(s) && mgr_voltages_ready(s))
            mgr_goto_screen(ctx, HARM_SCREEN_BARS);
        else
            mgr_goto_main_screen(ctx);
        return 0;
    case GUI_KEY_HELP: help(ctx); return 0;
    default: break;
    }
    if (code != GUI_NO_KEY)
        return 0;
    // Runs on the tick with count 4 and only while screen_settled is 0. A stored record carrying
    // any message word opens the error page, which returns to the memory tree. A stored record
    // with the table choice moves on to the table page.
    if ((flags & GUI_EV_TICK) && count == 4) {
        if (s->screen_settled != 0)
            return 0;
        if (!mgr_show_record_message(ctx) && harm_stored(s) &&
            (r->error_word != 0 || r->warning_word != 0 || r->info_message != 0)) {
            error_page(ctx, GUI_SCREEN_MEMORY_TREE);
            return 0;
        }
        if (harm_stored(s) && s->harm_scale == HARM_SCALE_TABLE)
            mgr_goto_screen(ctx, HARM_SCREEN_TABLE);
        return 0;
    }
    if (measure_mem_event(ctx, flags)) {
        mgr_msr_step(ctx);
        measure_debug_text(ctx);
    }
    return 0;
}

namespace {

enum class choice_exit { main, record_view };

// Opening copies *field into harm_choice. UP and DOWN only repaint the choice widget. OK writes
// harm_choice back, while the fourth soft key leaves without writing. The kind page exits to the
// main screen and the other two exit to the record view.
int choice_page(gui_ctx *ctx, int32_t code, int32_t *field, choice_exit exit) {
    switch (code) {
    case GUI_OPEN:
        harm_choice = *field;
        if (exit == choice_exit::main)
            mgr_show_memory_key(ctx->state, MEMORY_KEY_RECALL);
        return 0;
    case GUI_KEY_UP:
    case GUI_KEY_DOWN: gui_repaint_widget(gui_widget_index(HARM_CHOICE)); return 0;
    case GUI_KEY_OK: *field = harm_choice; break;
    case GUI_KEY_SOFT1 + 3: break;
    default: return 0;
    }
    if (exit == choice_exit::main)
        mgr_goto_main_screen(ctx);
    else
        mgr_goto_record_view(ctx);
    return 0;
}

}  // namespace

int harm_kind_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    return choice_page(ctx, code, &ctx->state->harm_kind, choice_exit::main);
}

int harm_scale_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    return choice_page(ctx, code, &ctx->state->harm_scale, choice_exit::record_view);
}

int harm_thd_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    return choice_page(ctx, code, &ctx->state->harm_thd_ref, choice_exit::record_view);
}

}  // namespace korvex
