// drop_result.h - the voltage drop of a circuit: the reference impedance Zref measured at its
// origin (record type 24) and the line impedance Zline at its end (type 23), giving
// dV% = (Zline - Zref) x 100 x In / Un with In the chosen device's rating and Un the nominal
// or the measured L-N voltage. All of it runs in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"

namespace korvex {

constexpr int32_t DROP_TYPE = 23, DROP_ZREF_TYPE = 24;
constexpr int32_t SCREEN_DROP_MAIN = 128;
// Where the reference comes from (setup_values.drop_zref_mode).
constexpr uint8_t ZREF_MEASURED = 0, ZREF_ZERO = 1, ZREF_STORED = 2;

// The drop limit is on (limit_enable2 bit 3).
bool drop_limit_on(const mgr_state *s);

// line_fill_record with the drop limit and its switch, for a reference (type 24, marked as
// passed from here on) or a drop (type 23, not judged).
void drop_zref_fill_record(gui_ctx *ctx);
void drop_fill_record(gui_ctx *ctx);

// A new reference result block: shown as the line result is (Zref, Ri, Li, Ik), not judged.
// A reference without an error becomes drop_zref (and the saved reference); one with an
// error leaves drop_zref as it was.
void drop_zref_compute(gui_ctx *ctx);

// A new drop result block: Zref by the reference mode, In, Un and dV into the result area
// (the res_dropout layout), its 28 bytes into the record, the rows Zref, Zline, In and dV
// shown, judged against dropAlarm by the magnitude of dV when the limit is on. Without a
// voltage (Un 0) dV is not computed: " --.--", no verdict.
void drop_judge(gui_ctx *ctx);

// The result of a drop test into the record: the 28 bytes of the result area, the R8C
// registers and the message words.
void drop_take_result(gui_ctx *ctx);

}  // namespace korvex
