// sbar_record.cpp - the status bar of a stored test record: its time stamp, its label text as
// the title, and the limit and settings icons from the record's own fields in place of the
// live ones. A field outside its table gives no icon.
#include <cstring>
#include "mgr/mgr_blocks.h"
#include "mgr/mgr_r8c.h"
#include "mgr/sbar.h"
#include "mgr/sbar_slots.h"
#include "storage/setup/setup_date.h"
#include "storage/records/rec_labels.h"
#include "storage/records/test_record.h"

namespace korvex {


// The record's parameter-block copy read as the family's block.
template <typename T> static T sbar_record_block(const test_record *r) {
    // This compile-time check ensures that the parameter copy holds a whole block of type T before
    // memcpy reads sizeof(T) bytes from it.
    static_assert(sizeof(T) <= sizeof r->parameters, "a parameter block");
    T block;
    memcpy(&block, r->parameters, sizeof block);
    return block;
}

// Type 17 reads the current result block, types 19 and 20 the power block, and types 21 and 22 the
// FFT block. Every other type reads the record's voltage results.
static int sbar_record_source(int32_t type) {
    switch (type) {
    case 17: return 5;
    case 19: case 20: return 6;
    case 21: case 22: return 7;
    default: return 4;
    }
}

static int32_t slot_if(bool on, int32_t icon) { return on ? icon : 0; }

// Slots 9 to 17 and the limit of the loop, earth-by-loop, line and voltage-drop records.
static void sbar_record_impedance(const test_record *r, int32_t type) {
    sbar_slots[11] = sbar_touch_icon(r->ul_code);
    sbar_slots[15] = slot_if(sbar_record_block<prm_loop>(r).iv_smoothvalue == 4, 56);
    sbar_slots[17] = sbar_reference_icon(r->mains_range, r->network_choice);
    // Types 7 to 9 show the lead icon only when lead_on is exactly 1 and always show icon 10 in
    // slot 12. The other impedance types show the lead icon for any nonzero lead_on.
    bool earth = type >= 7 && type <= 9;
    sbar_slots[10] = slot_if(earth ? r->lead_on == 1 : r->lead_on != 0, 15);
    if (earth)
        sbar_slots[12] = 10;
    if (type == 9)
        sbar_slots[9] = slot_if(r->r8c_registers[R8C_MSR_INFO_CLAMP] >= 2, 3);
}

static void sbar_record_rcd(const test_record *r, int32_t type, sbar_texts *t) {
    bool type_b = r->rcdb_board == 1;
    prm_rcd p = sbar_record_block<prm_rcd>(r);
    // Only types 11 to 14 get time texts and a multiplier icon. sbar_record_limit returns early
    // for all RCD types, so these texts are the only limit shown.
    if (type <= 14) {
        sbar_rcd_time_texts(t, r->limit, r->rcd_limit_max, r->rcd_limit_mode);
        sbar_slots[9] = sbar_multiplier_icon(r->rcd_multiplier, type_b);
    }
    sbar_slots[11] = sbar_touch_icon(r->ul_code);
    sbar_slots[12] = slot_if(type == 12 || type == 14 || type == 16, 10);
    sbar_slots[13] = sbar_kind_icon((int16_t)r->rcd_kind);
    sbar_slots[16] = sbar_waveform_icon(type_b, r->rcd_type, p.iv_signalcurrent);
}

// The limit of a record: whether it applies and the character its text ends with.
static void sbar_record_limit(const test_record *r, int32_t type, sbar_texts *t) {
    // Each type accepts different limit_on values and has its own final character. For example,
    // type 7 with flag 2 is on and ends with 'A', while type 7 with flag 3 is off. Unlisted types
    // return and leave the limit slots at 0.
    uint8_t flag = r->limit_on;
    bool on = false;
    char last = 0;
    switch (type) {
    case 1: case 2: on = flag == 1; break;
    case 3: case 4: on = flag != 0; break;
    case 5: case 6: case 10: on = flag != 0; last = flag == 2 || flag == 3 ? 'A' : 0; break;
    case 7: on = flag == 1 || flag == 2; last = flag == 2 ? 'A' : 0; break;
    case 8: on = flag == 1; break;
    case 9: on = flag != 0; last = flag == 2 ? 'A' : 0; break;
    case 17: on = flag == 1; last = 'A'; break;
    case 23: case 24: on = flag != 0; last = flag == 1 ? '%' : 0; break;
    default: return;
    }
    sbar_set_limit(t, on, r->limit, last);
}

void sbar_compute_record(mgr_state *s) {
    const test_record *r = s->cur_record;
    int32_t type = r->test_type;
    setup_format_date_time((uint32_t)r->saved_time, sbar_clock_text,
                           (uint32_t)s->setup_values.date_format, 0);
    // A record view shows no charger or battery icon. These clears must precede sbar_record_limit,
    // which sets the bell and limit slots.
    sbar_slots[SBAR_SLOT_PLUG] = 0;
    sbar_slots[SBAR_SLOT_BATTERY] = 0;
    sbar_slots[SBAR_SLOT_BELL] = 0;
    sbar_slots[SBAR_SLOT_FIRST_LIMIT] = 0;
    sbar_slots[SBAR_SLOT_LIMIT] = 0;
    for (int slot = SBAR_SLOT_SETTINGS; slot < SBAR_SLOTS; slot++)
        sbar_slots[slot] = 0;
    // The labels are loaded before the paint because the record-mode title reads rec_label_text.
    rec_load_labels(type, s->setup_values.language);
    sbar_texts t{};
    sbar_record_limit(r, type, &t);
    prm_cont cont = sbar_record_block<prm_cont>(r);
    switch (type) {
    case 1:
        sbar_slots[9] = cont.iv_repeat ? 8 : 9;
        sbar_slots[10] = slot_if(r->lead_on != 0, 15);
        sbar_slots[12] = sbar_polarity_icon(cont.iv_curent, cont.iv_polar);
        break;
    case 2: sbar_slots[9] = cont.iv_repeat ? 8 : 9; break;
    case 3: {
        uint8_t b = r->r8c_registers[R8C_MSR_INFO_REMOTE];
        sbar_slots[9] = slot_if(b == 1 || b == 2, 11);
        break;
    }
    case 4: sbar_slots[10] = slot_if(r->lead_on != 0, 15); break;
    case 5: case 6: case 7: case 8: case 9: case 10: case 23: case 24:
        sbar_record_impedance(r, type);
        break;
    case 11: case 12: case 13: case 14: case 15: case 16:
        sbar_record_rcd(r, type, &t);
        break;
    case 17: case 19: case 20: case 21: case 22:
        sbar_slots[9] = slot_if(r->r8c_registers[R8C_MSR_INFO_CLAMP] >= 2, 3);
        break;
    default: break;
    }
    // record_mode 1 makes the title show the label text and stops the battery slot from being
    // forced to 47.
    sbar_paint(s, t.first_limit, t.limit, sbar_record_source(type), 1);
}

}  // namespace korvex
