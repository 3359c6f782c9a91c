// The status bar: the frequency texts, the battery and charger icons, the titles of
// "fct_msg.rc", the limit texts, the settings icons from the live state and from a stored
// record (never an index past a table), and a record view painted once.
#include <cstring>
#include <set>
#include "gui/sbar_areas.h"
#include "mgr/mgr_r8c.h"
#include "mgr/sbar.h"
#include "mgr/sbar_slots.h"
#include "outside.h"
#include "mgr/mgr_start.h"
#include "pages_test_util.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using pages_sbar_test = pages_fixture;

// Searches the top bar's children first, then the bottom bar's, and returns the first widget with
// that id. Null entries are skipped. An id in neither bar gives nullptr.
gui_widget *child(int32_t id) {
    for (gui_status_area *a : {&sbar_area_top, &sbar_area_bottom})
        for (gui_widget *w : a->children)
            if (w && w->id == id)
                return w;
    return nullptr;
}
// text_of and icon_of pass the search result straight to gui_widget_as, so use them only with ids
// the bars hold. icon_of reads the picture through the icon's holder, so it sees whatever the
// widget points at now.
std::string text_of(int32_t id) { return gui_widget_as<gui_label>(child(id))->text; }
const gui_image *icon_of(int32_t id) { return *gui_widget_as<gui_icon>(child(id))->holder; }

// The table fixes the eight-character format. 10 Hz and below, negatives and NaN read " --.- Hz".
// Up to 399.9 Hz the text keeps one decimal, so 399.9 gives "399.9 Hz". From 400 Hz to 599 Hz it
// shows whole hertz, so 400 gives "  400 Hz". From 600 Hz up it reads " > OL Hz".
TEST_F(pages_sbar_test, the_frequency_shows_one_decimal_up_to_400_hz_and_limits_beyond) {
    struct { float hz; const char *text; } cases[] = {
        {50.0f, " 50.0 Hz"}, {400.0f, "  400 Hz"}, {399.9f, "399.9 Hz"}, {9.0f, " --.- Hz"},
        {10.0f, " --.- Hz"}, {10.1f, " 10.1 Hz"}, {599.0f, "  599 Hz"}, {600.0f, " > OL Hz"},
        {650.0f, " > OL Hz"}, {-5.0f, " --.- Hz"}, {__builtin_nanf(""), " --.- Hz"}};
    for (auto &c : cases) {
        char text[16];
        // sizeof text passes all 16 bytes, room for the eight characters and the terminator.
        sbar_format_frequency(c.hz, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.hz;
    }
}

// Each icon lookup gives 0 outside its table. Touch icons run from 23 for field 0 to 25 for field
// 2, and both 3 and -1 give 0.
TEST_F(pages_sbar_test, icons_of_fields_outside_their_tables_are_none) {
    EXPECT_EQ(sbar_touch_icon(0), 23);
    EXPECT_EQ(sbar_touch_icon(2), 25);
    EXPECT_EQ(sbar_touch_icon(3), 0);
    EXPECT_EQ(sbar_touch_icon(-1), 0);
    // Ranges 0 to 2 with choices 1 and 2 give 26 to 31 in order, and range 1 with choice 0 gives
    // 32. Every other pair gives 0, including 255/255.
    struct { int range, choice, icon; } refs[] = {
        {0, 1, 26}, {0, 2, 27}, {1, 1, 28}, {1, 2, 29}, {2, 1, 30}, {2, 2, 31}, {1, 0, 32},
        {3, 1, 0},  {1, 3, 0},  {-1, 0, 0}, {255, 255, 0}};
    for (auto &r : refs)
        EXPECT_EQ(sbar_reference_icon(r.range, r.choice), r.icon) << r.range << " " << r.choice;
    // With the flag true, 53 goes in at index 2 and pushes 35 to 40 one place later, so seven
    // entries are valid. Without the flag only six are, and index 6 already gives 0.
    int with_b[] = {33, 34, 53, 35, 38, 39, 40, 0};
    int without_b[] = {33, 34, 35, 38, 39, 40, 0, 0};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(sbar_multiplier_icon(i, true), with_b[i]) << i;
        EXPECT_EQ(sbar_multiplier_icon(i, false), without_b[i]) << i;
    }
    // Both ends are checked: -1 below the table and 32767 far above it.
    EXPECT_EQ(sbar_multiplier_icon(-1, true), 0);
    EXPECT_EQ(sbar_multiplier_icon(32767, false), 0);
    // With the first argument true only the type counts: types 0 to 5 give 17, 16, 19, 18, 54 and
    // 55, and types 6 and 7 give 0.
    int by_type[] = {17, 16, 19, 18, 54, 55, 0, 0};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(sbar_waveform_icon(true, i, 0), by_type[i]) << i;
    // With the first argument false only the signal counts. Only signals 0, 1, 16 and 17 have
    // icons, and 0 gives 18 while 1 gives 19.
    struct { int signal, icon; } signals[] = {{0, 18}, {1, 19}, {16, 16}, {17, 17}, {2, 0}, {255, 0}};
    for (auto &s : signals)
        EXPECT_EQ(sbar_waveform_icon(false, 0, s.signal), s.icon) << s.signal;
    // Value 0 gives nullptr just like the out-of-range values, so 0 never shows a picture. A valid
    // value indexes sbar_icons directly, as 56 shows.
    for (int32_t value : {-1, 0, SBAR_ICON_COUNT, 1000}) {
        EXPECT_EQ(sbar_icon_of_value(value), nullptr) << value;
    }
    EXPECT_EQ(sbar_icon_of_value(56), sbar_icons[56]);
    // Every picture from index 1 up must exist and be at most 14 pixels tall.
    for (int i = 1; i < SBAR_ICON_COUNT; i++) {
        ASSERT_NE(sbar_icons[i], nullptr) << i;
        EXPECT_LE(sbar_icons[i]->height, 14) << i;
    }
}

