// rcd_pictures.cpp - the RCD screens' pictures as toolkit images (rcd_pictures.h).
#include "measure/rcd/rcd_pictures.h"

namespace korvex {

// These are only extern declarations, so the pixel data of each header is linked in from another
// translation unit.
extern const nx_image_hdr rcd_key_idn_bits, rcd_key_rcd_bits, rcd_key_tools_bits, rcd_plug_0_bits,
    rcd_plug_1_bits, rcd_plug_2_bits, rcd_plug_3_bits, rcd_icon_rod_bits, rcd_page_arrows_bits;
// The soft-key pictures are 42 x 42 and wrap their pixel headers. The plug, rod and arrow pictures
// that follow have their own sizes.
const gui_image rcd_key_idn = {42, 42, "", &rcd_key_idn_bits};
const gui_image rcd_key_rcd = {42, 42, "", &rcd_key_rcd_bits};
const gui_image rcd_key_tools = {42, 42, "", &rcd_key_tools_bits};
const gui_image rcd_icon_rod = {28, 19, "", &rcd_icon_rod_bits};
const gui_image rcd_page_arrows = {67, 24, "", &rcd_page_arrows_bits};
// These are the four plug pictures that rcd_plug_of chooses between using two warning bits.
static const gui_image s_plug[RCD_PLUG_COUNT] = {{40, 29, "", &rcd_plug_0_bits},
                                                 {40, 29, "", &rcd_plug_1_bits},
                                                 {40, 29, "", &rcd_plug_2_bits},
                                                 {40, 29, "", &rcd_plug_3_bits}};
// This is the public pointer table that rcd_plug_of indexes.
const gui_image *const rcd_plug_pictures[RCD_PLUG_COUNT] = {&s_plug[0], &s_plug[1], &s_plug[2],
                                                            &s_plug[3]};

extern const nx_image_hdr
    rcd_key_reset_bits, rcd_key_beep_off_bits, rcd_key_beep_on_bits, rcd_key_limits_off_bits,
    rcd_key_limits_on_bits;
const gui_image rcd_key_reset = {42, 42, "", &rcd_key_reset_bits};
const gui_image rcd_key_beep_off = {42, 42, "", &rcd_key_beep_off_bits};
const gui_image rcd_key_beep_on = {42, 42, "", &rcd_key_beep_on_bits};
const gui_image rcd_key_limits_off = {42, 42, "", &rcd_key_limits_off_bits};
const gui_image rcd_key_limits_on = {42, 42, "", &rcd_key_limits_on_bits};

extern const nx_image_hdr
    rcd_item_type_0_bits, rcd_item_type_1_bits, rcd_item_type_2_bits, rcd_item_type_3_bits,
    rcd_item_type_4_bits, rcd_item_type_5_bits, rcd_item_kind_0_bits, rcd_item_kind_1_bits,
    rcd_item_kind_2_bits, rcd_item_mult_0_bits, rcd_item_mult_1_bits, rcd_item_mult_2_bits,
    rcd_item_mult_3_bits, rcd_item_mult_4_bits, rcd_item_mult_5_bits, rcd_item_idn_0_bits,
    rcd_item_idn_1_bits, rcd_item_idn_2_bits, rcd_item_idn_3_bits, rcd_item_idn_4_bits,
    rcd_item_idn_5_bits, rcd_item_idn_6_bits, rcd_item_idn_7_bits, rcd_item_idn_8_bits,
    rcd_item_fraction_0_bits, rcd_item_fraction_1_bits, rcd_item_fraction_2_bits,
    rcd_item_fraction_3_bits, rcd_item_fraction_4_bits, rcd_item_off_bits, rcd_item_on_bits,
    rcd_item_limit_0_bits, rcd_item_limit_1_bits, rcd_item_limit_2_bits, rcd_item_limit_3_bits;
// The list items: 48 x 18 for pages 40 and 46, 72 x 18 for the others.
static const gui_image s_type[] = {
    {48, 18, "", &rcd_item_type_0_bits}, {48, 18, "", &rcd_item_type_1_bits},
    {48, 18, "", &rcd_item_type_2_bits}, {48, 18, "", &rcd_item_type_3_bits},
    {48, 18, "", &rcd_item_type_4_bits}, {48, 18, "", &rcd_item_type_5_bits}};
// The kind pictures are in the order STD, S, G, matching the kind index.
static const gui_image s_kind[] = {
    {48, 18, "", &rcd_item_kind_0_bits}, {48, 18, "", &rcd_item_kind_1_bits},
    {48, 18, "", &rcd_item_kind_2_bits}};
static const gui_image s_mult[] = {
    {48, 18, "", &rcd_item_mult_0_bits}, {48, 18, "", &rcd_item_mult_1_bits},
    {48, 18, "", &rcd_item_mult_2_bits}, {48, 18, "", &rcd_item_mult_3_bits},
    {48, 18, "", &rcd_item_mult_4_bits}, {48, 18, "", &rcd_item_mult_5_bits}};
static const gui_image s_idn[] = {
    {72, 18, "", &rcd_item_idn_0_bits}, {72, 18, "", &rcd_item_idn_1_bits},
    {72, 18, "", &rcd_item_idn_2_bits}, {72, 18, "", &rcd_item_idn_3_bits},
    {72, 18, "", &rcd_item_idn_4_bits}, {72, 18, "", &rcd_item_idn_5_bits},
    {72, 18, "", &rcd_item_idn_6_bits}, {72, 18, "", &rcd_item_idn_7_bits},
    {72, 18, "", &rcd_item_idn_8_bits}};
static const gui_image s_fraction[] = {
    {72, 18, "", &rcd_item_fraction_0_bits}, {72, 18, "", &rcd_item_fraction_1_bits},
    {72, 18, "", &rcd_item_fraction_2_bits}, {72, 18, "", &rcd_item_fraction_3_bits},
    {72, 18, "", &rcd_item_fraction_4_bits}};
static const gui_image s_off_on[] = {
    {72, 18, "", &rcd_item_off_bits}, {72, 18, "", &rcd_item_on_bits}};
static const gui_image s_limit[] = {
    {72, 18, "", &rcd_item_limit_0_bits}, {72, 18, "", &rcd_item_limit_1_bits},
    {72, 18, "", &rcd_item_limit_2_bits}, {72, 18, "", &rcd_item_limit_3_bits}};
// These pointer arrays exist because gui_image_items pairs a count with an array of picture
// pointers.
static const gui_image *const s_type_p[] = {
    &s_type[0], &s_type[1], &s_type[2], &s_type[3], &s_type[4], &s_type[5]};
static const gui_image *const s_kind_p[] = {&s_kind[0], &s_kind[1], &s_kind[2]};
static const gui_image *const s_mult_p[] = {
    &s_mult[0], &s_mult[1], &s_mult[2], &s_mult[3], &s_mult[4], &s_mult[5]};
static const gui_image *const s_idn_p[] = {
    &s_idn[0], &s_idn[1], &s_idn[2], &s_idn[3], &s_idn[4], &s_idn[5], &s_idn[6], &s_idn[7],
    &s_idn[8]};
static const gui_image *const s_fraction_p[] = {
    &s_fraction[0], &s_fraction[1], &s_fraction[2], &s_fraction[3], &s_fraction[4]};
static const gui_image *const s_off_on_p[] = {&s_off_on[0], &s_off_on[1]};
// Both type lists share s_type_p. Without the board only the first four pictures are reachable,
// and with it all six, including the smooth-DC types.
const gui_image_items rcd_items_type = {4, s_type_p};
const gui_image_items rcd_items_type_b = {6, s_type_p};
const gui_image_items rcd_items_kind = {3, s_kind_p};
// There are six multiplier pictures, one per index without the board. The board's page 40 shows
// its seven multipliers as texts instead.
const gui_image_items rcd_items_multiplier = {6, s_mult_p};
const gui_image_items rcd_items_idn = {RCD_IDN_ITEMS, s_idn_p};
// The DC list reuses the IΔn pictures but stops two entries short, so its last two values cannot
// be chosen.
const gui_image_items rcd_items_idn_dc = {RCD_IDN_ITEMS - 2, s_idn_p};
const gui_image_items rcd_items_fraction = {RCD_FRACTION_ITEMS, s_fraction_p};
const gui_image_items rcd_items_off_on = {2, s_off_on_p};
static const gui_image *const s_limit_p[] = {&s_limit[0], &s_limit[1], &s_limit[2], &s_limit[3]};
// There are four limit-mode pictures, in the order of s_limit.
const gui_image_items rcd_items_limit_mode = {4, s_limit_p};

const gui_image *rcd_plug_of(uint32_t warning) {
    // Bit 10 adds 1 and bit 11 adds 2. A warning of 0x800 picks picture 2, and 0xC00 picks picture
    // 3. The index is always 0 to 3, which the four entries of s_plug cover.
    return rcd_plug_pictures[(warning >> 10 & 1) + 2 * (warning >> 11 & 1)];
}

}  // namespace korvex
