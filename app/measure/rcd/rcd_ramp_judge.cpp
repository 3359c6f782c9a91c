// rcd_ramp_judge.cpp - the ramp test's judgement, fault-voltage extrapolation and record fill
// (rcd_ramp.h).
#include <cmath>
#include <cstdarg>
#include <cstring>
#include "gui/fmt_value.h"
#include "gui/gui_screen.h"
#include "measure/loop/loop_judge.h"
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_pictures.h"
#include "measure/rcd/rcd_ramp.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_r8c.h"
#include "storage/records/test_record.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

// These value and unit buffers are shared with the main screens' label widgets, which point at the
// same arrays. Writing a row here changes every screen that lists those widgets.
rcd_ramp_row rcd_ramp_rows[RCD_RAMP_ROWS];

// Bits of res_rcd.error and res_rcd.warning decoded by rcd_ramp_message.
constexpr uint32_t ERR_STOPPED = 1u << 14, ERR_NO_UF = 1u << 17, ERR_OVERHEAT = 1u << 9,
                   ERR_UF = 1u << 19, ERR_ALARM = 1u << 24;
constexpr uint32_t WARN_NO_TRIP = 1u << 0, WARN_ALARM = 1u << 2;
constexpr uint8_t R8C_IRQ_ALARMS = R8C_IRQ_ALARM_LPE | R8C_IRQ_ALARM_NPE;
// The N-PE peak register's counts per volt of peak, and the peak-to-RMS divisor.
constexpr float VNPE_COUNTS = 2.2324417f;
// Together with VNPE_COUNTS, turns the register's peak counts into volts of peak and then into
// RMS.
constexpr double PEAK_TO_RMS = 1.414;
constexpr int32_t WIDGET_VERDICT = 180, WIDGET_PLUG = 181, WIDGET_WAIT = 213;
constexpr int32_t VALUE_FIRST = 210, UNIT_FIRST = 216;

// During the RCD tests the result area holds a res_rcd; these helpers view it in place.
static res_rcd &result_of(mgr_state *s) { return *reinterpret_cast<res_rcd *>(s->result); }
static const res_rcd &result_of(const mgr_state *s) {
    return *reinterpret_cast<const res_rcd *>(s->result);
}

// The order of the tests sets precedence when several bits are set: stop, then alarm, then missing
// UF, then overheat, then UF above UL; any other error bit gives 116. Without errors, warning bit
// 0 reads as an alarm only when the R8C reported an L-PE or N-PE alarm interrupt.
int16_t rcd_ramp_message(const mgr_state *s, bool rod_page) {
    const res_rcd &r = result_of(s);
    uint32_t e = (uint32_t)r.error, w = (uint32_t)r.warning;
    bool alarm = s->r8c_regs[R8C_INTERRUPT] & R8C_IRQ_ALARMS;
    if (e) {
        if (e & ERR_STOPPED)
            return RCD_MSG_STOPPED;
        if (alarm || (!rod_page && (e & ERR_ALARM)))
            return RCD_MSG_ALARM;
        if (e & ERR_NO_UF)
            return RCD_MSG_NO_UF;
        if (e & ERR_OVERHEAT)
            return RCD_MSG_OVERHEAT;
        if (e & ERR_UF)
            return RCD_MSG_UF_HIGH;
        return RCD_MSG_FAILED;
    }
    if (w & WARN_NO_TRIP)
        return alarm ? RCD_MSG_ALARM : RCD_MSG_FAILED;
    if (w & WARN_ALARM)
        return RCD_MSG_ALARM;
    return 0;
}

float rcd_ramp_ul(const mgr_state *s) {
    switch (s->prm_rcd.iv_voltagesecurity) {
    case 0: return 25;
    case 2: return 65;
    default: return 50;
    }
}

double rcd_ramp_fault_voltage(const mgr_state *s) {
    float current = result_of(s).currentgenerated;
    // Scales the peak measured at the trip current up to IΔn. Example: 100 counts with Ia = 2 ×
    // IΔn give 100 × 0.5 / 2.2324 / 1.414 = 15.84 V. A zero trip current makes the ratio infinite,
    // so any nonzero peak gives an infinite voltage.
    float ratio = current != 0 ? s->prm_rcd.iv_ratedcurrent / current : INFINITY;
    float peak = (float)mgr_r8c_u16(s, R8C_MAX_VNPE) * ratio / VNPE_COUNTS;
    return (double)peak / PEAK_TO_RMS;
}

