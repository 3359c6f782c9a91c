// The date and time texts of the five formats and the date and time page (65): the formats'
// examples and edges, the clock that never shows a time before 01:00 of the first day, the
// fields counted with their carries, the year wrapping within 2000 to 2036, and what OK,
// TEST and soft key 4 keep.
#include <cstring>
#include <string>
#include "storage/setup/setup_date.h"
#include "storage/setup/setup_screens.h"
#include "setup_screens_util.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

using setup_datetime_test = setup_screens_fixture;

// Seconds of a calendar time.
uint32_t clock_of(int year, int month, int day, int hour, int minute, int second) {
    // The zeroed tm leaves tm_isdst 0. tm_year counts from 1900 and tm_mon from 0, so 2009-02-05
    // becomes year 109, month 1.
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return (uint32_t)mktime(&t);
}

void set_clock(uint32_t clock) {
    time_t t = (time_t)clock;
    stime(&t);
}

// Finds the widget with this id in the current screen's list and returns its edit text. If there
// is no list or no such id it returns "?", so the comparison fails with a readable value.
std::string field(int32_t id) {
    int count;
    gui_widget *const *list = gui_list_of(&gui_state, &count);
    int index = gui_widget_index(id);
    if (!list || index < 0)
        return "?";
    return gui_widget_as<gui_edit_field>(list[index])->text;
}

// Fields 101 to 105 are year, month, day, hour and minute, shown as "YY.MM.DD HH:MM". For example,
// 2009-02-05 13:07 gives "09.02.05 13:07".
std::string fields() {
    return field(101) + "." + field(102) + "." + field(103) + " " + field(104) + ":" + field(105);
}

// The page opened at a clock, the focus moved right n times onto field n.
void open_at(uint32_t clock, int n) {
    // The clock is set before the switch so the page fills its fields from it.
    set_clock(clock);
    gui_switch_screen(&ms_ctx, 65);
    ASSERT_EQ(gui_state.screen, 65);
    for (int i = 0; i < n; i++)
        ms_key(KB_RIGHT);
}

}  // namespace

// 24-hour formats end with a space where 12-hour ones end with AM or PM. 00:30 prints as 12:30 AM
// and 12:05 as 12:05 PM. Format 9 prints like format 4, though format 5 already has empty names.
TEST_F(setup_datetime_test, each_format_prints_its_layout_clock_and_suffix) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start());
        uint32_t example = clock_of(2009, 2, 5, 13, 7, 9);
        uint32_t midnight = clock_of(2009, 2, 5, 0, 30, 0), noon = clock_of(2009, 2, 5, 12, 5, 0);
        struct {
            uint32_t clock, format;
            int16_t seconds;
            const char *text;
        } cases[] = {
            {example, 1, 1, "05/02/09 01:07:09 PM"}, {example, 3, 0, "05/02/2009 13:07 "},
            {example, 0, 0, "02-05-09 01:07 PM"},    {example, 2, 1, "02-05-2009 13:07:09 "},
            {example, 4, 0, "2009-02-05 13:07 "},    {example, 9, 0, "2009-02-05 13:07 "},
            {midnight, 0, 0, "02-05-09 12:30 AM"},   {noon, 0, 0, "02-05-09 12:05 PM"},
            {midnight, 4, 0, "2009-02-05 00:30 "},   {clock_of(2036, 12, 31, 23, 59, 59), 1, 1,
                                                      "31/12/36 11:59:59 PM"}};
        for (auto &c : cases) {
            char out[SETUP_DATE_TEXT_SIZE];
            setup_format_date_time(c.clock, out, c.format, c.seconds);
            EXPECT_STREQ(out, c.text) << "format " << c.format;
        }
        struct {
            uint32_t format;
            const char *date, *clock;
        } names[] = {{0, "MM-DD-YY", "1..12 AM/PM"},   {1, "DD/MM/YY", "1..12 AM/PM"},
                     {2, "MM-DD-YYYY", "0..24"},        {3, "DD/MM/YYYY", "0..24"},
                     {4, "YYYY-MM-DD", "0..24"},        {5, "", ""}};
        for (auto &n : names) {
            EXPECT_STREQ(setup_date_format_name(n.format), n.date);
            EXPECT_STREQ(setup_clock_format_name(n.format), n.clock);
        }
    });
}

// A clock of 0 prints as 01:00:00 and is itself moved to 3600. The bound of 3610 leaves room for
// the seconds the test takes.
TEST_F(setup_datetime_test, a_clock_before_01_00_of_the_first_day_is_shown_and_set_as_01_00) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start());
        set_clock(0);
        char out[SETUP_DATE_TEXT_SIZE];
        setup_format_date_time(0, out, 4, 1);
        EXPECT_STREQ(out, "1970-01-01 01:00:00 ");
        EXPECT_GE(ss_now(), 3600u);
        EXPECT_LT(ss_now(), 3610u);
        setup_format_date_time(3599, nullptr, 4, 0);  // only the check
    });
}

