// loop_main_screen.cpp - the loop position's main screens: 21 (loop impedance) and 20 (earth
// by the loop method, while an earth rod is seen).
//
// Both live in voltage monitoring. TEST pressed only sets the R8C's start mode; TEST released
// opens the result page that runs the test. A refusal of the pre-test opens the error page,
// with the voltage and parameter blocks in the record so that it can be stored.
#include <cstring>
#include "measure/loop/loop_earth_result.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pretest.h"
#include "measure/loop/loop_result.h"
#include "measure/loop/loop_screens.h"
#include "measure/loop/loop_widgets.h"
#include "measure/loop/pdt_table.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"
#include "mgr/sbar.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

// Pages opened by soft keys 1 to 3.
constexpr int32_t SCREEN_CURRENT = 22, SCREEN_LEADS = 23, SCREEN_SETTINGS = 24;
// Values for error_msg, shown by the error page.
constexpr int16_t MSG_FAULT_VOLTAGE_ON = 69, MSG_CLAMP_CONNECTED = 63;
// Used for each lead whenever bit 4 of lead_enable is clear.
constexpr float DEFAULT_LEAD = 0.03f;
// Register values of 2 and up count as a clamp: the loop screen then refuses with
// MSG_CLAMP_CONNECTED, and the earth screen chooses the selective function.
constexpr uint8_t CLAMP_NONE_BELOW = 2;

// The clamp value read by open_earth. A later monitor update that sees a different value reopens
// the earth main screen.
uint8_t clamp_at_open;

uint8_t clamp_kind(const mgr_state *s) { return s->r8c_regs[R8C_MSR_INFO_CLAMP]; }
bool leads_on(const mgr_state *s) { return s->lead_enable >> 4 & 1; }

// Fills the parameters in PE, N, L order from loopcmp, or with 0.03 ohm each when compensation is
// off.
void set_leads(mgr_state *s) {
    bool on = leads_on(s);
    s->prm_loop.iv_complead_pe = on ? s->loopcmp[0] : DEFAULT_LEAD;
    s->prm_loop.iv_complead_n = on ? s->loopcmp[1] : DEFAULT_LEAD;
    s->prm_loop.iv_complead_l = on ? s->loopcmp[2] : DEFAULT_LEAD;
}

// Also writes the function's bytes at the same offset in the record's parameter block, so the
// record matches without copying the whole block.
void set_function(mgr_state *s, loop_function f) {
    s->prm_loop.iv_function = (int16_t)f;
    memcpy(s->cur_record->parameters + offsetof(prm_loop, iv_function), &s->prm_loop.iv_function,
           sizeof s->prm_loop.iv_function);
}

// Restarts monitoring only when restart_monitor is 1 or the sequencing is not already monitoring.
// The flag is cleared either way.
void start_monitoring(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (s->restart_monitor == 1 || s->seq_state != seq::monitoring) {
        s->seq_state = seq::start_monitor;
        mgr_msr_step(ctx);
    }
    s->restart_monitor = 0;
}

void error_page(gui_ctx *ctx) { gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY); }

bool mem_readable(gui_ctx *ctx, uint32_t flags) {
    int fd = ctx->state->mem_fd;
    // The fd range is checked before the shift, so the bit test stays within the watch mask.
    return flags == GUI_EV_FD && fd >= 0 && fd < GUI_WATCH_MAX && (ctx->working >> fd & 1);
}

void open_loop(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    s->msr_done = 0;
    r->label = 0;
    s->prm_loop.iv_clampvalue = 0;
    // With limit choice 3, the rating, fuse type, delay in seconds and third slot go into the
    // parameters and record; otherwise iv_in is 0.
    if (s->setup_values.loop_limit_choice == 3) {
        s->prm_loop.iv_in = (float)pdt_rating(s);
        r->device_kind = (uint8_t)s->setup_values.fuse_type;
        r->device_time = pdt_seconds(s->setup_values.fuse_delay);
        r->device_current = s->setup_values.loop_limits[2];
    } else {
        s->prm_loop.iv_in = 0;
    }
    // Cleared before loop_current_key, so the high-current key reads " -x-" here.
    s->setup_values.loop_use_uf = 0;
    s->prm_loop.iv_useuf = 0;
    mgr_show_debug_widget(ctx);
    s->error_msg = 0;
    loop_lead_key(leads_on(s));
    loop_current_key(s->prm_loop.iv_current, s->setup_values.loop_use_uf);
    // iv_current 0 selects the high-current function and its record fill; anything else selects
    // the low-current ones.
    if (s->prm_loop.iv_current == 0) {
        set_function(s, loop_function::loop_high_current);
        loop_high_fill_record(ctx);
    } else {
        set_function(s, loop_function::loop_low_current);
        loop_low_fill_record(ctx);
    }
    gui_set_softkey(LOOP_KEY_SETTINGS, &key_tools, "");
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
    set_leads(s);
    static const char *const names[] = {"L-PE", "N-PE", "L-N"};
    loop_set_row_names(names, 3);
    loop_voltage_monitor(MONITOR_RESET, ctx);
    start_monitoring(ctx);
    sbar_invalidate_alarm();
    gui_show_widget(LOOP_WIDGET_ARROWS, 0);
}