static void set_row(int row) {
    gui_set_text(VALUE_FIRST + row, rcd_ramp_rows[row].text);
    gui_set_text(UNIT_FIRST + row, rcd_ramp_rows[row].unit);
}

// The last character of a non-empty unit becomes 's' (milliohms read as milliseconds).
static void unit_to_seconds(char *unit) {
    // An empty unit is left unchanged.
    size_t n = strlen(unit);
    if (n)
        unit[n - 1] = 's';
}

static void judge_init(gui_ctx *ctx, bool rod_page) {
    rcd_ramp_row *rows = rcd_ramp_rows;
    // Fills only the buffers, each in its no-value form and keeping its previous range; the label
    // widgets read these same buffers. The wait countdown text is emptied.
    rows[RCD_ROW_IA].range = fmt_amps(rows[RCD_ROW_IA].text, rows[RCD_ROW_IA].unit, 0,
                                      FMT_NO_VALUE, rows[RCD_ROW_IA].range);
    rows[RCD_ROW_TA].range = fmt_amps(rows[RCD_ROW_TA].text, rows[RCD_ROW_TA].unit, 0,
                                      FMT_NO_VALUE, rows[RCD_ROW_TA].range);
    unit_to_seconds(rows[RCD_ROW_TA].unit);
    rows[RCD_ROW_WAIT].text[0] = '\0';
    rows[RCD_ROW_UF].range = fmt_volts(rows[RCD_ROW_UF].text, rows[RCD_ROW_UF].unit, 0,
                                       FMT_NO_VALUE, rows[RCD_ROW_UF].range, 7, 0);
    // The return screen becomes the set's measurement page, 49 or 86.
    ctx->return_screen = rod_page ? RCD_SCREEN_RUN_ROD : RCD_SCREEN_RUN;
}

static void judge_show_values(mgr_state *s) {
    const res_rcd &r = result_of(s);
    rcd_ramp_row *rows = rcd_ramp_rows;
    // A delay under 0.01 s, including 0, shows as 0.01 s. A current under 0.1 mA shows as 0.
    float ta = std::fabs((double)r.delay) < (double)0.01f ? 0.01f : r.delay;
    float ia = std::fabs(r.currentgenerated) < 0.0001f ? 0.0f : r.currentgenerated;
    rows[RCD_ROW_IA].range =
        fmt_amps(rows[RCD_ROW_IA].text, rows[RCD_ROW_IA].unit, ia, 2, rows[RCD_ROW_IA].range);
    rows[RCD_ROW_TA].range =
        fmt_ohms(rows[RCD_ROW_TA].text, rows[RCD_ROW_TA].unit, ta, 2, rows[RCD_ROW_TA].range, 5);
    unit_to_seconds(rows[RCD_ROW_TA].unit);
    set_row(RCD_ROW_IA);
    set_row(RCD_ROW_TA);
    // Refreshes the plug picture from the live terminal warnings and drops any measurement warning
    // word.
    gui_set_icon(WIDGET_PLUG, rcd_plug_of(s->res_volt.warning), "");
    s->msr_warning = 0;
}

static void log_text(mgr_state *s, const char *fmt, ...) {
    char line[64];
    va_list ap;
    va_start(ap, fmt);
    // vsnprintf returns the length the full text would need, so the count is clamped to the 63
    // characters actually in the buffer. A negative result, an empty text or a closed log writes
    // nothing.
    int n = vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (n > (int)sizeof line - 1)
        n = (int)sizeof line - 1;
    if (s->log_fd >= 0 && n > 0)
        write(s->log_fd, line, n);
}

void rcd_debug_dump(mgr_state *s) {
    const prm_rcd &p = s->prm_rcd;
    const res_rcd &r = result_of(s);
    log_text(s, "\r\nRodSelect= %d ", p.iv_groundrodselected);
    log_text(s, "Curin= %d ", p.iv_currentinput);
    log_text(s, "vSecurity= %d ", p.iv_voltagesecurity);
    log_text(s, "RatCur= %1.4fA\r\n", (double)p.iv_ratedcurrent);
    log_text(s, "Mode= %d ", p.iv_mode);
    log_text(s, "Curprop= %d ", p.iv_currentproportion);
    log_text(s, "signalCurrent= %d ", p.iv_signalcurrent);
    log_text(s, "timeMesure= %1.4fS\n\r", (double)p.iv_timemesure);
    log_text(s, "\r\nErr= %d ", (int)r.error);
    log_text(s, "Warn= %d ", (int)r.warning);
    log_text(s, "delay= %1.4fS ", (double)r.delay);
    log_text(s, "Curgen= %1.4fA ", (double)r.currentgenerated);
    log_text(s, "Curmeas= %1.4fA\r\n", (double)r.meascurrent);
    // The log's size guard runs once, after the whole dump.
    mgr_log_guard(s);
}

