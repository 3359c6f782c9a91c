// rcd_settings_screens.h - the RCD tests' settings pages: the rated residual current (45, 137
// for the ramp; 39, 138 for the trip time), the type, kind and multiplier page 40 with the
// type-B board's variant of its list, the ramp's type page 46, the summary menus 47 and 38, the
// fault-voltage fraction 81, the voltage beep 97 and the network voltage 48 and 41.
// Screen-table rows, widget lists and handlers; everything runs in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_screen.h"
#include "mgr/mgr_state.h"

namespace korvex {

// Screens of the settings pages and of the tests they return to.
constexpr int32_t RCD_SCREEN_TRIP = 37, RCD_SCREEN_TRIP_SUMMARY = 38,
                  RCD_SCREEN_TRIP_IDN = 39, RCD_SCREEN_PARAMS = 40,
                  RCD_SCREEN_TRIP_VOLTAGE = 41, RCD_SCREEN_RAMP_IDN = 45,
                  RCD_SCREEN_TYPE = 46, RCD_SCREEN_RAMP_SUMMARY = 47,
                  RCD_SCREEN_RAMP_VOLTAGE = 48, RCD_SCREEN_TRIP_ROD = 80,
                  RCD_SCREEN_FRACTION = 81, RCD_SCREEN_LIMITS = 82, RCD_SCREEN_BEEP = 97,
                  RCD_SCREEN_RAMP_IDN_DC = 137, RCD_SCREEN_TRIP_IDN_DC = 138;
// Widget ids of the pages' lists and free entry.
constexpr int32_t RCD_WIDGET_LIST = 107, RCD_WIDGET_LIST_2 = 108, RCD_WIDGET_LIST_3 = 109,
                  RCD_WIDGET_EDIT = 101;

// Leaves a settings page towards its test: the main screen of the rotary position for a stored
// record, else the set's main screen by the earth rod (ramp 83 / 44, trip time 37 / 80).
void rcd_settings_back(gui_ctx *ctx, bool trip_time);

// ---- rated residual current: 45 and 39 up to 1000 mA, 137 and 138 up to 500 mA

constexpr uint32_t RCD_IDN_PAGE_COUNT = 8;
extern gui_widget *const rcd_idn_list[RCD_IDN_PAGE_COUNT];
extern gui_widget *const rcd_idn_dc_list[RCD_IDN_PAGE_COUNT];
int rcd_ramp_idn_page(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int rcd_ramp_idn_dc_page(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                         uint32_t count);
int rcd_trip_idn_page(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int rcd_trip_idn_dc_page(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                         uint32_t count);

// ---- page 40: type, kind and multiplier of the trip-time test

constexpr uint32_t RCD_PARAM_PAGE_COUNT = 10;
extern gui_widget *const rcd_param_page_list[RCD_PARAM_PAGE_COUNT];
// Always 0: the page repaints its lists itself.
int rcd_param_page(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);

// ---- page 82: the trip-time limits in milliseconds and the limit mode

// The choice (kind, multiplier, type) whose table limits rcdalarm0 and rcdalarm1 last took:
// page 82 proposes the table's limits again only for another choice.
struct rcd_limit_choice {
    int32_t kind, multiplier, type;
};
extern rcd_limit_choice rcd_limits_choice;
// The remembered choice becomes the settings' current one (the trip-time main screen's
// opening).
void rcd_limits_remember(const mgr_state *s);

constexpr uint32_t RCD_LIMITS_PAGE_COUNT = 11;
constexpr int32_t RCD_WIDGET_MAX = 102;
extern gui_widget *const rcd_limits_page_list[RCD_LIMITS_PAGE_COUNT];
int rcd_limits_page(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);

// ---- page 46 and the menus, fraction, beep and network-voltage pages

constexpr uint32_t RCD_TYPE_PAGE_COUNT = 9;
extern gui_widget *const rcd_type_page_list[RCD_TYPE_PAGE_COUNT];
int rcd_ramp_type_page(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);

constexpr uint32_t RCD_SUMMARY_COUNT = 6;
extern gui_widget *const rcd_ramp_summary_list[RCD_SUMMARY_COUNT];
extern gui_widget *const rcd_trip_summary_list[RCD_SUMMARY_COUNT];
int rcd_ramp_summary_page(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                          uint32_t count);
int rcd_trip_summary_page(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                          uint32_t count);

constexpr uint32_t RCD_CHOICE_PAGE_COUNT = 7;
extern gui_widget *const rcd_fraction_page_list[RCD_CHOICE_PAGE_COUNT];
extern gui_widget *const rcd_beep_page_list[RCD_CHOICE_PAGE_COUNT];
extern gui_widget *const rcd_voltage_page_list[RCD_CHOICE_PAGE_COUNT];
int rcd_uf_fraction_page(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                         uint32_t count);
int rcd_vbip_page(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int rcd_ramp_voltage_page(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                          uint32_t count);
int rcd_trip_voltage_page(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                          uint32_t count);

// ---- the type-B board's lists of pages 40 and 46, which mgrd installs when the board is
// fitted (gui_set_widget_list): the list and its count.
gui_widget *const *mgr_rcdb_list_40(uint32_t *count);
gui_widget *const *mgr_rcdb_list_46(uint32_t *count);

}  // namespace korvex
