// sbar_paint.cpp - the status bar's entry point, its slot bookkeeping and the painting of the
// slots into the children of the two status areas.
//
// sbar_slots holds what was computed last, sbar_painted what was painted; -1 there marks a
// slot to be painted again. Both areas are redrawn at every paint: the painted values matter
// only for the continuity title and the battery slot.
#include <cmath>
#include <cstring>
#include "gui/gui_screen.h"
#include "gui/sbar_areas.h"
#include "mgr/mgr_state.h"
#include "mgr/sbar.h"
#include "storage/records/rec_labels.h"
#include "storage/records/test_record.h"
#include "ulib/format.h"

namespace korvex {


// Static storage, so every slot starts at 0 before the first computation.
int32_t sbar_slots[SBAR_SLOTS];
// Every slot starts marked for repaint except slot 17, which starts at 0. Slot 7 at -1 makes the
// first live paint show battery icon 47.
int32_t sbar_painted[SBAR_SLOTS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1,
                                    -1, -1, -1, -1, -1, -1, -1, -1, 0};
int32_t sbar_last_position;
// -2 matches neither live (-1) nor any record type, so the first sbar_update always computes. A
// forced update resets to this value.
int16_t sbar_last_type = -2;
int16_t sbar_blink = 10;

char sbar_clock_text[SBAR_TEXT_SIZE];  // the date and time of slot 0

// One entry per slot, indexed by slot number, giving the status area and child item that the slot
// paints into.
struct sbar_child {
    int32_t area, item;
    bool text;
};
static const sbar_child sbar_children[SBAR_SLOTS] = {
    {SBAR_AREA_TOP, SBAR_DATE, true},         {SBAR_AREA_TOP, SBAR_BELL, false},
    {SBAR_AREA_TOP, SBAR_FIRST_LIMIT, true},  {SBAR_AREA_TOP, SBAR_LIMIT, true},
    {SBAR_AREA_TOP, SBAR_FREQUENCY, true},    {SBAR_AREA_TOP, SBAR_SPARE, false},
    {SBAR_AREA_TOP, SBAR_PLUG, false},        {SBAR_AREA_TOP, SBAR_BATTERY, false},
    {SBAR_AREA_BOTTOM, SBAR_TITLE, true},     {SBAR_AREA_BOTTOM, 503, false},
    {SBAR_AREA_BOTTOM, 504, false},           {SBAR_AREA_BOTTOM, 505, false},
    {SBAR_AREA_BOTTOM, 506, false},           {SBAR_AREA_BOTTOM, 507, false},
    {SBAR_AREA_BOTTOM, 508, false},           {SBAR_AREA_BOTTOM, 509, false},
    {SBAR_AREA_BOTTOM, 510, false},           {SBAR_AREA_BOTTOM, 511, false}};

// Slots outside 0 to 17 are ignored.
void sbar_invalidate(int slot) {
    if (slot >= 0 && slot < SBAR_SLOTS)
        sbar_painted[slot] = -1;
}

void sbar_invalidate_all() {
    for (int slot = 0; slot < SBAR_SLOTS; slot++)
        sbar_painted[slot] = -1;
}

void sbar_invalidate_alarm() {
    sbar_invalidate(SBAR_SLOT_LIMIT);
    sbar_invalidate(SBAR_SLOT_BELL);
}

int sbar_invalidate_title() {
    sbar_invalidate(SBAR_SLOT_TITLE);
    return SBAR_SLOT_TITLE;
}

void sbar_format_frequency(float hz, char *out, int size) {
    // The negated test also catches NaN, zero and negative values. Frequencies of 600 Hz and above
    // show as OL. Above 399.95 Hz, whole hertz are shown: for example, 450.3 gives "  450 Hz",
    // while 50.04 gives " 50.0 Hz". The eight-character texts need 9 bytes with the terminator.
    if (!(hz > 10.0f))
        snprintf(out, (size_t)size, " --.- Hz");
    else if (hz >= 600.0f)
        snprintf(out, (size_t)size, " > OL Hz");
    else if (hz > 399.95f)
        snprintf(out, (size_t)size, "%5.0f Hz", (double)hz);
    else
        snprintf(out, (size_t)size, "%5.1f Hz", (double)hz);
}

// A float at a byte offset of a block copy.
static float sbar_float_at(const void *block, size_t offset) {
    // memcpy reads the float from a byte offset without an unaligned or type-punned pointer
    // access.
    float f;
    memcpy(&f, (const uint8_t *)block + offset, sizeof f);
    return f;
}

void sbar_frequency_text(mgr_state *s, int source) {
    // Sources 0 to 3 read the live results; sources 4 to 7 dereference cur_record, so it must be
    // set for them. Any other source leaves hz at 0, which is shown as " --.- Hz".
    const test_record *r = s->cur_record;
    float hz = 0;
    switch (source) {
    case 0: hz = s->res_volt.freq; break;
    case 1: hz = sbar_float_at(s->result, offsetof(res_amp, freq)); break;
    case 2: hz = sbar_float_at(s->result, offsetof(res_watt, freq)); break;
    case 3: hz = sbar_float_at(s->result, offsetof(res_fft, frq_acq)); break;
    case 4: hz = r->voltages.freq; break;
    case 5: hz = sbar_float_at(r->results, offsetof(res_amp, freq)); break;
    case 6: hz = sbar_float_at(r->results, offsetof(res_watt, freq)); break;
    case 7: hz = sbar_float_at(r->results, offsetof(res_fft, frq_acq)); break;
    default: break;
    }
    char text[SBAR_TEXT_SIZE];
    sbar_format_frequency(hz, text, sizeof text);
    gui_set_status_item(SBAR_AREA_TOP, SBAR_FREQUENCY, nullptr, text, 0);
}

// Values 1 to 56 have a picture; 0, negative values and values of 57 and above give null.
const gui_image *sbar_icon_of_value(int32_t value) {
    return value > 0 && value < SBAR_ICON_COUNT ? sbar_icons[value] : nullptr;
}

// One slot into its child; true when it repainted its area.
static bool sbar_paint_slot(mgr_state *s, int slot, const char *first_limit_text,
                            const char *limit_text, int source, int record_mode) {
    const sbar_child &c = sbar_children[slot];
    int32_t value = sbar_slots[slot];
    // Only the clock and the record-mode title paint with flag 1 and report that they repainted
    // their area.
    switch (slot) {
    case SBAR_SLOT_CLOCK:
        gui_set_status_item(c.area, c.item, nullptr, sbar_clock_text, 1);
        return true;
    case SBAR_SLOT_FIRST_LIMIT:
        gui_set_status_item(c.area, c.item, nullptr, first_limit_text, 0);
        return false;
    case SBAR_SLOT_LIMIT:
        gui_set_status_item(c.area, c.item, nullptr, limit_text, 0);
        return false;
    case SBAR_SLOT_FREQUENCY:
        // A zero value blanks the frequency child with eight spaces, the width of the frequency
        // text.
        if (value == 0)
            gui_set_status_item(c.area, c.item, nullptr, "        ", 0);
        else
            sbar_frequency_text(s, source);
        return false;
    case SBAR_SLOT_TITLE:
        if (record_mode) {
            gui_set_status_item(c.area, c.item, nullptr, rec_label_text(s), 1);
            return true;
        }
        gui_set_status_item(c.area, c.item, nullptr, sbar_function_title(value, 0), 0);
        return false;
    case SBAR_SLOT_BATTERY:
        // When the battery slot is marked for repaint in live mode, 47 is forced and written back
        // to sbar_slots. It therefore replaces the value sbar_live_second just computed, and that
        // value is recorded as painted.
        if (sbar_painted[slot] == -1 && !record_mode)
            sbar_slots[slot] = value = 47;
        [[fallthrough]];
    default:
        gui_set_status_item(c.area, c.item, sbar_icon_of_value(value), nullptr, 0);
        return false;
    }
}

void sbar_paint(mgr_state *s, const char *first_limit_text, const char *limit_text,
                int frequency_source, int record_mode) {
    bool bottom_pending = false;
    // The loop runs from slot 17 down to 0, so all bottom slots (17 to 8) come first.
    // bottom_pending ends with the result of slot 8, the title: when the title did not repaint its
    // area, the bottom background is sent with flag 1.
    for (int slot = SBAR_SLOTS - 1; slot >= 0; slot--) {
        bool repainted = sbar_paint_slot(s, slot, first_limit_text, limit_text,
                                         frequency_source, record_mode);
        if (sbar_children[slot].area == SBAR_AREA_BOTTOM)
            bottom_pending = !repainted;
        // The painted value is copied after sbar_paint_slot, which can rewrite the battery slot.
        sbar_painted[slot] = sbar_slots[slot];
    }
    if (bottom_pending)
        gui_set_status_item(SBAR_AREA_BOTTOM, SBAR_BACKGROUND, nullptr, nullptr, 1);
}

void sbar_update(gui_ctx *ctx, int force) {
    mgr_state *s = ctx->state;
    if (force)
        sbar_last_type = -2;
    if (display_source == DISPLAY_LIVE) {
        // Returning to live mode from a record view, or after a forced update, marks every slot
        // for repaint.
        if (sbar_last_type != -1)
            sbar_invalidate_all();
        sbar_compute_live(ctx);
        sbar_last_type = -1;
        return;
    }
    int32_t type = s->cur_record->test_type;
    // When the record type is unchanged, nothing is recomputed or painted, including the time
    // stamp.
    if (type == sbar_last_type)
        return;
    sbar_invalidate_all();
    // Slot 4 is set nonzero because sbar_compute_record never writes it, so the record paint draws
    // its frequency text.
    sbar_slots[SBAR_SLOT_FREQUENCY] = 2;
    // For types outside 1 to REC_TYPE_COUNT, the live computation is used. That type is still
    // stored, so the next call with the same type returns early.
    if (type >= 1 && type <= REC_TYPE_COUNT)
        sbar_compute_record(s);
    else
        sbar_compute_live(ctx);
    sbar_last_type = (int16_t)type;
}

}  // namespace korvex
