// insul_widgets.cpp - the widget lists and pictures of the insulation position's screens.
//
// Screens 11 and 98 share one list, 14 and 99 the other; the pages share the soft keys, the
// slot labels (210 + i, 216 + i), the icons and the debug text. The gauge's marker (132) is
// moved along the scale to the alarm threshold (insul_place_marker).
#include "measure/insul/insul.h"

namespace korvex {

// Pixel data for each picture, referenced by the gui_image headers below.
extern const nx_image_hdr insul_pass_img_bits, insul_fail_img_bits, insul_unjudged_img_bits,
    insul_present_img_bits, insul_blank_img_bits, insul_key_voltage_img_bits,
    insul_key_alarm_on_img_bits, insul_key_alarm_off_img_bits, insul_key_blank_img_bits,
    insul_arrows_img_bits, insul_scale_img_bits, insul_scale_labels_img_bits,
    insul_marker_img_bits, insul_plug0_img_bits, insul_plug1_img_bits, insul_plug2_img_bits,
    insul_plug3_img_bits, insul_unit_kohm_img_bits, insul_unit_mohm_img_bits;

// Each picture is given as width, height, an empty name and its pixel data.
const gui_image insul_pass = {32, 32, "", &insul_pass_img_bits};
const gui_image insul_fail = {32, 32, "", &insul_fail_img_bits};
const gui_image insul_unjudged = {32, 32, "", &insul_unjudged_img_bits};
const gui_image insul_present = {24, 24, "", &insul_present_img_bits};
const gui_image insul_blank = {24, 24, "", &insul_blank_img_bits};
const gui_image insul_key_voltage = {42, 42, "", &insul_key_voltage_img_bits};
const gui_image insul_key_alarm_on = {42, 42, "", &insul_key_alarm_on_img_bits};
const gui_image insul_key_alarm_off = {42, 42, "", &insul_key_alarm_off_img_bits};
const gui_image insul_key_blank = {42, 42, "", &insul_key_blank_img_bits};
const gui_image insul_arrows = {30, 16, "", &insul_arrows_img_bits};
static const gui_image scale = {208, 8, "", &insul_scale_img_bits};
static const gui_image scale_labels = {232, 10, "", &insul_scale_labels_img_bits};
static const gui_image marker_image = {16, 16, "", &insul_marker_img_bits};
static const gui_image plug0 = {60, 40, "", &insul_plug0_img_bits};
static const gui_image plug1 = {60, 40, "", &insul_plug1_img_bits};
static const gui_image plug2 = {60, 40, "", &insul_plug2_img_bits};
static const gui_image plug3 = {60, 40, "", &insul_plug3_img_bits};
// The four plug pictures, exported by index 0 to 3.
const gui_image *const insul_plug_pictures[4] = {&plug0, &plug1, &plug2, &plug3};
static const gui_image unit_kohm = {32, 16, "", &insul_unit_kohm_img_bits};
static const gui_image unit_mohm = {32, 16, "", &insul_unit_mohm_img_bits};

// The marker's position on the scale; it starts at the gauge origin and is moved by
// insul_place_marker.
int32_t insul_marker_x = INSUL_GAUGE_X;

namespace {

// FMT_TEXT_SIZE sizes every slot's value and unit buffer.
constexpr int TEXT = FMT_TEXT_SIZE;
constexpr int32_t MARKER_Y = 60;

measure_keys keys;

// Holders the icon widgets draw through. plug and verdict share icon_holder and the INSUL_ICON id,
// with plug on the main list and verdict on the result list. press_holder starts on the press-test
// picture.
const gui_image *icon_holder, *present_holder, *press_holder = &insul_press_test,
                                                *arrows_holder;
gui_icon plug = {{INSUL_ICON, gui_widget_type::icon, 255, 178}, &icon_holder, 0, 0, nullptr, 0,
                 nullptr, nullptr, 0, nullptr};
gui_icon verdict = {{INSUL_ICON, gui_widget_type::icon, 270, 90}, &icon_holder, 0, 0, nullptr, 0,
                    nullptr, nullptr, 0, nullptr};
gui_icon present = {{INSUL_PRESENT, gui_widget_type::icon, 225, 186}, &present_holder, 0, 0,
                    nullptr, 0, nullptr, nullptr, 0, nullptr};
gui_icon press = {{INSUL_PRESS_TEST, gui_widget_type::icon, 73, 183}, &press_holder, 0, 0,
                  nullptr, 0, nullptr, nullptr, 0, nullptr};
gui_icon arrows = {{INSUL_ARROWS, gui_widget_type::icon, 285, 150}, &arrows_holder, 0, 0,
                   nullptr, 0, nullptr, nullptr, 0, nullptr};
gui_bitmap scale_bitmap = {{INSUL_SCALE, gui_widget_type::bitmap, 73, 48}, &scale, nullptr, 0,
                           nullptr};
gui_bitmap labels_bitmap = {{INSUL_PRESS_TEST, gui_widget_type::bitmap, 62, 76}, &scale_labels,
                            nullptr, 0, nullptr};
// The gauge draws from insul_gauge, which the screens set from insul_gauge_position before each
// repaint.
gui_gauge gauge = {{INSUL_GAUGE, gui_widget_type::gauge, 73, 30}, &insul_gauge};
// The marker starts 8 pixels left of the gauge origin, half its 16-pixel width, so its tip sits on
// the position.
gui_bitmap marker = {{INSUL_MARKER, gui_widget_type::bitmap, INSUL_GAUGE_X - 8, MARKER_Y},
                     &marker_image, nullptr, 0, nullptr};
measure_debug debug;

// Both slot tables share these buffers, so a text written for slot i appears on whichever of
// screen 11 or page 14 is shown.
char value_text[INSUL_SLOTS][TEXT];
char unit_text[INSUL_SLOTS][TEXT];
// Screen 11: the large voltage at the top, three rows; page 14: the resistance under the
// gauge, the voltage and the elapsed time in rows.
gui_label main_slots[INSUL_SLOTS][2] = {
    {{{210, gui_widget_type::label, 100, 28}, value_text[0], TEXT, "Arial_Digit_32", nullptr, 0},
     {{216, gui_widget_type::label, 225, 28}, unit_text[0], TEXT, "Arial_Unit_32", nullptr, 0}},
    {{{211, gui_widget_type::label, 100, 76}, value_text[1], TEXT, "Arial_Digit_32", nullptr, 0},
     {{217, gui_widget_type::label, 225, 76}, unit_text[1], TEXT, "Arial_Unit_32", nullptr, 0}},
    {{{212, gui_widget_type::label, 100, 110}, value_text[2], TEXT, "Arial_Digit_32", nullptr, 0},
     {{218, gui_widget_type::label, 225, 110}, unit_text[2], TEXT, "Arial_Unit_32", nullptr, 0}},
    {{{213, gui_widget_type::label, 100, 144}, value_text[3], TEXT, "Arial_Digit_32", nullptr, 0},
     {{219, gui_widget_type::label, 225, 144}, unit_text[3], TEXT, "Arial_Unit_32", nullptr, 0}}};
// Page 14's three slots: the resistance in the large font, then the voltage and the elapsed time
// in a 16-pixel monospace font.
gui_label result_slots[3][2] = {
    {{{210, gui_widget_type::label, 90, 90}, value_text[0], TEXT, "Arial_Digit_32", nullptr, 0},
     {{216, gui_widget_type::label, 215, 90}, unit_text[0], TEXT, "Arial_Unit_32", nullptr, 0}},
    {{{211, gui_widget_type::label, 90, 128}, value_text[1], TEXT, "Liberation_Mono_16", nullptr, 0},
     {{217, gui_widget_type::label, 160, 128}, unit_text[1], TEXT, "Liberation_Mono_16", nullptr, 0}},
    {{{212, gui_widget_type::label, 90, 150}, value_text[2], TEXT, "Liberation_Mono_16", nullptr, 0},
     {{218, gui_widget_type::label, 160, 150}, unit_text[2], TEXT, "Liberation_Mono_16", nullptr, 0}}};
// Label names; each buffer size given below includes the terminating null.
char name_u[] = "U", name_mohm[] = "M~", name_lpe[] = "L-PE", name_ln[] = "L-N", name_npe[] = "N-PE";
gui_label names[] = {
    // "M~" (51 pixels wide) ends left of the large value's box at x 100; "U" sits above its
    // "M", clear of the ohm sign and of soft key 1's caption.
    {{200, gui_widget_type::label, 48, 22}, name_u, sizeof name_u, "Arial_6x12", nullptr, 0},
    {{206, gui_widget_type::label, 48, 38}, name_mohm, sizeof name_mohm, "Arial_Unit_32", nullptr, 0},
    {{201, gui_widget_type::label, 55, 86}, name_lpe, sizeof name_lpe, "Arial_6x12", nullptr, 0},
    {{202, gui_widget_type::label, 55, 120}, name_ln, sizeof name_ln, "Arial_6x12", nullptr, 0},
    {{203, gui_widget_type::label, 55, 154}, name_npe, sizeof name_npe, "Arial_6x12", nullptr, 0}};

// Page 12: the test voltage, the alarm choice, the unit and the threshold; page 13: the list
// of test voltages.
char voltage_text[8];
gui_label voltage_label = {{210, gui_widget_type::label, 80, 30}, voltage_text, sizeof voltage_text,
                           "Liberation_Mono_8x16", nullptr, 0};
// Alarm on/off list bound to insul_choice: 0 is off, 1 is on.
const char *const enable_texts[] = {" off", " on "};
const gui_text_items enable_items = {2, enable_texts};
gui_text_list enable_list = {{107, gui_widget_type::text_list, 80, 60}, &enable_items, 4,
                             &insul_choice, "Liberation_Mono_8x16"};
// Unit radio bound to insul_unit_choice: index 0 is the kohm picture, 1 the Mohm picture, matching
// write_text's choice.
const gui_image *const unit_images[] = {&unit_kohm, &unit_mohm};
const gui_radio_items unit_items = {2, unit_images, nullptr};
gui_radio_list unit_list = {{108, gui_widget_type::radio_list, 200, 100}, &unit_items,
                            &insul_unit_choice};
// Edit field over insul_limit_text, the six-character threshold text of page 12.
gui_edit_field limit_edit = {{101, gui_widget_type::edit, 80, 104}, 1, 6, 0, insul_limit_text,
                             sizeof insul_limit_text, "Liberation_Mono_8x16"};
// Test-voltage list for page 13. It shares id 107 and insul_choice with the alarm list, so the
// chosen index becomes iv_vtest on OK.
const char *const voltage_texts[] = {"1000 V", " 500 V", " 250 V", " 100 V", "  50 V"};
const gui_text_items voltage_items = {5, voltage_texts};
gui_text_list voltage_list = {{107, gui_widget_type::text_list, 120, 60}, &voltage_items, 6,
                              &insul_choice, "Liberation_Mono_8x16"};

}  // namespace

void insul_place_marker(float limit) {
    // The limit is clamped to 1e4 to 1e9 before positioning. Example: 5e3 is placed at 1e4, 2e9 at
    // 1e9, and 0 also at 1e4.
    float r = limit < 1e4f ? 1e4f : limit > 1e9f ? 1e9f : limit;
    insul_marker_x = INSUL_GAUGE_X + insul_gauge_position(r);
    marker.head.x = insul_marker_x - 8;  // the marker's tip sits on the position
}

// Widget list of screen 11 and view 98; the count is derived from the array size, so adding a
// widget keeps it right.
gui_widget *const insul_main_list[] = {
    MEASURE_HEAD(keys), &plug.head, &present.head, &names[0].head, &names[1].head,
    &main_slots[0][0].head, &main_slots[0][1].head, &names[2].head, &main_slots[1][0].head,
    &main_slots[1][1].head, &names[3].head, &main_slots[2][0].head, &main_slots[2][1].head,
    &names[4].head, &main_slots[3][0].head, &main_slots[3][1].head, &press.head, &arrows.head,
    &debug.label.head};
const uint32_t INSUL_MAIN_COUNT = sizeof insul_main_list / sizeof insul_main_list[0];
// Widget list of page 14 and view 99, with the verdict icon, the gauge, the scale and the marker.
gui_widget *const insul_result_list[] = {
    MEASURE_HEAD(keys), &verdict.head, &present.head, &gauge.head, &scale_bitmap.head, &marker.head,
    &result_slots[0][0].head, &result_slots[0][1].head, &result_slots[1][0].head,
    &result_slots[1][1].head, &result_slots[2][0].head, &result_slots[2][1].head, &press.head,
    &labels_bitmap.head, &arrows.head, &debug.label.head};
const uint32_t INSUL_RESULT_COUNT = sizeof insul_result_list / sizeof insul_result_list[0];
// Widget list of the alarm page 12: the voltage label, the on/off list, the threshold editor and
// the unit radio.
gui_widget *const insul_alarm_list[] = {MEASURE_HEAD(keys), &voltage_label.head, &enable_list.head,
                                        &limit_edit.head, &unit_list.head};
const uint32_t INSUL_ALARM_COUNT = sizeof insul_alarm_list / sizeof insul_alarm_list[0];
// Widget list of the test-voltage page 13, with only the voltage list.
gui_widget *const insul_voltage_list[] = {MEASURE_HEAD(keys), &voltage_list.head};
const uint32_t INSUL_VOLTAGE_COUNT = sizeof insul_voltage_list / sizeof insul_voltage_list[0];

}  // namespace korvex
