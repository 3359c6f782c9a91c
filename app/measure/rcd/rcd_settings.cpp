// rcd_settings.cpp - the RCD settings pages' lists and values (rcd_settings.h).
#include "measure/rcd/rcd_settings.h"
#include "measure/rcd/rcd_params.h"
#include "ulib/format.h"

namespace korvex {

// Converts rated residual currents between mA values, list indices and the free entry's
// three-digit text. It turns a page's confirmed choice into amps and keeps the fault-voltage
// fraction in step with its list. A page opens with rcd_idn_index and rcd_idn_edit_text, lets the
// user pick or edit, and confirms through rcd_idn_value. The smooth-DC pages use only the first
// RCD_IDN_COUNT_DC entries and call rcd_idn_dc_wrap while editing. Entry 0 of the list stands for
// the free entry.
const int32_t rcd_idn_list_ma[RCD_IDN_COUNT] = {0, 6, 10, 30, 100, 300, 500, 650, 1000};
constexpr int32_t EDIT_MAX = 999;
constexpr int32_t DC_WRAP = 500;

int rcd_idn_index(int32_t ma, bool dc) {
    int count = dc ? RCD_IDN_COUNT_DC : RCD_IDN_COUNT;
    // The search starts at 1, so a stored 0 mA is never taken for the free-entry slot. With dc the
    // list ends at 500 mA, so 650 and 1000 give 0.
    for (int i = 1; i < count; i++)
        if (rcd_idn_list_ma[i] == ma)
            return i;
    return 0;
}

void rcd_idn_edit_text(int32_t ma, char *out) {
    if (ma < 0)
        ma = 0;
    // Clamping to 0..999 keeps "%03d" at three digits plus the terminator in the 4-byte text: 6
    // gives "006", and 1000 gives "999".
    snprintf(out, RCD_IDN_TEXT_SIZE, "%03d", (int)(ma > EDIT_MAX ? EDIT_MAX : ma));
}

// The free entry's digits as a number: 0 when it holds anything else.
static int32_t edit_number(const char *text) {
    int32_t n = 0;
    int digits = 0;
    for (; text[digits]; digits++) {
        // A non-digit, or a fourth digit (as in "1234"), makes the whole text 0; an empty text is
        // also 0.
        if (text[digits] < '0' || text[digits] > '9' || digits >= RCD_IDN_TEXT_SIZE - 1)
            return 0;
        n = n * 10 + (text[digits] - '0');
    }
    return n;
}

float rcd_idn_value(int index, const char *text, bool dc) {
    int count = dc ? RCD_IDN_COUNT_DC : RCD_IDN_COUNT;
    int32_t ma;
    // Index 0, a negative index or one past the DC list all fall back to the free entry.
    if (index > 0 && index < count) {
        ma = rcd_idn_list_ma[index];
    } else {
        ma = edit_number(text);
        // Bad text yields 0 from edit_number, so it too ends up at 4 mA.
        if (ma < RCD_IDN_MIN_MA)
            ma = RCD_IDN_MIN_MA;
        if (dc && ma > RCD_IDN_MAX_DC_MA)
            ma = RCD_IDN_MAX_DC_MA;
    }
    return (float)ma / 1000.0f;
}

int rcd_idn_dc_wrap(char *text, bool up) {
    int32_t n = edit_number(text);
    if (n < DC_WRAP)
        return -1;
    // "620" after up becomes "120" and 0 is returned. "480" or non-numeric text is left alone and
    // -1 is returned.
    snprintf(text, RCD_IDN_TEXT_SIZE, "%03d", (int)(n - DC_WRAP));
    return up ? 0 : 4;
}

int rcd_fraction_index(float fraction) {
    if (fraction == 0)
        return 0;
    if (!(fraction > -1 && fraction < 1))  // NaN and values far off the list
        return 3;
    // The 0.195 offset rounds each step down to its index: 0.2 gives (0.005/0.1)=0 then 1; 0.3
    // gives 1.05 to 1 then 2; 0.5 gives 4. A negative quotient such as 0.05's -1.45 gives -1 then
    // 0. Past 0.5 the unsigned value exceeds 4 and becomes 3: 0.7 gives 6, and any fraction below
    // about -0.1 wraps to a huge value.
    unsigned index = (unsigned)((int)((fraction - 0.195f) / 0.1f) + 1);
    return index > 4 ? 3 : (int)index;
}

void rcd_fraction_store(mgr_state *s, int index) {
    setup_values &v = s->setup_values;
    if (index >= 1 && index < RCD_FRACTION_COUNT) {
        // Indices 1..4 give 0.2, 0.3, 0.4 and 0.5.
        v.rcd_uf_check = (float)(index - 1) * 0.1f + 0.2f;
        return;
    }
    v.rcd_uf_check = 0;
    // With the fraction off, UF cannot stay the multiplier, so it falls back to x1.
    if (v.rcd_multiplier == rcd_uf_index(s))
        v.rcd_multiplier = RCD_X1;
}

void rcd_type_page_store(mgr_state *s, int32_t type, int32_t kind) {
    rcd_store_type(s, type, kind);
    // The type is stored before the cap, so the cap sees the new type.
    rcd_cap_rated_current(s, 0);
}

}  // namespace korvex