void open_earth(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    s->msr_done = 0;
    s->cur_record->label = 0;
    s->error_msg = 0;
    clamp_at_open = clamp_kind(s);
    mgr_show_debug_widget(ctx);
    // Set to 1, so the high-current key reads " UFk ", unless a clamp code is reported; that case
    // uses loop_current_key(0, 0) and gets " -x-".
    s->setup_values.loop_use_uf = 1;
    s->prm_loop.iv_clampvalue = 0;
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
    gui_show_widget(LOOP_WIDGET_ARROWS, 0);
    loop_lead_key(leads_on(s));
    if (loop_earth_clamp_code(clamp_kind(s)) == 0)
        loop_current_key(s->prm_loop.iv_current, s->setup_values.loop_use_uf);
    else
        loop_current_key(0, 0);
    // With no clamp, iv_current 0 chooses the UF function and anything else the RA one; a clamp
    // chooses the selective function.
    if (clamp_kind(s) < CLAMP_NONE_BELOW) {
        if (s->prm_loop.iv_current == 0) {
            set_function(s, loop_function::earth_high_uf);
            loop_earth_uf_fill(ctx);
        } else {
            set_function(s, loop_function::earth_low_current);
            loop_earth_ra_fill(ctx);
        }
    } else {
        set_function(s, loop_function::earth_selective);
        loop_earth_sel_fill(ctx);
    }
    s->prm_loop.iv_useuf = 0;
    set_leads(s);
    static const char *const names[] = {"L-PE", "N-PE", "L-N"};
    loop_set_row_names(names, 3);
    loop_earth_monitor(MONITOR_RESET, ctx);
    start_monitoring(ctx);
    sbar_invalidate_alarm();
}

// A refused TEST press: the blocks into the record, then the error page.
void refuse(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // Whole blocks are copied so that the record behind the error page can be stored.
    memcpy(&s->cur_record->voltages, &s->res_volt, sizeof s->res_volt);
    memcpy(s->cur_record->parameters, &s->prm_loop, sizeof(prm_loop));
    error_page(ctx);
}

// The checks run in order: pretest, then rod seen (switch to the earth screen), then voltages not
// ready (do nothing), then loop_use_uf set (fault-voltage message). With no clamp, the result page
// is chosen by function; with a clamp, the clamp message is shown.
void loop_test_released(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (impedance_pretest_check(s, PRETEST_LOOP) != PRETEST_OK) {
        error_page(ctx);
        return;
    }
    if (s->res_volt.vpiq_noise_roddet) {
        mgr_goto_screen(ctx, SCREEN_EARTH_MAIN);
        return;
    }
    if (!mgr_voltages_ready(s))
        return;
    if (s->setup_values.loop_use_uf) {
        s->error_msg = MSG_FAULT_VOLTAGE_ON;
        error_page(ctx);
    } else if (clamp_kind(s) < CLAMP_NONE_BELOW) {
        mgr_mains_range(s);
        mgr_goto_screen(ctx, s->prm_loop.iv_function == (int16_t)loop_function::loop_high_current
                                 ? SCREEN_LOOP_HIGH : SCREEN_LOOP_LOW);
    } else {
        s->error_msg = MSG_CLAMP_CONNECTED;
        error_page(ctx);
    }
}

