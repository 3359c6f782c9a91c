// rcd_trip_judge.cpp - the trip-time and no-trip judges (rcd_trip.h).
#include <cmath>
#include <cstring>
#include "drivers/board/dev_board.h"
#include "gui/fmt_value.h"
#include "gui/gui_screen.h"
#include "measure/loop/loop_judge.h"
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_ramp.h"
#include "measure/rcd/rcd_settings_screens.h"
#include "measure/rcd/rcd_trip.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "storage/records/test_record.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

// Turns a finished trip-time or no-trip run's res_rcd into a message, pass marks, a verdict
// picture and the shown rows of rcd_ramp_rows. Each judge is called with mode 1 to blank its rows
// and then with mode 0 for the result. The trip judge takes its message from rcd_trip_message,
// checks the limits only for a clean trip, and lets the UL check override the message. The no-trip
// judge maps the error bits itself and counts any message as a failure. Both finish by showing UF,
// except when the message says UF was not measured. The constants below are bits of res_rcd's
// error and warning words.
constexpr uint32_t ERR_TRIP_LINE = 1u << 1, ERR_OVERHEAT = 1u << 9, ERR_STOPPED = 1u << 14,
                   ERR_NO_UF = 1u << 17, ERR_UF = 1u << 19, ERR_NOT_INJECTED = 1u << 20,
                   ERR_ALARM = 1u << 24;
constexpr uint32_t WARN_NO_TRIP = 1u << 0, WARN_TRIPPED = 1u << 1, WARN_ALARM = 1u << 2,
                   WARN_ALARM_2 = 1u << 6;
// Either of the two alarm interrupt bits counts as an alarm.
constexpr uint8_t R8C_IRQ_ALARMS = R8C_IRQ_ALARM_LPE | R8C_IRQ_ALARM_NPE;
constexpr int32_t WIDGET_VERDICT = 180, WIDGET_WAIT = 213;
constexpr int32_t VALUE_FIRST = 210, UNIT_FIRST = 216;
// Trip-time caps in seconds: 40 ms at the x5 step and 500 ms elsewhere.
constexpr float X5_TA_MAX = 0.04f, TA_MAX = 0.5f;
constexpr float NOTRIP_SHOWN = 100.0f;  // beyond every row: the bound after a '>'
constexpr int16_t MSG_ERROR_RCD = 61;

// s->result must hold a res_rcd whenever the judges run.
static res_rcd &result_of(mgr_state *s) { return *reinterpret_cast<res_rcd *>(s->result); }
static const res_rcd &result_of(const mgr_state *s) {
    return *reinterpret_cast<const res_rcd *>(s->result);
}

int32_t rcd_x5_step(const mgr_state *s) { return s->setup_values.rcd_b_on ? RCD_B_X5 : RCD_X5; }

int16_t rcd_trip_message(const mgr_state *s) {
    const res_rcd &r = result_of(s);
    uint32_t e = (uint32_t)r.error, w = (uint32_t)r.warning;
    bool alarm = s->r8c_regs[R8C_INTERRUPT] & R8C_IRQ_ALARMS;
    bool x5 = s->setup_values.rcd_multiplier == rcd_x5_step(s);
    // The checks run in order, so an alarm outranks every other bit. For example, ERR_STOPPED
    // together with ERR_UF gives the stopped message. An error word with none of the named bits
    // falls through to the too-slow message.
    if (e) {
        if (alarm || (w & WARN_ALARM_2) || (e & ERR_ALARM))
            return MSG_ERROR_RCD;
        if (e & ERR_OVERHEAT)
            return RCD_MSG_OVERHEAT;
        if (e & ERR_STOPPED)
            return RCD_MSG_STOPPED;
        if (e & ERR_NOT_INJECTED)
            return RCD_MSG_TRIPPED;  // the code the no-trip test gives a trip
        if (e & ERR_NO_UF)
            return RCD_MSG_NO_UF;
        if (e & ERR_UF)
            return RCD_MSG_UF_HIGH;
        if (e & ERR_TRIP_LINE)
            return MSG_ERROR_RCD;
        return x5 ? RCD_MSG_X5_TOO_SLOW : RCD_MSG_TOO_SLOW;
    }
    // A no-trip warning with no error reads as too slow, unless an alarm interrupt is pending.
    if (w & WARN_NO_TRIP)
        return alarm ? MSG_ERROR_RCD : x5 ? RCD_MSG_X5_TOO_SLOW : RCD_MSG_TOO_SLOW;
    if (w & (WARN_ALARM | WARN_ALARM_2))
        return MSG_ERROR_RCD;
    return 0;
}

