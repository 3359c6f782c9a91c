// drop_widgets.cpp - the widget lists and pictures of the voltage-drop screens 129 and 130 (and
// of their record views 134 and 135) and of the pages 131 and 132; screens 128 and 133 show the
// loop main screen's list.
//
// The result pages hold the large row (Ik on 129, dV on 130: value 213, unit 219) above three
// small rows (200-202 with values 210-212 and units 216-218), the verdict 180, the connection
// picture 181 and, at one place, the lead hint 130 and the reference hint 131 of 129 or the
// page arrows 130 of 130.
#include "gui/fmt_value.h"
#include "measure/line/drop_screens.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_screens.h"
#include "measure/measure_widgets.h"

namespace korvex {

extern const nx_image_hdr drop_key_zi_dv_bits, drop_key_zref_bits, drop_key_zref_off_bits,
    drop_hint_press_zref_bits, drop_key_fuse_in_bits, drop_key_uref_bits,
    drop_settings_picture_bits, drop_item_no_limit_bits, drop_item_dv_bits;

const gui_image key_zi_dv = {42, 42, "", &drop_key_zi_dv_bits};
const gui_image key_zref = {42, 42, "", &drop_key_zref_bits};
const gui_image key_zref_off = {42, 42, "", &drop_key_zref_off_bits};
const gui_image hint_press_zref = {80, 20, "", &drop_hint_press_zref_bits};
const gui_image key_fuse_in = {42, 42, "", &drop_key_fuse_in_bits};
const gui_image drop_key_uref = {42, 42, "", &drop_key_uref_bits};

drop_limit_page drop_limit_state;

namespace {

const gui_image settings_picture = {220, 130, "", &drop_settings_picture_bits};
const gui_image item_no_limit = {40, 24, "", &drop_item_no_limit_bits};
const gui_image item_dv = {40, 24, "", &drop_item_dv_bits};

constexpr int TEXT = FMT_TEXT_SIZE;

// Soft keys 1-4; captions of up to nine characters (the reference's blank caption).
measure_keys keys{MEASURE_KEY_CAPTION_WIDE};

// The result pages' pictures.
const gui_image *verdict_holder, *plug_holder, *lead_hint_holder = &lead_hint_test,
                                              *zref_hint_holder = &hint_press_zref,
                                              *arrows_holder = &page_arrows;
gui_icon verdict_icon = {{LOOP_WIDGET_VERDICT, gui_widget_type::icon, 245, 128}, &verdict_holder, 0, 0,
                    nullptr, 0, nullptr, nullptr, 0, nullptr};
gui_icon plug = {{LOOP_WIDGET_PLUG, gui_widget_type::icon, 255, 178}, &plug_holder, 0, 0, nullptr,
                 0, nullptr, nullptr, 0, nullptr};
gui_icon lead_hint = {{DROP_HINT_LEADS, gui_widget_type::icon, 130, 183}, &lead_hint_holder, 0, 0,
                      nullptr, 0, nullptr, nullptr, 0, nullptr};
gui_icon zref_hint = {{DROP_HINT_ZREF, gui_widget_type::icon, 130, 183}, &zref_hint_holder, 0, 0,
                      nullptr, 0, nullptr, nullptr, 0, nullptr};
gui_icon arrows = {{LOOP_WIDGET_ARROWS, gui_widget_type::icon, 295, 100}, &arrows_holder, 0, 0,
                   nullptr, 0, nullptr, nullptr, 0, nullptr};
measure_debug debug;

// The large row and the three small ones.
char t_i[] = "I", t_k[] = "K", t_dv[] = "dV";
char name_text[3][8], value_text[4][TEXT], unit_text[4][TEXT];
gui_label large_i = {{203, gui_widget_type::label, 61, 40}, t_i, sizeof t_i, "Arial_Unit_32", nullptr, 0};
gui_label large_k = {{206, gui_widget_type::label, 82, 53}, t_k, sizeof t_k, "Liberation_Mono_16", nullptr, 0};
gui_label large_dv = {{203, gui_widget_type::label, 55, 40}, t_dv, sizeof t_dv, "Arial_Unit_32", nullptr, 0};
gui_label large_value = {{213, gui_widget_type::label, 118, 40}, value_text[3], TEXT, "Arial_Digit_32", nullptr, 0};
gui_label large_unit = {{219, gui_widget_type::label, 218, 40}, unit_text[3], TEXT, "Arial_Unit_32", nullptr, 0};
constexpr int small_y(int i) { return 100 + 28 * i; }
#define DROP_ROW(i)                                                                              \
    gui_label{{200 + i, gui_widget_type::label, 61, small_y(i)}, name_text[i], 8, "Arial_6x12",  \
              nullptr, 0},                                                                       \
    gui_label{{210 + i, gui_widget_type::label, 110, small_y(i)}, value_text[i], TEXT,           \
              "Arial_6x12", nullptr, 0},                                                         \
    gui_label{{216 + i, gui_widget_type::label, 182, small_y(i)}, unit_text[i], TEXT,            \
              "Arial_6x12", nullptr, 0}
gui_label rows[3][3] = {{DROP_ROW(0)}, {DROP_ROW(1)}, {DROP_ROW(2)}};
#undef DROP_ROW

// Page 131: the menu's picture beside the soft keys.
gui_bitmap menu = {{PAGE_HINT, gui_widget_type::bitmap, 48, 21}, &settings_picture, nullptr, 0,
                   nullptr};

// Page 132: no limit or a limit, its value and the percent sign, the OK hint.
const gui_image *const limit_items[] = {&item_no_limit, &item_dv};
const gui_image_items limit_list_items = {2, limit_items};
gui_icon_list limit_list = {{PAGE_LIST, gui_widget_type::icon_list, 100, 85}, &limit_list_items,
                            &drop_limit_state.choice};
gui_edit_field limit_edit = {{PAGE_EDIT, gui_widget_type::edit, 240, 85}, 1,
                             DROP_LIMIT_TEXT_LENGTH, 0, drop_limit_state.text,
                             sizeof drop_limit_state.text, "Liberation_Mono_8x16"};
char t_percent[] = "%";
gui_label limit_sign = {{DROP_LIMIT_SIGN, gui_widget_type::label, 218, 76}, t_percent,
                        sizeof t_percent, "Liberation_Mono_16", nullptr, 0};
const gui_image *ok_holder = &hint_ok;
gui_icon ok_hint = {{PAGE_HINT, gui_widget_type::icon, 210, 160}, &ok_holder, 0, 0, nullptr, 0,
                    nullptr, nullptr, 0, nullptr};

}  // namespace

#define DROP_SMALL_ROWS &rows[0][0].head, &rows[0][1].head, &rows[0][2].head, &rows[1][0].head, \
                        &rows[1][1].head, &rows[1][2].head, &rows[2][0].head, &rows[2][1].head, \
                        &rows[2][2].head
gui_widget *const drop_zref_list[] = {
    MEASURE_HEAD(keys), &large_i.head, &large_k.head, &large_value.head, &large_unit.head,
    DROP_SMALL_ROWS, &verdict_icon.head, &lead_hint.head, &zref_hint.head, &plug.head,
    &debug.label.head};
const uint32_t DROP_ZREF_COUNT = sizeof drop_zref_list / sizeof drop_zref_list[0];
gui_widget *const drop_result_list[] = {
    MEASURE_HEAD(keys), &large_dv.head, &large_value.head, &large_unit.head, DROP_SMALL_ROWS,
    &verdict_icon.head, &arrows.head, &plug.head, &debug.label.head};
const uint32_t DROP_RESULT_COUNT = sizeof drop_result_list / sizeof drop_result_list[0];
gui_widget *const drop_settings_list[] = {MEASURE_HEAD(keys), &menu.head};
const uint32_t DROP_SETTINGS_COUNT = sizeof drop_settings_list / sizeof drop_settings_list[0];
gui_widget *const drop_limit_list[] = {MEASURE_HEAD(keys), &limit_list.head, &limit_edit.head,
                                       &limit_sign.head, &ok_hint.head};
const uint32_t DROP_LIMIT_COUNT = sizeof drop_limit_list / sizeof drop_limit_list[0];
#undef DROP_SMALL_ROWS

// Only the three small rows have names to set: 203 on these lists is the large row's own fixed
// name, which the loop lists' row-name helper would take for a fourth row and blank for good.
void drop_name_rows(bool reference) {
    static const char *const zref_names[] = {"Zref", "Ri", "Li"};
    static const char *const drop_names[] = {"Zref", "Zline", "In"};
    for (int row = 0; row < 3; row++)
        gui_set_text(200 + row, reference ? zref_names[row] : drop_names[row]);
}

}  // namespace korvex
