// sbar_areas.cpp - the descriptors of the two status areas and of their children, with the
// texts' buffers and the icons' holders. The children start empty: the background alone
// shows until the status bar fills them.
#include "gui/sbar_areas.h"
#include "gui/gui_pictures.h"

namespace korvex {

// Every text and icon child of both areas is drawn with this one font.
static const char SBAR_FONT[] = "Terminal_6x8";
// Its type none marks the end of each area's children, and gui_set_status_item stops its search
// there with 0.
static gui_widget s_end = {0, gui_widget_type::none, 0, 0};  // ends the children

// Both backgrounds share id 500; an item lookup runs over one area at a time, so the shared id
// does not clash.
static gui_bitmap s_top_background = {{SBAR_BACKGROUND, gui_widget_type::bitmap, 0, 3},
                                      &sbar_top_background, nullptr, 0, nullptr};
static gui_bitmap s_bottom_background = {{SBAR_BACKGROUND, gui_widget_type::bitmap, 0, 219},
                                         &sbar_bottom_background, nullptr, 0, nullptr};

// One buffer per label. Being static, they start zeroed, so each text is empty until the status
// bar fills it.
static char s_texts[5][SBAR_TEXT_SIZE];

// The label keeps SBAR_TEXT_SIZE as its size, so gui_copy_text cuts any longer text to fit these
// 32-byte buffers.
constexpr gui_label sbar_text(int32_t id, int32_t x, int32_t y, char *buffer) {
    return gui_label{{id, gui_widget_type::label, x, y}, buffer, SBAR_TEXT_SIZE, SBAR_FONT,
                     nullptr, 0};
}

static gui_label s_date = sbar_text(SBAR_DATE, 3, 7, s_texts[0]);
static gui_label s_first_limit = sbar_text(SBAR_FIRST_LIMIT, 100, 7, s_texts[1]);
static gui_label s_limit = sbar_text(SBAR_LIMIT, 140, 7, s_texts[2]);
static gui_label s_frequency = sbar_text(SBAR_FREQUENCY, 210, 7, s_texts[3]);
static gui_label s_title = sbar_text(SBAR_TITLE, 1, 224, s_texts[4]);

// Slots 0 to 3 belong to the top icons and 4 to 12 to the settings. All start null, and
// gui_set_status_item stores the new image here.
static const gui_image *s_holders[4 + SBAR_SETTING_COUNT];

constexpr gui_icon sbar_icon(int32_t id, int32_t x, int32_t y, const gui_image **holder) {
    return gui_icon{{id, gui_widget_type::icon, x, y}, holder, 0, 0, nullptr, 0, SBAR_FONT,
                    nullptr, 0, nullptr};
}

static gui_icon s_top_icons[4] = {
    sbar_icon(SBAR_BELL, 190, 3, &s_holders[0]), sbar_icon(SBAR_SPARE, 260, 3, &s_holders[1]),
    sbar_icon(SBAR_PLUG, 278, 3, &s_holders[2]), sbar_icon(SBAR_BATTERY, 295, 3, &s_holders[3])};
// Each id equals SBAR_SETTING_FIRST plus its index, for example index 8 gives 511, and its holder
// slot is 4 plus the index.
static gui_icon s_settings[SBAR_SETTING_COUNT] = {
    sbar_icon(503, 90, 220, &s_holders[4]),  sbar_icon(504, 128, 220, &s_holders[5]),
    sbar_icon(505, 150, 220, &s_holders[6]), sbar_icon(506, 172, 220, &s_holders[7]),
    sbar_icon(507, 194, 220, &s_holders[8]), sbar_icon(508, 216, 220, &s_holders[9]),
    sbar_icon(509, 238, 220, &s_holders[10]), sbar_icon(510, 260, 220, &s_holders[11]),
    sbar_icon(511, 292, 220, &s_holders[12])};

// gui_set_status_item scans these children in order until s_end.
gui_status_area sbar_area_top = {
    {SBAR_AREA_TOP, gui_widget_type::status_top, 0, 3}, nullptr, 0,
    {&s_top_background.head, &s_date.head, &s_top_icons[0].head, &s_first_limit.head,
     &s_limit.head, &s_frequency.head, &s_top_icons[1].head, &s_top_icons[2].head,
     &s_top_icons[3].head, &s_end}};

gui_status_area sbar_area_bottom = {
    {SBAR_AREA_BOTTOM, gui_widget_type::status_bottom, 0, 219}, nullptr, 0,
    {&s_bottom_background.head, &s_title.head, &s_settings[0].head, &s_settings[1].head,
     &s_settings[2].head, &s_settings[3].head, &s_settings[4].head, &s_settings[5].head,
     &s_settings[6].head, &s_settings[7].head, &s_settings[8].head,
     &s_end}};

}  // namespace korvex
