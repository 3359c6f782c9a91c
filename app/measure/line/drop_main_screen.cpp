// drop_main_screen.cpp - the voltage-drop main screen 128 and the soft keys the voltage-drop
// screens share.
//
// Screen 128 monitors the terminal voltages as the line screen does and chooses where the
// reference Zref comes from: soft key 2 cycles measured (0), zero (1) and the stored reference
// (2, only while one is stored). TEST pressed sets the board supervisor for the test; TEST
// released measures the reference (129) while none is chosen, else the drop (130).
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/line/drop_result.h"
#include "measure/line/drop_screens.h"
#include "measure/line/line_monitor.h"
#include "measure/line/line_result.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pretest.h"
#include "measure/loop/loop_screens.h"
#include "measure/loop/loop_widgets.h"
#include "measure/loop/pdt_table.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "mgr/sbar.h"
#include "storage/records/test_record.h"
#include "storage/setup/setup.h"
#include "ulib/format.h"

namespace korvex {

namespace {

// DEFAULT_LEAD is the lead compensation used on every lead while compensation is switched off;
// DROP_UN goes into prm_loop.iv_un each time the screen opens.
constexpr float DEFAULT_LEAD = 0.03f, DROP_UN = 230.0f;
constexpr int32_t ZREF_FIRST = 5, ZREF_LAST = 7;
constexpr char CAPTION_OFF[] = "        ";

// Bit 3 of lead_enable switches the stored lead compensation on.
bool leads_on(const mgr_state *s) { return s->lead_enable >> 3 & 1; }

// This is true only for a descriptor event on the memory fd, and only while that fd lies inside
// the watch range and its bit is set in the working mask, so ticks and other descriptors are
// ignored.
bool mem_readable(gui_ctx *ctx, uint32_t flags) {
    int fd = ctx->state->mem_fd;
    return flags == GUI_EV_FD && fd >= 0 && fd < GUI_WATCH_MAX && (ctx->working >> fd & 1);
}

void error_page(gui_ctx *ctx) {
    gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
    // Set after the popup opens, so closing the error page comes back to 128.
    ctx->return_screen = SCREEN_DROP_MAIN;
}

void open(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    s->msr_done = 0;
    mgr_show_debug_widget(ctx);
    // Label 0 here; the measuring pages 129 and 130 set -1 when they open.
    s->cur_record->label = 0;
    s->prm_loop.iv_function = (int16_t)loop_function::line;
    // In of the drop is the rating of the chosen protective device.
    s->prm_loop.iv_in = (float)pdt_rating(s);
    // Zero on this screen; page 130 sets 1 before it measures a drop.
    s->prm_loop.iv_dropout_meas = 0;
    s->prm_loop.iv_un = DROP_UN;
    s->prm_loop.iv_useuf = 0;
    // The record is prepared as a reference (type 24) until a measuring page refills it.
    drop_zref_fill_record(ctx);
    sbar_invalidate_alarm();
    drop_show_zi_key(s);
    bool on = leads_on(s);
    // Each lead takes its stored compensation from loopcmp only when bit 3 is set, else 0.03 ohm;
    // the order is PE, N, L.
    s->prm_loop.iv_complead_pe = on ? s->loopcmp[0] : DEFAULT_LEAD;
    s->prm_loop.iv_complead_n = on ? s->loopcmp[1] : DEFAULT_LEAD;
    s->prm_loop.iv_complead_l = on ? s->loopcmp[2] : DEFAULT_LEAD;
    uint8_t mode = s->setup_values.drop_zref_mode;
    // The key shows a value only in stored mode; in zero mode it shows 0, and in measured mode it
    // shows the blank off caption.
    drop_show_zref_key(mode != ZREF_MEASURED, mode == ZREF_STORED ? drop_zref : 0.0f);
    gui_set_softkey(LOOP_KEY_SETTINGS, &key_tools, "");
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
    static const char *const names[] = {"L-PE", "L-N", "N-PE"};
    loop_set_row_names(names, 3);
    line_voltage_monitor(MONITOR_RESET, ctx);
    // The monitor restarts only on request or when the sequence is not already monitoring, so a
    // running monitor is left alone.
    if (s->restart_monitor == 1 || s->seq_state != seq::monitoring) {
        s->seq_state = seq::start_monitor;
        mgr_msr_step(ctx);
    }
    s->restart_monitor = 0;
    gui_show_widget(LOOP_WIDGET_ARROWS, 0);
}

// Soft key 2: measured -> zero -> stored (while one is stored) -> measured.
void choose_reference(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    uint8_t &mode = s->setup_values.drop_zref_mode;
    if (mode == ZREF_MEASURED) {
        mode = ZREF_ZERO;
        float zero = 0;
        // The result area is raw bytes, so the zero is written at the zln offset of the res_loop
        // layout.
        memcpy(s->result + offsetof(res_loop, zln), &zero, sizeof zero);
        drop_show_zref_key(true, 0);
    } else if (mode == ZREF_ZERO && drop_zref != 0) {
        mode = ZREF_STORED;
        drop_show_zref_key(true, drop_zref);
    } else {
        mode = ZREF_MEASURED;
        drop_show_zref_key(false, 0);
    }
    gui_repaint_screen(ctx);
}

void test_released(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // A failed pretest or missing voltages open the error popup instead of measuring.
    if (impedance_pretest_check(s, PRETEST_LINE) != PRETEST_OK || !mgr_voltages_ready(s)) {
        error_page(ctx);
        return;
    }
    mgr_mains_range(s);
    // Zero or stored mode already gives Zref, so the drop is measured on 130; measured mode first
    // measures the reference on 129.
    mgr_goto_screen(ctx, s->setup_values.drop_zref_mode > ZREF_MEASURED ? SCREEN_DROP_RESULT
                                                                        : SCREEN_DROP_ZREF);
}

void descriptor(gui_ctx *ctx, uint32_t flags) {
    mgr_state *s = ctx->state;
    if (!mem_readable(ctx, flags))
        return;
    // The sequence advances on every memory event, but the monitor and mains range update only
    // when a new voltage block was taken.
    mgr_msr_step(ctx);
    if (mgr_take_voltages(s)) {
        line_voltage_monitor(MONITOR_UPDATE, ctx);
        mgr_mains_range(s);
    }
    if (s->setup_values.debug)
        loop_show_debug_text();
}

}  // namespace

void drop_show_zi_key(const mgr_state *s) {
    // The caption stays blank while the drop limit is off.
    char caption[8] = "    ";
    if (drop_limit_on(s)) {
        float v = s->dropAlarm;
        // Comparisons with NaN are false, so NaN and negatives give 0. For example, 3.5 becomes
        // "3.50%" and the maximum fits the 8-byte buffer.
        v = v >= 0 ? (v > DROP_LIMIT_MAX ? DROP_LIMIT_MAX : v) : 0;  // also not a number
        snprintf(caption, sizeof caption, "%04.2f%%", (double)v);
    }
    gui_set_softkey(LOOP_KEY_CURRENT, &key_zi_dv, caption);
}

void drop_show_zref_key(bool on, float z) {
    if (!on) {
        // The blank caption clears any value shown before.
        gui_set_softkey(LOOP_KEY_LEADS, &key_zref_off, CAPTION_OFF);
        return;
    }
    char text[FMT_TEXT_SIZE], unit[FMT_TEXT_SIZE];
    // The value is formatted on the Zs row's range; the unit text is not put on the key.
    fmt_ohms(text, unit, z, ZREF_FIRST, loop_rows[ROW_ZS].range, ZREF_LAST);
    gui_set_softkey(LOOP_KEY_LEADS, &key_zref, text);
}

int drop_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open(ctx); break;
    case GUI_KEY_SOFT1:
        // Leaving to the line screen clears zidv_toggle.
        s->setup_values.zidv_toggle = 0;
        mgr_goto_screen(ctx, SCREEN_LINE_MAIN);
        sbar_invalidate_title();
        break;
    case GUI_KEY_SOFT1 + 1: choose_reference(ctx); break;
    case GUI_KEY_SOFT1 + 2: mgr_goto_screen(ctx, SCREEN_DROP_SETTINGS); break;
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, 0); break;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); break;
    case GUI_KEY_TEST_PRESSED:
        // Only the first report of a held TEST key (count 0) acts; repeats are ignored.
        if (count != 0)
            break;
        if (impedance_pretest_check(s, PRETEST_LINE) == PRETEST_OK)
            line_r8c_test_mode(ctx);
        else
            error_page(ctx);
        break;
    case GUI_KEY_TEST: test_released(ctx); break;
    case GUI_NO_KEY: descriptor(ctx, flags); break;
    default: break;
    }
    return 0;
}

}  // namespace korvex
