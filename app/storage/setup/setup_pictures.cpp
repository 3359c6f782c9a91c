// setup_pictures.cpp - image records of the setup position's built-in pictures.
#include "storage/setup/setup_pictures.h"

namespace korvex {

// Declarations only: the pixel records are defined in another translation unit, and each gui_image
// below points at one of them, so a name missing there fails at link time, not at compile time.
extern const nx_image_hdr setup_pclink_picture_bits, setup_icon_info_bits, setup_icon_date_bits,
    setup_icon_beep_bits, setup_icon_ul_bits, setup_icon_backlight_bits,
    setup_icon_autooff_bits, setup_icon_memory_bits, setup_icon_erase_bits,
    setup_icon_restore_bits, setup_icon_language_bits, setup_icon_spare_bits,
    setup_icon_erase_tab_bits;
extern const nx_image_hdr setup_choice_ul_25_bits, setup_choice_ul_50_bits,
    setup_choice_ul_65_bits, setup_choice_min_1_bits, setup_choice_min_2_bits,
    setup_choice_min_5_bits, setup_choice_min_10_bits, setup_choice_min_30_bits,
    setup_choice_never_bits, setup_choice_on_bits, setup_choice_off_bits,
    setup_choice_fmt_0_bits, setup_choice_fmt_1_bits, setup_choice_fmt_2_bits,
    setup_choice_fmt_3_bits, setup_choice_fmt_4_bits, setup_choice_restore_bits,
    setup_choice_lang_1_bits, setup_choice_lang_2_bits, setup_choice_lang_3_bits,
    setup_choice_lang_4_bits, setup_choice_lang_5_bits;

extern const nx_image_hdr setup_info_icon_bits, setup_hint_right_bits, setup_hint_left_bits;

// The first two fields are width and height, matching the sizes the header gives, here 200 x 100.
const gui_image setup_pclink_picture = {200, 100, "", &setup_pclink_picture_bits};
const gui_image setup_info_icon = {24, 24, "", &setup_info_icon_bits};
const gui_image setup_hint_right = {40, 16, "", &setup_hint_right_bits};
const gui_image setup_hint_left = {40, 16, "", &setup_hint_left_bits};

// Position i is the icon the menu's focus reaches after i steps: beep 2, UL 3, backlight 4,
// power-off 5, restore 8, language 9 (SETUP_FOCUS_*). Moving an entry moves the icon those steps
// land on.
const gui_image setup_menu_icons[SETUP_MENU_ICONS] = {
    {67, 36, "", &setup_icon_info_bits},      {67, 36, "", &setup_icon_date_bits},
    {67, 36, "", &setup_icon_beep_bits},      {67, 36, "", &setup_icon_ul_bits},
    {67, 36, "", &setup_icon_backlight_bits}, {67, 36, "", &setup_icon_autooff_bits},
    {67, 36, "", &setup_icon_memory_bits},    {67, 36, "", &setup_icon_erase_bits},
    {67, 36, "", &setup_icon_restore_bits},   {67, 36, "", &setup_icon_language_bits},
    {67, 36, "", &setup_icon_spare_bits},     {67, 36, "", &setup_icon_erase_tab_bits},
};

const gui_image setup_choice_ul_25 = {100, 14, "", &setup_choice_ul_25_bits};
const gui_image setup_choice_ul_50 = {100, 14, "", &setup_choice_ul_50_bits};
const gui_image setup_choice_ul_65 = {100, 14, "", &setup_choice_ul_65_bits};
const gui_image setup_choice_min_1 = {100, 14, "", &setup_choice_min_1_bits};
const gui_image setup_choice_min_2 = {100, 14, "", &setup_choice_min_2_bits};
// min_5 and min_10 serve two lists: the power-off list's entries 0 and 1 (300 and 600 s) and the
// backlight list's entries 2 and 3 (also 300 and 600 s).
const gui_image setup_choice_min_5 = {100, 14, "", &setup_choice_min_5_bits};
const gui_image setup_choice_min_10 = {100, 14, "", &setup_choice_min_10_bits};
const gui_image setup_choice_min_30 = {100, 14, "", &setup_choice_min_30_bits};
const gui_image setup_choice_never = {100, 14, "", &setup_choice_never_bits};
// On is entry 0 of the beep list, which beep_level turns into level 4; off, entry 1, gives level
// 0.
const gui_image setup_choice_on = {100, 14, "", &setup_choice_on_bits};
const gui_image setup_choice_off = {100, 14, "", &setup_choice_off_bits};
// Indexed directly by the date format number, 0 to 4.
const gui_image setup_choice_fmt[5] = {
    {100, 14, "", &setup_choice_fmt_0_bits}, {100, 14, "", &setup_choice_fmt_1_bits},
    {100, 14, "", &setup_choice_fmt_2_bits}, {100, 14, "", &setup_choice_fmt_3_bits},
    {100, 14, "", &setup_choice_fmt_4_bits}};
// The restore page's only list entry; that page opens with setup_choice at 0.
const gui_image setup_choice_restore = {100, 14, "", &setup_choice_restore_bits};
// Entry i holds language i + 1, so language 3 is index 2.
const gui_image setup_choice_language[5] = {
    {100, 14, "", &setup_choice_lang_1_bits}, {100, 14, "", &setup_choice_lang_2_bits},
    {100, 14, "", &setup_choice_lang_3_bits}, {100, 14, "", &setup_choice_lang_4_bits},
    {100, 14, "", &setup_choice_lang_5_bits}};

}  // namespace korvex
