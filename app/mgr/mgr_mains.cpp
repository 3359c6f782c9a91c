// mgr_mains.cpp - mains range, nominal voltage and the network-voltage choice pictures
// (mgr_mains.h).
#include "mgr/mgr_mains.h"

namespace korvex {

// The built-in pictures of the choice widgets (made by mkpicture at build time).
extern const nx_image_hdr mains_icon_uln_bits, mains_icon_110v_bits, mains_icon_127v_bits,
    mains_icon_220v_bits, mains_icon_230v_bits, mains_icon_380v_bits, mains_icon_400v_bits;

namespace {

// Every choice picture is 58 x 13 pixels, matching the size mains_choice_icons promises.
constexpr int ICON_WIDTH = 58, ICON_HEIGHT = 13;

constexpr gui_image icon(const nx_image_hdr *image) {
    return {ICON_WIDTH, ICON_HEIGHT, {}, image};
}

const gui_image ICON_ULN = icon(&mains_icon_uln_bits);
const gui_image ICON_110 = icon(&mains_icon_110v_bits), ICON_127 = icon(&mains_icon_127v_bits);
const gui_image ICON_220 = icon(&mains_icon_220v_bits), ICON_230 = icon(&mains_icon_230v_bits);
const gui_image ICON_380 = icon(&mains_icon_380v_bits), ICON_400 = icon(&mains_icon_400v_bits);

// Rows follow the mains range and columns the choice, in the order of nominal_voltage_table;
// column 0 of each row is the ULN picture.
const gui_image *const ICON_SETS[MAINS_RANGES][UNOM_CHOICES] = {
    {&ICON_ULN, &ICON_110, &ICON_127},
    {&ICON_ULN, &ICON_220, &ICON_230},
    {&ICON_ULN, &ICON_380, &ICON_400},
};

// The thresholds depend on the current range: range 0 climbs to 1 only above 170 V, while range 1
// drops to 0 only below 150 V. From range 2, 200 V gives 1, 100 V gives 0 and 50 V gives 1.
uint8_t next_range(uint8_t range, float u) {
    uint8_t r = range;
    switch (range) {
    case MAINS_110_127:
        // Below 90 V no reading counts as a 110/127 V mains, so range 0 falls back to range 1.
        if (u < 90.0f) {
            r = MAINS_220_230;
        } else {
            if (u > 170.0f)
                r = MAINS_220_230;
            if (u > 330.0f)
                r = MAINS_380_400;
        }
        break;
    case MAINS_380_400:
        if (u < 270.0f)
            r = MAINS_220_230;
        if (u < 150.0f)
            r = MAINS_110_127;
        if (u < 90.0f)
            r = MAINS_220_230;
        break;
    default:  // range 1, and a range no table knows, judged as range 1
        r = MAINS_220_230;
        if (u > 330.0f)
            r = MAINS_380_400;
        // Seen from range 1, 120 V selects range 0, while 160 V stays in range 1.
        if (u > 90.0f && u < 150.0f)
            r = MAINS_110_127;
        break;
    }
    return r;
}

}  // namespace

const int32_t nominal_voltage_table[MAINS_RANGES * UNOM_CHOICES] = {0, 110, 127,  //
                                                                     0, 220, 230,  //
                                                                     0, 380, 400};

int32_t unom_edit_choice = -1;

const gui_image *mains_choice_icons[UNOM_CHOICES] = {&ICON_ULN, &ICON_220, &ICON_230};

// When the range holds, nothing is written, so the pictures are touched only on a change.
int mgr_mains_range(mgr_state *s) {
    uint8_t r = next_range(s->mains_range, s->res_volt.vln_rms);
    if (r == s->mains_range)
        return 0;
    s->mains_range = r;
    for (int i = 0; i < UNOM_CHOICES; i++)
        mains_choice_icons[i] = ICON_SETS[r][i];
    return 1;
}

int32_t mgr_nominal_voltage(mgr_state *s) {
    // The unsigned cast makes -1 wrap to a large value, so this single test rejects "no page
    // edits" as well as any value above 2.
    if ((uint32_t)unom_edit_choice < (uint32_t)UNOM_CHOICES)
        s->unom_choice = (uint8_t)unom_edit_choice;
    if (s->mains_range >= MAINS_RANGES || s->unom_choice >= UNOM_CHOICES)
        return 0;
    // Range 1 with choice 2 gives index 5, which is 230 V; choice 0 gives 0, which means the
    // measured voltage is used.
    return nominal_voltage_table[s->mains_range * UNOM_CHOICES + s->unom_choice];
}

}  // namespace korvex
