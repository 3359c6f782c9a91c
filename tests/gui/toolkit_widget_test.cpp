// The interactive widgets through the dispatch (edit field, lists, bar graph, keyboard) and
// the painters of the display-only ones, with their edge cases as tables.
#include <cstring>
#include "gui/gui_pictures.h"
#include "toolkit_test_util.h"

namespace korvex {

using toolkit_widget_test = gui_fixture;

// One context shared by every dispatch and screen switch in this file.
static gui_ctx s_ctx;
// Room for 24 widgets; open_with fills it from index 0 in the order given.
static gui_widget *s_list[24];

// Screen 5 with these widgets, opened (each gets the focus-enter event; the first focusable
// one the focus).
static void open_with(std::initializer_list<gui_widget *> widgets) {
    uint32_t n = 0;
    for (gui_widget *w : widgets)
        s_list[n++] = w;
    tk_screen(5, s_list, n);
    // A failing ASSERT returns only from open_with; the test goes on.
    ASSERT_EQ(gui_switch_screen(&s_ctx, 5), 0);
}

// A released hard key through the dispatch (the focused widget takes it, then the handler).
static void key(uint8_t kb) { gui_dispatch(&s_ctx, kb, GUI_EV_RELEASE, 1); }

// Modes as the cases show: 1 steps digits and skips the point, 2 a single digit, 3 a character
// set, 5 only moves the cursor. From the expected results, mode 3's set starts A, B and ends 9
// then a blank, wrapping at both ends.
TEST_F(toolkit_widget_test, edit_fields_step_characters_and_move_their_cursor_as_the_cases_say) {
    gui_run(*this, [] {
        tk_open_display();
        struct {
            int32_t mode;
            const char *text;
            const char *keys;   // r right, l left, u up, d down
            const char *want;
            int32_t cursor;
            int editing;        // the edit-in-progress bit afterwards
        } cases[] = {
            {1, "12.5", "r", "12.5", 1, 1},
            {1, "12.5", "rr", "12.5", 3, 1},       // the point is skipped
            {1, "12.5", "rrr", "12.5", 0, 0},      // past the end: back to the first, bit cleared
            {1, "12.5", "l", "12.5", 3, 0},        // left from the first: the last
            {1, "12.5", "ll", "12.5", 1, 0},       // ...and over the point
            {2, "0", "d", "9", 0, 1},
            {2, "9", "u", "0", 0, 1},
            {1, "1x3", "r", "103", 1, 1},          // a non-digit under the cursor becomes 0
            {1, "12", "uuud", "32", 0, 1},
            {3, "A", "d", " ", 0, 1},
            {3, " ", "u", "A", 0, 1},
            {3, "z9", "ru", "z ", 1, 1},
            {3, "a-b", "r", "a-b", 1, 1},          // not in the set: not rewritten
            {3, "a-b", "ru", "aBb", 1, 1},         // ...its index is 0: up gives set[1]
            {3, "a.b", "r", "a.b", 2, 1},          // a point is stepped over, nothing else
            {5, "12", "ru", "12", 1, 1},           // no character mode: the cursor only
        };
        // The cursor, the edit bit and the text are all checked after the whole key string. For
        // example, "12" with "uuud" steps position 0 through 2, 3, 4 and back to 3, giving "32".
        for (auto &c : cases) {
            // Static, so the buffer and field outlive each pass while screen 5 still refers to
            // them; every case reinitialises both.
            static char text[8];
            strcpy(text, c.text);
            static gui_edit_field field;
            // The length is the case text's length and the capacity is the 8-byte buffer.
            field = {{70, gui_widget_type::edit, 100, 100}, c.mode, (int32_t)strlen(c.text), 0,
                     text, sizeof text, "Liberation_Mono_8x16"};
            open_with({&field.head});
            // The field must already be in edit mode right after opening, before any key.
            ASSERT_EQ(gui_edit_active(), 1) << c.text << " " << c.keys;
            for (const char *k = c.keys; *k; k++)
                key(*k == 'r' ? KB_RIGHT : *k == 'l' ? KB_LEFT : *k == 'u' ? KB_UP : KB_DOWN);
            EXPECT_STREQ(text, c.want) << c.text << " " << c.keys;
            EXPECT_EQ(gui_edit.word[GUI_EDIT_CURSOR], c.cursor) << c.text << " " << c.keys;
            EXPECT_EQ(gui_edit_active(), c.editing) << c.text << " " << c.keys;
        }
    });
}

TEST_F(toolkit_widget_test, an_edit_field_longer_than_its_buffer_never_writes_past_it) {
    gui_run(*this, [] {
        tk_open_display();
        static char text[4] = "123";
        static char guard[4] = "###";
        // The field claims 10 characters, but its buffer capacity is given as 3.
        static gui_edit_field field = {{70, gui_widget_type::edit, 100, 100}, 1, 10, 0, text, 3, "Font_8x16"};
        open_with({&field.head});
        // Twelve right/up pairs walk the cursor past the end many times over.
        for (int i = 0; i < 12; i++) {
            key(KB_RIGHT);
            key(KB_UP);
        }
        // Only positions 0 and 1 change; byte 2 and the guard array are untouched.
        EXPECT_EQ(std::string(text, 3), "243") << "positions 0 and 1 only: the buffer holds 3 bytes";
        EXPECT_STREQ(guard, "###");
        // Same buffer, read-only flag set: opening this screen leaves no widget focused.
        static gui_edit_field read_only = {{71, gui_widget_type::edit, 100, 140}, 1, 3, GUI_EDIT_READ_ONLY, text, 4, nullptr};
        open_with({&read_only.head});
        EXPECT_EQ(gui_state.focused_id, -1) << "a read-only field takes no focus";
    });
}

// Shared item tables. s_none has a real array but a count of 0, so the empty cases exercise the
// count alone. The third word is longer than the 24 characters a text item shows.
static const gui_image *const s_three_icons[] = {&gui_radio_empty, &gui_radio_selected, &gui_tree_plus};
static const gui_image_items s_three = {3, s_three_icons};
static const gui_image_items s_none = {0, s_three_icons};
static const char *const s_words[] = {"one", "two", "three-and-a-very-long-item-name"};
static const gui_text_items s_texts = {3, s_words};
static const int32_t s_row_values[] = {0, 1, 2};
static const gui_radio_items s_radios = {3, s_three_icons, s_row_values};

TEST_F(toolkit_widget_test, lists_wrap_at_both_ends_and_a_hold_flag_freezes_them_until_focused_again) {
    gui_run(*this, [] {
        tk_open_display();
        static int32_t icon_sel, text_sel, radio_val;
        static gui_icon_list icons = {{41, gui_widget_type::icon_list, 40, 40}, &s_three, &icon_sel};
        static gui_text_list texts = {{42, gui_widget_type::text_list, 20, 140}, &s_texts, 26, &text_sel, "Terminal_6x8"};
        static gui_radio_list radios = {{43, gui_widget_type::radio_list, 260, 40}, &s_radios, &radio_val};
        icon_sel = 2;
        open_with({&icons.head, &texts.head, &radios.head});
        key(KB_DOWN);
        EXPECT_EQ(icon_sel, 0) << "down from item 2";
        key(KB_UP);
        EXPECT_EQ(icon_sel, 2) << "up from item 0";
        // 0x100 has a low byte of 0, so the list is not held and down still wraps from 0.
        gui_edit.word[GUI_ICON_LIST_HOLD] = 0x100;  // only the low byte holds
        key(KB_DOWN);
        EXPECT_EQ(icon_sel, 0);
        gui_edit.word[GUI_ICON_LIST_HOLD] = 1;
        key(KB_DOWN);
        key(KB_UP);
        EXPECT_EQ(icon_sel, 0) << "held";
        // gui_focus takes a widget index and returns the id it focused.
        ASSERT_EQ(gui_focus(1), 42);
        // The high byte 0x03 is set to show that the arrow keys leave it alone.
        text_sel = 0x0300;
        // Moving the focus back to the icon list clears its hold flag.
        ASSERT_EQ(gui_focus(0), 41);
        key(KB_DOWN);
        EXPECT_EQ(icon_sel, 1) << "the focus cleared the hold";

        ASSERT_EQ(gui_focus(1), 42);
        key(KB_UP);
        // Up from 0 wraps to item 2 in the low byte; the high byte 0x03 stays.
        EXPECT_EQ(text_sel, 0x0302) << "the keys store the low byte";
        key(KB_DOWN);
        EXPECT_EQ(text_sel, 0x0300);
        gui_edit.word[GUI_TEXT_LIST_HOLD] = 1;
        key(KB_DOWN);
        EXPECT_EQ(text_sel, 0x0300);

        radio_val = 0;
        ASSERT_EQ(gui_focus(2), 43);
        key(KB_UP);
        EXPECT_EQ(radio_val, 2);
        key(KB_DOWN);
        EXPECT_EQ(radio_val, 0);
        gui_edit.word[GUI_RADIO_HOLD] = 1;
        key(KB_DOWN);
        EXPECT_EQ(radio_val, 0);
        gui_probe_picture shot = tk_shot();
        // The third item's row is at y = 140+2*11, and its first 24 characters are drawn.
        EXPECT_TRUE(gui_probe_text(shot, "Terminal", "three-and-a-very-long-it", 20, 140 + 2 * 11))
            << "24 characters of an item: " << gui_probe_why();
        // The radio mark is drawn left of the list, at x = 260-16+7 = 251.
        EXPECT_EQ(tk_pixel(260 - 16 + 7, 40 + 6), 0) << "the selected radio mark on row 0";
    });
}

TEST_F(toolkit_widget_test, empty_lists_and_a_bar_graph_without_pixels_paint_nothing_and_keep_still) {
    gui_run(*this, [] {
        tk_open_display();
        static int32_t sel = 5, text_sel = 7, val = 3, cursor = 2, no_cursor = 4;
        static const gui_text_items no_texts = {0, s_words};
        static const gui_radio_items no_radios = {0, s_three_icons, s_row_values};
        static const int32_t heights[3] = {50, 60, 70};
        static gui_icon_list icons = {{41, gui_widget_type::icon_list, 40, 40}, &s_none, &sel};
        static gui_text_list texts = {{42, gui_widget_type::text_list, 120, 40}, &no_texts, 10, &text_sel, nullptr};
        static gui_radio_list radios = {{43, gui_widget_type::radio_list, 260, 40}, &no_radios, &val};
        // flat has 3 bars but zero bar sizes; none has sizes but 0 bars.
        static gui_bar_graph flat = {{44, gui_widget_type::bar_graph, 20, 200}, 0, 0, 3, NX_BLACK, heights, &cursor};
        static gui_bar_graph none = {{45, gui_widget_type::bar_graph, 20, 200}, 6, 4, 0, NX_BLACK, heights, &no_cursor};
        open_with({&icons.head, &texts.head, &radios.head, &flat.head, &none.head});
        // Each of the five widgets must accept the focus. Each then gets all four arrows and a
        // repaint, which must neither move an empty list's selection nor paint anything.
        for (int i = 0; i < 5; i++) {
            ASSERT_GE(gui_focus(i), 0);
            key(KB_DOWN);
            key(KB_UP);
            key(KB_LEFT);
            key(KB_RIGHT);
            gui_repaint_widget(i);
        }
        // With 0 items, a selection of 5 is brought to 0.
        EXPECT_EQ(sel, 0) << "brought into range";
        EXPECT_EQ(text_sel, 0);
        EXPECT_EQ(cursor, 2) << "3 bars without pixels: the cursor still moves";
        EXPECT_EQ(no_cursor, 4) << "no bars to move over";
        // Hides the radio list before checking the area below the top 21 rows and above the bottom
        // rows.
        gui_show_widget(43, 0);
        EXPECT_FALSE(tk_any_black(0, 21, 319, 218)) << "nothing painted";
    });
}

TEST_F(toolkit_widget_test, a_bar_graph_of_50_bars_pages_by_25_and_wraps_its_cursor) {
    gui_run(*this, [] {
        tk_open_display();
        static int32_t heights[50], cursor;
        for (int i = 0; i < 50; i++)
            heights[i] = 10 + i;
        // Bars 6 wide with a 4-pixel gap put slot k at x = 20+10k. Heights 10+i make bar k 10+k
        // pixels tall.
        static gui_bar_graph bars = {{44, gui_widget_type::bar_graph, 20, 200}, 6, 4, 50, 0xFF0000, heights, &cursor};
        cursor = 24;
        open_with({&bars.head});
        // 50 bars at 25 per page give pages 0 and 1, with 1 as the last page.
        EXPECT_EQ(gui_edit.word[GUI_BAR_PER_PAGE], 25);
        EXPECT_EQ(gui_edit.word[GUI_BAR_LAST_PAGE], 1);
        EXPECT_EQ(gui_edit.word[GUI_BAR_PAGE], 0);
        // Bar 24 is 34 tall, so its column runs from y 166 to 200.
        EXPECT_TRUE(tk_any_black(20 + 24 * 10, 200 - 34, 20 + 24 * 10, 200)) << "bar 24 in slot 24";
        key(KB_RIGHT);
        // cursor*10+page packs both into one check: 251 is cursor 25 on page 1.
        EXPECT_EQ(cursor * 10 + gui_edit.word[GUI_BAR_PAGE], 251);
        EXPECT_TRUE(tk_all_black(20, 200 - 35, 20, 200)) << "bar 25 in slot 0";
        EXPECT_EQ(tk_pixel(20 + 24 * 10 + 3, 190), 255)
            << "the filling of bar 24, selected on page 0, is not left on page 1";
        // The cursor is set by hand to 0 so that left must wrap.
        cursor = 0;
        key(KB_LEFT);
        // 491 is cursor 49 on page 1. Bar 49 is 59 tall and fills slot 24.
        EXPECT_EQ(cursor * 10 + gui_edit.word[GUI_BAR_PAGE], 491) << "left from 0: bar 49 on page 1";
        EXPECT_TRUE(tk_all_black(20 + 24 * 10, 200 - 59, 20 + 24 * 10, 200));
        EXPECT_EQ(tk_pixel(20 + 24 * 10 + 3, 200 - 30), 249) << "the selected bar in its colour (red)";
    });
}

TEST_F(toolkit_widget_test, the_keyboard_appends_until_its_maximum_and_leaves_the_last_two_keys_to_the_screen) {
    gui_run(*this, [] {
        tk_open_display();
        static const char *const rows[] = {"ABC", "DE<>"};
        static char text[8];
        // rows gives a 3-key and a 4-key row.
        static gui_keyboard kb = {{46, gui_widget_type::keyboard, 40, 40}, 18, 4, 2, 0, 0, 9, 0,
                                  100, 150, 4, text, sizeof text, rows, nullptr, "Liberation_Mono_8x16"};
        // Zeroed so the text buffer starts as an empty string.
        memset(text, 0, sizeof text);
        open_with({&kb.head});
        // Traced: OK on (0,0) appends A. Left from column 0 wraps to column 3, which row 0 lacks,
        // so OK adds nothing. Column 3 and 2 of row 1, '>' and '<', add nothing either. E is added
        // at (1,1). Up twice wraps back to row 1. Right then down wraps to row 0, and C is added
        // twice. The last OK is refused at 4 characters.
        struct {
            uint8_t kb;
            const char *text;
            int32_t column, row;
        } steps[] = {
            {KB_OK, "A", 0, 0},      {KB_LEFT, "A", 3, 0},   {KB_OK, "A", 3, 0},  // no 4th key on row 0
            {KB_DOWN, "A", 3, 1},    {KB_OK, "A", 3, 1},     {KB_LEFT, "A", 2, 1}, {KB_OK, "A", 2, 1},
            {KB_LEFT, "A", 1, 1},    {KB_OK, "AE", 1, 1},    {KB_UP, "AE", 1, 0}, {KB_UP, "AE", 1, 1},
            {KB_RIGHT, "AE", 2, 1},  {KB_DOWN, "AE", 2, 0},  {KB_OK, "AEC", 2, 0}, {KB_OK, "AECC", 2, 0},
            {KB_OK, "AECC", 2, 0},   // full: 4 characters
        };
        for (auto &s : steps) {
            key(s.kb);
            EXPECT_STREQ(text, s.text);
            // column*10+row checks both coordinates in one comparison.
            EXPECT_EQ(kb.column * 10 + kb.row, s.column * 10 + s.row) << s.text;
        }
        EXPECT_EQ(kb.length, 4);
        // The typed text is drawn at (100,150).
        EXPECT_TRUE(gui_probe_text(tk_shot(), "LiberationMono_8_16", "A", 100, 150)) << gui_probe_why();
    });
}

TEST_F(toolkit_widget_test, a_gauge_out_of_range_shows_its_filled_end) {
    gui_run(*this, [] {
        tk_open_display();
        static int32_t value;
        static gui_gauge gauge = {{47, gui_widget_type::gauge, 40, 100}, &value};
        open_with({&gauge.head});
        struct {
            int32_t value;
            int last_black;      // the bar's last filled column, on row y + 6
            bool left_filled, right_filled;
        } cases[] = {{300, 40 + 218, false, true}, {-5, 40 + 12, true, false}, {100, 40 + 112, false, false}};
        for (auto &c : cases) {
            value = c.value;
            // Repainted per case, since only value changed.
            ASSERT_EQ(gui_repaint_gauge(47), 0);
            EXPECT_TRUE(tk_all_black(40 + 12, 106, c.last_black, 106)) << c.value;
            EXPECT_EQ(tk_pixel(c.last_black + 1, 106), 255) << c.value;
            EXPECT_EQ(tk_pixel(40 + 3, 106) == 0, c.left_filled) << c.value;
            EXPECT_EQ(tk_pixel(40 + 226, 106) == 0, c.right_filled) << c.value;
        }
    });
}

TEST_F(toolkit_widget_test, a_label_in_the_bars_or_at_the_left_edge_is_drawn_over_what_is_there) {
    gui_run(*this, [] {
        tk_open_display();
        struct {
            int x, y;
            bool erased;
        } cases[] = {{16, 40, false}, {17, 40, true}, {40, 20, false}, {40, 21, true},
                     {40, 199, true}, {40, 200, false}};
        for (auto &c : cases) {
            static char text[8];
            static gui_label label;
            label = {{48, gui_widget_type::label, c.x, c.y}, text, sizeof text, "Font_8x16", nullptr, 0};
            open_with({&label.head});
            // The whole screen is blacked after opening, so a white pixel can only come from the
            // erase.
            gui_fill_black(0, 0, 319, 239);
            ASSERT_EQ(gui_set_text(48, "  "), 0);  // two blanks: only the erase shows
            EXPECT_EQ(tk_pixel(c.x + 4, c.y + 4) == 255, c.erased) << c.x << "," << c.y;
        }
    });
}

TEST_F(toolkit_widget_test, bitmaps_styles_periods_markers_and_hidden_widgets_paint_as_told) {
    gui_run(*this, [] {
        tk_open_display();
        static int32_t style0 = 0, state = 1, mx = 200, my = 50, mw = 9, mh = 9;
        // Both bitmaps use style 0; only the period (0 vs 100) differs, and it decides inverted or
        // normal.
        static gui_bitmap still = {{50, gui_widget_type::bitmap, 20, 40}, &gui_gauge_left, nullptr, 0, &style0};
        static gui_bitmap timed = {{51, gui_widget_type::bitmap, 60, 40}, &gui_gauge_left, nullptr, 100, &style0};
        static gui_marker marker = {{52, gui_widget_type::marker, 0, 0}, &mx, &my, &mw, &mh, &state};
        static const gui_image *holder = &gui_gauge_left;
        static char caption[4];
        static gui_icon icon = {{53, gui_widget_type::icon, 100, 40}, &holder, 120, 40, caption, sizeof caption,
                                "Terminal_6x8", nullptr, 0, nullptr};
        open_with({&still.head, &timed.head, &marker.head, &icon.head});
        EXPECT_EQ(tk_pixel(20 + 6, 40 + 6), 255) << "style 0 without a period: inverted";
        EXPECT_EQ(tk_pixel(60 + 6, 40 + 6), 0) << "with a period: normal";
        // mx, my, mw and mh give the box from (200,50) to (209,59).
        EXPECT_TRUE(tk_all_black(200, 50, 209, 59)) << "the marker's box";
        ASSERT_EQ(gui_set_marker(52, 0), 0);
        EXPECT_FALSE(tk_any_black(200, 50, 209, 59)) << "off: cleared white";
        ASSERT_EQ(gui_show_widget(52, 0), 0);
        ASSERT_EQ(gui_set_marker(52, 1), 0);
        EXPECT_FALSE(tk_any_black(200, 50, 209, 59)) << "hidden: not painted";
        // The icon is hidden and its area whitened before the setter, so any black can only come
        // from the setter's own paint.
        ASSERT_EQ(gui_show_widget(53, 0), 0);
        gui_fill_white(100, 40, 140, 60);
        ASSERT_EQ(gui_set_icon(53, &gui_gauge_right_filled, "OKAY"), 0);
        EXPECT_EQ(tk_pixel(100 + 3, 40 + 6), 0) << "a hidden icon is still painted by its setter";
        // "OKAY" in a 4-byte caption keeps 3 characters and the terminator.
        EXPECT_STREQ(caption, "OKA") << "cut to its buffer";
        // The setter writes the new picture through the holder pointer.
        EXPECT_EQ(holder, &gui_gauge_right_filled);
        gui_fill_white(100, 40, 140, 60);
        // Index 3 is the icon in the list order given to open_with.
        EXPECT_EQ(gui_repaint_widget(3), 0);
        EXPECT_EQ(tk_pixel(100 + 3, 40 + 6), 255) << "...but not by the generic painter";
    });
}

TEST_F(toolkit_widget_test, a_status_area_paints_at_most_20_children) {
    gui_run(*this, [] {
        tk_open_display();
        static char texts[21][4];
        static gui_label labels[21];
        // The area and, right behind its 20 slots, a pointer a 21st slot would hold.
        static struct {
            gui_status_area area;
            gui_widget *after;
        } full;
        full.area = {{513, gui_widget_type::status_top, 0, 3}, nullptr, 0, {}};
        for (int i = 0; i < 21; i++) {
            texts[i][0] = (char)('A' + i);
            // Label i holds the letter 'A'+i at x = 4+14i; the 20th is T at 270 and the 21st is U
            // at 284.
            labels[i] = {{600 + i, gui_widget_type::label, 4 + i * 14, 60}, texts[i], 4, "Terminal_6x8", nullptr, 0};
            if (i < GUI_STATUS_CHILDREN)
                full.area.children[i] = &labels[i].head;
        }
        full.after = &labels[20].head;
        gui_fill_black(0, 50, 319, 80);
        open_with({&full.area.head});
        // Blacked again after opening, so only the painter call below can put white text there.
        gui_fill_black(0, 50, 319, 80);
        gui_paint_status_area(&full.area);
        gui_probe_picture shot = tk_shot();
        EXPECT_TRUE(gui_probe_text(shot, "Terminal", "T", 4 + 19 * 14, 60, 0xFFFFFF)) << "the 20th: " << gui_probe_why();
        EXPECT_FALSE(gui_probe_text(shot, "Terminal", "U", 4 + 20 * 14, 60, 0xFFFFFF)) << "no 21st";
        // 619 is the 20th child; "LONGER" is cut to 3 characters in its 4-byte text.
        EXPECT_EQ(gui_set_status_item(513, 619, nullptr, "LONGER", 1), 0);
        EXPECT_STREQ(texts[19], "LON") << "cut to its buffer";
        // 620 is on the screen but is not one of the area's children, so the call returns 0 and
        // changes nothing.
        EXPECT_EQ(gui_set_status_item(513, 620, nullptr, "X", 1), 0) << "not a child: nothing";
        EXPECT_STREQ(texts[20], "U");
        // 600 is a label, not a status area, and 999 is no widget on the screen; both give -1.
        EXPECT_EQ(gui_set_status_item(600, 601, nullptr, "X", 1), -1) << "no status area";
        EXPECT_EQ(gui_set_status_item(999, 601, nullptr, "X", 1), -1) << "not on the screen";
    });
}

TEST_F(toolkit_widget_test, focus_operations_find_move_and_refuse_as_the_cases_say) {
    gui_run(*this, [] {
        tk_open_display();
        static char t1[8] = "first", t2[8] = "second";
        static const gui_image *holder = &gui_gauge_left;
        static int32_t s1, s2, value;
        static gui_label label = {{10, gui_widget_type::label, 40, 30}, t1, sizeof t1, "Terminal_6x8", nullptr, 0};
        static gui_icon_list a = {{11, gui_widget_type::icon_list, 40, 60}, &s_three, &s1};
        static gui_icon_list b = {{12, gui_widget_type::icon_list, 100, 60}, &s_three, &s2};
        static gui_icon icon = {{13, gui_widget_type::icon, 160, 60}, &holder, 0, 0, nullptr, 0, nullptr, nullptr, 0, nullptr};
        static gui_gauge gauge = {{14, gui_widget_type::gauge, 40, 150}, &value};
        static gui_icon_list c = {{15, gui_widget_type::icon_list, 220, 60}, &s_three, &s2};
        // Indexes 0 to 5 in this order. Only the icon lists (indexes 1, 2 and 5) take the focus
        // here.
        open_with({&label.head, &a.head, &b.head, &icon.head, &gauge.head, &c.head});
        // id*100+index: 1101 is id 11 at index 1, the first focusable.
        EXPECT_EQ(gui_state.focused_id * 100 + gui_focused_index(), 1101);
        EXPECT_EQ(gui_widget_index(12), 2);
        EXPECT_EQ(gui_widget_index(99), -1);
        EXPECT_EQ(gui_next_focusable(), 2);
        EXPECT_EQ(gui_prev_focusable(), 5) << "wrapping";
        ASSERT_EQ(gui_focus(2), 12);
        EXPECT_EQ(gui_prev_focusable(), 1) << "the focus on the second, the first focusable";
        // Refused are the label, the icon, the gauge and indexes out of range. The focus stays on
        // id 12 after each.
        for (int refused : {0, 3, 4, -1, 6, 99}) {
            EXPECT_EQ(gui_focus(refused), -1) << refused;
            EXPECT_EQ(gui_state.focused_id, 12) << refused;
        }
        gui_show_widget(15, 0);
        gui_show_widget(11, 0);
        // With 11 and 15 hidden, the search from index 2 comes back to index 2 itself.
        gui_state.current = gui_widget_index(12);
        EXPECT_EQ(gui_next_focusable(), 2) << "the only focusable one is found again";
        EXPECT_EQ(gui_focus(1), -1) << "hidden";
        // Each setter gets an id of a widget of the wrong type and returns -1 without changing the
        // text or the holder.
        EXPECT_EQ(gui_set_text(13, "icon"), -1) << "an icon's id";
        EXPECT_EQ(gui_set_marker(10, 1), -1);
        EXPECT_EQ(gui_set_softkey(10, nullptr, "x"), -1);
        EXPECT_EQ(gui_set_icon(10, nullptr, "x"), -1);
        EXPECT_EQ(gui_repaint_gauge(13), -1);
        EXPECT_STREQ(t1, "first");
        EXPECT_EQ(holder, &gui_gauge_left);

        EXPECT_TRUE(gui_probe_text(tk_shot(), "Terminal", "first", 40, 30)) << gui_probe_why();
        EXPECT_EQ(gui_show_widget(10, 0), 0);
        EXPECT_TRUE(gui_probe_text(tk_shot(), "Terminal", "first", 40, 30)) << "hiding leaves a label shown";
        EXPECT_EQ(gui_set_text(10, t2), 0);
        EXPECT_TRUE(gui_probe_text(tk_shot(), "Terminal", "first", 40, 30)) << "and paints nothing";
        EXPECT_STREQ(t1, "second") << "the text is taken all the same";
        // Reopening the screen shows the label again with its new text.
        gui_switch_screen(&s_ctx, 5);
        EXPECT_TRUE(gui_probe_text(tk_shot(), "Terminal", "second", 40, 30)) << "visible again";
        EXPECT_EQ(gui_set_text(10, "a much longer text"), 0);
        // Eight bytes keep 7 characters, "a much ", and the terminator.
        EXPECT_STREQ(t1, "a much ") << "cut to the label's 8 bytes";

        // Blinking a gauge returns 0, but index 4 is not marked as blinking afterwards.
        EXPECT_EQ(gui_blink_widget(14, 1), 0) << "a gauge does not blink";
        EXPECT_FALSE(gui_is_blinking(4));
        static int32_t phase = 0;
        label.phase = &phase;
        EXPECT_EQ(gui_blink_widget(10, 1), 0);
        // With a phase pointer set, the off phase blacks the box from x 40 to 63 and y 30 to 37.
        EXPECT_TRUE(tk_all_black(40, 30, 40 + 4 * 6 - 1, 37)) << "the off phase fills its box black";
        phase = 1;
        gui_dispatch(&s_ctx, 0, GUI_EV_TICK, 5);
        EXPECT_EQ(gui_blink_widget(99, 1), -1);
    });
}

}  // namespace korvex
