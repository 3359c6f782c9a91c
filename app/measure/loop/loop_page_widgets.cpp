// loop_page_widgets.cpp - the widget lists of the loop position's settings, lead and limit
// pages and of the earth-by-loop record views.
//
// The pages share their soft keys (the left column) and the status areas. The value and unit
// labels of the earth-by-loop views are bound to the texts of the display values (loop_rows,
// loop_judge.h), so a values function that formats a row has put it on the screen; the loop
// record views 113 to 119 use the lists of the result and main screens (loop_widgets.cpp).
#include "measure/loop/loop_earth_result.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_screens.h"
#include "measure/measure_widgets.h"
#include "mgr/mgr_mains.h"

namespace korvex {

// Pixel data defined elsewhere; each gui_image below wraps one of these with its width and height
// in pixels.
extern const nx_image_hdr key_alarm_on_bits, key_alarm_off_bits, key_fuse_a_bits, key_fuse_ka_bits,
    icon_ohm_bits, icon_kohm_bits, lead_instructions_bits, lead_hint_test_bits, lead_hint_ok_bits,
    item_current_6_bits, item_current_9_bits, item_current_12_bits, item_current_trip_bits,
    item_no_limit_bits, item_z_bits, item_ik_bits, item_isc_bits, item_a_bits, item_ka_bits,
    settings_menu_bits, icon_none_bits;
// These ten pictures sit outside the unnamed namespace because loop_pages.h declares them extern,
// so other files of the loop position use them.
const gui_image key_alarm_on = {42, 42, "", &key_alarm_on_bits};
const gui_image key_alarm_off = {42, 42, "", &key_alarm_off_bits};
const gui_image key_fuse_a = {42, 42, "", &key_fuse_a_bits};
const gui_image key_fuse_ka = {42, 42, "", &key_fuse_ka_bits};
const gui_image icon_ohm = {24, 24, "", &icon_ohm_bits};
const gui_image icon_kohm = {24, 24, "", &icon_kohm_bits};
const gui_image lead_instructions = {200, 40, "", &lead_instructions_bits};
const gui_image lead_hint_test = {40, 20, "", &lead_hint_test_bits};
const gui_image lead_hint_ok = {40, 20, "", &lead_hint_ok_bits};
// A blank 32 x 32 picture to put in a holder when an icon should show nothing.
const gui_image icon_none = {32, 32, "", &icon_none_bits};

namespace {

// These list items are used only by the lists of this file.
const gui_image item_current_6 = {60, 24, "", &item_current_6_bits};
const gui_image item_current_9 = {60, 24, "", &item_current_9_bits};
const gui_image item_current_12 = {60, 24, "", &item_current_12_bits};
const gui_image item_current_trip = {60, 24, "", &item_current_trip_bits};
const gui_image item_no_limit = {40, 24, "", &item_no_limit_bits};
const gui_image item_z = {40, 24, "", &item_z_bits};
const gui_image item_ik = {40, 24, "", &item_ik_bits};
const gui_image item_isc = {40, 24, "", &item_isc_bits};
const gui_image item_a = {40, 24, "", &item_a_bits};
const gui_image item_ka = {40, 24, "", &item_ka_bits};
// The settings menu's picture, shown by page 24 through the bitmap widget menu.
const gui_image settings_menu = {220, 130, "", &settings_menu_bits};

// Buffer length given to the lead and display-value value and unit labels.
constexpr int TEXT = 16;

// Soft keys 1-4 of the settings, lead and limit pages.
measure_keys keys;
// hint_low and hint_high show the same hint_ok picture under the same id 130 at two positions.
// hint_low is used on pages 22, 27 and 79, and hint_high on pages 74 and 26, where the list sits
// lower.
gui_bitmap hint_low = {{PAGE_HINT, gui_widget_type::bitmap, 210, 160}, &hint_ok, nullptr, 0, nullptr};
gui_bitmap hint_high = {{PAGE_HINT, gui_widget_type::bitmap, 195, 130}, &hint_ok, nullptr, 0, nullptr};

// Page 24: the menu's picture beside the soft keys.
gui_bitmap menu = {{PAGE_HINT, gui_widget_type::bitmap, 48, 21}, &settings_menu, nullptr, 0, nullptr};

// Page 22: 6, 9, 12 mA and the tripping test.
const gui_image *const current_items[] = {&item_current_6, &item_current_9, &item_current_12,
                                          &item_current_trip};
// The count of 4 must match current_items, or the list reads past it or hides entries.
gui_image_items current_list_items = {4, current_items};
// The chosen index goes to loop_page_choice. The smoothing list below writes the same variable at
// the same place, so each settings page starts from whatever value the settings code leaves there.
gui_icon_list current_list = {{PAGE_LIST, gui_widget_type::icon_list, 110, 50},
                              &current_list_items, &loop_page_choice};

// Page 74: smoothing off and on.
const gui_image *const smoothing_items[] = {&key_smooth_off, &key_smooth_on};
// Index 0 is smoothing off and 1 is on, in the order of smoothing_items.
gui_image_items smoothing_list_items = {2, smoothing_items};
gui_icon_list smoothing_list = {{PAGE_LIST, gui_widget_type::icon_list, 110, 50},
                                &smoothing_list_items, &loop_page_choice};

// Page 26: the measured voltage and the mains range's two nominal ones.
const gui_image *network_items[UNOM_CHOICES];
// The entries are null (namespace-scope zero initialisation) until loop_network_bind_items copies
// the icons in, so page 26 must not be drawn before that call.
gui_image_items network_list_items = {UNOM_CHOICES, network_items};
// This list selects into unom_edit_choice, not loop_page_choice, and sits 10 pixels lower than the
// other settings lists.
gui_icon_list network_list = {{PAGE_LIST, gui_widget_type::icon_list, 110, 60},
                              &network_list_items, &unom_edit_choice};

// Page 23: the instruction, the step picture, the stopwatch and the three leads.
const gui_image *step_holder = &lead_hint_test, *progress_holder;
// The fixed instruction picture of page 23.
gui_bitmap instructions = {{PAGE_HINT, gui_widget_type::bitmap, 60, 24}, &lead_instructions,
                           nullptr, 0, nullptr};
// Passed to the step icon by address together with 500, so the toolkit reads whatever value is
// stored here.
int32_t step_phase = 1;
// The step icon draws whatever step_holder points at, starting with lead_hint_test. The lead code
// changes the picture by repointing the holder, without rebuilding the widget.
gui_icon step = {{LEAD_STEP, gui_widget_type::icon, 250, 180}, &step_holder, 0, 0, nullptr, 0,
                 nullptr, &step_phase, 500, nullptr};
// progress_holder starts null, so the stopwatch (widget 183, LEAD_PROGRESS) has no picture until
// loop_lead_progress sets one.
gui_icon progress = {{LEAD_PROGRESS, gui_widget_type::icon, 250, 120}, &progress_holder, 0, 0,
                      nullptr, 0, nullptr, nullptr, 0, nullptr};
// Row 0 is the E lead, row 1 N and row 2 L. Each name fits the label length of 8 given below.
char lead_name[3][8] = {"R\x7f" "E:", "R\x7f" "N:", "R\x7f" "L:"};
// Written by the lead page. Row i's value and unit labels have ids LEAD_VALUE_FIRST + i and
// LEAD_UNIT_FIRST + i.
char lead_value[3][TEXT], lead_unit[3][TEXT];
// Rows are 34 pixels apart: 80, 114, 148.
constexpr int lead_y(int i) { return 80 + 34 * i; }
// Each row holds a name label (id 200 + i) drawn 8 pixels below the row's top, a value (210 + i)
// at x 110 and a unit (216 + i) at x 205.
gui_label lead_rows[3][3] = {
    {{{200, gui_widget_type::label, 60, lead_y(0) + 8}, lead_name[0], 8, "Liberation_Mono_16", nullptr, 0},
     {{210, gui_widget_type::label, 110, lead_y(0)}, lead_value[0], TEXT, "Arial_Digit_32", nullptr, 0},
     {{216, gui_widget_type::label, 205, lead_y(0)}, lead_unit[0], TEXT, "Arial_Unit_32", nullptr, 0}},
    {{{201, gui_widget_type::label, 60, lead_y(1) + 8}, lead_name[1], 8, "Liberation_Mono_16", nullptr, 0},
     {{211, gui_widget_type::label, 110, lead_y(1)}, lead_value[1], TEXT, "Arial_Digit_32", nullptr, 0},
     {{217, gui_widget_type::label, 205, lead_y(1)}, lead_unit[1], TEXT, "Arial_Unit_32", nullptr, 0}},
    {{{202, gui_widget_type::label, 60, lead_y(2) + 8}, lead_name[2], 8, "Liberation_Mono_16", nullptr, 0},
     {{212, gui_widget_type::label, 110, lead_y(2)}, lead_value[2], TEXT, "Arial_Digit_32", nullptr, 0},
     {{218, gui_widget_type::label, 205, lead_y(2)}, lead_unit[2], TEXT, "Arial_Unit_32", nullptr, 0}}};

// Pages 27 and 79: the mode list, the unit choices, the value and its ohm sign.
const gui_image *const loop_mode_items[] = {&item_no_limit, &item_z, &item_ik, &item_isc};
// The counts limit how much of loop_mode_items a list shows. Page 27 gets the first three
// pictures, and the protective-device variant also gets item_isc.
gui_image_items loop_modes = {3, loop_mode_items};
gui_image_items loop_modes_device = {4, loop_mode_items};
// The earth-by-loop limit list shows the same first three pictures as page 27.
gui_image_items earth_modes = {3, loop_mode_items};
// Index 0 is A or ohm and index 1 is kA or kilo-ohm, matching limit_page::unit.
const gui_image *const amp_items[] = {&item_a, &item_ka};
const gui_image *const ohm_items[] = {&icon_ohm, &icon_kohm};
gui_radio_items amp_choices = {2, amp_items, nullptr};
gui_radio_items ohm_choices = {2, ohm_items, nullptr};
// Both ohm icons draw through this single holder, so repointing it (for example to icon_kohm)
// changes whichever of the two is shown.
const gui_image *ohm_holder = &icon_ohm;

// y of the limit widgets: ROW_LOW on the base layout of page 27 and on page 79, and ROW_HIGH, 40
// pixels higher, on the protective-device layout.
constexpr int ROW_LOW = 85, ROW_HIGH = 45;
// All limit lists, unit choices and edit fields write into the one limit_page_state, so switching
// between layouts or pages keeps mode, unit and text.
gui_icon_list limit_list = {{PAGE_LIST, gui_widget_type::icon_list, 100, ROW_LOW}, &loop_modes,
                            &limit_page_state.mode};
gui_radio_list limit_unit = {{PAGE_UNIT_CHOICE, gui_widget_type::radio_list, 185, ROW_LOW},
                             &amp_choices, &limit_page_state.unit};
// The edit field edits limit_page_state.text in place (6 characters in an 8-byte buffer), the same
// text that limit_format writes.
gui_edit_field limit_edit = {{PAGE_EDIT, gui_widget_type::edit, 240, ROW_LOW}, 1,
                             LIMIT_TEXT_LENGTH, 0, limit_page_state.text,
                             sizeof limit_page_state.text, "Liberation_Mono_8x16"};
// Both ohm icons appear in both page-27 lists. loop_limit_show_widgets decides which one is
// visible: 131 beside the high edit field, 132 beside the low one.
gui_icon ohm_high = {{PAGE_OHM_HIGH, gui_widget_type::icon, 200, ROW_HIGH}, &ohm_holder, 0, 0,
                     nullptr, 0, nullptr, nullptr, 0, nullptr};
gui_icon ohm_low = {{PAGE_OHM_LOW, gui_widget_type::icon, 200, ROW_LOW}, &ohm_holder, 0, 0,
                    nullptr, 0, nullptr, nullptr, 0, nullptr};
// A copy of limit_list, limit_unit and limit_edit at ROW_HIGH, with the four-mode list. The ids
// stay the same, so the limit code handles either layout alike.
gui_icon_list device_limit_list = {{PAGE_LIST, gui_widget_type::icon_list, 100, ROW_HIGH},
                                   &loop_modes_device, &limit_page_state.mode};
gui_radio_list device_limit_unit = {{PAGE_UNIT_CHOICE, gui_widget_type::radio_list, 185, ROW_HIGH},
                                    &amp_choices, &limit_page_state.unit};
gui_edit_field device_limit_edit = {{PAGE_EDIT, gui_widget_type::edit, 240, ROW_HIGH}, 1,
                                    LIMIT_TEXT_LENGTH, 0, limit_page_state.text,
                                    sizeof limit_page_state.text, "Liberation_Mono_8x16"};
// Three modes, selecting into the same mode field as page 27.
gui_icon_list earth_list = {{PAGE_LIST, gui_widget_type::icon_list, 100, ROW_LOW}, &earth_modes,
                            &limit_page_state.mode};
// Id 108 at the same place as limit_unit (109). Both are in page 79's list and both write
// limit_page_state.unit, so either widget reflects the one stored choice.
gui_radio_list earth_ohm = {{PAGE_OHM_CHOICE, gui_widget_type::radio_list, 185, ROW_LOW},
                            &ohm_choices, &limit_page_state.unit};

// ---- the earth-by-loop record views
// Soft keys 1, 2 and 4; 3 is the tools picture (a soft key of its own on view 126).
const gui_image *view_key_holder[4];
// Caption buffers of 8 characters each, filled by the view code.
char view_key_caption[4][8];
// Keys 1 to 4 are stacked 52 pixels apart (y 21, 73, 125, 177), each with its picture 12 pixels
// above the key's y.
gui_softkey view_keys[4] = {
    {{1, gui_widget_type::softkey, 3, 21}, view_key_caption[0], 8, &view_key_holder[0], 3, 9, "Terminal_6x8"},
    {{2, gui_widget_type::softkey, 3, 73}, view_key_caption[1], 8, &view_key_holder[1], 3, 61, "Terminal_6x8"},
    {{3, gui_widget_type::softkey, 3, 125}, view_key_caption[2], 8, &view_key_holder[2], 3, 113, "Terminal_6x8"},
    {{4, gui_widget_type::softkey, 3, 177}, view_key_caption[3], 8, &view_key_holder[3], 3, 165, "Terminal_6x8"}};
// Takes key 3's id and place on every view except 126, whose list uses view_keys[2] instead.
gui_softkey_image view_tools = {{3, gui_widget_type::softkey_image, 3, 125}, &key_tools};
// Both holders start null until the view code sets a picture.
const gui_image *view_plug_holder, *view_verdict_holder;
gui_icon view_plug = {{LOOP_WIDGET_PLUG, gui_widget_type::icon, 280, 22}, &view_plug_holder, 0, 0,
                      nullptr, 0, nullptr, nullptr, 0, nullptr};
// Two verdict widgets share one id and one holder and differ only in y. Views 102, 107 and 103 use
// y 160, and views 118, 121 and 126 use y 148.
gui_icon verdict_160 = {{LOOP_WIDGET_VERDICT, gui_widget_type::icon, 245, 160},
                        &view_verdict_holder, 0, 0, nullptr, 0, nullptr, nullptr, 0, nullptr};
gui_icon verdict_148 = {{LOOP_WIDGET_VERDICT, gui_widget_type::icon, 245, 148},
                        &view_verdict_holder, 0, 0, nullptr, 0, nullptr, nullptr, 0, nullptr};
// The page arrows appear with id 130 at x 130 on views 102, 118 and 126, with id 131 on 107 and
// 103, and with id 130 at x 245 on view 121.
gui_bitmap arrows_130 = {{130, gui_widget_type::bitmap, 130, 196}, &page_arrows, nullptr, 0, nullptr};
gui_bitmap arrows_131 = {{131, gui_widget_type::bitmap, 130, 196}, &page_arrows, nullptr, 0, nullptr};
gui_bitmap arrows_sel = {{130, gui_widget_type::bitmap, 245, 196}, &page_arrows, nullptr, 0, nullptr};
// The debug label's text buffer, sized by SEQ_DEBUG_TEXT_SIZE and shown at the top left of each
// view.
char view_debug_text[SEQ_DEBUG_TEXT_SIZE];
gui_label view_debug = {{MGR_DEBUG_WIDGET, gui_widget_type::label, 51, 21}, view_debug_text,
                        sizeof view_debug_text, "Arial_6x12", nullptr, 0};

// Fixed names of the rows (the labels own no text that changes).
char t_I[] = "I", t_K[] = "K", t_U[] = "U", t_FK[] = "FK", t_R[] = "R", t_A[] = "A",
     t_Asel[] = "Asel", t_Z[] = "Z", t_S[] = "S", t_Isel[] = "Isel", t_Za[] = "Za",
     t_Ra[] = "Ra", t_La[] = "La", t_Rs[] = "Rs", t_Ls[] = "Ls", t_Zs[] = "Zs";

// A row name in the large unit font. Like the other name helpers it uses a label length of 8, and
// the name strings are short enough for it.
constexpr gui_label name_large(int32_t id, int x, int y, char *t) {
    return {{id, gui_widget_type::label, x, y}, t, 8, "Arial_Unit_32", nullptr, 0};
}
// A subscript name, drawn about 13 pixels below and to the right of its large name in the lists
// below.
constexpr gui_label name_sub(int32_t id, int x, int y, char *t) {
    return {{id, gui_widget_type::label, x, y}, t, 8, "Liberation_Mono_16", nullptr, 0};
}
// A small name for the secondary rows, in the same font as value_small and unit_small.
constexpr gui_label name_small(int32_t id, int x, int y, char *t) {
    return {{id, gui_widget_type::label, x, y}, t, 8, "Arial_6x12", nullptr, 0};
}
// The value and unit labels of display value v, large or small.
constexpr gui_label value_large(int32_t id, int x, int y, int v) {
    // The label points into loop_rows[v].text itself. A display value bound in several lists, such
    // as V1 in views 121, 107, 103 and 126, shows on whichever of them is open once it is
    // formatted.
    return {{id, gui_widget_type::label, x, y}, loop_rows[v].text, TEXT, "Arial_Digit_32", nullptr, 0};
}
constexpr gui_label unit_large(int32_t id, int x, int y, int v) {
    // Same binding for the unit text, so value and unit of one display value are always formatted
    // together.
    return {{id, gui_widget_type::label, x, y}, loop_rows[v].unit, TEXT, "Arial_Unit_32", nullptr, 0};
}
constexpr gui_label value_small(int32_t id, int x, int y, int v) {
    return {{id, gui_widget_type::label, x, y}, loop_rows[v].text, TEXT, "Arial_6x12", nullptr, 0};
}
// In the lists below, each row's unit id is its value id plus 6, as on the lead page.
constexpr gui_label unit_small(int32_t id, int x, int y, int v) {
    return {{id, gui_widget_type::label, x, y}, loop_rows[v].unit, TEXT, "Arial_6x12", nullptr, 0};
}

// Short names for the earth display-value indices, used only in the row tables.
constexpr int V1 = EARTH_V1, V2 = EARTH_V2, V3 = EARTH_V3, V4 = EARTH_V4, V5 = EARTH_V5;

// The fault-voltage list (view 102): Ik [V5] above UFk [V4].
gui_label ufk_rows[] = {
    name_large(201, 73, 76, t_I), name_sub(207, 94, 89, t_K), value_large(211, 130, 76, V5),
    unit_large(217, 230, 76, V5), name_large(200, 73, 132, t_U), name_sub(206, 94, 145, t_FK),
    value_large(210, 130, 132, V4), unit_large(216, 230, 132, V4)};
// The earth-resistance list (view 118): RA [V2].
gui_label ra_rows[] = {name_large(200, 61, 76, t_R), name_sub(206, 82, 89, t_A),
                       value_large(210, 118, 76, V2), unit_large(216, 218, 76, V2)};
// The selective list (view 121): RAsel [V1], then Isel, Za, Ra, La small.
gui_label sel_rows[] = {
    name_large(200, 61, 66, t_R), name_sub(206, 82, 79, t_Asel), value_large(210, 118, 66, V1),
    unit_large(216, 218, 66, V1),
    name_small(204, 61, 110, t_Isel), value_small(214, 105, 110, V5), unit_small(220, 177, 110, V5),
    name_small(201, 61, 138, t_Za), value_small(211, 105, 138, V2), unit_small(217, 177, 138, V2),
    name_small(202, 61, 166, t_Ra), value_small(212, 105, 166, V3), unit_small(218, 177, 166, V3),
    name_small(203, 61, 194, t_La), value_small(213, 105, 194, V4), unit_small(219, 177, 194, V4)};
// The ZA list (view 107) and its twin the Zs list (view 103).
gui_label za_rows[] = {
    name_large(200, 61, 76, t_Z), name_sub(206, 82, 89, t_A), value_large(210, 118, 76, V1),
    unit_large(216, 218, 76, V1),
    name_small(201, 61, 120, t_Ra), value_small(211, 97, 120, V2), unit_small(217, 169, 120, V2),
    name_small(202, 61, 148, t_La), value_small(212, 97, 148, V3), unit_small(218, 169, 148, V3)};
// Same ids and positions as za_rows and bound to the same V1 to V3; only the names (S, Rs, Ls in
// place of A, Ra, La) differ.
gui_label zs_rows[] = {
    name_large(200, 61, 76, t_Z), name_sub(206, 82, 89, t_S), value_large(210, 118, 76, V1),
    unit_large(216, 218, 76, V1),
    name_small(201, 61, 120, t_Rs), value_small(211, 97, 120, V2), unit_small(217, 169, 120, V2),
    name_small(202, 61, 148, t_Ls), value_small(212, 97, 148, V3), unit_small(218, 169, 148, V3)};
// The selective loop list (view 126): Ik [V4] large, Zs, Rs, Ls small.
gui_label sel_zs_rows[] = {
    name_large(200, 61, 76, t_I), name_sub(206, 82, 89, t_K), value_large(213, 118, 76, V4),
    unit_large(219, 218, 76, V4),
    name_small(203, 61, 120, t_Zs), value_small(210, 97, 120, V1), unit_small(216, 169, 120, V1),
    name_small(201, 61, 148, t_Rs), value_small(211, 97, 148, V2), unit_small(217, 169, 148, V2),
    name_small(202, 61, 176, t_Ls), value_small(212, 97, 176, V3), unit_small(218, 169, 176, V3)};

}  // namespace

// Shared selection of the settings lists on pages 22 and 74.
int32_t loop_page_choice;
// The single limit-page state, bound by every limit widget above and exported through
// loop_pages.h.
limit_page limit_page_state;

// Each page list starts with MEASURE_HEAD(keys), so all settings, lead and limit pages share soft
// keys 1 to 4.
gui_widget *const loop_settings_list[] = {MEASURE_HEAD(keys), &menu.head};
// Counts come from sizeof, so adding or removing a widget in the initialiser keeps the count right
// without editing it.
const uint32_t loop_settings_count = sizeof loop_settings_list / sizeof loop_settings_list[0];
// Page 22: current list and the low hint.
gui_widget *const loop_current_list[] = {MEASURE_HEAD(keys), &current_list.head, &hint_low.head};
const uint32_t loop_current_count = sizeof loop_current_list / sizeof loop_current_list[0];
// Page 74: smoothing list and the high hint.
gui_widget *const loop_smoothing_list[] = {MEASURE_HEAD(keys), &smoothing_list.head,
                                           &hint_high.head};
const uint32_t loop_smoothing_count = sizeof loop_smoothing_list / sizeof loop_smoothing_list[0];
// Page 26: network list and the high hint.
gui_widget *const loop_network_list[] = {MEASURE_HEAD(keys), &network_list.head, &hint_high.head};
const uint32_t loop_network_count = sizeof loop_network_list / sizeof loop_network_list[0];
// Page 23: the instruction, step and stopwatch icons, then the three lead rows in name, value and
// unit order.
gui_widget *const loop_lead_list[] = {
    MEASURE_HEAD(keys), &instructions.head, &step.head, &progress.head,
    &lead_rows[0][0].head, &lead_rows[0][1].head, &lead_rows[0][2].head,
    &lead_rows[1][0].head, &lead_rows[1][1].head, &lead_rows[1][2].head,
    &lead_rows[2][0].head, &lead_rows[2][1].head, &lead_rows[2][2].head};
const uint32_t loop_lead_count = sizeof loop_lead_list / sizeof loop_lead_list[0];
// Page 27 base layout: list, unit, edit field, both ohm icons and the low hint.
gui_widget *const loop_limits_list[] = {
    MEASURE_HEAD(keys), &limit_list.head, &limit_unit.head, &limit_edit.head, &ohm_high.head,
    &ohm_low.head, &hint_low.head};
const uint32_t loop_limits_count = sizeof loop_limits_list / sizeof loop_limits_list[0];
// Page 27 with the protective-device option: the same order as loop_limits_list but with the
// ROW_HIGH widgets and the four-mode list.
gui_widget *const mgr_rcdb_list_27[] = {
    MEASURE_HEAD(keys), &device_limit_list.head, &device_limit_unit.head, &device_limit_edit.head,
    &ohm_high.head, &ohm_low.head, &hint_low.head};
const uint32_t MGR_RCDB_27_COUNT = sizeof mgr_rcdb_list_27 / sizeof mgr_rcdb_list_27[0];
// Page 79 has no ohm icons. It holds both radio lists (108 and 109) and the same edit field as
// page 27's base layout.
gui_widget *const earth_limits_list[] = {
    MEASURE_HEAD(keys), &earth_list.head, &earth_ohm.head, &limit_unit.head, &limit_edit.head,
    &hint_low.head};
const uint32_t earth_limits_count = sizeof earth_limits_list / sizeof earth_limits_list[0];

// The views: status areas, soft keys, connection picture, debug text, rows, verdict, arrows.
gui_widget *const earth_ufk_view_list[] = {
    &sbar_area_top.head, &sbar_area_bottom.head, &view_keys[0].head, &view_keys[1].head,
    &view_tools.head, &view_keys[3].head, &view_plug.head, &view_debug.head,
    &ufk_rows[0].head, &ufk_rows[1].head, &ufk_rows[2].head, &ufk_rows[3].head,
    &ufk_rows[4].head, &ufk_rows[5].head, &ufk_rows[6].head, &ufk_rows[7].head,
    &verdict_160.head, &arrows_130.head};
// 8 common widgets, 8 rows, the verdict and the arrows: 18 entries.
const uint32_t earth_ufk_view_count = sizeof earth_ufk_view_list / sizeof earth_ufk_view_list[0];
// View 118: the 8 common widgets, the four RA labels, the verdict at y 148 and arrows 130, 14
// entries.
gui_widget *const earth_ra_view_list[] = {
    &sbar_area_top.head, &sbar_area_bottom.head, &view_keys[0].head, &view_keys[1].head,
    &view_tools.head, &view_keys[3].head, &view_plug.head, &view_debug.head,
    &ra_rows[0].head, &ra_rows[1].head, &ra_rows[2].head, &ra_rows[3].head,
    &verdict_148.head, &arrows_130.head};
const uint32_t earth_ra_view_count = sizeof earth_ra_view_list / sizeof earth_ra_view_list[0];
// View 121: 16 row labels, and arrows_sel at x 245, 26 entries.
gui_widget *const earth_sel_view_list[] = {
    &sbar_area_top.head, &sbar_area_bottom.head, &view_keys[0].head, &view_keys[1].head,
    &view_tools.head, &view_keys[3].head, &view_plug.head, &view_debug.head,
    &sel_rows[0].head, &sel_rows[1].head, &sel_rows[2].head, &sel_rows[3].head,
    &sel_rows[4].head, &sel_rows[5].head, &sel_rows[6].head, &sel_rows[7].head,
    &sel_rows[8].head, &sel_rows[9].head, &sel_rows[10].head, &sel_rows[11].head,
    &sel_rows[12].head, &sel_rows[13].head, &sel_rows[14].head, &sel_rows[15].head,
    &verdict_148.head, &arrows_sel.head};
const uint32_t earth_sel_view_count = sizeof earth_sel_view_list / sizeof earth_sel_view_list[0];
// Views 107 and 103 have the same layout, 20 entries each, with arrows 131.
gui_widget *const earth_za_view_list[] = {
    &sbar_area_top.head, &sbar_area_bottom.head, &view_keys[0].head, &view_keys[1].head,
    &view_tools.head, &view_keys[3].head, &view_plug.head, &view_debug.head,
    &za_rows[0].head, &za_rows[1].head, &za_rows[2].head, &za_rows[3].head,
    &za_rows[4].head, &za_rows[5].head, &za_rows[6].head, &za_rows[7].head,
    &za_rows[8].head, &za_rows[9].head, &verdict_160.head, &arrows_131.head};
const uint32_t earth_za_view_count = sizeof earth_za_view_list / sizeof earth_za_view_list[0];
gui_widget *const earth_zs_view_list[] = {
    &sbar_area_top.head, &sbar_area_bottom.head, &view_keys[0].head, &view_keys[1].head,
    &view_tools.head, &view_keys[3].head, &view_plug.head, &view_debug.head,
    &zs_rows[0].head, &zs_rows[1].head, &zs_rows[2].head, &zs_rows[3].head,
    &zs_rows[4].head, &zs_rows[5].head, &zs_rows[6].head, &zs_rows[7].head,
    &zs_rows[8].head, &zs_rows[9].head, &verdict_160.head, &arrows_131.head};
const uint32_t earth_zs_view_count = sizeof earth_zs_view_list / sizeof earth_zs_view_list[0];
// The only view list with soft key 3 as a captioned key in place of view_tools; 13 rows, 23
// entries.
gui_widget *const earth_sel_zs_view_list[] = {
    &sbar_area_top.head, &sbar_area_bottom.head, &view_keys[0].head, &view_keys[1].head,
    &view_keys[2].head, &view_keys[3].head, &view_plug.head, &view_debug.head,
    &sel_zs_rows[0].head, &sel_zs_rows[1].head, &sel_zs_rows[2].head, &sel_zs_rows[3].head,
    &sel_zs_rows[4].head, &sel_zs_rows[5].head, &sel_zs_rows[6].head, &sel_zs_rows[7].head,
    &sel_zs_rows[8].head, &sel_zs_rows[9].head, &sel_zs_rows[10].head, &sel_zs_rows[11].head,
    &sel_zs_rows[12].head, &verdict_148.head, &arrows_130.head};
const uint32_t earth_sel_zs_view_count =
    sizeof earth_sel_zs_view_list / sizeof earth_sel_zs_view_list[0];

// Copies the pointers of mains_choice_icons into page 26's items. Later changes to
// mains_choice_icons show on page 26 only after this is called again.
void loop_network_bind_items() {
    // mains_choice_icons must hold at least UNOM_CHOICES entries.
    for (int i = 0; i < UNOM_CHOICES; i++)
        network_items[i] = mains_choice_icons[i];
}

}  // namespace korvex