// Each case opens at a clock, moves to a field, presses one key and leaves with soft key 4 back to
// screen 62. Minute up at 13:59 carries to 14:00, and day up on 2009-02-28 gives 03-01. Year 2036
// up wraps to 2000, and 2000 down to 2036. Hour up at 23:00 on 12-31 rolls into 2010-01-01. Month
// down in January gives December 2008, and day down on 03-01 gives 02-28.
TEST_F(setup_datetime_test, the_fields_count_with_carries_and_the_year_wraps_within_2000_to_2036) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start());
        struct {
            uint32_t clock;
            int field;
            uint8_t key;
            const char *shown;
        } cases[] = {
            {clock_of(2009, 2, 5, 13, 59, 0), 5, KB_UP, "09.02.05 14:00"},
            {clock_of(2009, 2, 28, 10, 0, 0), 3, KB_UP, "09.03.01 10:00"},
            {clock_of(2036, 6, 1, 10, 0, 0), 1, KB_UP, "00.06.01 10:00"},
            {clock_of(2000, 6, 1, 10, 0, 0), 1, KB_DOWN, "36.06.01 10:00"},
            {clock_of(2009, 12, 31, 23, 0, 0), 4, KB_UP, "10.01.01 00:00"},
            {clock_of(2009, 1, 15, 8, 0, 0), 2, KB_DOWN, "08.12.15 08:00"},
            {clock_of(2009, 3, 1, 0, 0, 0), 3, KB_DOWN, "09.02.28 00:00"},
        };
        for (auto &c : cases) {
            ASSERT_NO_FATAL_FAILURE(open_at(c.clock, c.field));
            // Checks that n right moves reached field n, by the page's own mapping from focus
            // index to field.
            EXPECT_EQ(setup_datetime_field(gui_focused_index()), c.field);
            ms_key(c.key);
            EXPECT_EQ(fields(), c.shown) << "field " << c.field;
            ms_key(KB_SOFT4);
            EXPECT_EQ(gui_state.screen, 62);
        }
    });
}

// Three exits from the page. With only the format changed, OK keeps the running clock, seconds
// included. With a field visited, OK sets the clock with seconds 0 and moves the backlight
// deadline to set + 120. TEST after minute up sets 13:08:00, while a deadline of 0 stays 0.
TEST_F(setup_datetime_test, ok_keeps_the_format_and_sets_the_clock_only_once_a_field_was_visited) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start());
        uint32_t start = clock_of(2009, 2, 5, 13, 7, 9);
        // Only the format changed: the clock runs on untouched.
        ms_state.setup_values.date_format = 4;
        ASSERT_NO_FATAL_FAILURE(open_at(start, 0));
        ms_key(KB_UP);  // the list's previous entry
        ms_key(KB_OK);
        EXPECT_EQ(ms_state.setup_values.date_format, 3);
        EXPECT_EQ(ss_now(), start);
        EXPECT_EQ(gui_state.screen, 62);
        EXPECT_EQ(gui_focused_index(), 2) << "back on the date icon";

        // Into a field and OK: the clock set with seconds 0, the backlight deadline moved.
        ms_state.backlight_deadline = 1;
        ms_state.setup_values.backlight_delay = 120;
        ASSERT_NO_FATAL_FAILURE(open_at(start, 1));
        ms_key(KB_OK);
        uint32_t set = clock_of(2009, 2, 5, 13, 7, 0);
        EXPECT_EQ(ss_now(), set);
        EXPECT_EQ(ms_state.clock_shown, set);
        EXPECT_EQ(ms_state.backlight_deadline, set + 120);

        // TEST takes a counted minute; no pending backlight deadline stays none.
        ms_state.backlight_deadline = 0;
        ASSERT_NO_FATAL_FAILURE(open_at(start, 5));
        ms_key(KB_UP);
        ms_key(KB_TEST);
        EXPECT_EQ(ss_now(), clock_of(2009, 2, 5, 13, 8, 0));
        EXPECT_EQ(ms_state.backlight_deadline, 0u);
    });
}

// Both the format and the year are changed before soft key 4, and neither may stick.
TEST_F(setup_datetime_test, soft_key_4_keeps_neither_format_nor_clock) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start());
        uint32_t start = clock_of(2012, 7, 14, 9, 30, 0);
        ms_state.setup_values.date_format = 3;
        ASSERT_NO_FATAL_FAILURE(open_at(start, 0));
        ms_key(KB_DOWN);  // another format
        ms_key(KB_RIGHT);
        ms_key(KB_UP);    // another year
        ms_key(KB_SOFT4);
        EXPECT_EQ(ms_state.setup_values.date_format, 3);
        EXPECT_EQ(ss_now(), start);
    });
}

// Label 201 shows format 1 with seconds, while the edit fields have no seconds. After three
// seconds and a tick, the text pointer taken before the tick reads 13:07:12.
TEST_F(setup_datetime_test, the_page_shows_the_running_clock_in_the_chosen_format) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start());
        ms_state.setup_values.date_format = 1;
        ASSERT_NO_FATAL_FAILURE(open_at(clock_of(2009, 2, 5, 13, 7, 9), 0));
        int count;
        gui_widget *const *list = gui_list_of(&gui_state, &count);
        const char *text = gui_widget_as<gui_label>(list[gui_widget_index(201)])->text;
        EXPECT_STREQ(text, "05/02/09 01:07:09 PM");
        EXPECT_EQ(fields(), "09.02.05 13:07");
        usleep(3 * 1000000);
        gui_dispatch(&ms_ctx, 0, GUI_EV_TICK, 51);
        EXPECT_STREQ(text, "05/02/09 01:07:12 PM");
    });
}

}  // namespace korvex
