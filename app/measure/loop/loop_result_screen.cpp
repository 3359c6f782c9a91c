// loop_result_screen.cpp - the result pages of the loop position: 28 and 29 (loop impedance
// at high and low current), 30, 31 and 104 (earth by the loop method).
//
// A page starts its measurement as it opens, animates the stopwatch while the co-processor
// measures (giving up after 70 ticks without a start), computes and judges the result when the
// loop result block has arrived, puts it into the record at the next voltage block of the
// monitoring that follows, and then shows a pending message once. The pages differ in a few
// words, gathered in their page records below.
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/loop/loop_earth_result.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pretest.h"
#include "measure/loop/loop_result.h"
#include "measure/loop/loop_screens.h"
#include "measure/loop/loop_widgets.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

constexpr int32_t SCREEN_CURRENT = 22, SCREEN_LEADS = 23, SCREEN_SETTINGS = 24,
                  SCREEN_SEL_LEADS = 74, SCREEN_LOOP_VIEW = 114, SCREEN_EARTH_VIEW = 119;
// Ticks a page may wait in measure_started before tick gives up and returns to the page's main
// screen.
constexpr uint32_t START_TICKS_MAX = 70;
// Mode sent to the co-processor whenever the L-N reversal bit of the voltage warning word changes.
constexpr uint8_t MASK_MONITOR = 193;
// Offset of the fault-voltage flag within the record's parameter bytes; record_uf_flag reads it
// and the open functions write it.
constexpr size_t USEUF_AT = offsetof(prm_loop, iv_useuf);

// In each page record, main is where the page returns and view is the target of OK once a result
// is recorded. right_view is the target of RIGHT on earth pages, and leads_screen that of the
// second soft key. The step pairs feed the progress animation.
struct page {
    int32_t screen, main;
    void (*fill)(gui_ctx *);
    void (*compute)(gui_ctx *);
    int32_t view, help_return, right_view, leads_screen;
    int steps_quick, steps_smooth;          // progress steps, flag 0 (28, 30)
    int steps_quick_uf, steps_smooth_uf;    // with the fault-voltage flag
};

// Indexed by the entry functions at the end, in order. The earth-by-loop pages are told apart from
// the loop pages only by main, through is_loop.
const page PAGES[] = {
    {SCREEN_LOOP_HIGH, SCREEN_LOOP_MAIN, loop_high_fill_record, loop_high_compute, 113, 113,
     SCREEN_LOOP_VIEW, SCREEN_LEADS, 2, 6, 3, 10},
    {SCREEN_LOOP_LOW, SCREEN_LOOP_MAIN, loop_low_fill_record, loop_low_compute, 115, 115,
     SCREEN_LOOP_VIEW, SCREEN_LEADS, 5, 23, 5, 23},
    {SCREEN_EARTH_UF, SCREEN_EARTH_MAIN, loop_earth_uf_fill, loop_earth_uf_compute, 107, 107,
     107, SCREEN_LEADS, 6, 20, 10, 34},
    {SCREEN_EARTH_RA, SCREEN_EARTH_MAIN, loop_earth_ra_fill, loop_earth_ra_compute, 118, 118,
     SCREEN_EARTH_VIEW, SCREEN_LEADS, 10, 48, 10, 48},
    {SCREEN_EARTH_SEL, SCREEN_EARTH_MAIN, loop_earth_sel_fill, loop_earth_sel_compute, 121, 121,
     126, SCREEN_SEL_LEADS, 10, 36, 10, 36},
};

// Shared by all pages: each open resets it, and tick counts it only while the start is awaited.
uint32_t start_ticks;

bool is_loop(const page &p) { return p.main == SCREEN_LOOP_MAIN; }
mgr_state *state_of(gui_ctx *ctx) { return ctx->state; }
// Reads the flag from the record's parameters, not from prm_loop, so the progress steps follow
// what the open function stored.
uint8_t record_uf_flag(const mgr_state *s) { return s->cur_record->parameters[USEUF_AT]; }
uint8_t clamp_kind(const mgr_state *s) { return s->r8c_regs[R8C_MSR_INFO_CLAMP]; }