TEST_F(pages_sbar_test, rcd_and_current_limits_edit_the_formatted_text) {
    sbar_texts t{};
    sbar_rcd_time_texts(&t, 0.01f, 0.3f, 3);
    EXPECT_STREQ(t.first_limit, " 10.0 -");
    EXPECT_STREQ(t.limit, "  300 ms");
    EXPECT_EQ(sbar_slots[SBAR_SLOT_FIRST_LIMIT], 1);
    sbar_texts one{};
    sbar_rcd_time_texts(&one, 0.04f, 0.3f, 1);
    EXPECT_STREQ(one.limit, " 40.0 ms");
    EXPECT_STREQ(one.first_limit, "");
    char text[32];
    // A unit character against 0 gives texts of the same length that differ only in the last
    // character. The unit takes the place of the plain text's final character.
    sbar_limit_text(text, 0.5f, 'A');
    char plain[32];
    sbar_limit_text(plain, 0.5f, 0);
    EXPECT_EQ(strlen(text), strlen(plain));
    EXPECT_EQ(text[strlen(text) - 1], 'A');
    EXPECT_EQ(std::string(text).substr(0, strlen(text) - 1),
              std::string(plain).substr(0, strlen(plain) - 1));
}

// Battery volts as the R8C reports them.
void battery_volts(float v) { mgr_r8c_put_u16(&p_state, R8C_MSR_FLTR_BATT, (uint16_t)(v * 128.2153f + 0.5f)); }