static void set_row(int row) {
    gui_set_text(VALUE_FIRST + row, rcd_ramp_rows[row].text);
    gui_set_text(UNIT_FIRST + row, rcd_ramp_rows[row].unit);
}

// The formatter's unit keeps its prefix but its last character becomes 's'. An empty unit is left
// as it is.
static void unit_to_seconds(char *unit) {
    size_t n = strlen(unit);
    if (n)
        unit[n - 1] = 's';
}

static void no_uf(rcd_ramp_row &uf) {
    uf.text[0] = '\0';
    uf.range = fmt_volts(uf.text, uf.unit, 0, FMT_NO_VALUE, 0, 7, 0);
}

static void judge_init(gui_ctx *ctx, bool trip) {
    rcd_ramp_row &ta = rcd_ramp_rows[RCD_ROW_IA];
    ta.range = fmt_amps(ta.text, ta.unit, 0, FMT_NO_VALUE, ta.range);
    unit_to_seconds(ta.unit);
    no_uf(rcd_ramp_rows[RCD_ROW_UF]);
    // Five blanks match the five-character width of "%3d s".
    snprintf(rcd_ramp_rows[RCD_ROW_WAIT].text, sizeof rcd_ramp_rows[RCD_ROW_WAIT].text, "     ");
    // Only the trip judge sets the return screen; the no-trip judge clears the verdict picture
    // instead.
    if (trip)
        ctx->return_screen = RCD_SCREEN_TRIP_RUN;
    else
        gui_set_icon(WIDGET_VERDICT, nullptr, "");
}

static void show_trip_time(float seconds, int32_t last_row) {
    rcd_ramp_row &ta = rcd_ramp_rows[RCD_ROW_IA];
    // The number comes from the ohm formatter with 2 decimals, and then its unit is turned into
    // seconds.
    ta.range = fmt_ohms(ta.text, ta.unit, seconds, 2, ta.range, last_row);
    unit_to_seconds(ta.unit);
    set_row(RCD_ROW_IA);
}

