// loop_earth_result.cpp - computing, judging and recording the earth-by-loop tests.
//
// The earth limit is a resistance (mode 1: RA on screen 31, ZA on 30, RAsel on 104) or a
// current (mode 2: Ik on 30 and 104). Screen 31 has no current to judge, so its resistance is
// judged in mode 1 only. A current scaled to a nominal voltage without a measured L-N voltage
// gives no verdict.
#include "measure/loop/loop_earth_result.h"
#include <cstring>
#include "gui/gui_screen.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_result.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

// Readings whose magnitude is below these floors are shown as zero by loop_floor. The amps rows
// reuse FLOOR_OHMS as their floor.
constexpr float FLOOR_OHMS = 0.001f, FLOOR_HENRY = 0.00005f, FLOOR_VOLTS = 1.0f;
// These are the low ten bits of the error word. They are passed to the error page when no rule of
// show_error claims the word.
constexpr uint32_t LOW_BITS = 0x3FF;

// Copies the raw result bytes into a res_loop with memcpy, so the byte buffer needs no float
// alignment. The copy is taken at the moment of the call.
res_loop result_of(const mgr_state *s) {
    res_loop r;
    memcpy(&r, s->result, sizeof r);
    return r;
}

// Overwrites one float of the raw result buffer at a byte offset (used with offsetof). Later
// result_of or view_result reads then see the scaled value instead of the measured one.
void put_result_field(mgr_state *s, size_t offset, float v) {
    memcpy(s->result + offset, &v, sizeof v);
}

// Stamps the current record with the settings in force when the page opens. It also clears the
// four message fields, so a message from the previous test cannot carry over into this one's
// compute or error page.
void fill(gui_ctx *ctx, int32_t type) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    r->label = 0;
    r->test_type = type;
    r->mains_range = s->mains_range;
    r->network_choice = (uint8_t)s->iUref;
    r->ul_code = s->UlCode;
    r->pass_mark[0] = MARK_NOT_JUDGED;
    // The selective type keeps its second pass mark; types 7 and 8 reset both.
    if (type != EARTH_TYPE_SEL)
        r->pass_mark[1] = MARK_NOT_JUDGED;
    // lead_on is bit 4 of lead_enable.
    r->lead_on = s->lead_enable >> 4 & 1;
    memcpy(r->lead_values, s->loopcmp, sizeof r->lead_values);
    r->limit = s->loopZAseuil;
    // The earth limit mode (0 to 3) is recorded beside the limit, so a stored record keeps the
    // mode it was judged in.
    r->limit_on = (uint8_t)earth_limit_mode(s);
    memcpy(r->parameters, &s->prm_loop, sizeof(prm_loop));
    s->msr_error = s->msr_warning = 0;
    s->info_msg = s->error_msg = 0;
}

// Maps one bit number of the result's error word to the message shown for it.
struct error_rule {
    uint32_t bit;
    int16_t message;
};

// The first rule whose bit is set names the message; none: the error page of the low bits.
// Returns whether the word was an error at all.
bool show_error(gui_ctx *ctx, const res_loop &res, const error_rule *rules, int n) {
    mgr_state *s = ctx->state;
    uint32_t e = (uint32_t)res.error;
    if (e == 0)
        return false;
    // The verdict picture turns to no-result for any error, before the message is chosen.
    gui_set_icon(LOOP_WIDGET_VERDICT, &icon_no_result, "");
    // Rules are tried in array order and the first set bit wins. For example, with bits 3 and 10
    // both set, the fault-voltage rules give MSG_EARTH_BIT3.
    for (int i = 0; i < n; i++)
        if (e & 1u << rules[i].bit) {
            s->error_msg = rules[i].message;
            return true;
        }
    // No rule matched: msr_error, msr_warning and info_msg are set before the error page opens.
    // return_screen makes the error page go back to the earth main screen.
    s->msr_error = e & LOW_BITS;
    s->msr_warning = (uint32_t)res.warning;
    s->info_msg = 0;
    gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
    ctx->return_screen = SCREEN_EARTH_MAIN;
    return true;
}

// A resistance against the limit in mode 1, a current in mode 2 (when the page has one).
verdict judge(int mode, float limit, float resistance, bool has_current, float ik,
              bool ik_unscalable) {
    // Mode 1 fails only when the resistance is strictly above the limit. For example, limit 1.0
    // with 1.0 measured passes, and 1.01 fails.
    if (mode == LIMIT_IMPEDANCE)
        return limit < resistance ? verdict::fail : verdict::pass;
    if (mode == LIMIT_CURRENT) {
        // Mode 2 gives no verdict on a page without a current (the RA page) or when Ik could not
        // be scaled.
        if (!has_current || ik_unscalable)
            return verdict::unjudged;
        // A current fails when it is strictly below the limit. For example, limit 100 with Ik 99
        // fails, and 100 passes.
        return limit > ik ? verdict::fail : verdict::pass;
    }
    // Modes 0 and 3 always pass.
    return verdict::pass;
}

void finish(gui_ctx *ctx, verdict v) {
    int mode = earth_limit_mode(ctx->state);
    // The beep only applies when an earth limit mode is set and the verdict is judged. The picture
    // and pass mark are set in every case.
    loop_show_verdict(ctx, v, mode != LIMIT_NONE && v != verdict::unjudged);
}

}  // namespace

int16_t loop_earth_clamp_code(uint8_t kind) {
    switch (kind) {
    case 2:
    case 5:
    case 6: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return 0;
    }
}

