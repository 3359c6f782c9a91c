// setup_menu_screen.cpp - screen 62, the setup menu: twelve icons in three rows of four, from
// which the setup pages start. The icons are widget indexes 1 to 12 (row by row); up and down
// move a row, wrapping from the top row to the bottom one and back; left and right step through
// the icons in order. OK opens the focused icon's page; soft key 3 on the last icon opens the
// service readings.
#include "gui/sbar_areas.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_seq.h"
#include "mgr/mgr_state.h"
#include "storage/records/test_record.h"
#include "storage/setup/setup.h"
#include "storage/setup/setup_pictures.h"
#include "storage/setup/setup_screens.h"

namespace korvex {

namespace {

constexpr int32_t ICON_FIRST = 150, ICON_LAST = 161;
constexpr int ICONS_PER_ROW = 4;
constexpr int32_t SCREEN_SERVICE = 127;

// Icon n (0-11) of the menu at x, y.
gui_icon_button menu_icon(int n, int32_t x, int32_t y) {
    return {{ICON_FIRST + n, gui_widget_type::icon_button, x, y}, &setup_menu_icons[n], 0, 0,
            nullptr, "Terminal_6x8"};
}
gui_icon_button s_icons[SETUP_MENU_ICONS] = {
    menu_icon(0, 12, 67),   menu_icon(1, 89, 67),    menu_icon(2, 166, 67),
    menu_icon(3, 243, 67),  menu_icon(4, 12, 118),   menu_icon(5, 89, 118),
    menu_icon(6, 166, 118), menu_icon(7, 243, 118),  menu_icon(8, 12, 169),
    menu_icon(9, 89, 169),  menu_icon(10, 166, 169), menu_icon(11, 243, 169)};

const gui_image *s_memory_key_holder;
char s_memory_key_caption[8];
// Above the grid, at the right: the grid's bottom row takes the place of the other screens'.
gui_softkey s_memory_key = {{MEMORY_KEY, gui_widget_type::softkey, 272, 21},
                            s_memory_key_caption, sizeof s_memory_key_caption,
                            &s_memory_key_holder, 226, 38, "Terminal_6x8"};

// The id of the icon at a widget index; 0 for anything else.
int32_t icon_at(int index) {
    if (index < 1 || index > SETUP_MENU_ICONS)
        return 0;
    return s_icons[index - 1].head.id;
}

void open_menu(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    s->seq_state = seq::idle;
    ctx->return_screen = SETUP_SCREEN_MENU;
    mgr_msr_step(ctx);
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
}

// Up and down move a row within indexes 1 to 12, wrapping round.
void move_row(int rows) {
    int index = gui_focused_index() + rows * ICONS_PER_ROW;
    if (index <= 0)
        index += SETUP_MENU_ICONS;
    else if (index > SETUP_MENU_ICONS)
        index -= SETUP_MENU_ICONS;
    gui_focus(index);
}

void open_memory_page(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (s->setup_values.mem_mode == 1) {
        s->cur_record->label = 0;
        mgr_enter_memory(ctx, 1);
    } else {
        mgr_goto_screen(ctx, 142);
    }
}

// The page of an icon. 160 opens nothing.
void open_page(gui_ctx *ctx, int32_t icon) {
    static const int32_t pages[] = {63, 65, 69, 25, 68, 67, 0, 71, 70, 66, 0, 141};
    if (icon < ICON_FIRST || icon > ICON_LAST)
        return;
    if (icon == 156) {
        open_memory_page(ctx);
        return;
    }
    if (icon == 157)
        mem_mode_active = 0;
    else if (icon == 161)
        mem_mode_active = 1;
    if (pages[icon - ICON_FIRST])
        mgr_goto_screen(ctx, pages[icon - ICON_FIRST]);
}

// OK: the focus steps forward first; the icon that had it is the one before the new focus.
void choose(gui_ctx *ctx) {
    gui_focus(gui_next_focusable());
    open_page(ctx, icon_at(gui_prev_focusable()));
}

bool mem_readable(const gui_ctx *ctx) {
    int fd = ctx->state->mem_fd;
    return fd >= 0 && fd < GUI_WATCH_MAX && (ctx->working >> fd & 1);
}

}  // namespace

gui_widget *const setup_menu_list[] = {
    &sbar_area_top.head,    &s_icons[0].head,  &s_icons[1].head,  &s_icons[2].head,
    &s_icons[3].head,       &s_icons[4].head,  &s_icons[5].head,  &s_icons[6].head,
    &s_icons[7].head,       &s_icons[8].head,  &s_icons[9].head,  &s_icons[10].head,
    &s_icons[11].head,      &sbar_area_bottom.head, &s_memory_key.head};
const uint32_t SETUP_MENU_COUNT = sizeof setup_menu_list / sizeof setup_menu_list[0];

void setup_back_to_menu(gui_ctx *ctx, uint16_t steps) {
    gui_set_initial_focus(steps);
    mgr_goto_screen(ctx, SETUP_SCREEN_MENU);
}

int setup_menu_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    switch (code) {
    case GUI_OPEN: open_menu(ctx); break;
    case GUI_KEY_LEFT: mgr_focus_prev(ctx); break;
    case GUI_KEY_RIGHT: mgr_focus_next(ctx); break;
    case GUI_KEY_UP: move_row(-1); break;
    case GUI_KEY_DOWN: move_row(1); break;
    case GUI_KEY_OK: choose(ctx); break;
    case GUI_KEY_SOFT1 + 2:
        if (icon_at(gui_focused_index()) == ICON_LAST)
            mgr_goto_screen(ctx, SCREEN_SERVICE);
        break;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); break;
    case GUI_NO_KEY:
        if ((flags & GUI_EV_FD) && mem_readable(ctx))
            mgr_msr_step(ctx);
        break;
    default: break;
    }
    return 0;
}

}  // namespace korvex
