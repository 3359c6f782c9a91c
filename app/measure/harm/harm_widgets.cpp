// harm_widgets.cpp - the widget lists and pictures of the harmonics screens: the main screen
// (59), the bar page and its record view (61, 110), the table page (78) and the choice pages.
#include "gui/sbar_areas.h"
#include "measure/harm/harm.h"
#include "measure/measure_widgets.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"

namespace korvex {

extern const nx_image_hdr harm_warning_img_bits, harm_present_img_bits, harm_plain_img_bits,
    harm_scale_lin_img_bits, harm_scale_log_img_bits, harm_page_first_img_bits,
    harm_page_middle_img_bits, harm_page_last_img_bits;

// These three images have external linkage, so other files of the harmonics family can use them;
// the scale and page images below are static and are used only by widgets in this file.
const gui_image harm_warning_img = {32, 32, "", &harm_warning_img_bits};
const gui_image harm_present_img = {32, 32, "", &harm_present_img_bits};
const gui_image harm_plain_img = {32, 32, "", &harm_plain_img_bits};
// Both scale images are drawn at (47, 58) by lin_picture and log_picture, and both widgets sit in
// harm_bar_list, so the screen code's show and hide calls decide which scale is seen.
static const gui_image scale_lin = {16, 104, "", &harm_scale_lin_img_bits};
static const gui_image scale_log = {16, 104, "", &harm_scale_log_img_bits};
// The three page images share (290, 196) through first_picture, middle_picture and last_picture.
static const gui_image page_first = {24, 16, "", &harm_page_first_img_bits};
static const gui_image page_middle = {24, 16, "", &harm_page_middle_img_bits};
static const gui_image page_last = {24, 16, "", &harm_page_last_img_bits};

// State shared with the rest of the harmonics code: graph reads harm_bars and harm_cursor through
// pointers, so writing them changes the bars and the cursor without touching the widget.
display_slot harm_slots[HARM_SLOTS];
display_slot harm_rms_slot;
int32_t harm_bars[FFT_HARMONICS];
int32_t harm_cursor;
float harm_log_max;
// kind_list, scale_list and thd_list all point at this one value, so its meaning depends on which
// choice page is open.
int32_t harm_choice;

namespace {

constexpr int TEXT = FMT_TEXT_SIZE;

// Each soft key holds a pointer to its own entry here and its own 8-character caption buffer. The
// screen code fills these so the keys change picture and caption without new widgets.
const gui_image *key_holder[4];
char key_caption[4][8];
// Each caption 10 pixels above its key's picture: key 1's starts at y 20, clear of the status
// bar (y 3 to 19).
gui_softkey keys[4] = {
    {{1, gui_widget_type::softkey, 3, 30}, key_caption[0], 8, &key_holder[0], 8, 20, "Liberation_Mono_8x16"},
    {{2, gui_widget_type::softkey, 3, 78}, key_caption[1], 8, &key_holder[1], 1, 68, "Terminal_6x8"},
    {{3, gui_widget_type::softkey, 3, 126}, key_caption[2], 8, &key_holder[2], 8, 116, "Liberation_Mono_8x16"},
    {{4, gui_widget_type::softkey, 3, 174}, key_caption[3], 8, &key_holder[3], 3, 164, "Terminal_6x8"}};

// warning_holder is reached only through the warning icon (id HARM_WARNING, at 280, 178). The
// verdict icon's holder comes from measure_verdict_icon.
const gui_image *icon_holder, *warning_holder;
gui_icon icon = measure_verdict_icon(&icon_holder);
gui_icon warning = {{HARM_WARNING, gui_widget_type::icon, 280, 178}, &warning_holder, 0, 0,
                    nullptr, 0, nullptr, nullptr, 0, nullptr};
// The debug label is the last entry of the main, bar and table lists.
measure_debug debug;

// Screen 59: the L-N voltage large, the three pairs in rows below it.
char value_text[HARM_SLOTS][TEXT];
// Slot 0 feeds the large row and slots 1 to 3 feed the HARM_ROW rows; a slot's value and unit
// texts share its index.
char unit_text[HARM_SLOTS][TEXT];
// These are arrays, not pointers, so sizeof gives each label's buffer size with its terminator:
// "L-PE" gives 5.
char t_u[] = "U", t_lpe[] = "L-PE", t_ln[] = "L-N", t_npe[] = "N-PE";
// Ids follow a pattern: 200 plus the slot for the name, 210 plus the slot for the value, 216 plus
// the slot for the unit. The large row takes slot 0, and rows 1 to 3 get 201-203, 211-213 and
// 217-219.
gui_label big[] = {
    {{200, gui_widget_type::label, 60, 44}, t_u, sizeof t_u, "Arial_6x12", nullptr, 0},
    {{210, gui_widget_type::label, 90, 34}, value_text[0], TEXT, "Arial_Digit_32", nullptr, 0},
    {{216, gui_widget_type::label, 215, 34}, unit_text[0], TEXT, "Arial_Unit_32", nullptr, 0}};
// Row i sits at y = 90 + 30*i, so rows 1 to 3 land at 120, 150 and 180. Name must be an array
// because its size is taken with sizeof.
#define HARM_ROW(i, name)                                                                        \
    gui_label{{200 + i, gui_widget_type::label, 70, 90 + 30 * i}, name, sizeof name, "Arial_6x12", \
              nullptr, 0},                                                                       \
    gui_label{{210 + i, gui_widget_type::label, 130, 90 + 30 * i}, value_text[i], TEXT,          \
              "Liberation_Mono_16", nullptr, 0},                                                 \
    gui_label{{216 + i, gui_widget_type::label, 200, 90 + 30 * i}, unit_text[i], TEXT,           \
              "Liberation_Mono_16", nullptr, 0}
// Slots 1, 2 and 3 show L-PE, L-N and N-PE, in that order.
gui_label rows[3][3] = {{HARM_ROW(1, t_lpe)}, {HARM_ROW(2, t_ln)}, {HARM_ROW(3, t_npe)}};
#undef HARM_ROW

// Screens 61 and 110: the bars, with the chosen harmonic's texts above and below them.
char number_text[TEXT], amplitude_text[32], thd_text[32], percent_text[TEXT], rms_text[32];
// The THD and RMS texts sit at y 24 above the graph; number, amplitude and percent sit at y 180
// below it. Each label's capacity is its buffer's sizeof.
gui_label bar_texts[] = {
    {{HARM_THD_TEXT, gui_widget_type::label, 60, 24}, thd_text, sizeof thd_text, "Arial_6x12", nullptr, 0},
    {{HARM_RMS, gui_widget_type::label, 180, 24}, rms_text, sizeof rms_text, "Arial_6x12", nullptr, 0},
    {{HARM_NUMBER, gui_widget_type::label, 56, 180}, number_text, sizeof number_text, "Arial_6x12", nullptr, 0},
    {{HARM_AMPLITUDE, gui_widget_type::label, 100, 180}, amplitude_text, sizeof amplitude_text, "Arial_6x12", nullptr, 0},
    {{HARM_PERCENT, gui_widget_type::label, 200, 180}, percent_text, sizeof percent_text, "Arial_6x12", nullptr, 0}};
// The graph draws HARM_BARS values from harm_bars and marks the bar at index harm_cursor.
gui_bar_graph graph = {{HARM_GRAPH, gui_widget_type::bar_graph, 65, 160}, 6, 4, HARM_BARS,
                       NX_BLACK, harm_bars, &harm_cursor};
gui_bitmap lin_picture = {{HARM_SCALE_LIN_PICTURE, gui_widget_type::bitmap, 47, 58}, &scale_lin,
                          nullptr, 0, nullptr};
gui_bitmap log_picture = {{HARM_SCALE_LOG_PICTURE, gui_widget_type::bitmap, 47, 58}, &scale_log,
                          nullptr, 0, nullptr};

// Screen 78: eight lines, their marker and the page pictures.
#define HARM_LINE(i)                                                                          \
    gui_label {                                                                               \
        {HARM_TABLE_LINE + i, gui_widget_type::label, 80, 35 + 20 * i}, harm_table_text[i],   \
            HARM_TABLE_TEXT, "Arial_6x12", nullptr, 0                                         \
    }
// There are eight explicit lines at y = 35 + 20*i (35 to 175). Line i shows harm_table_text[i]
// under id HARM_TABLE_LINE + i.
gui_label lines[HARM_TABLE_LINES] = {HARM_LINE(0), HARM_LINE(1), HARM_LINE(2), HARM_LINE(3),
                                     HARM_LINE(4), HARM_LINE(5), HARM_LINE(6), HARM_LINE(7)};
#undef HARM_LINE
// Position, size and visibility are all read through pointers into harm_table, so the table code
// moves the marker by updating harm_table; the widget's own (0, 0) position is not used for this.
gui_marker marker = {{HARM_TABLE_MARKER, gui_widget_type::marker, 0, 0}, &harm_table.marker_x,
                     &harm_table.marker_y, &harm_table.marker_width, &harm_table.marker_height,
                     &harm_table.marker_on};
gui_bitmap first_picture = {{HARM_TABLE_FIRST, gui_widget_type::bitmap, 290, 196}, &page_first,
                            nullptr, 0, nullptr};
gui_bitmap middle_picture = {{HARM_TABLE_MIDDLE, gui_widget_type::bitmap, 290, 196},
                             &page_middle, nullptr, 0, nullptr};
gui_bitmap last_picture = {{HARM_TABLE_LAST, gui_widget_type::bitmap, 290, 196}, &page_last,
                           nullptr, 0, nullptr};

// The choice pages.
const char *const kind_texts[] = {" U harmonics ", " I harmonics "};
// Each count matches its array: 2 kinds, 3 scales, 2 THD kinds. Texts are padded so all items of a
// list have the width given to it: 13 characters for kind and scale, 7 for THD.
const gui_text_items kind_items = {2, kind_texts};
const char *const scale_texts[] = {" linear      ", " logarithmic ", " table       "};
const gui_text_items scale_items = {3, scale_texts};
const char *const thd_texts[] = {" THD-F ", " THD-R "};
const gui_text_items thd_items = {2, thd_texts};
// All three lists share the id HARM_CHOICE, the position (90, 60) and harm_choice. Each is in its
// own widget list, so a screen holds only one of them.
gui_text_list kind_list = {{HARM_CHOICE, gui_widget_type::text_list, 90, 60}, &kind_items, 13,
                           &harm_choice, "Liberation_Mono_8x16"};
gui_text_list scale_list = {{HARM_CHOICE, gui_widget_type::text_list, 90, 60}, &scale_items, 13,
                            &harm_choice, "Liberation_Mono_8x16"};
gui_text_list thd_list = {{HARM_CHOICE, gui_widget_type::text_list, 90, 60}, &thd_items, 7,
                          &harm_choice, "Liberation_Mono_8x16"};

}  // namespace

// These six entries open every list here: the top and bottom status bar areas, then soft keys 1 to
// 4.
#define HARM_HEAD &sbar_area_top.head, &sbar_area_bottom.head, &keys[0].head, &keys[1].head, \
                  &keys[2].head, &keys[3].head
gui_widget *const harm_main_list[] = {
    HARM_HEAD, &icon.head, &big[0].head, &big[1].head, &big[2].head, &rows[0][0].head,
    &rows[0][1].head, &rows[0][2].head, &rows[1][0].head, &rows[1][1].head, &rows[1][2].head,
    &rows[2][0].head, &rows[2][1].head, &rows[2][2].head, &debug.label.head};
// Each count is taken from sizeof, so adding a widget to a list updates it: main 20, bar 16, table
// 19.
const uint32_t HARM_MAIN_COUNT = sizeof harm_main_list / sizeof harm_main_list[0];
gui_widget *const harm_bar_list[] = {
    HARM_HEAD, &graph.head, &bar_texts[0].head, &bar_texts[1].head, &bar_texts[2].head,
    &bar_texts[3].head, &bar_texts[4].head, &lin_picture.head, &log_picture.head,
    &warning.head, &debug.label.head};
const uint32_t HARM_BAR_COUNT = sizeof harm_bar_list / sizeof harm_bar_list[0];
gui_widget *const harm_table_list[] = {
    HARM_HEAD, &marker.head, &lines[0].head, &lines[1].head, &lines[2].head, &lines[3].head,
    &lines[4].head, &lines[5].head, &lines[6].head, &lines[7].head, &first_picture.head,
    &middle_picture.head, &last_picture.head, &debug.label.head};
const uint32_t HARM_TABLE_COUNT = sizeof harm_table_list / sizeof harm_table_list[0];
gui_widget *const harm_kind_list[] = {HARM_HEAD, &kind_list.head};
gui_widget *const harm_scale_list[] = {HARM_HEAD, &scale_list.head};
gui_widget *const harm_thd_list[] = {HARM_HEAD, &thd_list.head};
// The count is taken from the kind list only (7 entries). It holds for the scale and THD lists too
// because each is HARM_HEAD plus one text list.
const uint32_t HARM_CHOICE_COUNT = sizeof harm_kind_list / sizeof harm_kind_list[0];
#undef HARM_HEAD

}  // namespace korvex
