// rec_sort_screen.cpp - screen 142, the order of the folders in the memory screens: directory
// order (0) or name order (1). A new choice goes into the setup, into "/mem1/.testSort" (one
// byte) and resets the memory screens, so that the tree is built again in the new order.
#include "gui/sbar_areas.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_state.h"
#include "storage/records/rec_image.h"
#include "storage/records/test_record.h"
#include "storage/screens/mem_pictures.h"
#include "storage/screens/mem_screens.h"
#include "ulib/syscalls.h"

namespace korvex {

int32_t rec_sort_choice;

namespace {

constexpr int32_t SCREEN_SETUP_MENU = 62, SCREEN_HELP = 1, LIST_ID = 107;
constexpr uint16_t SETUP_MENU_STEPS = 6;

const gui_image *const s_choices[] = {&mem_sort_directory, &mem_sort_name};
const int32_t s_values[] = {0, 1};
gui_radio_items s_items = {2, s_choices, s_values};
gui_radio_list s_list = {{LIST_ID, gui_widget_type::radio_list, 90, 60}, &s_items, &rec_sort_choice};

void choose(gui_ctx *ctx) {
    mgr_state *s = mem_state(ctx);
    if (rec_sort_choice != mem_sort_order) {
        mem_sort_order = (uint8_t)rec_sort_choice;
        s->setup_values.sort_order = mem_sort_order;
        int fd = open("/mem1/.testSort", (int)(OPEN_WRITE | OPEN_CREATE), 0);
        if (fd >= 0) {
            write(fd, &mem_sort_order, 1);
            close(fd);
        }
        rec_image_dirty = 1;
        mem_screens_reset();
    }
    s->cur_record->label = 0;
    mgr_enter_memory(ctx, 1);
}

}  // namespace

gui_widget *const rec_sort_list[] = {&sbar_area_top.head, &sbar_area_bottom.head, &s_list.head};
const uint32_t REC_SORT_COUNT = sizeof rec_sort_list / sizeof rec_sort_list[0];

int rec_sort_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    switch (code) {
    case GUI_OPEN: rec_sort_choice = mem_sort_order; break;
    case GUI_KEY_UP:
    case GUI_KEY_DOWN: gui_repaint_widget(gui_widget_index(LIST_ID)); break;
    case GUI_KEY_OK: choose(ctx); break;
    case GUI_KEY_SOFT1 + 3:
    case GUI_KEY_TEST:
        gui_set_initial_focus(SETUP_MENU_STEPS);
        gui_switch_screen(ctx, SCREEN_SETUP_MENU);
        break;
    case GUI_KEY_HELP: gui_open_popup(ctx, SCREEN_HELP, GUI_MODAL_KEYS); break;
    default: break;
    }
    return 0;
}

}  // namespace korvex
