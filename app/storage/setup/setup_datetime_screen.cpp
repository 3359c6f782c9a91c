// setup_datetime_screen.cpp - screen 65, the date and time page: the date format (a list of
// the five formats) and the clock (five two-digit fields: year, month, day, hour, minute).
//
// The page edits a broken-down time of its own. Up and down on a field count it by one and
// let mktime carry past a field's end (minute 59 up is the next hour, 28 February up is
// 1 March); the year stays within 2000 to 2036, wrapping round. Leaving the format list for a
// field marks the clock as changed: OK then sets the system clock to the edited time with
// seconds 0, even when no field was counted. Soft key 4 keeps neither format nor clock.
#include "gui/gui_graphics.h"
#include "gui/sbar_areas.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_state.h"
#include "storage/setup/setup_date.h"
#include "storage/setup/setup_pictures.h"
#include "storage/setup/setup_screens.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

constexpr int32_t TEXT_ID = 201, FIELD_FIRST = 101, FIELDS = 5;
constexpr int32_t YEAR_MIN = 100, YEAR_MAX = 136;  // years since 1900: 2000 to 2036
constexpr uint32_t REFRESH_TICKS = 50, REFRESH_AT = 1;  // twice a second
constexpr int GROUPS = 6, GROUP_SIZE = 3;               // "YY" "MM" "DD" "hh" "mm" "ss"

// The page's state.
struct datetime_page {
    int32_t format;        // the list's choice
    tm edit;               // the edited calendar time
    bool clock_changed;
    int32_t field;         // 0 the list, 1 year ... 5 minute
    char groups[GROUPS][GROUP_SIZE];
    char text[SETUP_DATE_TEXT_SIZE];
};
datetime_page s_page;

const gui_image *const s_format_items[] = {&setup_choice_fmt[0], &setup_choice_fmt[1],
                                           &setup_choice_fmt[2], &setup_choice_fmt[3],
                                           &setup_choice_fmt[4]};
const gui_image_items s_formats = {5, s_format_items};
gui_icon_list s_list = {{SETUP_LIST_ID, gui_widget_type::icon_list, 110, 40}, &s_formats,
                        &s_page.format};
gui_label s_text = {{TEXT_ID, gui_widget_type::label, 90, 150}, s_page.text,
                    sizeof s_page.text, "Terminal_6x8", nullptr, 0};
char s_date_caption[] = "YY.MM.DD", s_time_caption[] = "hh:mm";
gui_label s_date_label = {{120, gui_widget_type::label, 40, 176}, s_date_caption,
                          sizeof s_date_caption, "Terminal_6x8", nullptr, 0};
gui_label s_time_label = {{121, gui_widget_type::label, 40, 200}, s_time_caption,
                          sizeof s_time_caption, "Terminal_6x8", nullptr, 0};

gui_edit_field field_widget(int n, int32_t x, int32_t y) {
    return {{FIELD_FIRST + n, gui_widget_type::edit, x, y}, 0, 2, 0, s_page.groups[n],
            GROUP_SIZE, "Terminal_6x8"};
}
gui_edit_field s_fields[FIELDS] = {field_widget(0, 120, 176), field_widget(1, 150, 176),
                                   field_widget(2, 180, 176), field_widget(3, 120, 200),
                                   field_widget(4, 150, 200)};

uint32_t now() { return (uint32_t)time(nullptr); }

int digits(const char *group) { return (group[0] - '0') * 10 + (group[1] - '0'); }

// The date-time text of the current clock in the chosen format, into widget 201.
void show_clock() {
    setup_format_date_time(now(), s_page.text, (uint32_t)s_page.format, 1);
    gui_set_text(TEXT_ID, s_page.text);
}

void open_page(mgr_state *s) {
    s_page.format = s->setup_values.date_format;
    time_t t = (time_t)now();
    s_page.edit = *localtime(&t);
    setup_datetime_split(&s_page.edit);
    s_page.clock_changed = false;
    s_page.field = 0;
    tm &e = s_page.edit;
    e.tm_mon = (digits(s_page.groups[1]) - 1) % 12;
    e.tm_mday = digits(s_page.groups[2]);
    e.tm_year = digits(s_page.groups[0]) + 100;
    e.tm_hour = digits(s_page.groups[3]) % 24;
    e.tm_min = digits(s_page.groups[4]) % 60;
    e.tm_sec = digits(s_page.groups[5]) % 60;
    setup_format_date_time(now(), s_page.text, (uint32_t)s_page.format, 1);
}

