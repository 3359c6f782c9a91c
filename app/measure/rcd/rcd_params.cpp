// rcd_params.cpp - the RCD type, kind and multiplier tables, the trip-time limit lookup, the
// cap of the rated residual current and the rules of page 40's three lists (rcd_params.h).
#include "measure/rcd/rcd_params.h"
#include "ulib/format.h"
#include "gui/gui_screen.h"
#include "measure/rcd/rcd_pictures.h"
#include "storage/setup/setup.h"

namespace korvex {

// The page-40 list state shared by the page and the rules below: rcd_param_load fills it from the
// settings, the page's key steps and rcd_param_adjust change it, and rcd_param_confirm or
// rcd_param_reset write it back.
rcd_param_lists rcd_param;

// Indexed by multiplier: x1, x2, x5, the two no-trip halves (0.5) and UF (1); the board's table
// adds x4 as the third entry.
static const float s_factor[RCD_MULT_COUNT] = {1, 2, 5, 0.5f, 0.5f, 1};
static const float s_factor_b[RCD_MULT_COUNT_B] = {1, 2, 4, 5, 0.5f, 0.5f, 1};
// The divisors match the factors, except that the no-trip and UF entries are 1, so the IΔn cap
// only shrinks for a real multiple such as x2 or x5.
static const float s_divisor[RCD_MULT_COUNT] = {1, 2, 5, 1, 1, 1};
static const float s_divisor_b[RCD_MULT_COUNT_B] = {1, 2, 4, 5, 1, 1, 1};
// The limit pair of a multiplier: without the board, with it for types 0-3 and for types 4-5.
static const int s_pair[RCD_MULT_COUNT] = {0, 1, 2, 3, 0, 0};
static const int s_pair_b[RCD_MULT_COUNT_B] = {0, 1, 3, 2, 0, 0, 0};
// Smooth-DC types use only two pairs: x4 reads pair 1, and every other multiplier reads pair 0.
static const int s_pair_dc[RCD_MULT_COUNT_B] = {0, 0, 1, 0, 0, 0, 0};
constexpr int RCD_PAIRS = 4;
constexpr int32_t LIMIT_MS_MAX = 999;

bool rcd_has_board(const mgr_state *s) { return s->rcdb_board != 0; }

int rcd_multiplier_count(const mgr_state *s) {
    return rcd_has_board(s) ? RCD_MULT_COUNT_B : RCD_MULT_COUNT;
}

int rcd_uf_index(const mgr_state *s) { return rcd_has_board(s) ? RCD_B_UF : RCD_UF; }

int rcd_notrip_index(const mgr_state *s) { return rcd_has_board(s) ? RCD_B_HALF_1S : RCD_HALF_1S; }

// The multiplier as an index of its table: outside it, x1.
static int multiplier_index(const mgr_state *s, int32_t multiplier) {
    // A setup file's out-of-range index falls back to x1; for example, index 6 is x1 without the
    // board but UF with it.
    return multiplier >= 0 && multiplier < rcd_multiplier_count(s) ? multiplier : RCD_X1;
}

float rcd_current_factor(const mgr_state *s, int32_t multiplier) {
    int m = multiplier_index(s, multiplier);
    return rcd_has_board(s) ? s_factor_b[m] : s_factor[m];
}

float rcd_multiple_divisor(const mgr_state *s, int32_t multiplier) {
    int m = multiplier_index(s, multiplier);
    return rcd_has_board(s) ? s_divisor_b[m] : s_divisor[m];
}

uint8_t rcd_wave_code(int32_t type) {
    return setup_rcd_wave_table[type >= 0 && type < RCD_TYPE_COUNT ? type : RCD_TYPE_AC_POS];
}

int32_t rcd_current_type(const mgr_state *s) {
    if (rcd_has_board(s))
        return s->setup_values.rcd_type;
    // Without the board no type is stored as such, so it is recovered from the waveform code last
    // written into prm_rcd.
    return setup_rcd_type_of_wave(s->prm_rcd.iv_signalcurrent);
}

int32_t rcd_limit_ms(float seconds) {
    // Adding 0.5 before truncating rounds to the nearest millisecond: 0.2995 s becomes 299.5 + 0.5
    // = 300, and 0.9996 s becomes 1000.1, which the next checks hold to 999. A NaN fails ms >= 0.
    double ms = (double)(seconds * 1000.0f) + 0.5;
    if (!(ms >= 0))
        return 0;
    if (ms >= LIMIT_MS_MAX + 1)
        return LIMIT_MS_MAX;
    return (int32_t)ms;
}

rcd_limit_pair rcd_limit_lookup(const mgr_state *s, int32_t kind, int32_t multiplier,
                                int32_t type) {
    int k = kind >= 0 && kind < RCD_KIND_COUNT ? kind : RCD_KIND_STD;
    int m = multiplier_index(s, multiplier);
    bool board = rcd_has_board(s);
    int t = type >= 0 && type < (board ? RCD_TYPE_COUNT_B : RCD_TYPE_COUNT) ? type : 0;
    bool dc = t >= RCD_TYPE_DC_POS;
    int p = !board ? s_pair[m] : dc ? s_pair_dc[m] : s_pair_b[m];
    // For DC types the minimum comes from the next pair and the maximum from the pair itself: DC
    // x4 has p = 1, so its minimum is read from pair 2 and its maximum from pair 1.
    int p_min = dc && p + 1 < RCD_PAIRS ? p + 1 : p;
    const float *table = s->setup_values.rcd_limits;
    static_assert(RCD_KIND_COUNT * RCD_PAIRS * 2 == SETUP_RCD_LIMITS, "the limit table");
    // Each kind owns 2 * RCD_PAIRS floats in seconds, with a minimum and a maximum per pair. Kind
    // S (1) with pair 1 reads index 1 * 8 + 2 = 10 for the minimum and 11 for the maximum.
    return {rcd_limit_ms(table[k * 2 * RCD_PAIRS + 2 * p_min]),
            rcd_limit_ms(table[k * 2 * RCD_PAIRS + 2 * p + 1])};
}

void rcd_limits_apply(mgr_state *s, rcd_limit_pair p) {
    s->rcdalarm0 = (float)p.min_ms / 1000.0f;
    s->rcdalarm1 = (float)p.max_ms / 1000.0f;
}

int rcd_cap_rated_current(mgr_state *s, int with_multiple) {
    float most = RCD_CURRENT_MAX;
    int32_t type = rcd_current_type(s);
    // The type is read before the multiplier, so a caller must have stored both the type (or the
    // waveform code) and the multiplier first.
    if (type == RCD_TYPE_HALF_POS || type == RCD_TYPE_HALF_NEG)
        most /= 2;
    if (with_multiple)
        most /= rcd_multiple_divisor(s, s->setup_values.rcd_multiplier);
    // For a half-wave type at x2 the cap is 1 / 2 / 2 = 0.25 A, so 0.3 A is lowered to 0.25 and
    // the function returns 1. A NaN current fails the comparison and is left as it is.
    if (!(s->prm_rcd.iv_ratedcurrent > most))
        return 0;
    s->prm_rcd.iv_ratedcurrent = most;
    return 1;
}

void rcd_rated_current_caption(int32_t ma, char *out, int size) {
    // The three formats all give six characters for up to four digits: 30 gives " 30 mA", 300
    // gives "300 mA" and 1000 gives "1000mA".
    snprintf(out, (size_t)size, ma <= 99 ? " %d mA" : ma <= 999 ? "%d mA" : "%dmA", (int)ma);
}

int32_t rcd_rated_current_ma(const mgr_state *s) {
    float a = s->prm_rcd.iv_ratedcurrent;
    if (!(a > 0))
        return 0;
    if (a > 99.0f)  // far beyond any list: no overflow of the conversion
        return 99000;
    // For example, 0.03 A gives 30 + 0.5, which truncates to 30 mA.
    return (int32_t)(a * 1000.0f + 0.5f);
}

void rcd_show_rated_current(int32_t key, int32_t ma) {
    char caption[16];
    rcd_rated_current_caption(ma, caption, sizeof caption);
    gui_set_softkey(key, &rcd_key_idn, caption);
}

void rcd_show_limits_key(int32_t key, const mgr_state *s) {
    gui_set_softkey(key, s->rcdalarmOn ? &rcd_key_limits_on : &rcd_key_limits_off, "");
}

void rcd_fraction_caption(float fraction, char *out, int size) {
    // A NaN fraction fails both tests below and shows "Err".
    if (fraction == 0)
        snprintf(out, (size_t)size, " -x-");
    else if (fraction < 2 && fraction > -2)
        snprintf(out, (size_t)size, "%3.1fI%cN", (double)fraction, 127);
    else
        snprintf(out, (size_t)size, "Err");
}

// ---- page 40

// A list value wrapped into 0 to count - 1.
static int32_t wrap(int32_t v, int32_t count) {
    // This handles only a single step past either end: with count 4, 4 wraps to 0 and -1 wraps to
    // 3. Any larger value also goes to 0.
    if (v >= count)
        return 0;
    if (v < 0)
        return count - 1;
    return v;
}

static void adjust_type(mgr_state *s) {
    rcd_param_lists &l = rcd_param;
    if (!rcd_has_board(s)) {
        l.type = wrap(l.type, RCD_TYPE_COUNT);
        return;
    }
    l.type = wrap(l.type, RCD_TYPE_COUNT_B);
    bool dc = l.type >= RCD_TYPE_DC_POS;
    // With the board, smooth-DC types allow only x2, x4 and UF, so any other multiplier becomes
    // x2. For example, switching from type 3 to type 4 with x5 selected gives x2. Leaving DC drops
    // x4 back to x2.
    if (dc && l.multiplier != RCD_X2 && l.multiplier != RCD_B_X4 && l.multiplier != RCD_B_UF)
        l.multiplier = RCD_X2;
    if (!dc && l.multiplier == RCD_B_X4)
        l.multiplier = RCD_X2;
}

static void adjust_multiplier(mgr_state *s, int direction) {
    // The page has already moved the multiplier one step by the time this runs, so these checks
    // correct a value that went past the end or landed on a forbidden entry. UF is offered only
    // while rcd_uf_check is set.
    int32_t &m = rcd_param.multiplier;
    bool uf = s->setup_values.rcd_uf_check != 0;
    if (!rcd_has_board(s)) {
        if (direction == RCD_DIR_NEXT && ((m > RCD_HALF_2S && !uf) || m > RCD_UF))
            m = RCD_X1;
        else if (direction == RCD_DIR_PREV && m < 0)
            m = uf ? RCD_UF : RCD_HALF_2S;
    } else if (rcd_param.type < RCD_TYPE_DC_POS) {
        if (direction == RCD_DIR_NEXT) {
            // Other types with the board skip x4: stepping down from x2 gives 2, which becomes x5.
            if (m == RCD_B_X4)
                m = RCD_B_X5;
            if ((m == RCD_B_UF && !uf) || m > RCD_B_UF)
                m = RCD_X1;
        } else if (direction == RCD_DIR_PREV) {
            if (m == RCD_B_X4)
                m = RCD_X2;
            if (m < 0)
                m = uf ? RCD_B_UF : RCD_B_HALF_2S;
        }
    } else {  // smooth DC: x2, x4, [UF]
        if (direction == RCD_DIR_NEXT) {
            // Stepping down in DC goes x2, x4, then UF (or back to x2 without UF). A step from x4
            // lands on x5, which the range check sends to UF.
            if (m >= RCD_B_X5 && m <= RCD_B_HALF_2S)
                m = RCD_B_UF;
            if ((m == RCD_B_UF && !uf) || m > RCD_B_UF)
                m = RCD_X2;
        } else if (direction == RCD_DIR_PREV) {
            // Stepping up from x2 gives 0, which wraps to UF or, without UF, to x4. Stepping up
            // from UF gives 5, which becomes x4.
            if (m <= RCD_X1)
                m = RCD_B_UF;
            if (m == RCD_B_UF && !uf)
                m = RCD_B_X4;
            if (m >= RCD_B_X5 && m <= RCD_B_HALF_2S)
                m = RCD_B_X4;
        }
    }
}

int rcd_param_adjust(mgr_state *s, int direction) {
    rcd_param_lists &l = rcd_param;
    switch (l.field) {
    case 0: adjust_type(s); break;
    case 1:
        if (l.kind >= RCD_KIND_COUNT || l.kind < 0)
            l.kind = RCD_KIND_STD;
        break;
    case 2: adjust_multiplier(s, direction); break;
    default: break;
    }
    // The limits go into rcdalarm0 and rcdalarm1 right away on every step, before any
    // confirmation.
    l.commit = l.multiplier;
    l.limits = rcd_limit_lookup(s, l.kind, l.multiplier, l.type);
    rcd_limits_apply(s, l.limits);
    return l.field >= 0 && l.field <= 2;
}

void rcd_param_load(mgr_state *s) {
    rcd_param_lists &l = rcd_param;
    l.type = s->setup_values.rcd_type;
    l.kind = s->setup_values.rcd_kind;
    l.multiplier = s->setup_values.rcd_multiplier;
    l.commit = l.multiplier;
    // No limits are looked up here; they are recomputed at the first adjustment.
    l.field = 0;
}

void rcd_store_type(mgr_state *s, int32_t type, int32_t kind) {
    setup_values &v = s->setup_values;
    v.rcd_kind = (uint16_t)(kind & 3);
    v.rcd_type = (uint8_t)type;
    if (!rcd_has_board(s)) {
        s->prm_rcd.iv_signalcurrent = rcd_wave_code(type);
        return;
    }
    // Only the DC types 4 and 5 turn on the board's path. They send type & 3 instead of a waveform
    // code: 4 sends 0 and 5 sends 1.
    v.rcd_b_on = type > RCD_TYPE_HALF_NEG ? 1 : 0;
    if (type < RCD_TYPE_DC_POS)
        s->prm_rcd.iv_signalcurrent = rcd_wave_code(type);
    else
        s->prm_rcd.iv_typeb_code = (uint8_t)(type & 3);
}

void rcd_param_confirm(mgr_state *s) {
    rcd_param_lists &l = rcd_param;
    setup_values &v = s->setup_values;
    v.rcd_kind = (uint16_t)(l.kind & 3);
    if (!rcd_has_board(s)) {
        // With RCD_DIR_NONE the multiplier is not stepped, but the focused field's rule is applied
        // again before the commit.
        rcd_param_adjust(s, RCD_DIR_NONE);
        if (l.multiplier > RCD_X5)
            s->rcdalarmOn = 0;
    }
    v.rcd_multiplier = (int16_t)l.commit;
    // The multiplier and type must be stored before the cap, because rcd_cap_rated_current reads
    // them back from the settings and prm_rcd.
    rcd_store_type(s, l.type, v.rcd_kind);
    rcd_cap_rated_current(s, 1);
    l.limits = rcd_limit_lookup(s, v.rcd_kind, v.rcd_multiplier, v.rcd_type);
    // The limits are held to 0 to 999, so "%03d" fits in four bytes: 40 becomes "040".
    snprintf(l.min_text, sizeof l.min_text, "%03d", (int)l.limits.min_ms);
    snprintf(l.max_text, sizeof l.max_text, "%03d", (int)l.limits.max_ms);
    rcd_limits_apply(s, l.limits);
}

void rcd_param_reset(mgr_state *s) {
    rcd_param_lists &l = rcd_param;
    l.type = l.kind = l.multiplier = 0;
    // This applies the focused field's rule and sets rcdalarm0 and rcdalarm1 to the limits of STD,
    // x1, type 0.
    rcd_param_adjust(s, RCD_DIR_NONE);
    s->setup_values.rcd_kind = 0;
    s->setup_values.rcd_multiplier = 0;
    s->setup_values.rcd_type = 0;
    s->prm_rcd.iv_ratedcurrent = 0.03f;
}

}  // namespace korvex