// Code 31 on screen 21 gives the ZLOOP title. UlCode 1 shows picture 24, one past
// sbar_touch_icon(0)'s 23. Range 1 with choice 2 gives 29, as sbar_reference_icon(1, 2) does.
TEST_F(pages_sbar_test, the_live_bar_shows_the_loop_title_frequency_and_battery) {
    pages_run(*this, [] {
        ASSERT_EQ(gui_switch_screen(&p_ctx, 21), 0);
        p_state.rotary_code = 31;
        p_state.res_volt.freq = 50.0f;
        p_state.UlCode = 1;
        p_state.mains_range = 1;
        p_state.iUref = 2;
        battery_volts(9.3f);
        supply_set(false);
        sbar_update(&p_ctx, 0);
        EXPECT_EQ(text_of(SBAR_TITLE), "   ZLOOP Zs   ");
        EXPECT_EQ(text_of(SBAR_FREQUENCY), " 50.0 Hz");
        EXPECT_EQ(icon_of(SBAR_BATTERY), sbar_icons[47]) << "the first paint shows a full battery";
        EXPECT_EQ(icon_of(505), sbar_icons[24]) << "touch voltage 50 V";
        EXPECT_EQ(icon_of(511), sbar_icons[29]) << "230 V";
        // The battery level from the 9.3 V reading only shows on an update after a second of
        // virtual time; the first paint above still showed 47.
        tk_wait(1000);
        sbar_update(&p_ctx, 0);
        EXPECT_EQ(icon_of(SBAR_BATTERY), sbar_icons[43]) << "9.3 V";
        EXPECT_EQ(icon_of(SBAR_PLUG), nullptr);
        EXPECT_NE(text_of(SBAR_DATE), "");
        // Each level waits a second before its update, so the new reading is used. The steps are
        // 9.1 V for 42, 9.49 V for 43, 9.9 V for 44, 10.4 V for 45, 10.9 V for 46 and 11.01 V for
        // 47.
        struct { float volts; int icon; } levels[] = {
            {9.1f, 42}, {9.49f, 43}, {9.9f, 44}, {10.4f, 45}, {10.9f, 46}, {11.01f, 47}};
        for (auto &l : levels) {
            battery_volts(l.volts);
            tk_wait(1000);
            sbar_update(&p_ctx, 0);
            EXPECT_EQ(icon_of(SBAR_BATTERY), sbar_icons[l.icon]) << l.volts;
        }
        p_state.rotary_code = 27;  // OFF: no frequency, no settings
        sbar_update(&p_ctx, 0);
        // Switched off, the frequency field keeps its eight-character width as blanks.
        EXPECT_EQ(text_of(SBAR_FREQUENCY), "        ");
        EXPECT_EQ(icon_of(505), nullptr);
        EXPECT_EQ(icon_of(511), nullptr);
    });
}

// On the charger the plug shows picture 49, and the battery icon takes two pictures over four
// one-second updates. 75 % and 95 % both give the pair 46/47, and 5 % gives 42/43.
TEST_F(pages_sbar_test, while_charging_the_battery_icon_alternates_by_the_charge) {
    pages_run(*this, [] {
        ASSERT_EQ(gui_switch_screen(&p_ctx, 21), 0);
        supply_set(true);
        battery_set(50);
        struct { int percent, odd, even; } cases[] = {{75, 46, 47}, {95, 47, 46}, {5, 42, 43}};
        for (auto &c : cases) {
            p_state.pwr_status.percent = (uint8_t)c.percent;
            // A set ignores order and repeats, so only which two pictures appeared is checked, not
            // their order.
            std::set<const gui_image *> seen;
            for (int i = 0; i < 4; i++) {
                tk_wait(1000);
                sbar_update(&p_ctx, 0);
                EXPECT_EQ(icon_of(SBAR_PLUG), sbar_icons[49]);
                seen.insert(icon_of(SBAR_BATTERY));
            }
            EXPECT_EQ(seen, (std::set<const gui_image *>{sbar_icons[c.odd], sbar_icons[c.even]}))
                << c.percent;
        }
    });
}