void earth_test_released(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (impedance_pretest_check(s, PRETEST_LOOP) != PRETEST_OK) {
        error_page(ctx);
        return;
    }
    if (!s->res_volt.vpiq_noise_roddet) {
        mgr_goto_screen(ctx, SCREEN_LOOP_MAIN);
        return;
    }
    // Chosen in the same way as open_earth. It is stored in prm_loop before the voltage check, but
    // not in the record.
    loop_function f = clamp_kind(s) >= CLAMP_NONE_BELOW ? loop_function::earth_selective
                      : s->prm_loop.iv_current == 0   ? loop_function::earth_high_uf
                                                      : loop_function::earth_low_current;
    s->prm_loop.iv_function = (int16_t)f;
    if (!mgr_voltages_ready(s))
        return;
    mgr_mains_range(s);
    // Low current opens the RA result page, selective the SEL page, and anything else the UF page.
    mgr_goto_screen(ctx, f == loop_function::earth_low_current ? SCREEN_EARTH_RA
                         : f == loop_function::earth_selective ? SCREEN_EARTH_SEL
                                                               : SCREEN_EARTH_UF);
}

// The keys and events both main screens share; false when the event is the screen's own.
bool common_event(gui_ctx *ctx, int32_t code) {
    switch (code) {
    case GUI_KEY_SOFT1: mgr_goto_screen(ctx, SCREEN_CURRENT); return true;
    case GUI_KEY_SOFT1 + 1: mgr_goto_screen(ctx, SCREEN_LEADS); return true;
    case GUI_KEY_SOFT1 + 2: mgr_goto_screen(ctx, SCREEN_SETTINGS); return true;
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, 0); return true;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return true;
    default: return false;
    }
}

// A voltage block while monitoring: true when one was taken (the monitor then updates).
// Ticks step the sequencing too, so that a stop the co-processor missed is sent again.
bool voltage_event(gui_ctx *ctx, uint32_t flags) {
    mgr_state *s = ctx->state;
    if (flags == GUI_EV_TICK) {
        mgr_msr_step(ctx);
        return false;
    }
    if (!mem_readable(ctx, flags))
        return false;
    // Steps the sequencing before the block is taken.
    mgr_msr_step(ctx);
    if (s->setup_values.debug)
        loop_show_debug_text();
    return mgr_take_voltages(s);
}

}  // namespace

int loop_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    if (code == GUI_OPEN) {
        open_loop(ctx);
        return 0;
    }
    if (common_event(ctx, code))
        return 0;
    // Acts only when count is 0. A passed pretest sets the start mode; a refusal stores the blocks
    // and opens the error page.
    if (code == GUI_KEY_TEST_PRESSED && count == 0) {
        if (impedance_pretest_check(s, PRETEST_LOOP) == PRETEST_OK)
            loop_start(ctx);
        else
            refuse(ctx);
    } else if (code == GUI_KEY_TEST) {
        loop_test_released(ctx);
    } else if (code == GUI_NO_KEY && voltage_event(ctx, flags)) {
        loop_voltage_monitor(MONITOR_UPDATE, ctx);
        mgr_mains_range(s);
    }
    return 0;
}

int loop_earth_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    if (code == GUI_OPEN) {
        open_earth(ctx);
        return 0;
    }
    if (common_event(ctx, code))
        return 0;
    if (code == GUI_KEY_TEST_PRESSED && count == 0) {
        if (impedance_pretest_check(s, PRETEST_LOOP) == PRETEST_OK) {
            earth_loop_start(ctx);
        } else {
            memcpy(&s->cur_record->voltages, &s->res_volt, sizeof s->res_volt);
            // Before the parameters are copied, the UF function records loop_use_uf and the
            // selective function records 1; other functions keep iv_useuf.
            if (s->prm_loop.iv_function == (int16_t)loop_function::earth_high_uf)
                s->prm_loop.iv_useuf = s->setup_values.loop_use_uf;
            else if (s->prm_loop.iv_function == (int16_t)loop_function::earth_selective)
                s->prm_loop.iv_useuf = 1;
            memcpy(s->cur_record->parameters, &s->prm_loop, sizeof(prm_loop));
            error_page(ctx);
        }
    } else if (code == GUI_KEY_TEST) {
        earth_test_released(ctx);
    } else if (code == GUI_NO_KEY && voltage_event(ctx, flags)) {
        // The open count is saved so that no jump happens when the monitor update itself opened
        // another screen. A clamp change since opening reopens the earth main screen, which reruns
        // open_earth and chooses the function again.
        int32_t screen = gui_open_count;
        loop_earth_monitor(MONITOR_UPDATE, ctx);
        mgr_mains_range(s);
        if (gui_open_count == (uint32_t)screen && clamp_kind(s) != clamp_at_open)
            mgr_goto_screen(ctx, SCREEN_EARTH_MAIN);
    }
    return 0;
}

}  // namespace korvex