void plug_from_voltages(const mgr_state *s) {
    uint32_t w = (uint32_t)s->res_volt.warning;
    // The index comes from warning bits 10 and 11: bit 11 alone gives 2, and both bits give 3.
    const gui_image *plug = plug_pictures[(w >> 10 & 1) + 2 * (w >> 11 & 1)];
    loop_set_plug(plug);
    gui_set_icon(LOOP_WIDGET_PLUG, plug, "");
}

// Zeroes every row before a result. On the loop pages Ls and Ik use their own units, and every
// other row is formatted as ohms.
void blank_rows(const page &p) {
    for (int row = 0; row < LOOP_ROWS; row++) {
        loop_rows[row].range = 0;
        if (row == ROW_LS && is_loop(p))
            loop_format_henries(row, 0, -1, 0);
        else if (row == ROW_IK && is_loop(p))
            loop_format_amps(row, 0, -1);
        else
            loop_format_ohms(row, 0, -1, 0);
        loop_put_row(row, row);
    }
}

// The order matters. The low page forces the low-current function before prm_loop is copied or
// filled, and it shows the current stored in the record before clearing the record's fault-voltage
// flag. The voltages and parameters are copied into the record only while monitoring. The low page
// fills before the measurement starts and the high page after it. The result's error word is
// zeroed because compute tests it first.
void open_loop_page(gui_ctx *ctx, const page &p) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    start_ticks = 0;
    if (p.screen == SCREEN_LOOP_LOW)
        s->prm_loop.iv_function = (int16_t)loop_function::loop_low_current;
    mgr_show_debug_widget(ctx);
    if (p.screen == SCREEN_LOOP_LOW) {
        int16_t current;
        memcpy(&current, r->parameters + offsetof(prm_loop, iv_current), sizeof current);
        loop_current_key(current, record_uf_flag(s));
        r->parameters[USEUF_AT] = 0;
    } else {
        loop_current_key(s->prm_loop.iv_current, s->setup_values.loop_use_uf);
    }
    loop_lead_key(s->lead_enable >> 4 & 1);
    static const char *const names[] = {"Zs", "Rs", "Ls", "Ik"};
    loop_set_row_names(names, 4);
    blank_rows(p);
    gui_set_icon(LOOP_WIDGET_VERDICT, nullptr, "");
    gui_show_widget(LOOP_WIDGET_ARROWS, 0);
    gui_set_softkey(LOOP_KEY_SETTINGS, &key_tools, "");
    mgr_show_memory_key(s, MEMORY_KEY_STORE);
    if (p.screen == SCREEN_LOOP_HIGH)
        r->parameters[USEUF_AT] = s->setup_values.loop_use_uf;
    if (s->seq_state == seq::monitoring) {
        memcpy(&r->voltages, &s->res_volt, sizeof s->res_volt);
        memcpy(r->parameters, &s->prm_loop, sizeof(prm_loop));
        if (p.screen == SCREEN_LOOP_LOW) {
            r->limit = s->loop_alarm;
            r->limit_on = (uint8_t)loop_limit_mode(s);
        }
        plug_from_voltages(s);
    }
    if (p.screen == SCREEN_LOOP_LOW) {
        p.fill(ctx);
        r->label = -1;
    }
    s->msr_done = 0;
    s->seq_state = seq::start_measure;
    mgr_msr_step(ctx);
    int32_t none = 0;
    memcpy(s->result + offsetof(res_loop, error), &none, sizeof none);
    if (p.screen == SCREEN_LOOP_HIGH) {
        p.fill(ctx);
        r->label = -1;
    }
}

