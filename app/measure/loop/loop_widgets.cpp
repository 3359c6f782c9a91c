// loop_widgets.cpp - the widget lists of the loop position's screens.
//
// The family's screens share their soft keys (the left column), the connection picture, the
// page arrows and the debug text; the value and unit labels of the rows (210 + i, 216 + i)
// are shared too, each screen filling those it shows.
#include "measure/loop/loop_screens.h"
#include "measure/loop/pdt_table.h"
#include "measure/measure_widgets.h"

namespace korvex {

namespace {

constexpr int ROWS = 5;
constexpr int TEXT = 16;

measure_keys keys;

// The page arrows never change their picture: screens only show or hide them, and a record
// view shows them whatever page came before (the voltage-drop view 133 follows the drop pages,
// which have arrows of their own).
const gui_image *plug_holder, *verdict_holder, *arrows_holder = &page_arrows,
                *rod_holder = &icon_rod;
gui_icon plug = {{MAIN_WIDGET_PLUG, gui_widget_type::icon, 255, 178}, &plug_holder, 0, 0,
                 nullptr, 0, nullptr, nullptr, 0, nullptr};
// On the result pages 180 is the verdict and 181 the connection picture.
gui_icon verdict = measure_verdict_icon(&verdict_holder);
gui_icon result_plug = {{181, gui_widget_type::icon, 255, 178}, &plug_holder, 0, 0, nullptr, 0,
                        nullptr, nullptr, 0, nullptr};
gui_icon arrows = {{130, gui_widget_type::icon, 295, 100}, &arrows_holder, 0, 0, nullptr, 0,
                   nullptr, nullptr, 0, nullptr};
gui_icon rod = {{209, gui_widget_type::icon, 55, 172}, &rod_holder, 0, 0, nullptr, 0, nullptr,
                nullptr, 0, nullptr};
measure_debug debug;

// Row labels ("L-PE" ...), values and units; a row every 46 pixels from y 24.
char name_text[ROWS][8];
char value_text[ROWS][TEXT];
char unit_text[ROWS][TEXT];
constexpr int row_y(int row) { return 24 + 46 * row; }
#define LOOP_ROW(i, name_id)                                                                   \
    gui_label{{name_id, gui_widget_type::label, 55, row_y(i) + 10}, name_text[i], 8,           \
              "Arial_6x12", nullptr, 0},                                                       \
    gui_label{{210 + i, gui_widget_type::label, 100, row_y(i)}, value_text[i], TEXT,           \
              "Arial_Digit_32", nullptr, 0},                                                   \
    gui_label{{216 + i, gui_widget_type::label, 225, row_y(i)}, unit_text[i], TEXT,            \
              "Arial_Unit_32", nullptr, 0}
gui_label rows[ROWS][3] = {{LOOP_ROW(0, 200)}, {LOOP_ROW(1, 201)}, {LOOP_ROW(2, 202)},
                           {LOOP_ROW(3, 203)}, {LOOP_ROW(4, 204)}};
#undef LOOP_ROW

// Page 136: the three lists, the minimum fault current and the OK hint.
const char *const time_items[] = {"0,1 S  ", "0,2 S  ", "0,4 S  ", "  5 S  ", " 35 mS "};
const char *const kind_items[] = {"gG ", "LSB", "LSC", "LSD"};
const char *rating_items[PDT_PAGE_ROWS];
gui_text_items time_list_items = {5, time_items};
gui_text_items kind_list_items = {4, kind_items};
gui_text_items rating_list_items = {PDT_PAGE_ROWS, rating_items};
gui_text_list time_list = {{PDT_LIST_TIME, gui_widget_type::text_list, 60, 37}, &time_list_items,
                           7, &pdt_page.time, "Liberation_Mono_8x16"};
gui_text_list kind_list = {{PDT_LIST_KIND, gui_widget_type::text_list, 148, 37},
                           &kind_list_items, 3, &pdt_page.kind, "Liberation_Mono_8x16"};
gui_text_list rating_list = {{PDT_LIST_RATING, gui_widget_type::text_list, 218, 37},
                             &rating_list_items, 5, &pdt_page.selection, "Liberation_Mono_8x16"};
char current_text[24];
gui_label current = {{PDT_TEXT_CURRENT, gui_widget_type::label, 100, 140}, current_text,
                     sizeof current_text, "Liberation_Mono_8x16", nullptr, 0};
const gui_image *hint_holder = &hint_ok;
gui_icon hint = {{PDT_HINT, gui_widget_type::icon, 140, 180}, &hint_holder, 0, 0, nullptr, 0,
                 nullptr, nullptr, 0, nullptr};

}  // namespace

// Screen 21: three rows (L-PE, L-N, N-PE); screen 20 adds the rod's row.
gui_widget *const loop_main_list[] = {
    MEASURE_HEAD(keys), &plug.head, &rows[0][0].head, &rows[0][1].head, &rows[0][2].head,
    &rows[2][0].head, &rows[2][1].head, &rows[2][2].head, &rows[1][0].head, &rows[1][1].head,
    &rows[1][2].head, &arrows.head, &debug.label.head};
const uint32_t LOOP_MAIN_COUNT = sizeof loop_main_list / sizeof loop_main_list[0];
gui_widget *const loop_earth_main_list[] = {
    MEASURE_HEAD(keys), &plug.head, &rows[0][0].head, &rows[0][1].head, &rows[0][2].head,
    &rows[2][0].head, &rows[2][1].head, &rows[2][2].head, &rows[1][0].head, &rows[1][1].head,
    &rows[1][2].head, &rod.head, &rows[3][1].head, &rows[3][2].head, &arrows.head,
    &debug.label.head};
const uint32_t LOOP_EARTH_MAIN_COUNT = sizeof loop_earth_main_list / sizeof loop_earth_main_list[0];
// Pages 28 and 29: Ik, Zs, Rs, Ls; pages 30, 31, 104: up to five values.
gui_widget *const loop_result_list[] = {
    MEASURE_HEAD(keys), &verdict.head, &result_plug.head,
    &rows[3][0].head, &rows[3][1].head, &rows[3][2].head, &rows[0][0].head, &rows[0][1].head,
    &rows[0][2].head, &rows[1][0].head, &rows[1][1].head, &rows[1][2].head, &rows[2][0].head,
    &rows[2][1].head, &rows[2][2].head, &arrows.head, &debug.label.head};
const uint32_t LOOP_RESULT_COUNT = sizeof loop_result_list / sizeof loop_result_list[0];
gui_widget *const loop_earth_result_list[] = {
    MEASURE_HEAD(keys), &verdict.head, &result_plug.head,
    &rows[0][0].head, &rows[0][1].head, &rows[0][2].head, &rows[1][0].head, &rows[1][1].head,
    &rows[1][2].head, &rows[2][0].head, &rows[2][1].head, &rows[2][2].head, &rows[3][0].head,
    &rows[3][1].head, &rows[3][2].head, &rows[4][0].head, &rows[4][1].head, &rows[4][2].head,
    &arrows.head, &debug.label.head};
const uint32_t LOOP_EARTH_RESULT_COUNT =
    sizeof loop_earth_result_list / sizeof loop_earth_result_list[0];
gui_widget *const pdt_list_widgets[] = {
    MEASURE_HEAD(keys), &time_list.head, &kind_list.head, &rating_list.head, &current.head,
    &hint.head};
const uint32_t PDT_WIDGET_COUNT = sizeof pdt_list_widgets / sizeof pdt_list_widgets[0];

// Row names of the screens, and the rating texts of page 136.
void loop_set_row_names(const char *const *names, int n) {
    for (int i = 0; i < ROWS; i++)
        gui_set_text(200 + i, i < n ? names[i] : "");
}

void pdt_bind_ratings() {
    for (int i = 0; i < PDT_PAGE_ROWS; i++)
        rating_items[i] = pdt_page.texts[i];
    rating_list_items.count = pdt_page.items;
}

void loop_set_plug(const gui_image *image) { plug_holder = image; }

void loop_show_debug_text() { gui_set_text(MGR_DEBUG_WIDGET, seq_debug_text); }

}  // namespace korvex