// The trip time against the limit mode: the marks, the alarm output and the beep.
static void judge_trip(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *rec = s->cur_record;
    float ta = result_of(s).delay;
    // The x5 cap is tested before the general cap, so 0.1 s at x5 gives the x5 message, while at
    // x2 it would pass the 0.5 s cap.
    if (s->setup_values.rcd_multiplier == rcd_x5_step(s) && ta > X5_TA_MAX) {
        s->error_msg = RCD_MSG_X5_TOO_SLOW;
    } else if (ta > TA_MAX) {
        s->error_msg = RCD_MSG_TOO_SLOW;
    } else if (s->setup_values.rcd_kind != 0 && ta < s->rcdalarm0 && (s->rcdalarmOn & 1)) {
        s->info_msg = RCD_INFO_TOO_FAST;
        rec->pass_mark[0] = MARK_FAIL_2;
    }
    // the minimum is judged in modes 1 and 3, the maximum in modes 2 and 3
    uint32_t mode = s->rcdalarmOn;
    bool min_judged = mode == 1 || mode == 3, max_judged = mode == 2 || mode == 3;
    // With mode 3, rcdalarm0 0.01, rcdalarm1 0.3 and ta 0.35: mark 1 is MARK_PASS_2, mark 2 is
    // MARK_FAIL, the test counts as failed and the alarm output goes to 1.
    rec->pass_mark[0] = min_judged && ta < s->rcdalarm0 ? MARK_FAIL_2 : MARK_PASS_2;
    rec->pass_mark[1] = max_judged && ta > s->rcdalarm1 ? MARK_FAIL : MARK_PASS;
    bool failed = rec->pass_mark[0] == MARK_FAIL_2 || rec->pass_mark[1] == MARK_FAIL;
    mgr_alarm_output(failed ? 1 : 0);
    // The beep sounds only when a limit mode is on. With bip_flag 0 it sounds on a failure;
    // otherwise it sounds on a pass.
    if (s->rcdalarmOn != 0 && failed == (s->setup_values.bip_flag == 0)) {
        board_beep beep{ctx->alarm_hz, (int32_t)ctx->alarm_ms, ctx->click_level};
        ioctl(ctx->board_fd, (int)BOARD_BEEP, &beep);
    }
    // Magnitudes under 0.1 ms, negative ones included, are shown as 0.
    show_trip_time(std::fabs(ta) < 0.0001f ? 0.0f : ta, 3);
}

// The judgement picture: the cross for a message or a record not judged, the alarm for a
// failed record, else the tick.
static void show_verdict(const mgr_state *s) {
    const test_record *rec = s->cur_record;
    const gui_image *picture = &icon_pass;
    // A message or an unjudged first mark gives the cross even when the marks would pass.
    if (s->error_msg || rec->pass_mark[0] == MARK_NOT_JUDGED)
        picture = &icon_no_result;
    else if (rec->pass_mark[0] == MARK_FAIL_2 || rec->pass_mark[1] == MARK_FAIL)
        picture = &icon_alarm;
    gui_set_icon(WIDGET_VERDICT, picture, "");
}

// The fault voltage at IΔn against UL, when no fraction of IΔn is measured: true when it
// reaches UL.
static bool fault_voltage_high(const mgr_state *s) {
    // The check applies only while the fraction check is off (rcd_uf_check 0).
    return s->setup_values.rcd_uf_check == 0 && rcd_ramp_fault_voltage(s) >= rcd_ramp_ul(s);
}

static void show_uf(mgr_state *s, bool small_as_zero) {
    rcd_ramp_row &uf = rcd_ramp_rows[RCD_ROW_UF];
    // UF shows no value when the loop proportion is 0. In the trip judge it also shows no value
    // when the message is UF-high or the general error.
    if (s->prm_rcd.iv_loop_proportion == 0 ||
        (small_as_zero && (s->error_msg == RCD_MSG_UF_HIGH || s->error_msg == MSG_ERROR_RCD))) {
        no_uf(uf);
    } else {
        float v = result_of(s).uf;
        // In the trip judge, readings under 10 mV are shown as 0.
        if (small_as_zero && std::fabs(v) < 0.01f)
            v = 0;
        uf.range = fmt_volts(uf.text, uf.unit, v, 5, 0, 7, 0);
    }
    set_row(RCD_ROW_UF);
}

