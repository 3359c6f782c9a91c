// loop_keys.cpp - the family's soft keys, its pictures and the R8C start modes of its tests.
#include "measure/loop/loop_screens.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_state.h"

namespace korvex {

// The gui_image wrappers below pair these headers with a size and an empty string; the soft-key
// pictures all share one 42 by 42 size, so any picture can fill any soft key.
extern const nx_image_hdr key_test_current_bits, key_high_current_bits, key_lead_on_bits,
    key_lead_off_bits, key_tools_bits, key_smooth_on_bits, key_smooth_off_bits, key_blank_bits,
    icon_rod_bits, page_arrows_bits, hint_ok_bits, plug_normal_bits, plug_no_n_bits,
    plug_reversed_bits, plug_no_pe_bits;
const gui_image key_test_current = {42, 42, "", &key_test_current_bits};
const gui_image key_high_current = {42, 42, "", &key_high_current_bits};
const gui_image key_lead_on = {42, 42, "", &key_lead_on_bits};
const gui_image key_lead_off = {42, 42, "", &key_lead_off_bits};
const gui_image key_tools = {42, 42, "", &key_tools_bits};
const gui_image key_smooth_on = {42, 42, "", &key_smooth_on_bits};
const gui_image key_smooth_off = {42, 42, "", &key_smooth_off_bits};
const gui_image key_blank = {42, 42, "", &key_blank_bits};
const gui_image icon_rod = {20, 20, "", &icon_rod_bits};
const gui_image page_arrows = {20, 30, "", &page_arrows_bits};
const gui_image hint_ok = {40, 20, "", &hint_ok_bits};
// The plug pictures are static and reachable only through plug_pictures.
static const gui_image plug_normal = {60, 40, "", &plug_normal_bits};
static const gui_image plug_no_n = {60, 40, "", &plug_no_n_bits};
static const gui_image plug_reversed = {60, 40, "", &plug_reversed_bits};
static const gui_image plug_no_pe = {60, 40, "", &plug_no_pe_bits};
// Indexed 0 normal, 1 no N, 2 reversed, 3 no PE; an index must stay within 0 to 3.
const gui_image *const plug_pictures[4] = {&plug_normal, &plug_no_n, &plug_reversed,
                                           &plug_no_pe};

// Start modes passed to mgr_r8c_set_mode; loop_start and earth_loop_start choose between them.
constexpr uint8_t MASK_REVERSED = 248, MASK_NORMAL = 249;
// Second mode argument used only when the N warning is set.
constexpr uint16_t TWO_WIRE = 2;

// Only 6, 9 and 12 get the test-current picture with their value as caption. Any other value, 0
// included, shows the high-current picture: " UFk " when use_uf is nonzero, else " -x-". For
// example, current 0 with use_uf 1 gives the high-current key captioned " UFk ".
void loop_current_key(int16_t current, int use_uf) {
    switch (current) {
    case 6: gui_set_softkey(LOOP_KEY_CURRENT, &key_test_current, " 6 mA"); return;
    case 9: gui_set_softkey(LOOP_KEY_CURRENT, &key_test_current, " 9 mA"); return;
    case 12: gui_set_softkey(LOOP_KEY_CURRENT, &key_test_current, "12 mA"); return;
    default: gui_set_softkey(LOOP_KEY_CURRENT, &key_high_current, use_uf ? " UFk " : " -x-");
    }
}

void loop_lead_key(int on) { gui_set_softkey(LOOP_KEY_LEADS, on ? &key_lead_on : &key_lead_off, ""); }

// Writes the same soft key as loop_current_key, so whichever runs last wins. Values of 1 or less,
// negatives included, show smoothing off; 2 and up show it on.
void loop_smoothing_key(int16_t value) {
    gui_set_softkey(LOOP_KEY_CURRENT, value <= 1 ? &key_smooth_off : &key_smooth_on, "");
}

// The reversed warning is tested first, so it wins when both bits are set: reversed plus N gives
// (MASK_REVERSED, 0), N alone gives (MASK_NORMAL, TWO_WIRE), and neither gives (MASK_NORMAL, 0).
void loop_start(gui_ctx *ctx) {
    uint32_t w = (uint32_t)ctx->state->res_volt.warning;
    if (w & VOLT_WARN_LN_REVERSED)
        mgr_r8c_set_mode(ctx, MASK_REVERSED, 0);
    else if (w & VOLT_WARN_N)
        mgr_r8c_set_mode(ctx, MASK_NORMAL, TWO_WIRE);
    else
        mgr_r8c_set_mode(ctx, MASK_NORMAL, 0);
}

void earth_loop_start(gui_ctx *ctx) {
    uint32_t w = (uint32_t)ctx->state->res_volt.warning;
    // Unlike loop_start, the N warning is ignored here and the second argument is always 0.
    mgr_r8c_set_mode(ctx, w & VOLT_WARN_LN_REVERSED ? MASK_REVERSED : MASK_NORMAL, 0);
}

}  // namespace korvex
