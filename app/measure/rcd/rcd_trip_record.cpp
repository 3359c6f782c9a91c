// rcd_trip_record.cpp - the trip-time family's current test record: the fills of the trip-time
// and no-trip tests, and the waiting time's countdown to a deadline (rcd_trip.h).
#include <cstring>
#include "gui/gui_screen.h"
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_ramp.h"
#include "measure/rcd/rcd_trip.h"
#include "storage/records/test_record.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

// Fills the current test record for the trip-time and no-trip tests, and writes the waiting-time
// countdown. Each public fill picks a record type and hands it to the shared static fill. That
// fill copies the setup, the limits and the whole prm_rcd block into s->cur_record and clears the
// state's message and error fields. rcd_wait_countdown writes the seconds left until a deadline
// into the wait row and its widget.
constexpr int32_t WIDGET_WAIT = 213;
constexpr int32_t RECORD_TRIP = 11, RECORD_TRIP_ROD = 12, RECORD_NOTRIP = 13,
                  RECORD_NOTRIP_ROD = 14;

// Gives the last multiplier index that is still a trip-time step; the board has its own index
// table, so the bound depends on rcd_has_board. rcd_trip_fill_record treats any larger index as a
// no-trip step.
int32_t rcd_last_trip_index(const mgr_state *s) { return rcd_has_board(s) ? RCD_B_X5 : RCD_X5; }

// What both fills write; the kind only for the trip-time test.
static void fill(gui_ctx *ctx, int32_t type, bool kind) {
    mgr_state *s = ctx->state;
    test_record *rec = s->cur_record;
    rec->label = 0;
    rec->test_type = type;
    rec->ul_code = s->UlCode;
    rec->rcd_multiplier = s->setup_values.rcd_multiplier;
    if (kind)
        rec->rcd_kind = s->setup_values.rcd_kind;
    rec->rcd_type = s->setup_values.rcd_type;
    rec->rcdb_board = s->rcdb_board;
    // Both marks start as not judged; until a judgement writes them, the views show no Ta and the
    // no-result picture.
    rec->pass_mark[0] = rec->pass_mark[1] = MARK_NOT_JUDGED;
    rec->rcd_limit_mode = (uint8_t)s->rcdalarmOn;
    rec->limit = s->rcdalarm0;
    rec->rcd_limit_max = s->rcdalarm1;
    s->msr_error = s->msr_warning = 0;
    s->info_msg = s->error_msg = 0;
    // The parameter block is copied raw; the assert keeps the copy inside the record's parameter
    // area.
    static_assert(sizeof(prm_rcd) <= REC_PARAMETERS_SIZE, "prm_rcd in the record");
    memcpy(rec->parameters, &s->prm_rcd, sizeof(prm_rcd));
}

void rcd_trip_fill_record(gui_ctx *ctx) {
    const mgr_state *s = ctx->state;
    // Example: without the board, an rcd_multiplier above RCD_X5 makes no_trip true, and a
    // detected rod then gives RECORD_NOTRIP_ROD.
    bool no_trip = s->setup_values.rcd_multiplier > rcd_last_trip_index(s);
    bool rod = s->res_volt.vpiq_noise_roddet != 0;
    fill(ctx, rod ? (no_trip ? RECORD_NOTRIP_ROD : RECORD_TRIP_ROD)
                  : (no_trip ? RECORD_NOTRIP : RECORD_TRIP),
         true);
}

void rcd_notrip_fill_record(gui_ctx *ctx) {
    // The rod here comes from the prm_rcd selection, not the detection, and rcd_kind is left as it
    // was; the no-trip run screen writes the kind itself while monitoring.
    fill(ctx, ctx->state->prm_rcd.iv_groundrodselected ? RECORD_NOTRIP_ROD : RECORD_NOTRIP,
         false);
}

void rcd_wait_countdown(uint32_t deadline) {
    rcd_ramp_row &wait = rcd_ramp_rows[RCD_ROW_WAIT];
    uint32_t now = (uint32_t)time(nullptr);
    // A zero deadline, or one already reached, shows five blanks so the row keeps its width;
    // otherwise deadline 1000 and now 988 shows " 12 s".
    if (deadline == 0 || deadline <= now)
        snprintf(wait.text, sizeof wait.text, "     ");
    else
        snprintf(wait.text, sizeof wait.text, "%3ld s", (long)(deadline - now));
    gui_set_text(WIDGET_WAIT, wait.text);
}

}  // namespace korvex
