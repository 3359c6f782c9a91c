// mem_name_screen.cpp - screen 91, the name of a new folder typed on a character keyboard: 1
// to 20 characters of digits, letters, '-' and '_'. Accept (soft key 3) or exit (soft key 4)
// return to the folder tree, which makes the folder; switching between the two screens does
// not write the image back.
#include <cstring>
#include "gui/sbar_areas.h"
#include "mgr/mgr_state.h"
#include "storage/screens/mem_pictures.h"
#include "storage/screens/mem_screens.h"
#include "ulib/strnlen.h"

namespace korvex {

namespace {

// Both accept and exit lead to screen 90, and HELP opens screen 1 as a key-modal popup.
constexpr int32_t SCREEN_TREE = 90, SCREEN_HELP = 1;

// Four rows of ten keys. The two tables differ only in the letter rows, so the a/A key swaps the
// letters and leaves the digits and symbols in place.
const char *const LOWER[] = {"1234567890", "abcdefghij", "klmnopqrst", "uvwxyz-_* "};
const char *const UPPER[] = {"1234567890", "ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZ-_* "};

// One holder for all four soft keys, so they share one picture.
const gui_image *s_key_holder = &mem_softkey;
char s_caption[4][12] = {"Erase", "a/A", "OK", "Exit"};
gui_softkey s_keys[4] = {
    {{1, gui_widget_type::softkey, 2, 202}, s_caption[0], 12, &s_key_holder, 8, 207, "Terminal_6x8"},
    {{2, gui_widget_type::softkey, 81, 202}, s_caption[1], 12, &s_key_holder, 87, 207, "Terminal_6x8"},
    {{3, gui_widget_type::softkey, 160, 202}, s_caption[2], 12, &s_key_holder, 166, 207, "Terminal_6x8"},
    {{4, gui_widget_type::softkey, 239, 202}, s_caption[3], 12, &s_key_holder, 245, 207, "Terminal_6x8"}};
// The two labels show the mem_parent_line buffers, with their sizes taken from the buffers
// themselves.
gui_label s_line1 = {{120, gui_widget_type::label, 46, 25}, mem_parent_line1,
                     (int32_t)sizeof mem_parent_line1, "Terminal_6x8", nullptr, 0};
gui_label s_line2 = {{121, gui_widget_type::label, 61, 50}, mem_parent_line2,
                     (int32_t)sizeof mem_parent_line2, "Terminal_6x8", nullptr, 0};

// The key table, the picture and the case flag change together. Exactly one of KEYS_LOWER and
// KEYS_UPPER ends up set, and the other flag bits stay as they were.
void use_case(bool upper) {
    name_keyboard.keys = upper ? UPPER : LOWER;
    name_keyboard.picture = upper ? &mem_keyboard_upper : &mem_keyboard_lower;
    name_keyboard_flags = (name_keyboard_flags & ~(KEYS_LOWER | KEYS_UPPER)) |
                          (upper ? KEYS_UPPER : KEYS_LOWER);
}

}  // namespace

// One byte over MEM_NAME_MAX leaves room for the terminator.
char mem_parent_line1[MEM_NAME_MAX + 1], mem_parent_line2[MEM_NAME_MAX + 1];
// Kept after accept; only exit clears it, so text already present when the screen opens is resumed
// at its length.
char name_text[MEM_NAME_MAX + 1];
uint32_t name_keyboard_flags = KEYS_NO_NAME;
gui_keyboard name_keyboard = {{130, gui_widget_type::keyboard, 50, 104},
                              18, 10, 4, 0, 0, 9, 0, 71, 74, MEM_NAME_MAX,
                              name_text, (int32_t)sizeof name_text, LOWER,
                              &mem_keyboard_lower, "Liberation_Mono_8x16"};

gui_widget *const mem_name_list[] = {&sbar_area_top.head, &sbar_area_bottom.head,
                                     &s_keys[0].head,     &s_keys[1].head,
                                     &s_keys[2].head,     &s_keys[3].head,
                                     &s_line1.head,       &s_line2.head,
                                     &name_keyboard.head};
const uint32_t MEM_NAME_COUNT = sizeof mem_name_list / sizeof mem_name_list[0];

// Opening always starts in lower case and clears KEYS_ACCEPTED again. Erase drops the last
// character, and accept sets KEYS_ACCEPTED only when there is at least one character. Exit empties
// the name and leaves KEYS_NO_NAME set.
int mem_name_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    switch (code) {
    case GUI_OPEN:
        use_case(false);
        name_keyboard_flags = (name_keyboard_flags & ~KEYS_ACCEPTED) | KEYS_NO_NAME;
        name_keyboard.length = (int32_t)strnlen(name_text, MEM_NAME_MAX);
        break;
    case GUI_KEY_SOFT1:
        // The length guard keeps erase on an empty name from writing before the buffer.
        if (name_keyboard.length > 0)
            name_text[--name_keyboard.length] = '\0';
        gui_repaint_screen(ctx);
        break;
    case GUI_KEY_SOFT1 + 1:
        use_case(!(name_keyboard_flags & KEYS_UPPER));
        gui_repaint_screen(ctx);
        break;
    case GUI_KEY_SOFT1 + 2:
        if (name_keyboard.length == 0)
            break;  // a folder name has at least one character
        name_keyboard_flags = (name_keyboard_flags & ~KEYS_NO_NAME) | KEYS_ACCEPTED;
        gui_open_screen(ctx, SCREEN_TREE);
        break;
    case GUI_KEY_SOFT1 + 3:
        name_keyboard_flags = (name_keyboard_flags & ~KEYS_ACCEPTED) | KEYS_NO_NAME;
        name_keyboard.length = 0;
        memset(name_text, 0, sizeof name_text);
        gui_open_screen(ctx, SCREEN_TREE);
        break;
    case GUI_KEY_HELP: gui_open_popup(ctx, SCREEN_HELP, GUI_MODAL_KEYS); break;
    default: break;
    }
    return 0;
}

}  // namespace korvex