// Every earth page fills before its measurement starts. The clamp code comes from the R8C clamp
// register, except on the RA page. The UF page uses the setup's fault-voltage flag only for the
// earth_high_uf function, and the selective page sets the flag to 1 in both prm_loop and the
// record. The RA page clears the record's copy after the fill.
void open_earth_page(gui_ctx *ctx, const page &p) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    start_ticks = 0;
    mgr_show_debug_widget(ctx);
    if (p.screen != SCREEN_EARTH_RA)
        s->prm_loop.iv_clampvalue = loop_earth_clamp_code(clamp_kind(s));
    if (p.screen == SCREEN_EARTH_SEL)
        loop_current_key(0, 0);
    else
        loop_current_key(s->prm_loop.iv_current, s->setup_values.loop_use_uf);
    if (p.screen != SCREEN_EARTH_UF)
        loop_lead_key(s->lead_enable >> 3 & 1);
    static const char *const uf_names[] = {"UFk", "Ik"};
    static const char *const ra_names[] = {"RA"};
    static const char *const sel_names[] = {"RAsel", "ZA", "RA", "LA", "Isel"};
    if (p.screen == SCREEN_EARTH_UF)
        loop_set_row_names(uf_names, 2);
    else if (p.screen == SCREEN_EARTH_RA)
        loop_set_row_names(ra_names, 1);
    else
        loop_set_row_names(sel_names, 5);
    for (int row = 0; row < LOOP_ROWS; row++) {
        loop_rows[row].range = 0;
        loop_format_ohms(row, 0, -1, 0);
        loop_put_row(row, row);
    }
    gui_set_icon(LOOP_WIDGET_VERDICT, nullptr, "");
    mgr_show_memory_key(s, MEMORY_KEY_STORE);
    if (p.screen == SCREEN_EARTH_UF)
        s->prm_loop.iv_useuf = s->prm_loop.iv_function == (int16_t)loop_function::earth_high_uf
                                   ? s->setup_values.loop_use_uf : 0;
    else if (p.screen == SCREEN_EARTH_SEL)
        s->prm_loop.iv_useuf = r->parameters[USEUF_AT] = 1;
    if (s->seq_state == seq::monitoring) {
        memcpy(&r->voltages, &s->res_volt, sizeof s->res_volt);
        plug_from_voltages(s);
    }
    gui_show_widget(LOOP_WIDGET_ARROWS, 0);
    p.fill(ctx);
    if (p.screen == SCREEN_EARTH_RA)
        r->parameters[USEUF_AT] = 0;
    r->label = -1;
    s->msr_done = 0;
    s->seq_state = seq::start_measure;
    mgr_msr_step(ctx);
}

void tick(gui_ctx *ctx, const page &p, uint32_t count) {
    mgr_state *s = ctx->state;
    if (s->seq_state == seq::stop_then_measure || s->seq_state == seq::stop_then_monitor)
        mgr_msr_step(ctx);  // a stop the co-processor missed is sent again
    if (s->seq_state == seq::measure_started && ++start_ticks > START_TICKS_MAX) {
        mgr_goto_screen(ctx, p.main);
        return;
    }
    // The progress count is scaled by 50 over the mains frequency, or by 1 when the frequency is
    // 0. At 60 Hz, a loop page with 6 smooth steps shows (int)(6 × 0.833 + 0.5) = 5 steps. An
    // earth page keeps its step count and scales the other value instead: 50 × 0.833 + 0.5 gives
    // 42.
    float k = s->res_volt.freq == 0 ? 1.0f : 50.0f / s->res_volt.freq;
    bool flag = record_uf_flag(s) != 0;
    bool quick = s->prm_loop.iv_smoothvalue == 1;
    int c = flag ? (quick ? p.steps_quick_uf : p.steps_smooth_uf)
                 : (quick ? p.steps_quick : p.steps_smooth);
    if (is_loop(p))
        mgr_progress_icon(s, count, 50, (int32_t)(c * k + 0.5f));
    else
        mgr_progress_icon(s, count, (uint32_t)(int32_t)(50 * k + 0.5f), c);
}

