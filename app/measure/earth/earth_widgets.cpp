// earth_widgets.cpp - the widget lists and pictures of the three-pole earth position's screens,
// the soft keys of its mode, lead and limit switches, and the RS and RH rows of mode 1.
#include "measure/earth/earth.h"

namespace korvex {

// Picture data referenced by the gui_image values below.
extern const nx_image_hdr earth_pass_img_bits, earth_fail_img_bits, earth_error_img_bits,
    earth_present_img_bits, earth_plain_img_bits, earth_key_mode0_img_bits,
    earth_key_mode1_img_bits, earth_key_lead_on_img_bits, earth_key_lead_off_img_bits,
    earth_key_limit_on_img_bits, earth_key_limit_off_img_bits, earth_lead_wait_img_bits,
    earth_lead_done_img_bits, earth_unit_ohm_img_bits, earth_unit_kohm_img_bits;

// Result and state pictures are 32 by 32; soft key pictures below are 42 by 42.
const gui_image earth_pass = {32, 32, "", &earth_pass_img_bits};
const gui_image earth_fail = {32, 32, "", &earth_fail_img_bits};
const gui_image earth_error = {32, 32, "", &earth_error_img_bits};
const gui_image earth_present = {32, 32, "", &earth_present_img_bits};
const gui_image earth_plain = {32, 32, "", &earth_plain_img_bits};
const gui_image earth_key_mode[2] = {{42, 42, "", &earth_key_mode0_img_bits},
                                     {42, 42, "", &earth_key_mode1_img_bits}};
const gui_image earth_key_lead_on = {42, 42, "", &earth_key_lead_on_img_bits};
const gui_image earth_key_lead_off = {42, 42, "", &earth_key_lead_off_img_bits};
const gui_image earth_key_limit_on = {42, 42, "", &earth_key_limit_on_img_bits};
const gui_image earth_key_limit_off = {42, 42, "", &earth_key_limit_off_img_bits};
const gui_image earth_lead_wait = {32, 32, "", &earth_lead_wait_img_bits};
const gui_image earth_lead_done = {32, 32, "", &earth_lead_done_img_bits};
// The unit pictures are 32 by 16 and are used only by unit_list.
static const gui_image unit_ohm = {32, 16, "", &earth_unit_ohm_img_bits};
static const gui_image unit_kohm = {32, 16, "", &earth_unit_kohm_img_bits};

namespace {

constexpr int TEXT = FMT_TEXT_SIZE;

measure_keys keys;

// icon and verdict both read icon_holder. stored_holder starts at the lead-done picture.
const gui_image *icon_holder, *stored_holder = &earth_lead_done;
gui_icon icon = {{EARTH_ICON, gui_widget_type::icon, 270, 178}, &icon_holder, 0, 0, nullptr, 0,
                 nullptr, nullptr, 0, nullptr};
gui_icon verdict = measure_verdict_icon(&icon_holder);
// The stored mark sits at the same position as the status icon.
gui_icon stored_icon = {{EARTH_STORED, gui_widget_type::icon, 270, 178}, &stored_holder, 0, 0,
                        nullptr, 0, nullptr, nullptr, 0, nullptr};
measure_debug debug;

// Text buffers for the three value rows, written by the display_slot helpers and read by the slot
// labels.
char value_text[EARTH_SLOTS][TEXT];
char unit_text[EARTH_SLOTS][TEXT];
// Rows start at y 30 and step 56: 30, 86, 142.
constexpr int row_y(int i) { return 30 + 56 * i; }
// Row i has its value label id 210+i at x 100 and its unit label id 216+i at x 225.
#define EARTH_SLOT(i)                                                                          \
    gui_label{{210 + i, gui_widget_type::label, 100, row_y(i)}, value_text[i], TEXT,           \
              "Arial_Digit_32", nullptr, 0},                                                   \
    gui_label{{216 + i, gui_widget_type::label, 225, row_y(i)}, unit_text[i], TEXT,            \
              "Arial_Unit_32", nullptr, 0}
gui_label slots[EARTH_SLOTS][2] = {{EARTH_SLOT(0)}, {EARTH_SLOT(1)}, {EARTH_SLOT(2)}};
#undef EARTH_SLOT

// The fixed labels: "U" "HE", "U" "SE" on 15 / 111; "R" "E", "R" "S", "R" "H" on 19 / 112.
char t_u[] = "U", t_r[] = "R", t_he[] = "HE", t_se[] = "SE", t_e[] = "E", t_s[] = "S", t_h[] = "H";
// The name labels sit 10 pixels below their row's top.
#define EARTH_NAME(id, x, i, text) \
    gui_label { {id, gui_widget_type::label, x, row_y(i) + 10}, text, sizeof text, "Arial_6x12", nullptr, 0 }
gui_label main_names[] = {EARTH_NAME(200, 55, 0, t_u), EARTH_NAME(206, 67, 0, t_he),
                          EARTH_NAME(201, 55, 1, t_u), EARTH_NAME(207, 67, 1, t_se)};
// Uses the same ids as main_names with R texts, since each screen uses only one of the two lists.
gui_label result_names[] = {EARTH_NAME(200, 55, 0, t_r), EARTH_NAME(206, 67, 0, t_e),
                            EARTH_NAME(201, 55, 1, t_r), EARTH_NAME(207, 67, 1, t_s),
                            EARTH_NAME(202, 55, 2, t_r), EARTH_NAME(208, 67, 2, t_h)};
#undef EARTH_NAME

// Both texts are nine characters, matching the list's width of 9.
const char *const mode_texts[] = {" RE      ", " RE RS RH"};
const gui_text_items mode_items = {2, mode_texts};
gui_text_list mode_list = {{107, gui_widget_type::text_list, 90, 60}, &mode_items, 9,
                           &earth_choice, "Liberation_Mono_8x16"};
const char *const enable_texts[] = {" off", " on "};
const gui_text_items enable_items = {2, enable_texts};
// Has the same id, 107, as mode_list and also uses earth_choice, so arrow's W_ENABLE fits either
// page.
gui_text_list enable_list = {{107, gui_widget_type::text_list, 80, 60}, &enable_items, 4,
                             &earth_choice, "Liberation_Mono_8x16"};
const gui_image *const unit_images[] = {&unit_ohm, &unit_kohm};
const gui_radio_items unit_items = {2, unit_images, nullptr};
// Id 108 is W_UNIT; choice 0 is ohms and 1 is kilo-ohms.
gui_radio_list unit_list = {{108, gui_widget_type::radio_list, 200, 100}, &unit_items,
                            &earth_unit_choice};
gui_edit_field limit_edit = {{101, gui_widget_type::edit, 80, 104}, 1, 6, 0, earth_limit_text,
                             sizeof earth_limit_text, "Liberation_Mono_8x16"};

}  // namespace

// Any nonzero mode selects the second mode picture.
void earth_keys(uint8_t mode, bool lead_on, bool limit_on) {
    gui_set_softkey(EARTH_KEY_MODE, &earth_key_mode[mode ? 1 : 0], "");
    gui_set_softkey(EARTH_KEY_LEAD, lead_on ? &earth_key_lead_on : &earth_key_lead_off, "");
    gui_set_softkey(EARTH_KEY_LIMIT, limit_on ? &earth_key_limit_on : &earth_key_limit_off, "");
}

void earth_show_rows(uint8_t mode) {
    // These are the name and slot ids of rows 1 and 2 (RS and RH), which are shown only in a
    // nonzero mode.
    static const int32_t rows[] = {201, 207, 211, 217, 202, 208, 212, 218};
    for (int32_t id : rows)
        gui_show_widget(id, mode != 0);
}

// The main list carries only rows 0 and 1, for U HE and U SE.
gui_widget *const earth_main_list[] = {
    MEASURE_HEAD(keys), &icon.head, &main_names[0].head, &main_names[1].head, &slots[0][0].head,
    &slots[0][1].head, &main_names[2].head, &main_names[3].head, &slots[1][0].head,
    &slots[1][1].head, &stored_icon.head, &debug.label.head};
// Each count comes from its list's size, so adding a widget updates it.
const uint32_t EARTH_MAIN_COUNT = sizeof earth_main_list / sizeof earth_main_list[0];
gui_widget *const earth_result_list[] = {
    MEASURE_HEAD(keys), &verdict.head, &result_names[0].head, &result_names[1].head,
    &slots[0][0].head, &slots[0][1].head, &result_names[2].head, &result_names[3].head,
    &slots[1][0].head, &slots[1][1].head, &result_names[4].head, &result_names[5].head,
    &slots[2][0].head, &slots[2][1].head, &stored_icon.head, &debug.label.head};
const uint32_t EARTH_RESULT_COUNT = sizeof earth_result_list / sizeof earth_result_list[0];
gui_widget *const earth_mode_list[] = {MEASURE_HEAD(keys), &mode_list.head};
const uint32_t EARTH_MODE_COUNT = sizeof earth_mode_list / sizeof earth_mode_list[0];
// The lead page reuses the status icon and slot 0, which show_lead writes.
gui_widget *const earth_lead_list[] = {MEASURE_HEAD(keys), &icon.head, &slots[0][0].head,
                                       &slots[0][1].head};
const uint32_t EARTH_LEAD_COUNT = sizeof earth_lead_list / sizeof earth_lead_list[0];
gui_widget *const earth_limit_list[] = {MEASURE_HEAD(keys), &enable_list.head, &limit_edit.head,
                                        &unit_list.head};
const uint32_t EARTH_LIMIT_COUNT = sizeof earth_limit_list / sizeof earth_limit_list[0];

}  // namespace korvex
