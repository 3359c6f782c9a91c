// rcd_limits_page.cpp - page 82, how the trip-time test judges the trip time: the limit mode
// (none, minimum, maximum, both) and the two limits in whole milliseconds, proposed from the
// setup's table for the current kind, multiplier and type unless that choice's limits were
// taken before, and editable. A no-trip multiplier or UF has no trip time to judge: the mode
// is cleared (rcd_settings_screens.h).
#include "drivers/board/dev_board.h"
#include "gui/sbar_areas.h"
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_pictures.h"
#include "measure/rcd/rcd_settings_screens.h"
#include "measure/rcd/rcd_settings_widgets.h"
#include "mgr/mgr_helpers.h"
#include "mgr/sbar.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

// Ids of the two caption labels. show_fields always shows them, whatever the mode.
constexpr int32_t LABEL_MIN = 121, LABEL_MAX = 122;
// Bits of the mode. 1 is the minimum, 2 the maximum, and 3 both, which confirm checks for min >
// max. Mode 0 shows neither field.
constexpr int32_t MODE_MIN = 1, MODE_MAX = 2;

// Starts at -1 in each field. remembered compares it with the setup's kind, multiplier and type to
// decide whether open_page shows the stored alarm limits or the table's.
rcd_limit_choice rcd_limits_choice = {-1, -1, -1};

// The page state: the limit mode's list value.
static int32_t s_mode;
static char s_min_label[] = "min(ms)", s_max_label[] = "max(ms)";

static gui_icon_list s_mode_list = {{RCD_WIDGET_LIST, gui_widget_type::icon_list, 60, 65},
                                    &rcd_items_limit_mode, &s_mode};
// Edits rcd_param.min_text in place. print_limits writes the same buffer, so table values appear
// in the field; s_max works the same on max_text.
static gui_edit_field s_min = {{RCD_WIDGET_EDIT, gui_widget_type::edit, 205, 88}, 1, 3, 0,
                               rcd_param.min_text, sizeof rcd_param.min_text,
                               "LiberationMono_8_16"};
static gui_edit_field s_max = {{RCD_WIDGET_MAX, gui_widget_type::edit, 265, 88}, 1, 3, 0,
                               rcd_param.max_text, sizeof rcd_param.max_text,
                               "LiberationMono_8_16"};
static gui_label s_min_text = {{LABEL_MIN, gui_widget_type::label, 195, 110}, s_min_label,
                               sizeof s_min_label, "Terminal_6x8", nullptr, 0};
static gui_label s_max_text = {{LABEL_MAX, gui_widget_type::label, 255, 110}, s_max_label,
                               sizeof s_max_label, "Terminal_6x8", nullptr, 0};
gui_widget *const rcd_limits_page_list[RCD_LIMITS_PAGE_COUNT] = {
    &sbar_area_top.head,  &sbar_area_bottom.head, &rcd_w_set_key1.head, &rcd_w_set_key2.head,
    &rcd_w_set_key3.head, &rcd_w_set_key4.head,   &s_mode_list.head,    &s_min.head,
    &s_max.head,          &s_min_text.head,       &s_max_text.head};

// Non-static. open_page calls it only after the table's limits have been applied.
void rcd_limits_remember(const mgr_state *s) {
    const setup_values &v = s->setup_values;
    rcd_limits_choice = {v.rcd_kind, v.rcd_multiplier, v.rcd_type};
}

// True only when all three of kind, multiplier and type match.
static bool remembered(const mgr_state *s) {
    const setup_values &v = s->setup_values;
    return rcd_limits_choice.kind == v.rcd_kind &&
           rcd_limits_choice.multiplier == v.rcd_multiplier &&
           rcd_limits_choice.type == v.rcd_type;
}

// Any multiplier index at or above rcd_notrip_index counts as no-trip.
static bool no_trip(const mgr_state *s) {
    return s->setup_values.rcd_multiplier >= rcd_notrip_index(s);
}

// Zero-pads to three digits: 30 gives "030" and 5 gives "005".
static void print_limits(rcd_limit_pair p) {
    rcd_param.limits = p;
    snprintf(rcd_param.min_text, sizeof rcd_param.min_text, "%03d", (int)p.min_ms);
    snprintf(rcd_param.max_text, sizeof rcd_param.max_text, "%03d", (int)p.max_ms);
}

// Also applies the looked-up pair to the state, so the table limits take effect before OK is
// pressed.
static rcd_limit_pair table_limits(mgr_state *s) {
    const setup_values &v = s->setup_values;
    rcd_limit_pair p = rcd_limit_lookup(s, v.rcd_kind, v.rcd_multiplier, v.rcd_type);
    rcd_limits_apply(s, p);
    return p;
}

