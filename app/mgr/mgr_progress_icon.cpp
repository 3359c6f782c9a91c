// mgr_progress_icon.cpp - the stopwatch of a running measurement (mgr_mains.h).
#include "gui/gui_screen.h"
#include "mgr/mgr_mains.h"

namespace korvex {

// The built-in pictures (made by mkpicture at build time).
extern const nx_image_hdr stopwatch_two_thirds_bits, stopwatch_full_bits, stopwatch_third_bits;

namespace {

constexpr int32_t PROGRESS_WIDGET = 180;
constexpr uint32_t PROGRESS_STEP_MAX = 32;
constexpr int WATCH_SIZE = 32;

const gui_image WATCH_TWO_THIRDS = {WATCH_SIZE, WATCH_SIZE, {}, &stopwatch_two_thirds_bits};
const gui_image WATCH_FULL = {WATCH_SIZE, WATCH_SIZE, {}, &stopwatch_full_bits};
const gui_image WATCH_THIRD = {WATCH_SIZE, WATCH_SIZE, {}, &stopwatch_third_bits};

// The picture of step k by k modulo 3.
const gui_image *const WATCH_STEPS[3] = {&WATCH_TWO_THIRDS, &WATCH_FULL, &WATCH_THIRD};

}  // namespace

void mgr_progress_icon(mgr_state *s, uint32_t tick, uint32_t period, int32_t steps) {
    if (period == 0 || s->seq_state != seq::measuring || tick % period != period / 2)
        return;
    uint32_t k = tick < period ? 0 : 1 + tick / (2 * period);
    if (k > PROGRESS_STEP_MAX)
        k = PROGRESS_STEP_MAX;
    if (k == 0 || (int32_t)k <= steps)
        gui_set_icon(PROGRESS_WIDGET, WATCH_STEPS[k % 3], nullptr);
}

}  // namespace korvex