// The three fills differ only in the record type they stamp.
void loop_earth_uf_fill(gui_ctx *ctx) { fill(ctx, EARTH_TYPE_UF); }
void loop_earth_ra_fill(gui_ctx *ctx) { fill(ctx, EARTH_TYPE_RA); }
void loop_earth_sel_fill(gui_ctx *ctx) { fill(ctx, EARTH_TYPE_SEL); }

void loop_earth_ra_compute(gui_ctx *ctx) {
    // Only bit 1 has its own message; every other error bit goes to the error page.
    static const error_rule rules[] = {{1, MSG_EARTH_RA_BIT1}};
    mgr_state *s = ctx->state;
    res_loop res = result_of(s);
    if (show_error(ctx, res, rules, 1))
        return;
    // RA goes to the second row but is shown in the first slot.
    loop_format_ohms(EARTH_V2, res.ra, 6, 8);
    loop_put_row(EARTH_V2, 0);
    // No current is passed, so a current limit (mode 2) leaves this result unjudged.
    finish(ctx, judge(earth_limit_mode(s), s->loopZAseuil, res.ra, false, 0, false));
    // The check runs after fill cleared info_msg. A negative-reading message therefore belongs to
    // this result only.
    loop_check_negative(s, EARTH_V2);
}

void loop_earth_uf_compute(gui_ctx *ctx) {
    static const error_rule rules[] = {{2, MSG_EARTH_BIT2}, {3, MSG_EARTH_BIT3},
                                       {10, MSG_EARTH_BIT10}, {12, MSG_EARTH_BIT12}};
    mgr_state *s = ctx->state;
    res_loop res = result_of(s);
    if (show_error(ctx, res, rules, 4))
        return;
    // The scaling follows the supply the record saw when the test started.
    const test_record *r = s->cur_record;
    // Scaling uses the choice, range and L-N voltage stored in the record when the test started,
    // not the live state.
    float vln = r->voltages.vln_rms;
    float ufk = loop_scale_to_nominal(res.ufk, r->network_choice, r->mains_range, vln);
    float ik = loop_scale_to_nominal(res.ik, r->network_choice, r->mains_range, vln);
    // Ik and UFk are written back scaled, so the record and views read the nominal-voltage values.
    put_result_field(s, offsetof(res_loop, ufk), ufk);
    put_result_field(s, offsetof(res_loop, ik), ik);
    // This mirrors loop_scale_to_nominal: a nonzero choice with vln 0 yields LOOP_UNSCALABLE,
    // which judge must not compare.
    bool unscalable = r->network_choice != 0 && vln == 0;
    float za = loop_floor(res.za, FLOOR_OHMS), ra = loop_floor(res.ra, FLOOR_OHMS);
    loop_format_ohms(EARTH_V1, za, 5, 7);
    loop_format_ohms(EARTH_V2, ra, 5, 7);
    loop_format_henries(EARTH_V3, loop_floor(res.la, FLOOR_HENRY), 2, 0);
    bool with_uf = s->prm_loop.iv_useuf != 0;
    // UFk is formatted with first -1 (no value) unless iv_useuf is set.
    loop_format_volts(EARTH_V4, loop_floor(ufk, FLOOR_VOLTS), with_uf ? 5 : -1);
    loop_format_amps(EARTH_V5, loop_floor(ik, FLOOR_OHMS), 5);
    loop_put_row(EARTH_V4, 0);
    loop_put_row(EARTH_V5, 1);
    // Mode 1 judges the floored ZA; mode 2 judges the scaled Ik.
    finish(ctx, judge(earth_limit_mode(s), s->loopZAseuil, za, true, ik, unscalable));
    loop_check_negative(s, EARTH_V1);
    loop_check_negative(s, EARTH_V2);
}

void loop_earth_sel_compute(gui_ctx *ctx) {
    static const error_rule rules[] = {{2, MSG_EARTH_BIT2}, {4, MSG_EARTH_SEL_BIT4}};
    mgr_state *s = ctx->state;
    res_loop res = result_of(s);
    if (show_error(ctx, res, rules, 2))
        return;
    // RAsel is floored once and used both for its row and for the verdict.
    float rasel = loop_floor(res.rasel, FLOOR_OHMS);
    loop_format_ohms(EARTH_V1, rasel, 6, 7);
    loop_format_ohms(EARTH_V2, loop_floor(res.za, FLOOR_OHMS), 6, 7);
    loop_format_ohms(EARTH_V3, loop_floor(res.ra, FLOOR_OHMS), 6, 7);
    loop_format_henries(EARTH_V4, loop_floor(res.la, FLOOR_HENRY), 2, 6);
    loop_format_amps(EARTH_V5, loop_floor(res.isel, FLOOR_OHMS), 2);
    for (int row = EARTH_V1; row <= EARTH_V5; row++)
        loop_put_row(row, row);
    // Unlike the fault-voltage test, Ik is scaled with the live iUref, mains range and last
    // voltage block.
    float ik = loop_scale_to_nominal(res.ik, s->iUref, s->mains_range, s->res_volt.vln_rms);
    put_result_field(s, offsetof(res_loop, ik), ik);
    // Ik is scaled and stored, but only used for the verdict; no row of this page shows it.
    bool unscalable = s->iUref != 0 && s->res_volt.vln_rms == 0;
    finish(ctx, judge(earth_limit_mode(s), s->loopZAseuil, rasel, true, ik, unscalable));
    loop_check_negative(s, EARTH_V1);
    loop_check_negative(s, EARTH_V2);
    loop_check_negative(s, EARTH_V3);
}

}  // namespace korvex
