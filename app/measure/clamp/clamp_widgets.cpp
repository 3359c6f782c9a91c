// clamp_widgets.cpp - the widget lists and pictures of the clamp position's screens and the
// soft keys they share.
#include "measure/clamp/clamp.h"
#include "measure/measure_widgets.h"

namespace korvex {

// Pixel data defined elsewhere; each gui_image below pairs one of them with its width and height
// in pixels.
extern const nx_image_hdr clamp_pass_img_bits, clamp_fail_img_bits, clamp_unjudged_img_bits,
    clamp_plain_img_bits, clamp_key_alarm_on_img_bits, clamp_key_alarm_off_img_bits,
    clamp_arrows_img_bits, clamp_unit_ma_img_bits, clamp_unit_a_img_bits;

// The 32 by 32 pictures go on CLAMP_ICON; gui_set_icon() with nullptr clears it, and
// &clamp_unjudged marks a restarted reading.
const gui_image clamp_pass = {32, 32, "", &clamp_pass_img_bits};
const gui_image clamp_fail = {32, 32, "", &clamp_fail_img_bits};
const gui_image clamp_unjudged = {32, 32, "", &clamp_unjudged_img_bits};
// The 42 by 42 pictures are soft-key faces used by clamp_keys().
const gui_image clamp_plain = {42, 42, "", &clamp_plain_img_bits};
const gui_image clamp_key_alarm_on = {42, 42, "", &clamp_key_alarm_on_img_bits};
const gui_image clamp_key_alarm_off = {42, 42, "", &clamp_key_alarm_off_img_bits};
// Used only by the widgets in this file, hence static.
static const gui_image arrows = {32, 16, "", &clamp_arrows_img_bits};
static const gui_image unit_ma = {32, 16, "", &clamp_unit_ma_img_bits};
static const gui_image unit_a = {32, 16, "", &clamp_unit_a_img_bits};

// Shared by show_ratio() and the record view, which copy six bytes into it; the ratio label
// displays it with its full size of eight.
char clamp_ratio_buffer[8];

namespace {

constexpr int TEXT = FMT_TEXT_SIZE;

measure_keys keys;

// plug and verdict both read their picture through icon_holder. arrows_holder always points at the
// arrows picture.
const gui_image *icon_holder, *arrows_holder = &arrows;
// The plug icon of screen 51 carries the CLAMP_ICON id at (270, 178).
gui_icon plug = {{CLAMP_ICON, gui_widget_type::icon, 270, 178}, &icon_holder, 0, 0, nullptr, 0,
                 nullptr, nullptr, 0, nullptr};
gui_icon verdict = measure_verdict_icon(&icon_holder);
// The same arrows widget is on both the main and the result list, so hiding it on one screen uses
// one widget.
gui_icon arrows_icon = {{CLAMP_ARROWS, gui_widget_type::icon, 130, 196}, &arrows_holder, 0, 0,
                        nullptr, 0, nullptr, nullptr, 0, nullptr};
measure_debug debug;

// Screens 51 and 96: the three terminal voltages.
char value_text[3][TEXT];
// Each row has a value label and a unit label, both bound to buffers of FMT_TEXT_SIZE bytes.
char unit_text[3][TEXT];
// Rows are 56 pixels apart from y 30: rows 0, 1 and 2 sit at 30, 86 and 142.
constexpr int row_y(int i) { return 30 + 56 * i; }
// Row i gets a value label with id 210 + i at x 100 and a unit label with id 216 + i at x 225.
#define CLAMP_ROW(i)                                                                           \
    gui_label{{210 + i, gui_widget_type::label, 100, row_y(i)}, value_text[i], TEXT,           \
              "Arial_Digit_32", nullptr, 0},                                                   \
    gui_label{{216 + i, gui_widget_type::label, 225, row_y(i)}, unit_text[i], TEXT,            \
              "Arial_Unit_32", nullptr, 0}
gui_label rows[3][2] = {{CLAMP_ROW(0)}, {CLAMP_ROW(1)}, {CLAMP_ROW(2)}};
#undef CLAMP_ROW
// Arrays rather than literals so sizeof gives the buffer size including the terminating zero, for
// example 5 for "L-PE".
char t_lpe[] = "L-PE", t_ln[] = "L-N", t_npe[] = "N-PE", t_i[] = "I";
// Names sit at x 55, 10 pixels below their row's top.
#define CLAMP_NAME(id, i, text) \
    gui_label { {id, gui_widget_type::label, 55, row_y(i) + 10}, text, sizeof text, "Arial_6x12", nullptr, 0 }
gui_label names[] = {CLAMP_NAME(200, 0, t_lpe), CLAMP_NAME(201, 1, t_ln), CLAMP_NAME(202, 2, t_npe)};
// Reuses id 200 of names[0]; the two labels are never on the same list.
gui_label current_name = CLAMP_NAME(200, 1, t_i);
#undef CLAMP_NAME

// Screens 52 and 95: the current, bound to slot A, and the ratio.
gui_label current[2] = {
    {{CLAMP_TEXT_A, gui_widget_type::label, 100, row_y(1)}, clamp_slots[0].text, TEXT,
     "Arial_Digit_32", nullptr, 0},
    {{CLAMP_UNIT_A, gui_widget_type::label, 225, row_y(1)}, clamp_slots[0].unit, TEXT,
     "Arial_Unit_32", nullptr, 0}};
// Placed at y 150, just below the last value row at 142.
gui_label ratio = {{CLAMP_RATIO, gui_widget_type::label, 225, 150}, clamp_ratio_buffer,
                   sizeof clamp_ratio_buffer, "Terminal_6x8", nullptr, 0};

// Page 77.
const char *const enable_texts[] = {" off", " on "};
const gui_text_items enable_items = {2, enable_texts};
gui_text_list enable_list = {{107, gui_widget_type::text_list, 80, 60}, &enable_items, 4,
                             &clamp_alarm_choice, "Liberation_Mono_8x16"};
// Radio choice 0 shows mA and choice 1 shows A, bound to clamp_unit_choice.
const gui_image *const unit_images[] = {&unit_ma, &unit_a};
const gui_radio_items unit_items = {2, unit_images, nullptr};
gui_radio_list unit_list = {{108, gui_widget_type::radio_list, 200, 100}, &unit_items,
                            &clamp_unit_choice};
gui_edit_field alarm_edit = {{101, gui_widget_type::edit, 80, 104}, 1, 5, 0, clamp_alarm_text,
                             sizeof clamp_alarm_text, "Liberation_Mono_8x16"};

}  // namespace

// Keys 1 and 2 show the blank face; the alarm key shows on or off. The context is not used.
void clamp_keys(gui_ctx *, bool alarm_on) {
    gui_set_softkey(1, &clamp_plain, "");
    gui_set_softkey(2, &clamp_plain, "");
    // Callers pass the alarm state from the live limit_enable2 bit on 51 and 52, and from the
    // record's limit_on in the views.
    gui_set_softkey(CLAMP_KEY_ALARM, alarm_on ? &clamp_key_alarm_on : &clamp_key_alarm_off, "");
}

// Counts below are taken with sizeof, so adding or removing a widget here keeps each count right.
gui_widget *const clamp_main_list[] = {
    MEASURE_HEAD(keys), &plug.head, &names[0].head, &rows[0][0].head, &rows[0][1].head,
    &names[1].head, &rows[1][0].head, &rows[1][1].head, &names[2].head, &rows[2][0].head,
    &rows[2][1].head, &arrows_icon.head, &debug.label.head};
const uint32_t CLAMP_MAIN_COUNT = sizeof clamp_main_list / sizeof clamp_main_list[0];
gui_widget *const clamp_result_list[] = {
    MEASURE_HEAD(keys), &verdict.head, &current_name.head, &current[0].head, &current[1].head,
    &ratio.head, &arrows_icon.head, &debug.label.head};
const uint32_t CLAMP_RESULT_COUNT = sizeof clamp_result_list / sizeof clamp_result_list[0];
gui_widget *const clamp_alarm_list[] = {MEASURE_HEAD(keys), &enable_list.head, &alarm_edit.head,
                                        &unit_list.head};
const uint32_t CLAMP_ALARM_COUNT = sizeof clamp_alarm_list / sizeof clamp_alarm_list[0];

}  // namespace korvex
