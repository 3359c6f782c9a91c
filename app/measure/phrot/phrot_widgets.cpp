// phrot_widgets.cpp - the widget lists and pictures of the phase-rotation screens.
#include "measure/phrot/phrot.h"

namespace korvex {

// The image bit data is defined elsewhere; each gui_image below pairs one of these blocks with its
// width and height and an empty string.
extern const nx_image_hdr phrot_direct_img_bits, phrot_reverse_img_bits, phrot_unknown_img_bits,
    phrot_plain_img_bits, phrot_diagram_img_bits, phrot_arrows_img_bits;

// These four pictures have external linkage; diagram and arrows below are static, so only this
// file's icons can show them.
const gui_image phrot_direct = {128, 111, "", &phrot_direct_img_bits};
const gui_image phrot_reverse = {128, 111, "", &phrot_reverse_img_bits};
const gui_image phrot_unknown = {128, 111, "", &phrot_unknown_img_bits};
// phrot_keys puts this 42 by 42 picture on all three softkeys.
const gui_image phrot_plain = {42, 42, "", &phrot_plain_img_bits};
static const gui_image diagram = {124, 64, "", &phrot_diagram_img_bits};
static const gui_image arrows = {32, 16, "", &phrot_arrows_img_bits};

namespace {

// Every value and unit buffer below is TEXT bytes long, and this is the length the row labels get.
constexpr int TEXT = FMT_TEXT_SIZE;

// Both widget lists start with these keys through MEASURE_HEAD.
measure_keys keys;

// An icon points to one of these holders rather than to the image, so changing the holder changes
// the picture without touching the widget. picture_holder has static storage, so it starts as a
// null pointer until something assigns it.
const gui_image *diagram_holder = &diagram, *arrows_holder = &arrows, *picture_holder;
// The diagram icon, at 127,21, appears only in phrot_main_list.
gui_icon diagram_icon = {{PHROT_DIAGRAM, gui_widget_type::icon, 127, 21}, &diagram_holder, 0, 0,
                         nullptr, 0, nullptr, nullptr, 0, nullptr};
// The picture icon, at 67,61, appears only in phrot_result_list and shows whatever picture_holder
// points to.
gui_icon picture = {{PHROT_PICTURE, gui_widget_type::icon, 67, 61}, &picture_holder, 0, 0, nullptr,
                    0, nullptr, nullptr, 0, nullptr};
// Both lists share this one arrows icon at 130,196.
gui_icon arrows_icon = {{PHROT_ARROWS, gui_widget_type::icon, 130, 196}, &arrows_holder, 0, 0,
                        nullptr, 0, nullptr, nullptr, 0, nullptr};
// Its label is the last widget in each list.
measure_debug debug;

// Screens 53 and 124: "U" with its subscript, the value and the unit in the large fonts.
char value_text[PHROT_SLOTS][TEXT];
char unit_text[PHROT_SLOTS][TEXT];
// Rows start at 90 and are 36 apart: row 0 is at 90, row 1 at 126 and row 2 at 162.
constexpr int row_y(int i) { return 90 + 36 * i; }
// Expands to two labels for row i: the value with id 210+i at x 100 and the unit with id 216+i at
// x 225. Each unit id is its value id plus 6.
#define PHROT_ROW(i)                                                                           \
    gui_label{{210 + i, gui_widget_type::label, 100, row_y(i)}, value_text[i], TEXT,           \
              "Arial_Digit_32", nullptr, 0},                                                   \
    gui_label{{216 + i, gui_widget_type::label, 225, row_y(i)}, unit_text[i], TEXT,            \
              "Arial_Unit_32", nullptr, 0}
// One pair per slot: [i][0] is the value label and [i][1] is the unit label.
gui_label main_rows[PHROT_SLOTS][2] = {{PHROT_ROW(0)}, {PHROT_ROW(1)}, {PHROT_ROW(2)}};
#undef PHROT_ROW
char t_u[] = "U", t_12[] = "12", t_23[] = "23", t_31[] = "31";
// Places a name on row i, moved down by dy. The subscripts use dy 14 and the small font, so the
// one on row 1 sits at y 140, to the right of and below the large U at x 52.
#define PHROT_NAME(id, x, dy, i, text, font) \
    gui_label { {id, gui_widget_type::label, x, row_y(i) + dy}, text, sizeof text, font, nullptr, 0 }
// The U labels have ids 200 to 202 and the subscripts 206 to 208. Entries come in U-then-subscript
// pairs per row, and phrot_main_list relies on this order when it indexes them.
gui_label main_names[] = {
    PHROT_NAME(200, 52, 0, 0, t_u, "Arial_Unit_32"), PHROT_NAME(206, 74, 14, 0, t_12, "Arial_6x12"),
    PHROT_NAME(201, 52, 0, 1, t_u, "Arial_Unit_32"), PHROT_NAME(207, 74, 14, 1, t_23, "Arial_6x12"),
    PHROT_NAME(202, 52, 0, 2, t_u, "Arial_Unit_32"), PHROT_NAME(208, 74, 14, 2, t_31, "Arial_6x12")};
#undef PHROT_NAME

// Screens 54 and 125: small rows beside the picture, without the AC/DC marks.
char small_value[PHROT_SLOTS][TEXT];
char small_unit[PHROT_SLOTS][TEXT];
// Small rows are 30 apart from 80: 80, 110 and 140.
constexpr int small_y(int i) { return 80 + 30 * i; }
// Uses the same ids as PHROT_ROW, 210+i for the value and 216+i for the unit, but at x 238 and 288
// in the 6x12 font.
#define PHROT_SMALL(i)                                                                         \
    gui_label{{210 + i, gui_widget_type::label, 238, small_y(i)}, small_value[i], TEXT,        \
              "Arial_6x12", nullptr, 0},                                                       \
    gui_label{{216 + i, gui_widget_type::label, 288, small_y(i)}, small_unit[i], TEXT,         \
              "Arial_6x12", nullptr, 0}
gui_label result_rows[PHROT_SLOTS][2] = {{PHROT_SMALL(0)}, {PHROT_SMALL(1)}, {PHROT_SMALL(2)}};
#undef PHROT_SMALL
char t_u12[] = "U12:", t_u23[] = "U23:", t_u31[] = "U31:";
// The name labels keep ids 200 to 202, as on the main screens, at x 208. sizeof gives 5 bytes for
// each, counting the null.
gui_label result_names[] = {
    {{200, gui_widget_type::label, 208, small_y(0)}, t_u12, sizeof t_u12, "Arial_6x12", nullptr, 0},
    {{201, gui_widget_type::label, 208, small_y(1)}, t_u23, sizeof t_u23, "Arial_6x12", nullptr, 0},
    {{202, gui_widget_type::label, 208, small_y(2)}, t_u31, sizeof t_u31, "Arial_6x12", nullptr, 0}};

}  // namespace

// Softkeys 1 to 3 get the plain picture and empty text.
void phrot_keys() {
    for (int32_t id = 1; id <= 3; id++)
        gui_set_softkey(id, &phrot_plain, "");
}

// Order: keys, the diagram, then name, subscript, value and unit for each of the three rows, then
// the arrows and the debug label last.
gui_widget *const phrot_main_list[] = {
    MEASURE_HEAD(keys), &diagram_icon.head, &main_names[0].head, &main_names[1].head,
    &main_rows[0][0].head, &main_rows[0][1].head, &main_names[2].head, &main_names[3].head,
    &main_rows[1][0].head, &main_rows[1][1].head, &main_names[4].head, &main_names[5].head,
    &main_rows[2][0].head, &main_rows[2][1].head, &arrows_icon.head, &debug.label.head};
// Derived from the array, so adding or removing entries keeps the count right.
const uint32_t PHROT_MAIN_COUNT = sizeof phrot_main_list / sizeof phrot_main_list[0];
// Same layout as the main list, but with the picture instead of the diagram and one name label per
// row.
gui_widget *const phrot_result_list[] = {
    MEASURE_HEAD(keys), &picture.head, &result_names[0].head, &result_rows[0][0].head,
    &result_rows[0][1].head, &result_names[1].head, &result_rows[1][0].head,
    &result_rows[1][1].head, &result_names[2].head, &result_rows[2][0].head,
    &result_rows[2][1].head, &arrows_icon.head, &debug.label.head};
const uint32_t PHROT_RESULT_COUNT = sizeof phrot_result_list / sizeof phrot_result_list[0];

}  // namespace korvex
