// sbar_live.cpp - the status bar computed from the live state: the clock, the battery and
// charger, the frequency, and per rotary position the title, the active limit and the settings
// icons (lead compensation, touch-voltage limit, reference voltage, RCD kind, multiplier...).
//
// The limit texts and the settings icons shared with the record computation are here too.
#include <cstring>
#include "gui/fmt_value.h"
#include "mgr/mgr_battery.h"
#include "mgr/mgr_callbacks.h"
#include "mgr/mgr_r8c.h"
#include "mgr/sbar.h"
#include "mgr/sbar_slots.h"
#include "storage/setup/setup_date.h"
#include "ulib/syscalls.h"

namespace korvex {


// ---------------------------------------------------------------- shared with the records

void sbar_limit_text(char *out, float value, char last) {
    // The text is formatted with style 0. When last is nonzero, its final character is
    // overwritten, so the length is unchanged. An empty result is left as it is, because n must be
    // above 0.
    fmt_ohms_ol(out, value, 0);
    size_t n = strlen(out);
    if (last && n > 0)
        out[n - 1] = last;
}

// mode 1 writes the minimum into limit. mode 2 writes the maximum into limit. mode 3 writes the
// minimum into first_limit and the maximum into limit. Seconds are scaled by 1000 before
// formatting with style 4. Any other mode writes no text and leaves every slot untouched.
void sbar_rcd_time_texts(sbar_texts *t, float minimum_s, float maximum_s, int mode) {
    if (mode == 1 || mode == 3) {
        char *text = mode == 3 ? t->first_limit : t->limit;
        fmt_ohms_ol(text, minimum_s * 1000.0f, 4);
        size_t n = strlen(text);
        // For mode 3, the last character is dropped and the one before it becomes '-', so the text
        // is two characters shorter plus the dash. The n >= 2 checks keep both writes inside the
        // formatted text.
        if (mode == 3 && n >= 2) {
            text[n - 1] = 0;
            text[n - 2] = '-';
        } else if (n >= 2) {
            // The final two characters are replaced by "ms" in place; the length is unchanged.
            text[n - 2] = 'm';
            text[n - 1] = 's';
        }
    }
    if (mode == 2 || mode == 3) {
        fmt_ohms_ol(t->limit, maximum_s * 1000.0f, 4);
        size_t n = strlen(t->limit);
        if (n >= 2) {
            t->limit[n - 2] = 'm';
            t->limit[n - 1] = 's';
        }
    }
    // The bell and limit slots get value 2 for modes 1 to 3. The first-limit slot gets 1 only when
    // both bounds are shown.
    if (mode >= 1 && mode <= 3) {
        sbar_slots[SBAR_SLOT_BELL] = 2;
        sbar_slots[SBAR_SLOT_LIMIT] = 2;
        if (mode == 3)
            sbar_slots[SBAR_SLOT_FIRST_LIMIT] = 1;
    }
}

// When off, both slots are cleared and t->limit is not written. Every caller zero-initialises its
// sbar_texts, so the limit text then stays empty.
void sbar_set_limit(sbar_texts *t, bool on, float value, char last) {
    sbar_slots[SBAR_SLOT_BELL] = on ? 2 : 0;
    sbar_slots[SBAR_SLOT_LIMIT] = on ? 2 : 0;
    if (on)
        sbar_limit_text(t->limit, value, last);
}

// UL codes 0, 1 and 2 map to 23, 24 and 25. Any other code gives no icon.
int32_t sbar_touch_icon(int32_t ul_code) { return ul_code >= 0 && ul_code <= 2 ? 23 + ul_code : 0; }

// Choice 0 gives 32 whatever the range. Otherwise the value is 26 + 2 * range + (choice - 1). For
// example, range 0 with choice 1 gives 26, and range 2 with choice 2 gives 26 + 4 + 1 = 31.
// Out-of-range input gives 0.
int32_t sbar_reference_icon(int32_t range, int32_t choice) {
    if (choice < 0 || choice > 2 || range < 0 || range > 2)
        return 0;
    return choice == 0 ? 32 : 26 + 2 * range + (choice - 1);
}

// The type-B table has 53 inserted at index 2, which shifts later indexes by one. For example,
// index 3 gives 35 with type B and 38 without. Indexes outside each table give 0.
int32_t sbar_multiplier_icon(int32_t index, bool type_b) {
    static const int8_t with_b[] = {33, 34, 53, 35, 38, 39, 40};
    static const int8_t without_b[] = {33, 34, 35, 38, 39, 40};
    if (type_b)
        return index >= 0 && index < 7 ? with_b[index] : 0;
    return index >= 0 && index < 6 ? without_b[index] : 0;
}

// With type B, the icon comes from the RCD type index. Without it, the icon comes from the signal
// code, and only 0, 1, 16 and 17 are recognised.
int32_t sbar_waveform_icon(bool type_b, int32_t type_index, int32_t signal) {
    static const int8_t by_type[] = {17, 16, 19, 18, 54, 55};
    if (type_b)
        return type_index >= 0 && type_index < 6 ? by_type[type_index] : 0;
    switch (signal) {
    case 0: return 18;
    case 1: return 19;
    case 16: return 16;
    case 17: return 17;
    default: return 0;
    }
}

// Any kind other than 1 or 2, including 0 and negative values, gives 22.
int32_t sbar_kind_icon(int32_t kind) { return kind == 1 ? 20 : kind == 2 ? 21 : 22; }

// A current code of 12 gives 14 whatever the polarity. Otherwise polar 2 gives 12, polar 1 gives
// 14 and any other value gives 13.
int32_t sbar_polarity_icon(uint16_t current, uint8_t polar) {
    if (current == 12)
        return 14;
    return polar == 2 ? 12 : polar == 1 ? 14 : 13;
}

// ---------------------------------------------------------------- live

// The battery icon without a charger, from the battery voltage.
static int32_t sbar_battery_icon(float volts) {
    // The thresholds ascend, and the first one that volts is below gives 42 + i. For example, 10.2
    // V first falls below 10.5 at i = 3 and gives 45. A reading of 11.0 V or more gives 47. A NaN
    // fails every comparison and also gives 47.
    static const float below[] = {9.2f, 9.5f, 10.0f, 10.5f, 11.0f};
    for (int i = 0; i < 5; i++)
        if (volts < below[i])
            return 42 + i;
    return 47;
}

// The charging animation: the picture of the percentage, one higher on even blink values.
static int32_t sbar_charging_icon(int percent, int blink) {
    // For example, 60 percent first falls below 70 at i = 3 and gives 45, which becomes 46 on an
    // even blink. From 90 percent up the icon is 47, and an even blink shows 46 instead, so the
    // picture alternates each second.
    static const int below[] = {20, 30, 50, 70, 90};
    int32_t icon = 47;
    for (int i = 0; i < 5; i++)
        if (percent < below[i]) {
            icon = 42 + i;
            break;
        }
    if (blink % 2 == 0)
        icon = icon == 47 ? 46 : icon + 1;
    return icon;
}

// Once a second: the clock and the battery.
static void sbar_live_second(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // time() has one-second resolution. The early return therefore limits the clock, the blink
    // countdown and the battery work to once per new second, however often the tick runs.
    uint32_t now = (uint32_t)time(nullptr);
    if (now == s->clock_shown)
        return;
    s->clock_shown = now;
    setup_format_date_time(now, sbar_clock_text, (uint32_t)s->setup_values.date_format, 0);
    // Slot 0 takes the countdown value before it is decremented, so it runs from 10 down to 1.
    sbar_slots[SBAR_SLOT_CLOCK] = sbar_blink;
    // After reaching 0 the countdown wraps to 10, which gives a ten-second cycle whose parity
    // alternates every second.
    if (--sbar_blink <= 0)
        sbar_blink = 10;
    if (mgr_charger_state(ctx) != CHARGER_NONE) {
        sbar_slots[SBAR_SLOT_PLUG] = 49;
        sbar_slots[SBAR_SLOT_BATTERY] = sbar_charging_icon(s->pwr_status.percent, sbar_blink);
    } else {
        sbar_slots[SBAR_SLOT_PLUG] = 0;
        // The filtered battery register's raw counts are divided by counts per volt to give volts
        // for the threshold table.
        float volts = mgr_r8c_u16(s, R8C_MSR_FLTR_BATT) / R8C_BATT_COUNTS_PER_VOLT;
        sbar_slots[SBAR_SLOT_BATTERY] = sbar_battery_icon(volts);
    }
}

static bool remote_probe(const mgr_state *s) {
    // A remote probe counts as present only for register values 1 and 2.
    uint8_t b = s->r8c_regs[R8C_MSR_INFO_REMOTE];
    return b == 1 || b == 2;
}

// A clamp counts as present for register values of 2 and above.
static bool clamp_present(const mgr_state *s) { return s->r8c_regs[R8C_MSR_INFO_CLAMP] >= 2; }

static int32_t slot_if(bool on, int32_t icon) { return on ? icon : 0; }

// Resistance mode is chosen when iv_curent is 0. It selects bit 1 instead of bit 0 of limit_enable
// and lead_enable, and ohmalarm instead of contalarm. sbar_live_position does not clear slot 8, so
// without title_due the previous title value stays.
static void sbar_live_continuity(mgr_state *s, sbar_texts *t, bool title_due) {
    const prm_cont &p = s->prm_cont;
    bool resistance = p.iv_curent == 0;
    if (title_due)
        sbar_slots[SBAR_SLOT_TITLE] = resistance ? 4 : 3;
    int lead_bit = resistance ? 1 : 0;
    sbar_set_limit(t, s->limit_enable >> lead_bit & 1, resistance ? s->ohmalarm : s->contalarm, 0);
    sbar_slots[9] = p.iv_repeat ? 8 : 9;
    sbar_slots[10] = slot_if(s->lead_enable >> lead_bit & 1, 15);
    // The polarity icon is shown only in current mode; in resistance mode slot 12 keeps the 0 set
    // by sbar_live_position.
    if (!resistance)
        sbar_slots[12] = sbar_polarity_icon(p.iv_curent, p.iv_polar);
    sbar_slots[13] = slot_if(remote_probe(s), 11);
}

static void sbar_live_loop(mgr_state *s, sbar_texts *t) {
    int16_t f = s->prm_loop.iv_function;
    // Function 5 gives 24, functions 2 to 4 give 21, and any other function gives 20.
    sbar_slots[SBAR_SLOT_TITLE] = f == 5 ? 24 : f >= 2 && f <= 4 ? 21 : 20;
    if (f >= 3 && f <= 5) {
        // The two-bit mode spans bit 7 of limit_enable and bit 0 of limit_enable2. For example,
        // 0x80 and 0x01 combine to 0x180, which shifted right by 7 gives mode 3. That turns the
        // limit on without 'A', because only mode 2 appends 'A' here.
        int mode = ((s->limit_enable | s->limit_enable2 << 8) >> 7) & 3;
        sbar_set_limit(t, mode != 0, s->loopZAseuil, mode == 2 ? 'A' : 0);
    } else {
        // Bits 5 and 6 of limit_enable give the mode. Here mode & 2 means both 2 and 3 end the
        // text with 'A'.
        int mode = s->limit_enable >> 5 & 3;
        sbar_set_limit(t, mode != 0, s->loop_alarm, mode & 2 ? 'A' : 0);
    }
    sbar_slots[9] = slot_if(clamp_present(s), 3);
    sbar_slots[10] = slot_if(s->lead_enable >> 4 & 1, 15);
    sbar_slots[11] = sbar_touch_icon(s->UlCode);
    sbar_slots[12] = slot_if(f >= 2 && f <= 5, 10);
    sbar_slots[15] = slot_if(s->prm_loop.iv_smoothvalue == 4, 56);
    // Only the low byte of iUref is used as the reference choice.
    sbar_slots[17] = sbar_reference_icon(s->mains_range, s->iUref & 0xFF);
}

static void sbar_live_line(mgr_state *s, sbar_texts *t) {
    bool drop = s->setup_values.zidv_toggle != 0;
    // Title 128 needs both the drop option and the toggle. The toggle alone switches only the
    // limit to the drop alarm with '%'.
    sbar_slots[SBAR_SLOT_TITLE] = s->drop_option && drop ? 128 : 32;
    if (drop) {
        sbar_set_limit(t, s->limit_enable2 >> 3 & 1, s->dropAlarm, '%');
    } else {
        // Bits 3 and 4 of limit_enable give the line mode.
        int mode = s->limit_enable >> 3 & 3;
        sbar_set_limit(t, mode != 0, s->line_alarm, mode & 2 ? 'A' : 0);
    }
    sbar_slots[10] = slot_if(s->lead_enable >> 3 & 1, 15);
    sbar_slots[11] = sbar_touch_icon(s->UlCode);
    sbar_slots[15] = slot_if(s->prm_loop.iv_smoothvalue == 4, 56);
    sbar_slots[17] = sbar_reference_icon(s->mains_range, s->iUref & 0xFF);
}

// What both RCD positions show: touch voltage, earth rod, kind, waveform, fault-voltage check.
static void sbar_live_rcd_common(mgr_state *s) {
    const setup_values &v = s->setup_values;
    bool type_b = s->rcdb_board == 1;
    sbar_slots[11] = sbar_touch_icon(s->UlCode);
    sbar_slots[12] = slot_if(s->res_volt.vpiq_noise_roddet != 0, 10);
    sbar_slots[13] = sbar_kind_icon(v.rcd_kind);
    sbar_slots[16] = sbar_waveform_icon(type_b, v.rcd_type, s->prm_rcd.iv_signalcurrent);
    // Icon 41 is shown only when rcd_uf_check is exactly zero.
    sbar_slots[17] = slot_if(v.rcd_uf_check == 0.0f, 41);
}

static void sbar_live_rcd_trip(mgr_state *s, sbar_texts *t) {
    bool type_b = s->rcdb_board == 1;
    int32_t index = s->setup_values.rcd_multiplier;
    // A multiplier index above the bound (3 with type B, 2 otherwise) selects title 46 and skips
    // the time texts. The bell and limit slots then stay cleared from sbar_live_position.
    int32_t bound = type_b ? 3 : 2;
    sbar_slots[SBAR_SLOT_TITLE] = index > bound ? 46 : 37;
    if (index <= bound)
        sbar_rcd_time_texts(t, s->rcdalarm0, s->rcdalarm1, (int)s->rcdalarmOn);
    sbar_slots[9] = sbar_multiplier_icon(index, type_b);
    sbar_slots[10] = slot_if(s->lead_enable >> 6 & 1, 15);
    sbar_live_rcd_common(s);
}

// Slots 1, 3 and 8 to 17 of a rotary position.
static void sbar_live_position(gui_ctx *ctx, sbar_texts *t) {
    mgr_state *s = ctx->state;
    int32_t code = s->rotary_code;
    // Slots 9 to 17 are cleared first, so each position sets only the icons it shows.
    for (int slot = SBAR_SLOT_SETTINGS; slot < SBAR_SLOTS; slot++)
        sbar_slots[slot] = 0;
    // Position 30 keeps its previous bell and limit values here; its own case sets them from its
    // limit bit.
    if (code != 30) {
        sbar_slots[SBAR_SLOT_BELL] = 0;
        sbar_slots[SBAR_SLOT_LIMIT] = 0;
    }
    sbar_slots[SBAR_SLOT_FIRST_LIMIT] = 0;
    switch (code) {
    case ROTARY_OFF:
        break;
    case ROTARY_CONTINUITY: {
        // The title is recomputed when the position has changed or the painted title differs from
        // the computed one, for example after sbar_invalidate_title has set the painted value to
        // -1.
        bool title_due = code != sbar_last_position ||
                         sbar_painted[SBAR_SLOT_TITLE] != sbar_slots[SBAR_SLOT_TITLE];
        sbar_live_continuity(s, t, title_due);
        break;
    }
    case 29:
        sbar_slots[SBAR_SLOT_TITLE] = 11;
        sbar_set_limit(t, s->limit_enable2 >> 1 & 1, s->mg_alarm, 0);
        sbar_slots[9] = slot_if(remote_probe(s), 11);
        break;
    case 30:
        sbar_slots[SBAR_SLOT_TITLE] = 15;
        if (s->limit_enable >> 2 & 1)
            sbar_set_limit(t, true, s->alarm_3p, 0);
        else
            sbar_slots[SBAR_SLOT_BELL] = 0;
        sbar_slots[10] = slot_if(s->lead_enable >> 2 & 1, 15);
        break;
    case ROTARY_LOOP: sbar_live_loop(s, t); break;
    case ROTARY_LINE: sbar_live_line(s, t); break;
    case 33:
        sbar_slots[SBAR_SLOT_TITLE] = 44;
        sbar_slots[9] = slot_if(s->setup_values.vbip_on != 0, 52);
        sbar_slots[10] = slot_if(s->lead_enable >> 5 & 1, 15);
        sbar_live_rcd_common(s);
        break;
    case 34: sbar_live_rcd_trip(s, t); break;
    case 35:
        sbar_slots[SBAR_SLOT_TITLE] = 51;
        sbar_set_limit(t, s->limit_enable2 >> 2 & 1, s->clmpAlarm, 'A');
        sbar_slots[9] = slot_if(clamp_present(s), 3);
        break;
    case 36: sbar_slots[SBAR_SLOT_TITLE] = 53; break;
    case 37:
        sbar_slots[SBAR_SLOT_TITLE] = 55;
        sbar_slots[9] = slot_if(clamp_present(s), 3);
        sbar_slots[10] = slot_if(s->prm_acq.iv_trace_out != 0, 51);
        sbar_slots[11] = slot_if(s->prm_acq.iv_trace_out != 0, 50);
        break;
    case 38:
        sbar_slots[SBAR_SLOT_TITLE] =
            s->prm_acq.iv_function == (uint8_t)acq_function::current_harmonics ? 60 : 59;
        sbar_slots[9] = slot_if(clamp_present(s), 3);
        break;
    default:
        // Any position not listed above gets title 62.
        sbar_slots[SBAR_SLOT_TITLE] = 62;
        break;
    }
}

// The frequency source is 1, 2 or 3 only when the acquisition function matches the position.
// Otherwise it is 0, which makes sbar_frequency_text read the live voltage result.
static int sbar_live_source(const mgr_state *s) {
    uint8_t f = s->prm_acq.iv_function;
    switch (s->rotary_code) {
    case 35: return f == 1 ? 1 : 0;
    case 37: return f == 2 ? 2 : 0;
    case 38: return f == 3 || f == 4 ? 3 : 0;
    default: return 0;
    }
}

void sbar_compute_live(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    int32_t code = s->rotary_code;
    // This runs first so the clock and battery slots are current before sbar_paint reads them.
    sbar_live_second(ctx);
    if (code == ROTARY_SETUP || code == ROTARY_OFF)
        sbar_slots[SBAR_SLOT_FREQUENCY] = 0;
    else
        sbar_slots[SBAR_SLOT_FREQUENCY] = sbar_slots[SBAR_SLOT_FREQUENCY] == 2 ? 15 : 2;
    sbar_texts t{};
    sbar_live_position(ctx, &t);
    // Leaving the off position marks every slot for repaint. sbar_last_position must be updated
    // only after this comparison and the paint.
    if (sbar_last_position == ROTARY_OFF && code != ROTARY_OFF)
        sbar_invalidate_all();
    sbar_paint(s, t.first_limit, t.limit, sbar_live_source(s), 0);
    sbar_last_position = code;
}

}  // namespace korvex
