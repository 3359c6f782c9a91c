// power_widgets.cpp - the widget lists and pictures of the power screens: the main screen and
// its view (55, 108), the result page and its view (58, 109), the network page (57) and the
// waveform page (56).
#include "gui/sbar_areas.h"
#include "measure/measure_widgets.h"
#include "measure/power/power.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"

namespace korvex {

extern const nx_image_hdr power_warning_img_bits, power_empty_img_bits, power_key_single_img_bits,
    power_key_three_img_bits, power_key_wave_img_bits, power_key_none_img_bits,
    power_single_img_bits, power_three_img_bits, power_hint_img_bits, power_arrows_img_bits,
    power_key_lines_img_bits;

// Has external linkage. The waveform page passes this picture to gui_set_icon for the
// POWER_WARNING widget when a voltage or current check fails.
const gui_image power_warning_img = {32, 32, "", &power_warning_img_bits};
const gui_image power_empty_img = {32, 32, "", &power_empty_img_bits};
// The network soft key's two pictures. power_keys picks [1] when triphase is nonzero and [0] when
// it is zero, and key_holder starts on [0].
static const gui_image key_network[2] = {{42, 42, "", &power_key_single_img_bits},
                                         {42, 42, "", &power_key_three_img_bits}};
// Slot 1 of key_holder, so soft key 2 of the main, result and network screens starts with it.
static const gui_image key_wave = {42, 42, "", &power_key_wave_img_bits};
// Fills slot 2 of key_holder, and slots 1 and 2 of wave_key_holder.
static const gui_image key_none = {42, 42, "", &power_key_none_img_bits};
// Slot 0 of wave_key_holder. On page 56 soft key 1 swaps the top and bottom groups of value lines.
static const gui_image key_lines = {42, 42, "", &power_key_lines_img_bits};
// Item 0 of network_items, so power_choice 0 shows this picture and 1 shows choice_three.
static const gui_image choice_single = {96, 24, "", &power_single_img_bits};
static const gui_image choice_three = {96, 24, "", &power_three_img_bits};
static const gui_image hint = {48, 48, "", &power_hint_img_bits};
static const gui_image arrows = {32, 16, "", &power_arrows_img_bits};

// Shared by the power screens. power_wave.cpp's current_texts writes power_slots[0].row from
// fmt_amps.
display_slot power_slots[POWER_SLOTS];
// The network list's value, which the list reaches through the pointer held in network_list.
int32_t power_choice;

namespace {

constexpr int TEXT = FMT_TEXT_SIZE;

// Each soft key widget made by POWER_KEYS points at one slot of this array. Slot 3 starts as
// nullptr.
const gui_image *key_holder[4] = {&key_network[0], &key_wave, &key_none, nullptr};
// Page 56's set: key_lines on soft key 1, key_none on 2 and 3, and nullptr on 4.
const gui_image *wave_key_holder[4] = {&key_lines, &key_none, &key_none, nullptr};
// Both key arrays use the same four 8-character caption buffers, so the main and waveform keys
// share their captions.
char key_caption[4][8];
// Builds soft keys 1 to 4. All sit at x 3, and y starts at 30 and steps by 48 (30, 78, 126, 174).
// The second y of each is 10 less. Key i uses key_caption[i] and holder[i].
#define POWER_KEYS(holder)                                                                               \
    {{{1, gui_widget_type::softkey, 3, 30}, key_caption[0], 8, &holder[0], 3, 20, "Terminal_6x8"},      \
     {{2, gui_widget_type::softkey, 3, 78}, key_caption[1], 8, &holder[1], 3, 68, "Terminal_6x8"},      \
     {{3, gui_widget_type::softkey, 3, 126}, key_caption[2], 8, &holder[2], 3, 116, "Terminal_6x8"},    \
     {{4, gui_widget_type::softkey, 3, 174}, key_caption[3], 8, &holder[3], 3, 164, "Terminal_6x8"}}
// Used by the main, result and network lists.
gui_softkey keys[4] = POWER_KEYS(key_holder);
// Used only by the waveform list.
gui_softkey wave_keys[4] = POWER_KEYS(wave_key_holder);
#undef POWER_KEYS

// Static storage, so both start as nullptr until a picture is set.
const gui_image *icon_holder, *warning_holder;
gui_icon icon = {{POWER_ICON, gui_widget_type::icon, 51, 110}, &icon_holder, 0, 0, nullptr, 0,
                 nullptr, nullptr, 0, nullptr};
// The same object appears in the result list and the waveform list, so a picture set on one screen
// is still held when the other opens. The waveform page therefore hides it on opening.
gui_icon warning = {{POWER_WARNING, gui_widget_type::icon, 67, 41}, &warning_holder, 0, 0,
                    nullptr, 0, nullptr, nullptr, 0, nullptr};
// Shares the POWER_ARROWS id with hint_bitmap. The two never sit in the same list: this one is on
// the main and result screens, hint_bitmap on page 57.
gui_bitmap arrows_bitmap = {{POWER_ARROWS, gui_widget_type::bitmap, 280, 190}, &arrows, nullptr, 0,
                            nullptr};
// Its label is the last widget of the main, result and waveform lists. It is not on the network
// page.
measure_debug debug;

// One buffer per slot. Slot 0 feeds slot_a, slots 1 to 3 feed the rows, and value_text[4] feeds
// pf_row, so POWER_SLOTS must be at least 5. The main and result screens share these buffers.
char value_text[POWER_SLOTS][TEXT];
char unit_text[POWER_SLOTS][TEXT];

// Screens 55 and 108: the L-N voltage large, the three pairs in rows.
char t_u[] = "U", t_pwr[] = "pwr", t_lpe[] = "L-PE", t_ln[] = "L-N", t_npe[] = "N-PE";
// Id 200 is also result_p's id. The row names built by POWER_ROW take 201 to 203.
gui_label main_big[] = {
    {{200, gui_widget_type::label, 100, 44}, t_u, sizeof t_u, "Arial_6x12", nullptr, 0},
    {{206, gui_widget_type::label, 60, 160}, t_pwr, sizeof t_pwr, "Arial_6x12", nullptr, 0}};
// Slot 0, shown large on both the main and the result screen.
gui_label slot_a[] = {
    {{210, gui_widget_type::label, 115, 34}, value_text[0], TEXT, "Arial_Digit_32", nullptr, 0},
    {{216, gui_widget_type::label, 235, 34}, unit_text[0], TEXT, "Arial_Unit_32", nullptr, 0}};
// Three labels on row y: the name with id 200+i at x 100, the value 210+i at x 150 and the unit
// 216+i at x 210. For i = 2 that gives 202, 212 and 218. sizeof name needs a char array, for
// example 5 for "L-PE".
#define POWER_ROW(i, name, y)                                                                    \
    gui_label{{200 + i, gui_widget_type::label, 100, y}, name, sizeof name, "Arial_6x12",          \
              nullptr, 0},                                                                       \
    gui_label{{210 + i, gui_widget_type::label, 150, y}, value_text[i], TEXT,                    \
              "Liberation_Mono_16", nullptr, 0},                                                 \
    gui_label{{216 + i, gui_widget_type::label, 210, y}, unit_text[i], TEXT,                     \
              "Liberation_Mono_16", nullptr, 0}
// Slots 1 to 3 at y 90, 120 and 150.
gui_label main_rows[3][3] = {{POWER_ROW(1, t_lpe, 90)}, {POWER_ROW(2, t_ln, 120)},
                             {POWER_ROW(3, t_npe, 150)}};

// Screens 58 and 109: P large, U, I and PF in rows.
char t_p[] = "P", t_ur[] = "U", t_i[] = "I", t_pf[] = "PF";
gui_label result_p = {{200, gui_widget_type::label, 100, 44}, t_p, sizeof t_p, "Arial_6x12",
                      nullptr, 0};
// Only slots 1 and 2. The third row is pf_row at y 160, which reads value_text[4] and has no unit
// label.
gui_label result_rows[2][3] = {{POWER_ROW(1, t_ur, 100)}, {POWER_ROW(2, t_i, 130)}};
#undef POWER_ROW
gui_label pf_row[] = {
    {{203, gui_widget_type::label, 100, 160}, t_pf, sizeof t_pf, "Arial_6x12", nullptr, 0},
    {{POWER_PF_TEXT, gui_widget_type::label, 150, 160}, value_text[4], TEXT, "Liberation_Mono_16",
     nullptr, 0}};

// Page 57.
const gui_image *const network_items_list[] = {&choice_single, &choice_three};
// The count 2 matches the two entries of network_items_list.
const gui_image_items network_items = {2, network_items_list};
gui_icon_list network_list = {{POWER_CHOICE, gui_widget_type::icon_list, 100, 75}, &network_items,
                              &power_choice};
gui_bitmap hint_bitmap = {{POWER_ARROWS, gui_widget_type::bitmap, 195, 130}, &hint, nullptr, 0,
                          nullptr};

// Page 56: the four lines in two groups sharing their texts, and the curves.
#define POWER_LINE(id, y, i)                                                                     \
    gui_label { {id, gui_widget_type::label, 230, y}, power_wave_text[i], POWER_WAVE_TEXT, "Font_6x9", nullptr, 0 }
// Top group: ids 120 to 123 at y 25 to 61, in steps of 12. Bottom group: ids 127 down to 124 at y
// 169 to 205. Both read power_wave_text[0..3] (Urms, Umax, Irms, Imax), matching TOP and BOTTOM in
// power_wave.cpp.
gui_label wave_lines[] = {POWER_LINE(120, 25, 0),  POWER_LINE(121, 37, 1),  POWER_LINE(122, 49, 2),
                          POWER_LINE(123, 61, 3),  POWER_LINE(127, 169, 0), POWER_LINE(126, 181, 1),
                          POWER_LINE(125, 193, 2), POWER_LINE(124, 205, 3)};
#undef POWER_LINE
// Blue for the voltage, red for the current (the engine's colours are 0xRRGGBB).
constexpr nx_colour VOLTAGE_COLOUR = nx_rgb(0, 0, 0xC0), CURRENT_COLOUR = nx_rgb(0xC0, 0, 0);
// All four share the origin (61, 120). power_wave_compute fills [0] with the voltage, [1] with the
// current, and [2] and [3] with the current shifted by +1 and -1.
gui_curve curves[POWER_CURVES] = {
    {{POWER_WAVE_U, gui_widget_type::curve, 61, 120}, CURVE_SAMPLES, VOLTAGE_COLOUR, nullptr, 0,
     power_curve[0]},
    {{POWER_WAVE_I, gui_widget_type::curve, 61, 120}, CURVE_SAMPLES, CURRENT_COLOUR, nullptr, 0,
     power_curve[1]},
    {{POWER_WAVE_I_UP, gui_widget_type::curve, 61, 120}, CURVE_SAMPLES, CURRENT_COLOUR, nullptr, 0,
     power_curve[2]},
    {{POWER_WAVE_I_DOWN, gui_widget_type::curve, 61, 120}, CURVE_SAMPLES, CURRENT_COLOUR, nullptr,
     0, power_curve[3]}};

}  // namespace

void power_keys(uint8_t triphase) {
    gui_set_softkey(POWER_KEY_NETWORK, &key_network[triphase ? 1 : 0], "");
}

// The six leading widgets of every list: the two status-bar areas and the four soft keys of k.
#define POWER_HEAD(k) &sbar_area_top.head, &sbar_area_bottom.head, &k[0].head, &k[1].head, \
                      &k[2].head, &k[3].head
gui_widget *const power_main_list[] = {
    POWER_HEAD(keys), &icon.head, &main_big[0].head, &main_big[1].head, &slot_a[0].head,
    &slot_a[1].head, &main_rows[0][0].head, &main_rows[0][1].head, &main_rows[0][2].head,
    &main_rows[1][0].head, &main_rows[1][1].head, &main_rows[1][2].head, &main_rows[2][0].head,
    &main_rows[2][1].head, &main_rows[2][2].head, &arrows_bitmap.head, &debug.label.head};
// Counted with sizeof, so adding a widget to the list updates the count.
const uint32_t POWER_MAIN_COUNT = sizeof power_main_list / sizeof power_main_list[0];
gui_widget *const power_result_list[] = {
    POWER_HEAD(keys), &result_p.head, &slot_a[0].head, &slot_a[1].head,
    &result_rows[0][0].head, &result_rows[0][1].head, &result_rows[0][2].head,
    &result_rows[1][0].head, &result_rows[1][1].head, &result_rows[1][2].head, &pf_row[0].head,
    &pf_row[1].head, &warning.head, &arrows_bitmap.head, &debug.label.head};
const uint32_t POWER_RESULT_COUNT = sizeof power_result_list / sizeof power_result_list[0];
// Has neither the debug label nor the warning.
gui_widget *const power_network_list[] = {POWER_HEAD(keys), &network_list.head, &hint_bitmap.head};
const uint32_t POWER_NETWORK_COUNT = sizeof power_network_list / sizeof power_network_list[0];
gui_widget *const power_wave_list[] = {
    POWER_HEAD(wave_keys), &curves[0].head, &curves[1].head, &curves[2].head, &curves[3].head,
    &wave_lines[0].head, &wave_lines[1].head, &wave_lines[2].head, &wave_lines[3].head,
    &wave_lines[4].head, &wave_lines[5].head, &wave_lines[6].head, &wave_lines[7].head,
    &warning.head, &debug.label.head};
const uint32_t POWER_WAVE_COUNT = sizeof power_wave_list / sizeof power_wave_list[0];
#undef POWER_HEAD

}  // namespace korvex