void rcd_trip_judge(int mode, gui_ctx *ctx) {
    if (mode) {
        judge_init(ctx, true);
        return;
    }
    mgr_state *s = ctx->state;
    res_rcd &r = result_of(s);
    // The message is set first, so judge_trip can still replace it with a too-slow message.
    s->error_msg = rcd_trip_message(s);
    uint32_t not_tripped = WARN_NO_TRIP | WARN_ALARM | WARN_ALARM_2;
    // Limits are judged only for a run with no error, the tripped warning set, and none of the
    // no-trip or alarm warnings.
    if (r.error == 0 && (r.warning & WARN_TRIPPED) && !(r.warning & not_tripped))
        judge_trip(ctx);
    s->msr_warning = 0;
    if (fault_voltage_high(s)) {
        // An error word of exactly the trip-line bit keeps the general error message instead of
        // UF-high.
        if (r.error == 2) {
            s->error_msg = MSG_ERROR_RCD;
        } else {
            r.error = (int32_t)RCD_ERROR_UF;
            s->error_msg = RCD_MSG_UF_HIGH;
        }
    }
    show_verdict(s);
    if (s->setup_values.debug)
        rcd_debug_dump(s);
    rcd_ramp_row &wait = rcd_ramp_rows[RCD_ROW_WAIT];
    // Shows the wait left: rcd_start_wait 30 and tempo_type_s 12 give " 18 s".
    if (r.tempo_type_s)
        snprintf(wait.text, sizeof wait.text, "%3d s",
                 (int)s->setup_values.rcd_start_wait - (int)r.tempo_type_s);
    else
        snprintf(wait.text, sizeof wait.text, "     ");
    gui_set_text(WIDGET_WAIT, wait.text);
    // When UF was not measured, the UF row keeps what judge_init wrote.
    if (s->error_msg == RCD_MSG_NO_UF)
        return;
    show_uf(s, true);
}

void rcd_notrip_judge(int mode, gui_ctx *ctx) {
    if (mode) {
        judge_init(ctx, false);
        return;
    }
    mgr_state *s = ctx->state;
    res_rcd &r = result_of(s);
    uint32_t e = (uint32_t)r.error;
    bool unknown_error = false;
    // Named bits are checked in this order: stopped, no UF, overheat, UF. Any other error word
    // goes to the error popup with the raw words, and the popup returns to screen 37.
    if (e) {
        if (e & ERR_STOPPED) {
            s->error_msg = RCD_MSG_NOTRIP_STOPPED;
        } else if (e & ERR_NO_UF) {
            s->error_msg = RCD_MSG_NO_UF;
        } else if (e & ERR_OVERHEAT) {
            s->error_msg = RCD_MSG_OVERHEAT;
        } else if (e & ERR_UF) {
            s->error_msg = RCD_MSG_UF_HIGH;
        } else {
            s->msr_error = e;
            s->msr_warning = (uint32_t)r.warning;
            s->info_msg = 0;
            unknown_error = true;
            gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
            ctx->return_screen = RCD_SCREEN_TRIP;
        }
    } else if (r.warning & WARN_TRIPPED) {
        s->error_msg = RCD_MSG_TRIPPED;
    } else {
        int32_t half_1s = rcd_has_board(s) ? RCD_B_HALF_1S : RCD_HALF_1S;
        int32_t m = s->setup_values.rcd_multiplier;
        // A run that did not trip shows NOTRIP_SHOWN as its time. The last row argument is 3 for
        // the half-IΔn 1 s step, 4 for the step after it, and 5 otherwise.
        show_trip_time(NOTRIP_SHOWN, m == half_1s ? 3 : m == half_1s + 1 ? 4 : 5);
    }
    // The UL check comes after the error mapping, so it replaces any earlier message.
    if (fault_voltage_high(s)) {
        r.error = (int32_t)RCD_ERROR_UF;
        s->error_msg = RCD_MSG_UF_HIGH;
    }
    // an error word the messages do not name is a failed test too
    bool failed = s->error_msg != 0 || unknown_error;
    gui_set_icon(WIDGET_VERDICT, failed ? &icon_no_result : &icon_pass, "");
    // Only the first mark is written; the second keeps the value the record was filled with.
    s->cur_record->pass_mark[0] = failed ? MARK_FAIL_2 : MARK_PASS_2;
    if (s->setup_values.debug)
        rcd_debug_dump(s);
    if (s->error_msg == RCD_MSG_NO_UF)
        return;
    show_uf(s, false);
}

}  // namespace korvex
