// gui_screen.cpp - opening screens and pop-ups, the return screen and repainting a screen.
//
// The current screen changes only through gui_open_screen and its callers. An opening resets
// visibility and blinking and consumes the extra focus steps, so what a handler set on its
// widgets lasts until the next opening.
#include "gui/gui_screen.h"
#include "drivers/lcd/dev_lcd.h"
#include "storage/records/rec_image.h"
#include "ulib/syscalls.h"

namespace korvex {

gui_screen *gui_screens = gui_screen_table;
uint32_t gui_open_count;

static bool gui_screen_exists(int32_t n) { return gui_screens && n >= 0 && n < GUI_SCREEN_COUNT; }

static bool gui_is_softkey(const gui_widget *w) {
    return w->type == gui_widget_type::softkey || w->type == gui_widget_type::softkey_image;
}

static bool gui_is_icon_list(const gui_widget *w) { return w->type == gui_widget_type::icon_list; }

int gui_install_screens(gui_screen *table) {
    if (!table)
        return -1;
    gui_screens = table;
    return 0;
}

int gui_set_widget_list(int32_t screen, gui_widget *const *list, uint32_t count) {
    if (!gui_screen_exists(screen))
        return -1;
    gui_screens[screen].widgets = list;
    gui_screens[screen].count = count;
    return 0;
}

// Paints widget i of the current list as an opening or a repaint does: soft keys released,
// the others through the generic painter, focused or not.
static void gui_paint_in_list(gui_widget *w, int i, bool focused) {
    if (gui_is_softkey(w)) {
        gui_paint_softkey_widget(w, GUI_SOFTKEY_RELEASED);
        return;
    }
    gui_screen_state one = gui_state;
    one.focused_id = w->id;
    one.current = i;
    int32_t event = gui_is_icon_list(w) ? (focused ? GUI_PAINT_LIST_FOCUSED : GUI_PAINT_LIST)
                                        : (focused ? GUI_PAINT_FOCUSED : GUI_PAINT_UNFOCUSED);
    gui_paint_widget(event, &one, &gui_edit);
}

// Every widget of the new screen gets the focus-enter event (its variables brought into
// range) and is painted; the first one that is no soft key as focused.
static void gui_paint_opening() {
    int count;
    gui_widget *const *list = gui_list_of(&gui_state, &count);
    bool first = true;
    for (int i = 0; list && i < count; i++) {
        gui_widget *w = list[i];
        if (!gui_is_softkey(w)) {
            gui_screen_state one = gui_state;
            one.focused_id = w->id;
            one.current = i;
            gui_widget_key(GUI_FOCUS_ENTER, &one, &gui_edit);
        }
        gui_paint_in_list(w, i, first && !gui_is_softkey(w));
        if (!gui_is_softkey(w))
            first = false;
    }
}

static void gui_focus_opening() {
    gui_state.focused_id = -1;
    gui_state.current = -1;
    int count;
    gui_list_of(&gui_state, &count);
    for (int i = 0; i < count; i++)
        if (gui_is_focusable(gui_state.screen, i)) {
            gui_focus(i);
            break;
        }
    for (; gui_state.extra_steps > 0; gui_state.extra_steps--)
        if (gui_state.current != -1)
            gui_focus(gui_next_focusable());
}

int gui_open_screen(gui_ctx *ctx, int32_t n) {
    if (!gui_screen_exists(n))
        return -1;
    int32_t from = gui_state.screen;
    gui_reset_bitmaps();
    bool naming = (from == GUI_SCREEN_MEMORY_TREE && n == GUI_SCREEN_MEMORY_NAME) ||
                  (from == GUI_SCREEN_MEMORY_NAME && n == GUI_SCREEN_MEMORY_TREE);
    if (!naming)
        rec_ramdisk_flush();
    gui_state.screen = n;
    gui_open_count++;
    if (gui_screens[n].handler)
        gui_screens[n].handler(ctx, GUI_OPEN, 0, GUI_EV_INIT, 0);
    if (gui_state.screen != n)
        return 0;  // the handler opened another screen instead
    if (ctx->modal_mode == GUI_MODAL_NONE) {
        gui_hide_caret();
        gui_clear_screen();
    }
    if (ctx->modal_mode == GUI_MODAL_KEYS) {
        // Nothing painted, no focus: the handler takes the keys itself.
        gui_state.focused_id = -1;
        gui_state.current = -1;
        gui_state.extra_steps = 0;
        return 0;
    }
    gui_paint_opening();
    gui_focus_opening();
    ioctl(1, (int)LCD_REFRESH);
    return 0;
}

int gui_switch_screen(gui_ctx *ctx, int32_t n) {
    if (!gui_screen_exists(n))
        return -1;
    ctx->modal_mode = GUI_MODAL_NONE;
    return gui_open_screen(ctx, n);
}

int gui_start(gui_ctx *ctx) {
    ctx->modal_mode = GUI_MODAL_NONE;
    gui_state.extra_steps = 0;
    gui_init_graphics();
    gui_set_font("Font_8x16");
    gui_clear_screen();
    return gui_open_screen(ctx, GUI_SCREEN_EMPTY);
}

void gui_repaint_screen(gui_ctx *) {
    gui_hide_caret();
    gui_clear_screen();
    int count;
    gui_widget *const *list = gui_list_of(&gui_state, &count);
    for (int i = 0; list && i < count; i++)
        gui_paint_in_list(list[i], i, i == gui_state.current);
    ioctl(1, (int)LCD_REFRESH);
}

void gui_set_modal(gui_ctx *ctx, int32_t mode) {
    ctx->return_screen = gui_state.screen;
    ctx->modal_mode = mode;
}

int gui_open_popup(gui_ctx *ctx, int32_t screen, int32_t mode) {
    if (mode == GUI_MODAL_NONE)
        return 0;
    if (!gui_screen_exists(screen))
        return -1;
    ctx->return_screen = gui_state.screen;
    ctx->modal_mode = mode;
    return gui_open_screen(ctx, screen);
}

int gui_return(gui_ctx *ctx) {
    if (!gui_screen_exists(ctx->return_screen))
        return -1;
    ctx->modal_mode = GUI_MODAL_NONE;
    return gui_open_screen(ctx, ctx->return_screen);
}

void gui_set_initial_focus(uint16_t steps) { gui_state.extra_steps = steps; }

}  // namespace korvex