TEST_F(pages_sbar_test, fct_msg_rc_replaces_the_titles_line_by_line_and_cuts_long_lines) {
    pages_run(*this, [] {
        std::string rc = "KONTINUITAET\r\nWIDERSTAND\nISOLATION\r\n" + std::string(200, 'x') +
                         "\n\x82\xA0UMLAUT\n";
        // The folders are made one level at a time, parent first, before the file is written.
        mkdir("/mnt/share", 0);
        mkdir("/mnt/share/locale", 0);
        mkdir("/mnt/share/locale/l1", 0);
        gui_put_file("/mnt/share/locale/l1/fct_msg.rc", rc);
        EXPECT_STREQ(sbar_function_title(3, 1), "KONTINUITAET");
        EXPECT_STREQ(sbar_function_title(4, 0), "WIDERSTAND");
        EXPECT_STREQ(sbar_function_title(11, 0), "ISOLATION");
        EXPECT_STREQ(sbar_function_title(15, 0), "xxxxxxxxxxxxxx") << "cut to 14";
        EXPECT_STREQ(sbar_function_title(20, 0), "   ZLOOP Zs   ")
            << "a line that starts outside blank to z keeps the default";
        EXPECT_STREQ(sbar_function_title(21, 0), " EARTH (live) ") << "past the file's end";
        EXPECT_STREQ(sbar_function_title(128, 0), "    LOOP dv   ");
        EXPECT_STREQ(sbar_function_title(99, 0), "");
        EXPECT_STREQ(sbar_function_title(3, 3), "  CONTINUITY  ") << "l3 has no file: defaults";

        // The l5 lines keep their blanks as written, and a short line such as "RESISTENZA" is not
        // padded to 14.
        mkdir("/mnt/share/locale/l5", 0);
        gui_put_file("/mnt/share/locale/l5/fct_msg.rc", "  CONTINUITA  \nRESISTENZA\nISOLAMENTO\n"
                                                        "  TERRA 3P    \n  ZLOOP Zs    \n");
        const char *want[] = {"  CONTINUITA  ", "RESISTENZA", "ISOLAMENTO", "  TERRA 3P    ",
                              "  ZLOOP Zs    ", " EARTH (live) ", "   ZLINE Zi   "};
        int32_t codes[] = {3, 4, 11, 15, 20, 21, 32};
        // The call with language 5 loads that file; its return is unused. Later calls with 0 as
        // the language return language 5's titles.
        sbar_function_title(0, 5);
        for (int i = 0; i < 7; i++)
            EXPECT_STREQ(sbar_function_title(codes[i], 0), want[i]) << codes[i];
    });
}

// A stored record fills the bar from mgr_record: its 60 Hz, an 'A' limit and picture 10 on 506.
// ul_code 7 and mains_range 9 are outside their tables, so 505 and 511 stay empty, and the battery
// has no picture.
TEST_F(pages_sbar_test, a_stored_record_paints_once_and_again_for_another_type) {
    pages_run(*this, [] {
        ASSERT_EQ(gui_switch_screen(&p_ctx, 21), 0);
        sbar_update(&p_ctx, 0);
        display_source = DISPLAY_STORED;
        mgr_record.test_type = 7;
        mgr_record.label = 2;
        mgr_record.limit = 10.0f;
        mgr_record.limit_on = 2;
        mgr_record.ul_code = 7;         // outside the table: no icon
        mgr_record.mains_range = 9;
        mgr_record.network_choice = 1;
        mgr_record.voltages.freq = 60.0f;
        sbar_update(&p_ctx, 0);
        EXPECT_EQ(text_of(SBAR_FREQUENCY), " 60.0 Hz");
        EXPECT_EQ(icon_of(SBAR_BELL), sbar_icons[2]);
        EXPECT_EQ(text_of(SBAR_LIMIT).back(), 'A');
        EXPECT_EQ(icon_of(505), nullptr);
        EXPECT_EQ(icon_of(511), nullptr);
        EXPECT_EQ(icon_of(506), sbar_icons[10]) << "earth rod";
        EXPECT_EQ(icon_of(SBAR_BATTERY), nullptr);
        // A new frequency under the same test type is not painted until sbar_update gets 1 as its
        // last argument.
        mgr_record.voltages.freq = 50.0f;
        sbar_update(&p_ctx, 0);
        EXPECT_EQ(text_of(SBAR_FREQUENCY), " 60.0 Hz") << "the same type is not painted again";
        sbar_update(&p_ctx, 1);
        EXPECT_EQ(text_of(SBAR_FREQUENCY), " 50.0 Hz") << "unless forced";
        // A different test type repaints without the force argument. The limit still ends in 'A',
        // and type 17 has no picture on 506.
        mgr_record.test_type = 17;
        mgr_record.limit_on = 1;
        sbar_update(&p_ctx, 0);
        EXPECT_EQ(text_of(SBAR_LIMIT).back(), 'A');
        EXPECT_EQ(icon_of(506), nullptr);
    });
}

}  // namespace
}  // namespace korvex