void rcd_ramp_judge_run(gui_ctx *ctx, int init, bool rod_page) {
    if (init) {
        judge_init(ctx, rod_page);
        return;
    }
    mgr_state *s = ctx->state;
    res_rcd &r = result_of(s);
    // The message is decided first. Ia and Ta are shown only for a result without a message, so on
    // a failure those rows keep their no-value form from init.
    s->error_msg = rcd_ramp_message(s, rod_page);
    if (!s->error_msg)
        judge_show_values(s);
    // With the fault-voltage pre-test off (rcd_uf_check 0), the extrapolated UF is compared with
    // UL. Reaching it replaces every error bit with bit 19 and the message with 117, even for a
    // result that had passed. This runs before the verdict, so the icon and pass mark follow it.
    if (s->setup_values.rcd_uf_check == 0 && rcd_ramp_fault_voltage(s) >= rcd_ramp_ul(s)) {
        r.error = (int32_t)ERR_UF;
        s->error_msg = RCD_MSG_UF_HIGH;
    }
    gui_set_icon(WIDGET_VERDICT, s->error_msg ? &icon_no_result : &icon_pass, "");
    // Any message, including the UF-extrapolation one, gives MARK_FAIL_2.
    s->cur_record->pass_mark[0] = s->error_msg ? MARK_FAIL_2 : MARK_PASS_2;
    if (s->setup_values.debug)
        rcd_debug_dump(s);
    // When no fault voltage was measured, the UF row is left as it was.
    if (s->error_msg == RCD_MSG_NO_UF)
        return;
    rcd_ramp_row &uf = rcd_ramp_rows[RCD_ROW_UF];
    // A zero loop proportion means UF was not measured, so the row shows no value. Otherwise a UF
    // under 10 mV shows as 0.
    if (s->prm_rcd.iv_loop_proportion == 0) {
        uf.range = fmt_volts(uf.text, uf.unit, 0, FMT_NO_VALUE, uf.range, 7, 0);
    } else {
        float v = std::fabs(r.uf) < 0.01f ? 0.0f : r.uf;
        uf.range = fmt_volts(uf.text, uf.unit, v, 5, 0, 7, 0);
    }
    set_row(RCD_ROW_UF);
}

void rcd_ramp_judge(int init, gui_ctx *ctx) { rcd_ramp_judge_run(ctx, init, false); }
void rcd_ramp_rod_judge(int init, gui_ctx *ctx) { rcd_ramp_judge_run(ctx, init, true); }

void rcd_ramp_fill_record(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *rec = s->cur_record;
    rec->label = 0;
    // The record type follows rod detection at the moment of the fill.
    rec->test_type = s->res_volt.vpiq_noise_roddet ? RCD_RAMP_ROD_RECORD : RCD_RAMP_RECORD;
    rec->ul_code = s->UlCode;
    rec->rcd_kind = s->setup_values.rcd_kind;
    rec->rcd_type = s->setup_values.rcd_type;
    rec->rcdb_board = s->rcdb_board;
    // Clears the four message words, so a new test does not carry the previous result's messages.
    s->msr_error = s->msr_warning = 0;
    s->info_msg = s->error_msg = 0;
    static_assert(sizeof(prm_rcd) <= REC_PARAMETERS_SIZE, "prm_rcd in the record");
    // prm_rcd is copied byte for byte; the static_assert keeps it within the record's parameter
    // area.
    memcpy(rec->parameters, &s->prm_rcd, sizeof(prm_rcd));
}

void rcd_ramp_take_result(mgr_state *s) {
    test_record *rec = s->cur_record;
    static_assert(sizeof(res_rcd) <= REC_RESULTS_SIZE, "res_rcd in the record");
    // Copies the raw result block, including any bit 19 written by the judge, then the first
    // REC_R8C_SIZE R8C registers and the four message words.
    memcpy(rec->results, s->result, sizeof(res_rcd));
    static_assert(REC_R8C_SIZE <= R8C_REGISTERS, "the R8C registers in the record");
    memcpy(rec->r8c_registers, s->r8c_regs, REC_R8C_SIZE);
    rec->error_word = (int32_t)s->msr_error;
    rec->warning_word = (int32_t)s->msr_warning;
    rec->info_message = s->info_msg;
    rec->error_message = s->error_msg;
}

}  // namespace korvex
