// loop_record.h - inside the loop position's record views: the fields of the current test
// record they read (the prm_loop and res_loop copies, the voltage warning word), and the
// steps every view shares.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "gui/gui_loop.h"
#include "mgr/mgr_blocks.h"
#include "mgr/mgr_state.h"
#include "storage/records/test_record.h"

namespace korvex {

inline const test_record *view_record(const gui_ctx *ctx) { return ctx->state->cur_record; }
// A record just measured (label 0 or -1), not one loaded from the results memory.
inline bool view_is_live(const gui_ctx *ctx) { return view_record(ctx)->label < 1; }

inline int16_t view_param16(const gui_ctx *ctx, size_t at) {
    int16_t v;
    memcpy(&v, view_record(ctx)->parameters + at, sizeof v);
    return v;
}
inline int16_t view_function(const gui_ctx *ctx) {
    return view_param16(ctx, offsetof(prm_loop, iv_function));
}
inline int16_t view_current(const gui_ctx *ctx) {
    return view_param16(ctx, offsetof(prm_loop, iv_current));
}
// The fault-voltage flag of the record's test.
inline uint8_t view_uf_flag(const gui_ctx *ctx) {
    return view_record(ctx)->parameters[offsetof(prm_loop, iv_useuf)];
}
inline res_loop view_result(const gui_ctx *ctx) {
    res_loop r;
    memcpy(&r, view_record(ctx)->results, sizeof r);
    return r;
}
inline uint32_t view_plug_index(const gui_ctx *ctx) {
    uint32_t w = (uint32_t)view_record(ctx)->voltages.warning;
    return (w >> 10 & 1) + 2 * (w >> 11 & 1);
}

// The views' shared steps (loop_views.cpp).
// "stop": when sequencing has not reached monitoring, it goes idle.
void view_stop(gui_ctx *ctx);
// The error page over the view, returning to screen back.
void view_error_page(gui_ctx *ctx, int32_t back);
// The tick of every view: at tick 4, a stored record's message, or else its error page
// (return screen 90) when its error or warning word is set, or with count_info its
// information code.
void view_tick(gui_ctx *ctx, uint32_t count, bool count_info);
// A readable shared-memory descriptor: the sequencing steps; the debug text follows it.
void view_descriptor(gui_ctx *ctx, uint32_t flags);
// The verdict picture of the record: with no message, fail or pass (else none); with a message,
// the no-result picture.
void view_verdict(gui_ctx *ctx);

}  // namespace korvex