// Every readable descriptor advances sequencing. msr_done goes from 0 (nothing recorded) to 1
// (result in the record) to 2 (pending message shown). A voltage block while msr_done is 0 copies
// the result into the record, and a later block shows a message once. A fresh loop block outside
// measuring has its flag cleared first, so it is computed only once.
void descriptor_event(gui_ctx *ctx, const page &p) {
    mgr_state *s = ctx->state;
    mgr_msr_step(ctx);
    if (s->setup_values.debug)
        loop_show_debug_text();
    if (mgr_take_voltages(s)) {
        test_record *r = s->cur_record;
        if (s->msr_done == 0) {
            loop_take_result(ctx);
            if (p.screen == SCREEN_LOOP_LOW)
                r->test_type = LOOP_TYPE_LOW;
            s->msr_done = 1;
            gui_show_widget(LOOP_WIDGET_ARROWS, 1);
            gui_repaint_screen(ctx);
        } else if (s->msr_done == 1 && (r->error_message || r->info_message)) {
            s->msr_done = 2;
            gui_set_modal(ctx, GUI_MODAL_OVERLAY);
            msg_show_pending(ctx);
        }
        // Bit 0 of the warning word is compared with the last value sent, so the mode goes out
        // only on a change. After compute sets invert_ln_sent to -2, which matches neither 0 nor
        // 1, the next voltage block always resends it.
        int16_t reversed = (int16_t)(s->res_volt.warning & 1);
        if (reversed != s->invert_ln_sent) {
            mgr_r8c_set_mode(ctx, MASK_MONITOR, 0);
            s->invert_ln_sent = reversed;
        }
    } else if (s->seq_state != seq::measuring && (s->data_fresh & FRESH_LOOP)) {
        s->data_fresh = (uint16_t)(s->data_fresh & ~FRESH_LOOP);
        p.compute(ctx);
        s->msr_done = 0;
        s->invert_ln_sent = -2;
    }
}

void error_page(gui_ctx *ctx, int32_t back) {
    gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
    ctx->return_screen = back;
}

// Releasing TEST restarts a test only from monitoring and only after the pretest passes; the
// selective page also needs a new or shown voltage block. The earth rod decides the position: a
// loop page with a rod goes to the earth main screen, and an earth page without one goes to the
// loop main screen. A clamp of kind 2 or more is refused on loop pages, required on the selective
// page and refused on the other earth pages. Otherwise the mains range is taken and the page's own
// screen is opened again.
void test_released(gui_ctx *ctx, const page &p) {
    mgr_state *s = ctx->state;
    bool monitoring = s->seq_state == seq::monitoring;
    if (p.screen == SCREEN_EARTH_SEL &&
        !(s->data_fresh & (FRESH_VOLT_NEW | FRESH_VOLT_SHOWN)))
        monitoring = false;
    if (!monitoring) {
        mgr_goto_screen(ctx, p.main);
        return;
    }
    if (impedance_pretest_check(s, PRETEST_LOOP) != PRETEST_OK) {
        error_page(ctx, p.main);
        return;
    }
    bool rod = s->res_volt.vpiq_noise_roddet != 0;
    if (is_loop(p) && rod) {
        mgr_goto_screen(ctx, SCREEN_EARTH_MAIN);
        return;
    }
    if (!is_loop(p) && !rod) {
        mgr_goto_screen(ctx, SCREEN_LOOP_MAIN);
        return;
    }
    bool clamp = clamp_kind(s) >= 2;
    if (is_loop(p) && clamp) {
        s->error_msg = 63;
        error_page(ctx, SCREEN_LOOP_MAIN);
        return;
    }
    if (p.screen == SCREEN_EARTH_SEL ? !clamp : clamp) {
        mgr_goto_screen(ctx, SCREEN_EARTH_MAIN);
        return;
    }
    mgr_mains_range(s);
    mgr_goto_screen(ctx, p.screen);
}

bool idle(const mgr_state *s) { return s->seq_state != seq::measuring; }

