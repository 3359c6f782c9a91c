// sbar_icons.cpp - the status bar's 56 built-in icons (index 0: none), their pixels made at
// build time by mkpicture (pages_pictures.cmake).
#include "mgr/sbar.h"

namespace korvex {

// These headers are only declared here; the linker must find exactly one definition of each, or
// the build fails. Taking their addresses in s_icons is a link-time constant, so neither table
// needs any set-up at run time.
extern const nx_image_hdr sbar_icon_1_bits, sbar_icon_2_bits, sbar_icon_3_bits,
    sbar_icon_4_bits, sbar_icon_5_bits, sbar_icon_6_bits, sbar_icon_7_bits, sbar_icon_8_bits,
    sbar_icon_9_bits, sbar_icon_10_bits, sbar_icon_11_bits, sbar_icon_12_bits,
    sbar_icon_13_bits, sbar_icon_14_bits, sbar_icon_15_bits, sbar_icon_16_bits,
    sbar_icon_17_bits, sbar_icon_18_bits, sbar_icon_19_bits, sbar_icon_20_bits,
    sbar_icon_21_bits, sbar_icon_22_bits, sbar_icon_23_bits, sbar_icon_24_bits,
    sbar_icon_25_bits, sbar_icon_26_bits, sbar_icon_27_bits, sbar_icon_28_bits,
    sbar_icon_29_bits, sbar_icon_30_bits, sbar_icon_31_bits, sbar_icon_32_bits,
    sbar_icon_33_bits, sbar_icon_34_bits, sbar_icon_35_bits, sbar_icon_36_bits,
    sbar_icon_37_bits, sbar_icon_38_bits, sbar_icon_39_bits, sbar_icon_40_bits,
    sbar_icon_41_bits, sbar_icon_42_bits, sbar_icon_43_bits, sbar_icon_44_bits,
    sbar_icon_45_bits, sbar_icon_46_bits, sbar_icon_47_bits, sbar_icon_48_bits,
    sbar_icon_49_bits, sbar_icon_50_bits, sbar_icon_51_bits, sbar_icon_52_bits,
    sbar_icon_53_bits, sbar_icon_54_bits, sbar_icon_55_bits, sbar_icon_56_bits;

// Sizes: bell 14 x 14, settings 20 x 14 (multipliers and Uf 36 x 14), battery 22 x 14, plug
// 16 x 14, the small two-colour mark 48 14 x 14.
static const gui_image s_icons[SBAR_ICON_COUNT - 1] = {
    {14, 14, "", &sbar_icon_1_bits},  {14, 14, "", &sbar_icon_2_bits},
    {20, 14, "", &sbar_icon_3_bits},  {20, 14, "", &sbar_icon_4_bits},
    {20, 14, "", &sbar_icon_5_bits},  {20, 14, "", &sbar_icon_6_bits},
    {20, 14, "", &sbar_icon_7_bits},  {20, 14, "", &sbar_icon_8_bits},
    {20, 14, "", &sbar_icon_9_bits},  {20, 14, "", &sbar_icon_10_bits},
    {20, 14, "", &sbar_icon_11_bits}, {20, 14, "", &sbar_icon_12_bits},
    {20, 14, "", &sbar_icon_13_bits}, {20, 14, "", &sbar_icon_14_bits},
    {20, 14, "", &sbar_icon_15_bits}, {20, 14, "", &sbar_icon_16_bits},
    {20, 14, "", &sbar_icon_17_bits}, {20, 14, "", &sbar_icon_18_bits},
    {20, 14, "", &sbar_icon_19_bits}, {20, 14, "", &sbar_icon_20_bits},
    {20, 14, "", &sbar_icon_21_bits}, {20, 14, "", &sbar_icon_22_bits},
    {20, 14, "", &sbar_icon_23_bits}, {20, 14, "", &sbar_icon_24_bits},
    {20, 14, "", &sbar_icon_25_bits}, {20, 14, "", &sbar_icon_26_bits},
    {20, 14, "", &sbar_icon_27_bits}, {20, 14, "", &sbar_icon_28_bits},
    {20, 14, "", &sbar_icon_29_bits}, {20, 14, "", &sbar_icon_30_bits},
    {20, 14, "", &sbar_icon_31_bits}, {20, 14, "", &sbar_icon_32_bits},
    {36, 14, "", &sbar_icon_33_bits}, {36, 14, "", &sbar_icon_34_bits},
    {36, 14, "", &sbar_icon_35_bits}, {36, 14, "", &sbar_icon_36_bits},
    {36, 14, "", &sbar_icon_37_bits}, {36, 14, "", &sbar_icon_38_bits},
    {36, 14, "", &sbar_icon_39_bits}, {36, 14, "", &sbar_icon_40_bits},
    {20, 14, "", &sbar_icon_41_bits}, {22, 14, "", &sbar_icon_42_bits},
    {22, 14, "", &sbar_icon_43_bits}, {22, 14, "", &sbar_icon_44_bits},
    {22, 14, "", &sbar_icon_45_bits}, {22, 14, "", &sbar_icon_46_bits},
    {22, 14, "", &sbar_icon_47_bits}, {14, 14, "", &sbar_icon_48_bits},
    {16, 14, "", &sbar_icon_49_bits}, {20, 14, "", &sbar_icon_50_bits},
    {20, 14, "", &sbar_icon_51_bits}, {20, 14, "", &sbar_icon_52_bits},
    {36, 14, "", &sbar_icon_53_bits}, {20, 14, "", &sbar_icon_54_bits},
    {20, 14, "", &sbar_icon_55_bits}, {20, 14, "", &sbar_icon_56_bits}};

// Index 0 is null, so a slot value of 0 means no picture and a value can index this table
// directly. Value n maps to s_icons[n - 1]. For example, value 42 is s_icons[41], the first 22 x
// 14 entry, and value 49 is s_icons[48], the 16 x 14 one. sbar_icon_of_value bounds-checks against
// SBAR_ICON_COUNT. Adding an icon means growing SBAR_ICON_COUNT, the extern list, s_icons and this
// table together.
const gui_image *const sbar_icons[SBAR_ICON_COUNT] = {
    nullptr,      &s_icons[0],  &s_icons[1],  &s_icons[2],  &s_icons[3],  &s_icons[4],
    &s_icons[5],  &s_icons[6],  &s_icons[7],  &s_icons[8],  &s_icons[9],  &s_icons[10],
    &s_icons[11], &s_icons[12], &s_icons[13], &s_icons[14], &s_icons[15], &s_icons[16],
    &s_icons[17], &s_icons[18], &s_icons[19], &s_icons[20], &s_icons[21], &s_icons[22],
    &s_icons[23], &s_icons[24], &s_icons[25], &s_icons[26], &s_icons[27], &s_icons[28],
    &s_icons[29], &s_icons[30], &s_icons[31], &s_icons[32], &s_icons[33], &s_icons[34],
    &s_icons[35], &s_icons[36], &s_icons[37], &s_icons[38], &s_icons[39], &s_icons[40],
    &s_icons[41], &s_icons[42], &s_icons[43], &s_icons[44], &s_icons[45], &s_icons[46],
    &s_icons[47], &s_icons[48], &s_icons[49], &s_icons[50], &s_icons[51], &s_icons[52],
    &s_icons[53], &s_icons[54], &s_icons[55]};

}  // namespace korvex
