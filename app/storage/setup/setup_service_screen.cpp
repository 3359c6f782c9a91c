// setup_service_screen.cpp - screen 127, the service readings: the battery's charge and
// voltage and the peak voltages the board supervisor measures between the terminals (L-PE,
// N-PE, the probe rod and the touch key to PE), refreshed about once a second. Each voltage
// keeps its own range row between refreshes, so its unit does not flicker at a range's edge.
#include "gui/fmt_value.h"
#include "gui/sbar_areas.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_state.h"
#include "storage/setup/setup_screens.h"
#include "ulib/format.h"

namespace korvex {

namespace {

constexpr int ROWS = 6;
constexpr int32_t VALUE_FIRST = 210, UNIT_FIRST = 216;
constexpr int32_t LABEL_X = 40, VALUE_X = 150, UNIT_X = 210, ROW_Y = 50, ROW_PITCH = 20;
constexpr uint32_t REFRESH_TICKS = 100, REFRESH_AT = 4;  // about once a second
// R8C registers of the readings and their counts per volt.
constexpr int R8C_MSR_VLPE = 13, R8C_MSR_VNPE = 15, R8C_MSR_VPIPE = 17, R8C_MSR_VKEYPE = 19;
constexpr float PEAK_COUNTS_PER_VOLT = 2.2324417f;
constexpr int32_t BATTERY_ROW = 4, PEAK_ROW = 5, LAST_ROW = 7;

const char *const s_label_texts[ROWS] = {"Qbatt:",      "Vbatt:",      "Ulpe(peak):",
                                         "Unpe(peak):", "Urod(peak):", "Ukey(peak):"};
char s_labels[ROWS][16];
char s_values[ROWS][FMT_TEXT_SIZE];
char s_units[ROWS][FMT_TEXT_SIZE];
int32_t s_rows[ROWS];  // each voltage's range row, for the hysteresis

gui_label label_widget(int row, int32_t id, int32_t x, char *text, int32_t size) {
    return {{id, gui_widget_type::label, x, ROW_Y + row * ROW_PITCH}, text, size, "Terminal_6x8",
            nullptr, 0};
}

gui_label s_label_widgets[ROWS], s_value_widgets[ROWS], s_unit_widgets[ROWS];

// The widgets of the six rows, made once.
struct rows_init {
    rows_init() {
        for (int r = 0; r < ROWS; r++) {
            s_label_widgets[r] = label_widget(r, 200 + r, LABEL_X, s_labels[r], 16);
            s_value_widgets[r] = label_widget(r, VALUE_FIRST + r, VALUE_X, s_values[r],
                                              FMT_TEXT_SIZE);
            s_unit_widgets[r] = label_widget(r, UNIT_FIRST + r, UNIT_X, s_units[r], FMT_TEXT_SIZE);
            snprintf(s_labels[r], sizeof s_labels[r], "%s", s_label_texts[r]);
        }
    }
} s_rows_init;

void format_volts(int row, float volts, int32_t first) {
    s_rows[row] = fmt_volts(s_values[row], s_units[row], volts, first, s_rows[row], LAST_ROW, 0);
}

}  // namespace

gui_widget *const setup_service_list[] = {
    &sbar_area_top.head,        &sbar_area_bottom.head,     &s_label_widgets[0].head,
    &s_label_widgets[1].head,   &s_label_widgets[2].head,   &s_label_widgets[3].head,
    &s_label_widgets[4].head,   &s_label_widgets[5].head,   &s_value_widgets[0].head,
    &s_value_widgets[1].head,   &s_value_widgets[2].head,   &s_value_widgets[3].head,
    &s_value_widgets[4].head,   &s_value_widgets[5].head,   &s_unit_widgets[0].head,
    &s_unit_widgets[1].head,    &s_unit_widgets[2].head,    &s_unit_widgets[3].head,
    &s_unit_widgets[4].head,    &s_unit_widgets[5].head};
const uint32_t SETUP_SERVICE_COUNT = sizeof setup_service_list / sizeof setup_service_list[0];

void setup_service_format(gui_ctx *ctx) {
    const mgr_state *s = ctx->state;
    snprintf(s_values[0], sizeof s_values[0], "%6d", (int)s->pwr_status.charge);
    snprintf(s_units[0], sizeof s_units[0], "mAh");
    format_volts(1, mgr_r8c_u16(s, R8C_MSR_FLTR_BATT) / R8C_BATT_COUNTS_PER_VOLT, BATTERY_ROW);
    static const int peaks[] = {R8C_MSR_VLPE, R8C_MSR_VNPE, R8C_MSR_VPIPE, R8C_MSR_VKEYPE};
    for (int i = 0; i < 4; i++)
        format_volts(2 + i, mgr_r8c_u16(s, peaks[i]) / PEAK_COUNTS_PER_VOLT, PEAK_ROW);
}

void setup_service_show() {
    for (int r = 0; r < ROWS; r++) {
        gui_set_text(VALUE_FIRST + r, s_values[r]);
        gui_set_text(UNIT_FIRST + r, s_units[r]);
    }
}

int setup_service_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    switch (code) {
    case GUI_OPEN:
        mgr_show_debug_widget(ctx);
        setup_service_format(ctx);
        break;
    case GUI_KEY_OK: setup_back_to_menu(ctx, SETUP_FOCUS_SERVICE); break;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); break;
    case GUI_NO_KEY:
        if ((flags & GUI_EV_TICK) && count % REFRESH_TICKS == REFRESH_AT) {
            mgr_r8c_read(ctx);
            setup_service_format(ctx);
            setup_service_show();
        }
        break;
    default: break;
    }
    return 0;
}

}  // namespace korvex
