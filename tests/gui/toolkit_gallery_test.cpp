// The widget gallery: one screen with a widget of every type (1 to 19), opened as the manager
// opens screens. The panel must match tests/gui/golden/toolkit_gallery.png;
// KORVEX_UPDATE_GOLDEN=1 writes the panel as the new golden picture instead (look at it before
// committing it).
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include "gui/gui_pictures.h"
#include "gui/sbar_areas.h"
#include "png_read.h"
#include "test_temp_dir.h"
#include "toolkit_test_util.h"

namespace korvex {

using toolkit_gallery_test = gui_fixture;

namespace {

const char *const font_terminal = "Terminal_6x8";

// Icon button 1 at (4, 30). It is the first focusable widget in the list, so it gets the focus.
gui_icon_button button = {{1, gui_widget_type::icon_button, 4, 30}, &gui_radio_selected, 20, 32, "Btn", font_terminal};

gui_softkey_image soft_image = {{1, gui_widget_type::softkey_image, 4, 202}, &gui_scroll_up};
const gui_image *soft_holder = &gui_scroll_down;
char soft_caption[4] = "S2";
// Soft key 2 at (28, 202), with its caption at (50, 204).
gui_softkey soft = {{2, gui_widget_type::softkey, 28, 202}, soft_caption, sizeof soft_caption, &soft_holder, 50, 204, font_terminal};

char edit_text[8] = "12.5";
// Edit field 3 at (52, 34), showing "12.5".
gui_edit_field edit = {{3, gui_widget_type::edit, 52, 34}, 1, 4, 0, edit_text, sizeof edit_text, "Liberation_Mono_8x16"};

const char *const words[] = {"Zs", "Zi", "Ra"};
const gui_text_items word_items = {3, words};
int32_t word_selection = 1;
// Text list 4 over three words, with item 1 selected.
gui_text_list text_list = {{4, gui_widget_type::text_list, 112, 32}, &word_items, 6, &word_selection, font_terminal};

const gui_image *const icons[] = {&gui_radio_empty, &gui_radio_selected, &gui_tree_plus};
const gui_image_items icon_items = {3, icons};
int32_t icon_selection = 2;
// Icon list 5 with item 2 selected.
gui_icon_list icon_list = {{5, gui_widget_type::icon_list, 188, 32}, &icon_items, &icon_selection};

const int32_t radio_values[] = {0, 1, 2};
const gui_radio_items radio_items = {3, icons, radio_values};
int32_t radio_value = 1;
// Radio list 6 with value 1.
gui_radio_list radio = {{6, gui_widget_type::radio_list, 270, 32}, &radio_items, &radio_value};

char label_text[24] = "Label 230.5 V";
gui_label label = {{7, gui_widget_type::label, 4, 80}, label_text, sizeof label_text, "Arial_6x12", nullptr, 0};

gui_bitmap bitmap = {{8, gui_widget_type::bitmap, 130, 84}, &gui_tree_minus, nullptr, 0, nullptr};

const gui_image *icon_holder = &gui_radio_selected;
char icon_caption[4] = "Ic";
gui_icon icon = {{9, gui_widget_type::icon, 146, 84}, &icon_holder, 164, 86, icon_caption, sizeof icon_caption,
                 font_terminal, nullptr, 0, nullptr};

// Filled in by the test body before the screen opens.
int32_t curve_data[30];
gui_curve curve = {{11, gui_widget_type::curve, 240, 135}, 30, 0x0000FF, "pk", 2, curve_data};

int32_t bar_heights[10] = {4, 8, 12, 10, 6, 3, 9, 11, 5, 7};
int32_t bar_cursor = 2;
// Bar graph 12 over ten heights, with its cursor on bar 2.
gui_bar_graph bars = {{12, gui_widget_type::bar_graph, 90, 214}, 4, 2, 10, 0xFF0000, bar_heights, &bar_cursor};

int32_t gauge_value = 120;
gui_gauge gauge = {{13, gui_widget_type::gauge, 4, 108}, &gauge_value};

const gui_image *const frames[] = {&gui_radio_empty, &gui_radio_selected};
const gui_frames animation_frames = {2, frames};
int32_t frame_index = 1;
gui_animation animation = {{14, gui_widget_type::animation, 190, 84}, &animation_frames, &frame_index, 0};

int32_t marker_x = 212, marker_y = 84, marker_w = 10, marker_h = 10, marker_state = 1;
// The marker's position, size and state live in separate variables that it reads through pointers.
gui_marker marker = {{17, gui_widget_type::marker, 0, 0}, &marker_x, &marker_y, &marker_w, &marker_h, &marker_state};

// The tree widget reaches this node's links and fields by byte offset, so any struct with these
// fields would do.
struct node {
    char name[16];
    node *child, *parent, *next, *prev;
    uint8_t collapsed;
    const gui_image *icon;
    const char *label;
};
// Only the parent and prev links are set here; the test body sets child and next. Room is marked
// collapsed.
node root = {"root", nullptr, nullptr, nullptr, nullptr, 0, nullptr, "MEM: gallery"};
node site = {"Site", nullptr, &root, nullptr, nullptr, 0, &gui_radio_selected, nullptr};
node room = {"Room", nullptr, &site, nullptr, nullptr, 1, &gui_radio_selected, nullptr};
node panel = {"Panel", nullptr, &root, nullptr, &site, 0, &gui_radio_selected, nullptr};
// Tree 18 at (0, 130) with root and the offsetof of each node field, so it walks node through
// those offsets. Site is passed as the selected node.
gui_tree tree = {{18, gui_widget_type::tree, 0, 130}, 236, 300, 12, 12, &gui_scroll_up, &gui_scroll_down, 19, 12,
                 &root, 4, (int32_t)offsetof(node, child), (int32_t)offsetof(node, parent),
                 (int32_t)offsetof(node, next), (int32_t)offsetof(node, prev), (int32_t)offsetof(node, collapsed),
                 (int32_t)offsetof(node, icon), (int32_t)offsetof(node, label), 20, 0, 1, &site, font_terminal};

const char *const keys[] = {"ABC", "DE<"};
char keyboard_text[8] = "AB";
gui_keyboard keyboard = {{19, gui_widget_type::keyboard, 250, 164}, 8, 3, 2, 1, 1, 2, 2, 250, 188, 5,
                         keyboard_text, sizeof keyboard_text, keys, nullptr, "Liberation_Mono_8x16"};

// The status areas come first. The list holds one widget of each type the gallery shows.
gui_widget *const gallery[] = {
    &sbar_area_top.head, &sbar_area_bottom.head, &button.head, &soft_image.head, &soft.head, &edit.head,
    &text_list.head, &icon_list.head, &radio.head, &label.head, &bitmap.head, &icon.head, &curve.head,
    &bars.head, &gauge.head, &animation.head, &marker.head, &tree.head, &keyboard.head,
};

}  // namespace

TEST_F(toolkit_gallery_test, a_screen_of_every_widget_type_matches_its_golden_picture) {
    gui_run(*this, [] {
        tk_open_display();
        // The curve rises from 0 to 14, peaks at 15 at index 15, then falls to 1 at index 29.
        for (int i = 0; i < 30; i++)
            curve_data[i] = i < 15 ? i : 30 - i;
        // Completes the tree: site and panel become root's children, and room becomes site's
        // child.
        root.child = &site;
        site.next = &panel;
        site.child = &room;
        tk_screen(5, gallery, sizeof gallery / sizeof gallery[0]);
        static gui_ctx ctx;
        ASSERT_EQ(gui_switch_screen(&ctx, 5), 0);
        EXPECT_EQ(gui_state.focused_id, 1) << "the icon button, the first focusable widget";
        // The status items are set after the screen has opened.
        gui_set_status_item(SBAR_AREA_TOP, SBAR_DATE, nullptr, "05/03/24 14:07", 0);
        gui_set_status_item(SBAR_AREA_TOP, SBAR_BATTERY, &gui_radio_selected, nullptr, 1);
        gui_set_status_item(SBAR_AREA_BOTTOM, SBAR_TITLE, nullptr, "   GALLERY    ", 1);
        // Draws soft key 101 in its pressed state.
        gui_paint_softkey(101, &gui_state, GUI_SOFTKEY_PRESSED);

        gui_probe_picture shot = tk_shot();
        EXPECT_TRUE(gui_probe_text(shot, "Arial", "Label 230.5 V", 4, 80)) << gui_probe_why();
        EXPECT_TRUE(gui_probe_text(shot, "Terminal", "05/03/24 14:07", 3, 7, 0xFFFFFF)) << gui_probe_why();
        // The expected coordinates put tree rows 12 pixels apart from y 130, indent 12 pixels per
        // level and start the text 10 pixels further right. Site is drawn in white because it is
        // the selected node.
        EXPECT_TRUE(gui_probe_text(shot, "Terminal", "Site", 12 + 10, 130 + 2, 0xFFFFFF)) << gui_probe_why();
        EXPECT_TRUE(gui_probe_text(shot, "Terminal", "Room", 24 + 10, 130 + 12 + 2)) << gui_probe_why();
        EXPECT_TRUE(gui_probe_text(shot, "Terminal", "Panel", 12 + 10, 130 + 24 + 2)) << gui_probe_why();
        EXPECT_TRUE(gui_probe_text(shot, "LiberationMono_8_16", "12.5", 52, 34)) << gui_probe_why();
        EXPECT_TRUE(gui_probe_text(shot, "", "pk", 240 + 15 + 30, 135 - 15 - 5)) << "the curve's peak: " << gui_probe_why();

        test_temp_dir dir("toolkit_gallery");
        std::string path = dir.path + "/toolkit_gallery.png";
        // An empty string means the screenshot was written.
        ASSERT_EQ(gui_screenshot(path), "");
        std::string golden = std::string(GUI_GOLDEN_DIR) + "/toolkit_gallery.png";
        // In update mode, the golden picture is rewritten and the test returns without comparing.
        if (getenv("KORVEX_UPDATE_GOLDEN")) {
            ASSERT_EQ(gui_screenshot(golden), "");
            return;
        }
        png_image want = png_read(gui_host_file(golden)), got = png_read(gui_host_file(path));
        ASSERT_EQ(want.error, "") << golden;
        ASSERT_EQ(got.error, "");
        // Width and height are compared as one number.
        ASSERT_EQ(got.width * 1000 + got.height, want.width * 1000 + want.height);
        int differ = 0, first = -1;
        // Each pixel is 3 RGB bytes. differ counts the mismatches, and first keeps the index of
        // the first one.
        for (size_t i = 0; i < got.rgb.size(); i += 3)
            if (memcmp(&got.rgb[i], &want.rgb[i], 3) != 0 && differ++ == 0)
                first = (int)(i / 3);
        // Turns the pixel index into x and y at 320 pixels per row.
        EXPECT_EQ(differ, 0) << "first at (" << first % 320 << ", " << first / 320 << ")";
    });
}

}  // namespace korvex
