// cont_widgets.cpp - the widget lists and pictures of the continuity position's screens.
//
// The screens share their soft keys, the icons 180 and 130, the value and unit labels of the
// slots (210 + i, 216 + i) and the debug text; the row names differ between the monitoring
// screens (3, 84: "L-PE", "L-N", "N-PE") and the result screens (10, 85: "R+", "R-", "I").
#include "measure/cont/cont.h"

namespace korvex {

// The bitmap headers behind the images below. Each gui_image pairs two size fields and an empty
// string with one of these.
extern const nx_image_hdr cont_pass_img_bits, cont_fail_img_bits, cont_frozen_img_bits,
    cont_activity0_img_bits, cont_activity1_img_bits, cont_key_current_img_bits,
    cont_key_lead_on_img_bits, cont_key_lead_off_img_bits, cont_key_blank_img_bits,
    cont_key_menu_img_bits, cont_key_repeat_on_img_bits, cont_key_repeat_off_img_bits,
    cont_key_alarm_on_img_bits, cont_key_alarm_off_img_bits, cont_key_polar_both_img_bits,
    cont_key_polar_plus_img_bits, cont_key_polar_minus_img_bits, cont_warning_img_bits,
    cont_plain_img_bits, cont_lead_wait_img_bits, cont_lead_done_img_bits, cont_plug0_img_bits,
    cont_plug1_img_bits, cont_plug2_img_bits, cont_plug3_img_bits, cont_unit_ohm_img_bits,
    cont_unit_kohm_img_bits;

const gui_image cont_pass = {32, 32, "", &cont_pass_img_bits};
const gui_image cont_fail = {32, 32, "", &cont_fail_img_bits};
const gui_image cont_frozen = {20, 20, "", &cont_frozen_img_bits};
// Two activity frames, both 20 by 20.
const gui_image cont_activity[2] = {{20, 20, "", &cont_activity0_img_bits},
                                    {20, 20, "", &cont_activity1_img_bits}};
const gui_image cont_key_current = {42, 42, "", &cont_key_current_img_bits};
const gui_image cont_key_lead_on = {42, 42, "", &cont_key_lead_on_img_bits};
const gui_image cont_key_lead_off = {42, 42, "", &cont_key_lead_off_img_bits};
const gui_image cont_key_blank = {42, 42, "", &cont_key_blank_img_bits};
const gui_image cont_key_menu = {42, 42, "", &cont_key_menu_img_bits};
const gui_image cont_key_repeat_on = {42, 42, "", &cont_key_repeat_on_img_bits};
const gui_image cont_key_repeat_off = {42, 42, "", &cont_key_repeat_off_img_bits};
const gui_image cont_key_alarm_on = {42, 42, "", &cont_key_alarm_on_img_bits};
const gui_image cont_key_alarm_off = {42, 42, "", &cont_key_alarm_off_img_bits};
// Entry order is both, plus, minus. cont_menu_screen's index mapping and polarity_texts depend on
// this order.
const gui_image cont_key_polarity[3] = {{42, 42, "", &cont_key_polar_both_img_bits},
                                        {42, 42, "", &cont_key_polar_plus_img_bits},
                                        {42, 42, "", &cont_key_polar_minus_img_bits}};
const gui_image cont_voltage_warning = {24, 24, "", &cont_warning_img_bits};
const gui_image cont_plain = {24, 24, "", &cont_plain_img_bits};
const gui_image cont_lead_wait = {32, 32, "", &cont_lead_wait_img_bits};
const gui_image cont_lead_done = {32, 32, "", &cont_lead_done_img_bits};
// The plug images are file-local and are reached only through cont_plug_pictures, index 0 to 3.
static const gui_image plug0 = {60, 40, "", &cont_plug0_img_bits};
static const gui_image plug1 = {60, 40, "", &cont_plug1_img_bits};
static const gui_image plug2 = {60, 40, "", &cont_plug2_img_bits};
static const gui_image plug3 = {60, 40, "", &cont_plug3_img_bits};
const gui_image *const cont_plug_pictures[4] = {&plug0, &plug1, &plug2, &plug3};
// The unit images are reached through unit_images (radio list order 0 ohm, 1 kohm) and
// unit_holder.
static const gui_image unit_ohm = {24, 16, "", &cont_unit_ohm_img_bits};
static const gui_image unit_kohm = {24, 16, "", &cont_unit_kohm_img_bits};

namespace {

constexpr int TEXT = FMT_TEXT_SIZE;

// Every list starts with MEASURE_HEAD(keys), so all the continuity screens share these soft key
// widgets.
measure_keys keys;

// The icon widgets point at these holders rather than at images, so the shown picture changes by
// writing a holder. icon and verdict both use icon_holder, so they always show the same image.
// unit_holder starts at the ohm image.
const gui_image *icon_holder, *warning_holder, *activity_holder, *unit_holder = &unit_ohm;
gui_icon icon = {{CONT_ICON, gui_widget_type::icon, 255, 178}, &icon_holder, 0, 0, nullptr, 0,
                 nullptr, nullptr, 0, nullptr};
// The result and lead screens use verdict where the main screen uses icon.
gui_icon verdict = measure_verdict_icon(&icon_holder);
gui_icon warning = {{CONT_WARNING, gui_widget_type::icon, 220, 186}, &warning_holder, 0, 0,
                    nullptr, 0, nullptr, nullptr, 0, nullptr};
gui_icon activity = {{CONT_ACTIVITY, gui_widget_type::icon, 295, 190}, &activity_holder, 0, 0,
                     nullptr, 0, nullptr, nullptr, 0, nullptr};
// Its label is the last entry of the main and result lists.
measure_debug debug;

// Slot texts: A large at the top, B to D in rows.
char value_text[CONT_SLOTS][TEXT];
// Buffers behind the value and unit labels of each slot. The same label objects serve every screen
// that lists them.
char unit_text[CONT_SLOTS][TEXT];
// Slot 0 sits at y 28; the others step by 46 from 30, giving 76, 122 and 168 for slots 1 to 3.
constexpr int slot_y(int i) { return i == 0 ? 28 : 30 + 46 * i; }
// Expands to a value label (id 210 + i, x 100, digit font) and a unit label (id 216 + i, x 225) on
// the same y. They are backed by value_text[i] and unit_text[i].
#define CONT_SLOT(i)                                                                           \
    gui_label{{210 + i, gui_widget_type::label, 100, slot_y(i)}, value_text[i], TEXT,          \
              "Arial_Digit_32", nullptr, 0},                                                   \
    gui_label{{216 + i, gui_widget_type::label, 225, slot_y(i)}, unit_text[i], TEXT,           \
              "Arial_Unit_32", nullptr, 0}
// The initializer fills rows 0 to 3, and CONT_SLOTS must allow all four.
gui_label slots[CONT_SLOTS][2] = {{CONT_SLOT(0)}, {CONT_SLOT(1)}, {CONT_SLOT(2)}, {CONT_SLOT(3)}};
#undef CONT_SLOT

// The names are char arrays, so each label gets writable storage and sizeof gives its capacity
// with the terminator; "L-PE" gives 5.
char name_u[] = "U", name_ohm[] = "~", name_lpe[] = "L-PE", name_ln[] = "L-N",
     name_npe[] = "N-PE", name_rp[] = "R+", name_rm[] = "R-", name_i[] = "I";
// Row names sit 10 below their slot's y, so L-PE, L-N and N-PE land at 86, 132 and 178.
gui_label main_names[] = {
    {{200, gui_widget_type::label, 55, 38}, name_u, sizeof name_u, "Arial_6x12", nullptr, 0},
    {{206, gui_widget_type::label, 70, 38}, name_ohm, sizeof name_ohm, "Arial_Unit_32", nullptr, 0},
    {{201, gui_widget_type::label, 55, slot_y(1) + 10}, name_lpe, sizeof name_lpe, "Arial_6x12", nullptr, 0},
    {{202, gui_widget_type::label, 55, slot_y(2) + 10}, name_ln, sizeof name_ln, "Arial_6x12", nullptr, 0},
    {{203, gui_widget_type::label, 55, slot_y(3) + 10}, name_npe, sizeof name_npe, "Arial_6x12", nullptr, 0}};
// These reuse ids 201 to 203, so which names a screen shows under those ids depends only on the
// list it was given.
gui_label result_names[] = {
    {{201, gui_widget_type::label, 55, slot_y(1) + 10}, name_rp, sizeof name_rp, "Arial_6x12", nullptr, 0},
    {{202, gui_widget_type::label, 55, slot_y(2) + 10}, name_rm, sizeof name_rm, "Arial_6x12", nullptr, 0},
    {{203, gui_widget_type::label, 55, slot_y(3) + 10}, name_i, sizeof name_i, "Arial_6x12", nullptr, 0}};

// Settings pages: one choice list each, bound to cont_choice.
const char *const current_texts[] = {"  k~  ", " 12 mA", "200 mA"};
// Row 0 is "on" and row 1 is "off", matching cont_repeat_screen's mapping.
const char *const repeat_texts[] = {" on ", " off"};
const char *const polarity_texts[] = {" +/- ", "  +  ", "  -  "};
// Row 0 is "off" and row 1 is "on".
const char *const enable_texts[] = {" off", " on "};
// Each pairs an entry count with its text array; the counts must match the arrays.
const gui_text_items current_items = {3, current_texts};
const gui_text_items repeat_items = {2, repeat_texts};
const gui_text_items polarity_items = {3, polarity_texts};
const gui_text_items enable_items = {2, enable_texts};
// All four lists share id 107 and cont_choice. The width field equals each list's text length: 6
// for "200 mA", 4 for " on ", 5 for " +/- ".
gui_text_list current_list = {{107, gui_widget_type::text_list, 120, 60}, &current_items, 6,
                              &cont_choice, "Liberation_Mono_8x16"};
gui_text_list repeat_list = {{107, gui_widget_type::text_list, 120, 60}, &repeat_items, 4,
                             &cont_choice, "Liberation_Mono_8x16"};
gui_text_list polarity_list = {{107, gui_widget_type::text_list, 120, 60}, &polarity_items, 5,
                               &cont_choice, "Liberation_Mono_8x16"};
// The only list placed at x 80 instead of 120.
gui_text_list enable_list = {{107, gui_widget_type::text_list, 80, 60}, &enable_items, 4,
                             &cont_choice, "Liberation_Mono_8x16"};
const gui_image *const unit_images[] = {&unit_ohm, &unit_kohm};
const gui_radio_items unit_items = {2, unit_images, nullptr};
// Radio list id 108; cont_unit_choice holds the selected row of unit_images.
gui_radio_list unit_list = {{108, gui_widget_type::radio_list, 200, 100}, &unit_items,
                            &cont_unit_choice};
// Edits cont_limit_text within its own size.
gui_edit_field limit_edit = {{101, gui_widget_type::edit, 80, 104}, 1, 5, 0, cont_limit_text,
                             sizeof cont_limit_text, "Liberation_Mono_8x16"};
// Shows whatever unit_holder points at, which starts as the ohm image.
gui_icon unit_image = {{131, gui_widget_type::icon, 200, 104}, &unit_holder, 0, 0, nullptr, 0,
                       nullptr, nullptr, 0, nullptr};

}  // namespace

// Each row's name label comes before that row's value and unit labels; the activity icon and debug
// label close the list.
gui_widget *const cont_main_list[] = {
    MEASURE_HEAD(keys), &icon.head, &warning.head, &main_names[0].head, &main_names[1].head,
    &slots[0][0].head, &slots[0][1].head, &main_names[2].head, &slots[1][0].head,
    &slots[1][1].head, &main_names[3].head, &slots[2][0].head, &slots[2][1].head,
    &main_names[4].head, &slots[3][0].head, &slots[3][1].head, &activity.head, &debug.label.head};
// Computed from the array, so adding a widget updates the count.
const uint32_t CONT_MAIN_COUNT = sizeof cont_main_list / sizeof cont_main_list[0];
gui_widget *const cont_result_list[] = {
    MEASURE_HEAD(keys), &verdict.head, &slots[0][0].head, &slots[0][1].head, &result_names[0].head,
    &slots[1][0].head, &slots[1][1].head, &result_names[1].head, &slots[2][0].head,
    &slots[2][1].head, &result_names[2].head, &slots[3][0].head, &slots[3][1].head,
    &activity.head, &debug.label.head};
const uint32_t CONT_RESULT_COUNT = sizeof cont_result_list / sizeof cont_result_list[0];
gui_widget *const cont_current_list[] = {MEASURE_HEAD(keys), &current_list.head};
gui_widget *const cont_repeat_list[] = {MEASURE_HEAD(keys), &repeat_list.head};
gui_widget *const cont_polarity_list[] = {MEASURE_HEAD(keys), &polarity_list.head};
// Taken from the current list, but it also fits the repeat and polarity lists, since each holds
// the key head plus one list.
const uint32_t CONT_CHOICE_COUNT = sizeof cont_current_list / sizeof cont_current_list[0];
gui_widget *const cont_menu_list[] = {MEASURE_HEAD(keys)};
const uint32_t CONT_MENU_COUNT = sizeof cont_menu_list / sizeof cont_menu_list[0];
gui_widget *const cont_limit_list[] = {MEASURE_HEAD(keys), &enable_list.head, &limit_edit.head,
                                       &unit_list.head, &unit_image.head};
const uint32_t CONT_LIMIT_COUNT = sizeof cont_limit_list / sizeof cont_limit_list[0];
// The lead screen shows the verdict and slot A only.
gui_widget *const cont_lead_list[] = {MEASURE_HEAD(keys), &verdict.head, &slots[0][0].head,
                                      &slots[0][1].head};
const uint32_t CONT_LEAD_COUNT = sizeof cont_lead_list / sizeof cont_lead_list[0];

}  // namespace korvex