void move_focus(int dir) {
    int32_t left = s_page.field;
    gui_focus(dir > 0 ? gui_next_focusable() : gui_prev_focusable());
    s_page.field = setup_datetime_field(gui_focused_index());
    if (left == 0 && s_page.field != 0)
        s_page.clock_changed = true;
    if (s_page.field == 0)
        show_clock();
    else
        gui_hide_caret();
}

void count_field(gui_ctx *ctx, int dir) {
    tm &e = s_page.edit;
    switch (s_page.field) {
    case 1:
        e.tm_year += dir;
        if (e.tm_year > YEAR_MAX)
            e.tm_year = YEAR_MIN;
        else if (e.tm_year < YEAR_MIN)
            e.tm_year = YEAR_MAX;
        break;
    case 2: e.tm_mon += dir; break;
    case 3: e.tm_mday += dir; break;
    case 4: e.tm_hour += dir; break;
    case 5: e.tm_min += dir; break;
    default: gui_repaint_widget(gui_widget_index(SETUP_LIST_ID)); return;
    }
    setup_datetime_split(&e);
    setup_format_date_time(now(), s_page.text, (uint32_t)s_page.format, 1);
    gui_repaint_screen(ctx);
    gui_hide_caret();
}

// OK or TEST: the format, and the clock when it was changed.
void take(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    s->setup_values.date_format = s_page.format;
    if (s_page.clock_changed) {
        s_page.edit.tm_sec = 0;
        time_t t = mktime(&s_page.edit);
        stime(&t);
        if (s->backlight_deadline)
            s->backlight_deadline = (uint32_t)t + (uint32_t)s->setup_values.backlight_delay;
        s->clock_shown = (uint32_t)t;
    }
    setup_back_to_menu(ctx, SETUP_FOCUS_DATE);
}

}  // namespace

gui_widget *const setup_datetime_list[] = {
    &sbar_area_top.head, &sbar_area_bottom.head, &s_list.head,      &s_fields[0].head,
    &s_fields[1].head,   &s_fields[2].head,      &s_fields[3].head, &s_fields[4].head,
    &s_text.head,        &s_date_label.head,     &s_time_label.head};
const uint32_t SETUP_DATETIME_COUNT = sizeof setup_datetime_list / sizeof setup_datetime_list[0];

int32_t setup_datetime_field(int index) {
    int count;
    gui_widget *const *list = gui_list_of(&gui_state, &count);
    if (!list || index < 0 || index >= count)
        return 0;
    int32_t id = list[index]->id;
    return id >= FIELD_FIRST && id < FIELD_FIRST + FIELDS ? id - FIELD_FIRST + 1 : 0;
}

void setup_datetime_split(tm *edit) {
    time_t t = mktime(edit);
    *edit = *localtime(&t);
    char text[SETUP_DATE_TEXT_SIZE];
    setup_format_date_time((uint32_t)t, text, 4, 1);  // "YYYY-MM-DD hh:mm:ss "
    for (int g = 0; g < GROUPS; g++) {
        s_page.groups[g][0] = text[2 + 3 * g];
        s_page.groups[g][1] = text[3 + 3 * g];
        s_page.groups[g][2] = '\0';
    }
}

int setup_datetime_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    switch (code) {
    case GUI_OPEN: open_page(ctx->state); break;
    case GUI_KEY_LEFT: move_focus(-1); break;
    case GUI_KEY_RIGHT: move_focus(1); break;
    case GUI_KEY_UP: count_field(ctx, 1); break;
    case GUI_KEY_DOWN: count_field(ctx, -1); break;
    case GUI_KEY_OK:
    case GUI_KEY_TEST: take(ctx); break;
    case GUI_KEY_SOFT1 + 3: setup_back_to_menu(ctx, SETUP_FOCUS_DATE); break;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); break;
    case GUI_NO_KEY:
        if ((flags & GUI_EV_TICK) && count % REFRESH_TICKS == REFRESH_AT)
            show_clock();
        break;
    default: break;
    }
    return 0;
}

}  // namespace korvex
