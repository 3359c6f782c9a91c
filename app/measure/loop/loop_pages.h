// loop_pages.h - the loop position's settings pages, its lead compensation, its limit pages
// and the record views of its loop and earth-by-loop records.
//
// Settings: 24 the menu, 22 the test current, 74 smoothing (shared with the line position),
// 26 the network voltage. Leads: 23 measures the three shorted leads and keeps them as the
// compensation of the loop and line positions. Limits: 27 the loop test's (none, impedance,
// current, protective device), 79 the earth-by-loop test's (none, resistance, current).
// Record views: 113, 115 (loop values), 114 (terminal voltages), 119 (terminal and rod
// voltages) and the earth-by-loop views 107, 102, 103, 118, 121, 126.
//
// Handlers follow the toolkit's conventions (gui_screen.h) and run in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"
#include "gui/gui_screen.h"
#include "mgr/mgr_state.h"

namespace korvex {

constexpr int32_t SCREEN_LOOP_CURRENT = 22, SCREEN_LOOP_LEADS = 23, SCREEN_LOOP_SETTINGS = 24,
                  SCREEN_LOOP_NETWORK = 26, SCREEN_LOOP_LIMITS = 27, SCREEN_LOOP_SMOOTHING = 74,
                  SCREEN_EARTH_LIMITS = 79, SCREEN_LINE_SETTINGS = 33;
constexpr int32_t SCREEN_VIEW_HIGH = 113, SCREEN_VIEW_VOLTAGES = 114, SCREEN_VIEW_LOW = 115,
                  SCREEN_VIEW_EARTH_VOLTAGES = 119, SCREEN_VIEW_EARTH_ZA = 107,
                  SCREEN_VIEW_EARTH_UFK = 102, SCREEN_VIEW_EARTH_ZS = 103,
                  SCREEN_VIEW_EARTH_RA = 118, SCREEN_VIEW_EARTH_SEL = 121,
                  SCREEN_VIEW_EARTH_SEL_ZS = 126;
constexpr int32_t SCREEN_MEMORY_RETURN = 90;  // the error page of a stored record returns here

// Widgets of the pages.
constexpr int32_t PAGE_LIST = 107, PAGE_OHM_CHOICE = 108, PAGE_UNIT_CHOICE = 109,
                  PAGE_EDIT = 101, PAGE_HINT = 130, PAGE_OHM_HIGH = 131, PAGE_OHM_LOW = 132;
constexpr int32_t LEAD_STEP = 180, LEAD_PROGRESS = 183, LEAD_VALUE_FIRST = 210,
                  LEAD_UNIT_FIRST = 216;
constexpr float LEAD_CAP = 2.5f;  // ohm: a lead of this or more is refused

// Pictures of the pages.
extern const gui_image key_alarm_on, key_alarm_off, key_fuse_a, key_fuse_ka, icon_ohm, icon_kohm,
    lead_instructions, lead_hint_test, lead_hint_ok;
// An empty 32 x 32 place (white), for a picture taken away.
extern const gui_image icon_none;

// ---- settings (loop_settings.cpp)
int loop_settings_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int loop_current_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int loop_smoothing_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int loop_network_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
// The list choice of the settings pages (the selection of their list 107).
extern int32_t loop_page_choice;

// ---- lead compensation (loop_lead.cpp)
int loop_lead_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
// 0 when the leads may be measured, 1 with an L-PE voltage above 12.5 V, 2 with an N-PE one
// (DC means for DC readings, magnitudes).
int loop_lead_precheck(const mgr_state *s);
// The stopwatch of widget 183 while the leads are measured: at the middle of each period of
// ticks, step j (0 in the first period, then count / (2 period) + 1, at most 20) shows its
// picture while j <= steps.
void loop_lead_progress(mgr_state *s, uint32_t count, uint32_t period, int32_t steps);
// Whether measured leads may become the compensation: no error or warning, each below 2.5
// ohm, PE + L below 5 ohm.
bool loop_lead_acceptable(uint32_t error, uint32_t warning, float pe, float n, float l);

// ---- limits (loop_limits.cpp)
int loop_limits_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int earth_limits_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
void loop_limit_show_mode(mgr_state *s);
void earth_limit_show_mode(mgr_state *s);
void loop_limit_show_device(mgr_state *s);
void loop_limit_clear_key1();
// The program-wide state of the limit page in use.
struct limit_page {
    int32_t mode;        // the list's choice
    int32_t unit;        // 0 A or ohm, 1 kA or kilo-ohm
    float value;
    char text[8];        // the edit field's six characters
};
extern limit_page limit_page_state;
constexpr int LIMIT_TEXT_LENGTH = 6;
// The limit's text for its mode: mode 1 "%06.2f" at high current (up to 400 ohm), else
// "%06.1f" (up to 4000 ohm); mode 2 "%06.2f" of amperes below 1000 A (unit 0), else of kA
// (unit 1). Values beyond what six characters hold are clamped first (mode 1 to its maximum,
// mode 2 to 999.99 kA, below zero to 0); the value kept is the clamped one.
void limit_format(limit_page *p, int mode, bool high_current);
// The edited value in A or ohm (kA and kilo-ohm scaled; an impedance is never scaled).
float loop_limit_entered();
// Up or down after the focused widget took it: the value read back from the text, an
// impedance wrapped at its maximum (400 ohm at high current, else 4000: up past it to 0, down
// to the maximum on the first digit, else to one less), a current put in A or kA, and the
// text rewritten.
void loop_limit_arrow_value(int32_t code, bool high_current);
// The value widgets of a limit page: edit field 101, radio list 109 and the ohm picture beside
// the edit field (132 on the base layout, 131 with the device option's).
void loop_limit_show_widgets(const mgr_state *s, bool edit, bool ohm, bool unit);
// The widget list of page 27 on instruments with the protective-device option.
extern gui_widget *const mgr_rcdb_list_27[];
extern const uint32_t MGR_RCDB_27_COUNT;

// ---- record views (loop_views.cpp, loop_earth_views.cpp, loop_monitor.cpp)
int loop_high_view_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int loop_low_view_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int loop_view_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int loop_earth_view_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                           uint32_t count);
void loop_high_view_values(gui_ctx *ctx);
void loop_low_view_values(gui_ctx *ctx);
void loop_view_voltages(gui_ctx *ctx);
void loop_earth_view_voltages(gui_ctx *ctx);

