// rcd_ramp_run.cpp - the ramp test's measurement pages 86 (no earth rod) and 49 (earth rod):
// the start of the ramp, the delayed kinds' waiting time, the progress picture, the judgement
// when the sequencing is back in monitoring, the record and the message (rcd_ramp_screens.h).
#include <cstddef>
#include "gui/sbar_areas.h"
#include "measure/loop/loop_judge.h"
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_pictures.h"
#include "measure/rcd/rcd_pretest.h"
#include "measure/rcd/rcd_ramp.h"
#include "measure/rcd/rcd_ramp_screens.h"
#include "measure/rcd/rcd_ramp_widgets.h"
#include "mgr/mgr_blocks.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"
#include "ulib/format.h"

namespace korvex {

// Ids of widgets that the handlers address by number; the verdict and plug icons and the
// waiting-time label below carry the same ids, and WIDGET_ARROWS is shown only once a result is
// in.
constexpr int32_t WIDGET_VERDICT = 180, WIDGET_PLUG = 181, WIDGET_ARROWS = 130,
                  WIDGET_WAIT = 213;
// Ticks allowed in seq::measure_started before tick() gives up and returns to the main screen; the
// counter is reset only when the page opens.
constexpr int32_t START_TIMEOUT_TICKS = 70;
constexpr uint8_t R8C_MASK_MONITOR = 193;
// Values for prm_rcd.iv_mode; the second is chosen only when rcd_has_board() holds and rcd_b_on is
// exactly 1.
constexpr uint8_t RCD_MODE_RAMP = 1, RCD_MODE_RAMP_B = 6;
// Progress step counts: 6 plain, 12 with the UF check, and on the page without an earth rod 36 or
// 42 for a nonzero rcd_kind.
constexpr int32_t STEPS = 6, STEPS_UF = 12, STEPS_DELAYED = 36, STEPS_DELAYED_UF = 42;
constexpr uint16_t FRESH_RESULTS = 0x7FF8;  // bits 3 to 14

static const gui_image *s_plug_holder, *s_verdict_holder;
static char s_u[] = "U", s_f[] = "F", s_ia[] = "Ia", s_ta[] = "Ta";
// A text label of the ramp screens on a buffer of its own size.
template <size_t N>
static constexpr gui_label text_widget(int32_t id, int32_t x, int32_t y, char (&buffer)[N],
                                       const char *font) {
    // The buffer's array size, terminator included, becomes the label's length, so "Ia" gives 3.
    return {{id, gui_widget_type::label, x, y}, buffer, (int32_t)N, font, nullptr, 0};
}
static gui_label s_labels[4] = {text_widget(202, 61, 76, s_u, "Arial_Unit_32"),
                                text_widget(206, 82, 89, s_f, "Liberation_Mono_16"),
                                text_widget(200, 85, 120, s_ia, "Arial_6x12"),
                                text_widget(201, 85, 148, s_ta, "Arial_6x12")};
// These labels display the shared rcd_ramp_rows buffers; the impedance pages reuse rows 0 to 2 of
// the same array for their own labels.
static gui_label s_values[7] = {
    text_widget(212, 118, 76, rcd_ramp_rows[RCD_ROW_UF].text, "Arial_Digit_32"),
    text_widget(218, 218, 76, rcd_ramp_rows[RCD_ROW_UF].unit, "Arial_Unit_32"),
    text_widget(210, 121, 120, rcd_ramp_rows[RCD_ROW_IA].text, "Arial_6x12"),
    text_widget(216, 193, 120, rcd_ramp_rows[RCD_ROW_IA].unit, "Arial_6x12"),
    text_widget(211, 121, 148, rcd_ramp_rows[RCD_ROW_TA].text, "Arial_6x12"),
    text_widget(217, 193, 148, rcd_ramp_rows[RCD_ROW_TA].unit, "Arial_6x12"),
    text_widget(WIDGET_WAIT, 121, 170, rcd_ramp_rows[RCD_ROW_WAIT].text, "Arial_6x12")};
static gui_icon s_plug = {{WIDGET_PLUG, gui_widget_type::icon, 280, 22}, &s_plug_holder, 0, 0,
                          nullptr, 0, "Arial_6x12", nullptr, 0, nullptr};
static gui_icon s_verdict = {{WIDGET_VERDICT, gui_widget_type::icon, 245, 148},
                             &s_verdict_holder, 0, 0, nullptr, 0, "Arial_6x12", nullptr, 0,
                             nullptr};

// Exactly RCD_RAMP_RUN_COUNT (21) entries; the count in rcd_ramp_screens.h must change with the
// list.
gui_widget *const rcd_ramp_run_list[RCD_RAMP_RUN_COUNT] = {
    &sbar_area_top.head, &sbar_area_bottom.head, &rcd_w_key1.head, &rcd_w_key2.head,
    &rcd_w_key3.head, &rcd_w_key4.head, &s_labels[0].head, &s_labels[1].head,
    &s_values[0].head, &s_values[1].head, &s_plug.head, &s_labels[2].head, &s_values[2].head,
    &s_values[3].head, &s_labels[3].head, &s_values[4].head, &s_values[5].head,
    &s_values[6].head, &rcd_w_arrows.head, &s_verdict.head, &rcd_w_debug.head};

// One of the two pages.
struct run_page {
    // self is this page, main its main screen, result_view and voltage_view the record views that
    // OK and the arrow keys lead to.
    int32_t self, main, result_view, voltage_view;
    bool rod;
};
// PAGE_B is the page without an earth rod and uses s_page[0]; PAGE_A has the rod and uses
// s_page[1].
static const run_page PAGE_B = {RCD_SCREEN_RUN, RCD_SCREEN_RAMP, 106, 105, false};
static const run_page PAGE_A = {RCD_SCREEN_RUN_ROD, RCD_SCREEN_RAMP_ROD, 94, 93, true};

static struct {
    int32_t start_timeout;
    int16_t reversal;  // last written to the R8C, -2 none
} s_page[2];

static int page_index(const run_page &p) { return p.rod ? 1 : 0; }
// Views the sequencing's result buffer as a res_rcd, so s->result must hold one whenever this is
// called.
static res_rcd &result_of(mgr_state *s) { return *reinterpret_cast<res_rcd *>(s->result); }

// init 1 when the page opens, 0 when a result is taken.
static void judge(gui_ctx *ctx, const run_page &p, int init) {
    p.rod ? rcd_ramp_rod_judge(init, ctx) : rcd_ramp_judge(init, ctx);
}

static void open_run(gui_ctx *ctx, const run_page &p) {
    mgr_state *s = ctx->state;
    test_record *rec = s->cur_record;
    s_page[page_index(p)].start_timeout = 0;
    mgr_show_debug_widget(ctx);
    rcd_ramp_show_idn(s);
    gui_set_icon(WIDGET_VERDICT, nullptr, "");
    mgr_show_memory_key(s, MEMORY_KEY_STORE);
    judge(ctx, p, 1);
    gui_show_widget(WIDGET_ARROWS, 0);
    // Only a sequence resting in monitoring hands its voltages, kind, UL code, network choice and
    // mains range to the record; opening in any other state leaves the record's earlier values.
    if (s->seq_state == seq::monitoring) {
        rec->voltages = s->res_volt;
        rec->rcd_kind = s->setup_values.rcd_kind;
        rec->ul_code = s->UlCode;
        rec->network_choice = (uint8_t)s->iUref;
        rec->mains_range = s->mains_range;
        s->msr_done = 0;
        gui_set_icon(WIDGET_PLUG, rcd_plug_of(s->res_volt.warning), "");
    }
    prm_rcd &prm = s->prm_rcd;
    // Every prm field is set before the state change and step below; the start wait goes in only
    // for a nonzero rcd_kind, and a UlCode other than 1 or 2 maps to 0.
    prm.iv_mode = rcd_has_board(s) && s->setup_values.rcd_b_on == 1 ? RCD_MODE_RAMP_B
                                                                     : RCD_MODE_RAMP;
    prm.iv_groundrodselected = s->res_volt.vpiq_noise_roddet & 1;
    prm.iv_loop_proportion = s->setup_values.rcd_uf_check;
    prm.iv_tempo_type_s = s->setup_values.rcd_kind ? s->setup_values.rcd_start_wait : 0;
    prm.iv_voltagesecurity = s->UlCode == 1 ? 1 : s->UlCode == 2 ? 2 : 0;
    s->seq_state = seq::start_measure;
    mgr_msr_step(ctx);
    // The record is filled only after the step.
    rcd_ramp_fill_record(ctx);
    // -1 marks the record as live, since the record views count only label > 0 as stored; clearing
    // bits 3 to 14 keeps an earlier test's results from being taken as new.
    rec->label = -1;
    s->data_fresh &= (uint16_t)~FRESH_RESULTS;
    s->msr_done = 0;
}

static void tick(gui_ctx *ctx, const run_page &p, uint32_t count) {
    mgr_state *s = ctx->state;
    // Each tick counts while the start is unanswered; past 70 ticks the page returns to its main
    // screen.
    if (s->seq_state == seq::measure_started &&
        ++s_page[page_index(p)].start_timeout > START_TIMEOUT_TICKS) {
        mgr_goto_screen(ctx, p.main);
        return;
    }
    // Period scaled to mains frequency and rounded: 50 Hz gives 50, 60 Hz gives 41.67 + 0.5 → 42,
    // and a frequency of 0 falls back to 50.
    float a = s->res_volt.freq != 0 ? 50.0f / s->res_volt.freq : 1.0f;
    int32_t period = (int32_t)(a * 50 + 0.5f);
    bool uf = s->prm_rcd.iv_loop_proportion != 0;
    int32_t steps = uf ? STEPS_UF : STEPS;
    if (!p.rod && s->setup_values.rcd_kind)
        steps = uf ? STEPS_DELAYED_UF : STEPS_DELAYED;
    mgr_progress_icon(s, count, period, steps);
}

static void take_result(gui_ctx *ctx, const run_page &p) {
    mgr_state *s = ctx->state;
    // Judge before taking the result; msr_done 1 then enables the memory key, help and the arrow
    // keys.
    judge(ctx, p, 0);
    rcd_ramp_take_result(s);
    s->msr_done = 1;
    gui_show_widget(WIDGET_ARROWS, 1);
    gui_repaint_screen(ctx);
}

static void descriptor(gui_ctx *ctx, const run_page &p) {
    mgr_state *s = ctx->state;
    // On a new voltage block the result is taken when msr_done is 0; otherwise a pending error
    // message is shown once, msr_done moving to 2 so it is not repeated.
    if (rcd_msr_step(ctx)) {
        if (s->msr_done == 0) {
            take_result(ctx, p);
        } else if (s->msr_done == 1 && s->error_msg) {
            s->msr_done = 2;
            gui_set_modal(ctx, GUI_MODAL_OVERLAY);
            msg_show_pending(ctx);
        }
        // Bit 0 of the warning word is compared with the value last written; a change rewrites the
        // R8C mode and sets the return screen to the main screen.
        int16_t r = s->res_volt.warning & 1;
        auto &page = s_page[page_index(p)];
        if (r != page.reversal) {
            mgr_r8c_set_mode(ctx, R8C_MASK_MONITOR, 0);
            page.reversal = r;
            ctx->return_screen = p.main;
        }
    } else if (s->seq_state == seq::measuring && (s->data_fresh & FRESH_RCD)) {
        const res_rcd &r = result_of(s);
        if (r.tempo_type_s && r.currentgenerated == 0) {
            snprintf(rcd_ramp_rows[RCD_ROW_WAIT].text, sizeof rcd_ramp_rows[RCD_ROW_WAIT].text,
                     "%3d s", (int)s->setup_values.rcd_start_wait - (int)r.tempo_type_s);
            gui_set_text(WIDGET_WAIT, rcd_ramp_rows[RCD_ROW_WAIT].text);
        }
        s->msr_done = 0;
        // -2 never equals bit 0, so the next voltage block always rewrites the R8C mode.
        s_page[page_index(p)].reversal = -2;
        s->data_fresh &= (uint16_t)~FRESH_RCD;
    }
}

static void stop_measurement(mgr_state *s) {
    prm_msrd stop{s->prm_msrd.msr_type, 0};
    mgr_block_write(s->mem_fd, MGR_ADDR_PRM_MSRD, &stop, sizeof stop);
}

static void test_released(gui_ctx *ctx, const run_page &p) {
    mgr_state *s = ctx->state;
    // Releasing TEST while measuring: with tempo_type_s running the wait parameter is zeroed and
    // the block rewritten and the page stays; otherwise it falls back to the main screen.
    if (s->seq_state == seq::measuring) {
        if (result_of(s).tempo_type_s) {
            s->prm_rcd.iv_tempo_type_s = 0;
            mgr_block_write(s->mem_fd, MGR_ADDR_PRM_RCD, &s->prm_rcd, sizeof s->prm_rcd);
            if (s->setup_values.debug)
                gui_set_text(MGR_DEBUG_WIDGET, "");
        } else {
            mgr_goto_screen(ctx, p.main);
            return;
        }
    }
    // In monitoring a pending error goes to the main screen, a refused pre-test opens the error
    // page returning there, and otherwise the mains range is read and this page opened again.
    if (s->seq_state != seq::monitoring)
        return;
    if (s->error_msg) {
        mgr_goto_screen(ctx, p.main);
    } else if (rcd_pretest_check(s)) {
        gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
        ctx->return_screen = p.main;
    } else {
        mgr_mains_range(s);
        mgr_goto_screen(ctx, p.self);
    }
}

static int run_screen(gui_ctx *ctx, const run_page &p, int32_t code, uint32_t flags,
                      uint32_t count) {
    mgr_state *s = ctx->state;
    bool measuring = s->seq_state == seq::measuring;
    switch (code) {
    case GUI_OPEN: open_run(ctx, p); return 0;
    case GUI_KEY_SOFT1:
        if (!measuring)
            mgr_goto_screen(ctx, rcd_ramp_idn_screen(s));
        return 0;
    case GUI_KEY_SOFT1 + 1:
    case GUI_KEY_SOFT1 + 2:
        if (!measuring)
            mgr_goto_screen(ctx, code == GUI_KEY_SOFT1 + 1 ? 46 : 47);
        return 0;
    case GUI_KEY_SOFT1 + 3:
        if (!measuring && s->msr_done)
            mgr_enter_memory(ctx, 1);
        return 0;
    case GUI_KEY_OK:
        // When a result is in and mgr_debug_goto_screen accepts, OK opens the result view;
        // otherwise it goes to the main screen for the rod state now detected, which may be the
        // other page's, and the rod page also stops the measurement.
        if (s->msr_done && mgr_debug_goto_screen(ctx, p.result_view))
            return 0;
        mgr_goto_screen(ctx, s->res_volt.vpiq_noise_roddet ? RCD_SCREEN_RAMP_ROD : RCD_SCREEN_RAMP);
        if (p.rod)
            stop_measurement(s);
        return 0;
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT:
        if (s->msr_done)
            mgr_goto_screen(ctx, p.voltage_view);
        return 0;
    case GUI_KEY_TEST: test_released(ctx, p); return 0;
    case GUI_KEY_HELP:
        if (!measuring && s->msr_done) {
            gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS);
            ctx->return_screen = p.result_view;
        }
        return 0;
    case GUI_KEY_TEST_PRESSED:
        // Only the first event of a held TEST (count 0) starts the pre-test.
        if (count == 0)
            rcd_test_pressed(ctx, p.main);
        return 0;
    case GUI_NO_KEY:
        // One idle event can carry both a tick and descriptor data; the tick is handled first.
        if (flags & GUI_EV_TICK)
            tick(ctx, p, count);
        if (flags & GUI_EV_FD)
            descriptor(ctx, p);
        return 0;
    default: return 0;
    }
}

int rcd_ramp_run_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return run_screen(ctx, PAGE_B, code, flags, count);
}

int rcd_ramp_rod_run_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                            uint32_t count) {
    return run_screen(ctx, PAGE_A, code, flags, count);
}

}  // namespace korvex