// Soft keys 1 to 3 and the memory key are ignored while measuring, and the memory key also needs a
// recorded result. OK opens the view only when msr_done has reached 2 on loop pages or 1 on earth
// pages and mgr_debug_goto_screen returns true; otherwise it goes to the main screen. A TEST press
// acts only on its first event (count 0) while monitoring, and it runs the same pretest as a
// release.
void key(gui_ctx *ctx, const page &p, int32_t code, uint32_t count) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_KEY_SOFT1:
    case GUI_KEY_SOFT1 + 1:
    case GUI_KEY_SOFT1 + 2:
        if (!idle(s))
            return;
        mgr_alarm_output(0);
        mgr_goto_screen(ctx, code == GUI_KEY_SOFT1 ? SCREEN_CURRENT
                             : code == GUI_KEY_SOFT1 + 1 ? p.leads_screen : SCREEN_SETTINGS);
        return;
    case GUI_KEY_SOFT1 + 3:
        if (!idle(s))
            return;
        mgr_alarm_output(0);
        if (s->msr_done)
            mgr_enter_memory(ctx, 1);
        return;
    case GUI_KEY_OK:
        mgr_alarm_output(0);
        if (!(s->msr_done >= (is_loop(p) ? 2 : 1) && mgr_debug_goto_screen(ctx, p.view)))
            mgr_goto_screen(ctx, p.main);
        return;
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT:
        if (!s->msr_done)
            return;
        mgr_alarm_output(0);
        mgr_goto_screen(ctx, is_loop(p) ? SCREEN_LOOP_VIEW
                             : code == GUI_KEY_LEFT ? SCREEN_EARTH_VIEW : p.right_view);
        return;
    case GUI_KEY_HELP:
        if (!idle(s) || !s->msr_done)
            return;
        mgr_alarm_output(0);
        gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS);
        ctx->return_screen = p.help_return;
        return;
    case GUI_KEY_TEST: test_released(ctx, p); return;
    case GUI_KEY_TEST_PRESSED:
        mgr_alarm_output(0);
        if (count != 0 || s->seq_state != seq::monitoring)
            return;
        if (impedance_pretest_check(s, PRETEST_LOOP) != PRETEST_OK)
            error_page(ctx, p.main);
        else if (is_loop(p))
            loop_start(ctx);
        else
            earth_loop_start(ctx);
        return;
    default: return;
    }
}

// Ticks and descriptor events arrive only with code GUI_NO_KEY. A descriptor event is handled only
// when mem_fd lies from 0 to GUI_WATCH_MAX - 1 and its bit is set in ctx->working. The function
// always returns 0.
int handle(gui_ctx *ctx, const page &p, int32_t code, uint32_t flags, uint32_t count) {
    mgr_state *s = state_of(ctx);
    if (code == GUI_OPEN) {
        if (is_loop(p))
            open_loop_page(ctx, p);
        else
            open_earth_page(ctx, p);
    } else if (code != GUI_NO_KEY) {
        key(ctx, p, code, count);
    } else if (flags == GUI_EV_TICK) {
        tick(ctx, p, count);
    } else if (flags == GUI_EV_FD && s->mem_fd >= 0 && s->mem_fd < GUI_WATCH_MAX &&
               (ctx->working >> s->mem_fd & 1)) {
        descriptor_event(ctx, p);
    }
    return 0;
}

}  // namespace

// Each entry point passes its page record, and the uint8_t argument is unused.
int loop_high_result_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return handle(ctx, PAGES[0], code, flags, count);
}
int loop_low_result_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return handle(ctx, PAGES[1], code, flags, count);
}
int loop_earth_uf_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return handle(ctx, PAGES[2], code, flags, count);
}
int loop_earth_ra_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return handle(ctx, PAGES[3], code, flags, count);
}
int loop_earth_sel_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return handle(ctx, PAGES[4], code, flags, count);
}

}  // namespace korvex