int loop_earth_za_view_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                              uint32_t count);
int loop_earth_ufk_view_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                               uint32_t count);
int loop_earth_zs_view_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                              uint32_t count);
int loop_earth_ra_view_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                              uint32_t count);
int loop_earth_sel_view_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                               uint32_t count);
int loop_earth_sel_zs_view_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                                  uint32_t count);
void loop_earth_za_view_values(gui_ctx *ctx);
void loop_earth_ufk_view_values(gui_ctx *ctx);
void loop_earth_zs_view_values(gui_ctx *ctx);
void loop_earth_ra_view_values(gui_ctx *ctx);
void loop_earth_sel_view_values(gui_ctx *ctx);

// ---- widget lists (loop_page_widgets.cpp)
extern gui_widget *const loop_settings_list[];
extern const uint32_t loop_settings_count;
extern gui_widget *const loop_current_list[];
extern const uint32_t loop_current_count;
extern gui_widget *const loop_smoothing_list[];
extern const uint32_t loop_smoothing_count;
extern gui_widget *const loop_network_list[];
extern const uint32_t loop_network_count;
extern gui_widget *const loop_lead_list[];
extern const uint32_t loop_lead_count;
extern gui_widget *const loop_limits_list[];
extern const uint32_t loop_limits_count;
extern gui_widget *const earth_limits_list[];
extern const uint32_t earth_limits_count;
extern gui_widget *const earth_za_view_list[];
extern const uint32_t earth_za_view_count;
extern gui_widget *const earth_zs_view_list[];
extern const uint32_t earth_zs_view_count;
extern gui_widget *const earth_ufk_view_list[];
extern const uint32_t earth_ufk_view_count;
extern gui_widget *const earth_ra_view_list[];
extern const uint32_t earth_ra_view_count;
extern gui_widget *const earth_sel_view_list[];
extern const uint32_t earth_sel_view_count;
extern gui_widget *const earth_sel_zs_view_list[];
extern const uint32_t earth_sel_zs_view_count;
// Page 26's list shows the mains range's three choices (mgr_mains_range sets them).
void loop_network_bind_items();

}  // namespace korvex