// The fields of the list's mode shown, the labels with them; the five widgets repainted.
static void show_fields(mgr_state *s) {
    gui_show_widget(RCD_WIDGET_EDIT, s_mode & MODE_MIN ? 1 : 0);
    gui_show_widget(RCD_WIDGET_MAX, s_mode & MODE_MAX ? 1 : 0);
    gui_show_widget(LABEL_MIN, 1);
    gui_show_widget(LABEL_MAX, 1);
    static const int32_t ids[] = {RCD_WIDGET_LIST, RCD_WIDGET_EDIT, RCD_WIDGET_MAX, LABEL_MIN,
                                  LABEL_MAX};
    for (int32_t id : ids)
        rcd_repaint(id);
    // Kept in page_value so that UP and DOWN can tell whether the list's value changed.
    s->page_value = (int16_t)s_mode;
}

static void open_page(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // The low two bits of rcdalarmOn hold the stored mode.
    s_mode = (int32_t)(s->rcdalarmOn & 3);
    rcd_show_rated_current(1, rcd_rated_current_ma(s));
    gui_set_softkey(2, &rcd_key_limits_on, "");
    gui_set_softkey(3, &rcd_key_reset, "");
    gui_set_softkey(MEMORY_KEY, &mgr_key_exit, "");
    if (remembered(s)) {
        print_limits({rcd_limit_ms(s->rcdalarm0), rcd_limit_ms(s->rcdalarm1)});
    } else {
        // Takes the table's limits first, then records the choice, so the next opening with the
        // same choice reads rcdalarm0 and rcdalarm1 instead.
        print_limits(table_limits(s));
        rcd_limits_remember(s);
    }
    if (no_trip(s))
        s->rcdalarmOn = 0;
    show_fields(s);
}

// The three digits of a field as a number (a field the toolkit keeps to digits).
static int32_t field_ms(const char *text) {
    int32_t n = 0;
    // Stops at the first non-digit or after three characters: "045" gives 45, "4a" gives 4 and ""
    // gives 0.
    for (int i = 0; i < 3 && text[i] >= '0' && text[i] <= '9'; i++)
        n = n * 10 + (text[i] - '0');
    return n;
}

static void confirm(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    int32_t min = field_ms(rcd_param.min_text), max = field_ms(rcd_param.max_text);
    // For a no-trip choice the mode is cleared and the page stays open, because rcd_settings_back
    // is not reached.
    if (no_trip(s)) {
        s->rcdalarmOn = 0;
        return;
    }
    s->rcdalarmOn = (uint32_t)(s_mode & 3);
    // With both limits on and min > max (for example 300 and 200), the board beeps using the
    // context's alarm settings. Nothing is stored and the page stays open.
    if (s->rcdalarmOn == 3 && min > max) {
        board_beep beep{ctx->alarm_hz, (int32_t)ctx->alarm_ms, ctx->alarm_level};
        ioctl(ctx->board_fd, (int)BOARD_BEEP, &beep);
        return;
    }
    rcd_limits_apply(s, {min, max});
    rcd_settings_back(ctx, true);
    // Marks the status bar's alarm area as needing a redraw after the new limits.
    sbar_invalidate_alarm();
}

int rcd_limits_page(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    // Read once, before the key is handled, so every case below acts on the state the question had
    // when the key came.
    bool question = rcd_question_shown(ctx);
    switch (code) {
    case GUI_OPEN: open_page(ctx); break;
    case GUI_KEY_OK:
        if (!question) {
            confirm(ctx);
            break;
        }
        // OK while the reset question is up reloads the table limits, unless the choice is
        // no-trip. rcd_limits_choice is left as it was.
        if (!no_trip(s))
            print_limits(table_limits(s));
        rcd_close_question(ctx);
        break;
    case GUI_KEY_SOFT1 + 2:
        if (!question)
            rcd_ask_reset(ctx);
        break;
    case GUI_KEY_SOFT1 + 3:
        if (question)
            rcd_close_question(ctx);
        else
            rcd_settings_back(ctx, true);
        break;
    case GUI_KEY_UP:
    case GUI_KEY_DOWN:
        // s_mode differs from page_value only once the list's value has changed since show_fields
        // last ran.
        if (s_mode != s->page_value) {
            gui_focus(gui_widget_index(RCD_WIDGET_LIST));
            show_fields(s);
        }
        break;
    case GUI_KEY_LEFT: mgr_focus_prev(ctx); break;
    case GUI_KEY_RIGHT: mgr_focus_next(ctx); break;
    default: break;
    }
    return 0;
}

}  // namespace korvex
