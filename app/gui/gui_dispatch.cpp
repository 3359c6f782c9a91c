// gui_dispatch.cpp - one event of the screen loop routed to the tick callback, the focused
// widget, the current screen's handler and the periodic widgets.
//
// Keys reach handlers on release; arrows also on every repeat tick; TEST also as 117 while it
// is pressed (the press and the ticks up to the repeat point). The focused widget takes a key
// and is repainted with the key code as paint event before the handler sees it; screens 35 and
// 40 ask for the repaint by their handler's result instead. Soft keys are painted pressed at
// once and delivered, painted released, on the release.
#include "gui/gui_screen.h"

namespace korvex {

// The focused widget on these two screens is repainted only after the handler runs, and only when
// the handler returns non-zero.
constexpr int32_t GUI_SCREEN_LINE_LIMITS = 35, GUI_SCREEN_RCD_SETTINGS = 40;
// gui_dispatch calls the tick callback at counts 1, 101, 201 and so on, so once every 100 counts
// apart from GUI_EV_FD events.
constexpr uint32_t GUI_TICKS_PER_SECOND = 100;
// A period becomes a tick interval by integer division, so 500 ms is serviced every 50 ticks and
// 15 ms every tick. A period under 10 ms, or a period of 0 from a type without one, is never
// serviced.
constexpr int32_t GUI_PERIOD_MIN_MS = 10, GUI_TICK_MS = 10;

// A result of 0 means the code is not a hard key, and gui_dispatch then tries it as a soft key.
int32_t gui_hard_key_code(uint8_t kb_code) {
    switch (kb_code) {
    case KB_OK: return GUI_KEY_OK;
    case KB_LEFT: return GUI_KEY_LEFT;
    case KB_UP: return GUI_KEY_UP;
    case KB_RIGHT: return GUI_KEY_RIGHT;
    case KB_DOWN: return GUI_KEY_DOWN;
    case KB_TEST: return GUI_KEY_TEST;
    case KB_HELP: return GUI_KEY_HELP;
    case KB_LIGHT: return GUI_KEY_LIGHT;
    default: return 0;
    }
}

int32_t gui_soft_key_code(uint8_t kb_code) {
    // The eight soft-key scan codes are consecutive from KB_SOFT1, so KB_SOFT1 + 3 gives
    // GUI_KEY_SOFT1 + 3. Any code outside that range gives 0.
    return kb_code >= KB_SOFT1 && kb_code < KB_SOFT1 + 8 ? GUI_KEY_SOFT1 + (kb_code - KB_SOFT1) : 0;
}

static int gui_call_handler(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                            uint32_t count) {
    // When there is no screen table or no handler the result is 0, which screens 35 and 40 read as
    // "no repaint".
    gui_handler *h = gui_screens ? gui_screens[gui_state.screen].handler : nullptr;
    return h ? h(ctx, code, kb_code, flags, count) : 0;
}

static void gui_focus_to_current() {
    // The list index is recomputed from the focused id before each key, so the key reaches the
    // widget with that id. An id not in the current list gives -1.
    gui_state.current = gui_state.focused_id == -1 ? -1 : gui_widget_index(gui_state.focused_id);
}

// A hard key in modes 0 and 2.
static void gui_dispatch_hard(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                              uint32_t count) {
    // This test relies on the four arrow codes lying in the range GUI_KEY_UP to GUI_KEY_RIGHT.
    bool arrow = code >= GUI_KEY_UP && code <= GUI_KEY_RIGHT;
    // Repeat ticks reach only arrows. The widget steps and repaints before the handler is called
    // with the same flags, so the handler can tell a repeat from a release.
    if (flags == GUI_EV_REPEAT && arrow) {
        gui_focus_to_current();
        gui_widget_key(code, &gui_state, &gui_edit);
        gui_paint_widget(code, &gui_state, &gui_edit);
        gui_call_handler(ctx, code, kb_code, flags, count);
    } else if (flags == GUI_EV_RELEASE) {
        gui_focus_to_current();
        gui_widget_key(code, &gui_state, &gui_edit);
        int32_t screen = gui_state.screen;
        if (screen == GUI_SCREEN_LINE_LIMITS || screen == GUI_SCREEN_RCD_SETTINGS) {
            if (gui_call_handler(ctx, code, kb_code, flags, count) != 0) {
                gui_widget *w = gui_current_widget(&gui_state);
                bool icons = w && w->type == gui_widget_type::icon_list;
                // An icon list is repainted with GUI_PAINT_ITEMS instead of the key code.
                gui_paint_widget(icons ? GUI_PAINT_ITEMS : code, &gui_state, &gui_edit);
            }
        } else {
            gui_paint_widget(code, &gui_state, &gui_edit);
            gui_call_handler(ctx, code, kb_code, flags, count);
        }
    }
    // This is separate from the branches above, because a press matches neither of them. TEST
    // therefore reaches the handler on its press as well as on its release.
    if (flags == GUI_EV_PRESS && code == GUI_KEY_TEST)
        gui_call_handler(ctx, GUI_KEY_TEST_PRESSED, kb_code, flags, count);
}

static int32_t gui_period_of(const gui_widget *w) {
    switch (w->type) {
    case gui_widget_type::label: return gui_widget_as<gui_label>(w)->period_ms;
    case gui_widget_type::bitmap: return gui_widget_as<gui_bitmap>(w)->period_ms;
    case gui_widget_type::icon: return gui_widget_as<gui_icon>(w)->period_ms;
    case gui_widget_type::animation: return gui_widget_as<gui_animation>(w)->period_ms;
    case gui_widget_type::status_top:
    case gui_widget_type::status_bottom: return gui_widget_as<gui_status_area>(w)->period_ms;
    default: return 0;
    }
}

// Any non-zero phase becomes 0 and 0 becomes 1. A widget with a null phase is repainted unchanged.
static void gui_flip(int32_t *phase) {
    if (phase)
        *phase = *phase ? 0 : 1;
}

// One periodic widget whose period has come round.
static void gui_service(gui_ctx *ctx, gui_widget *w, int i, bool last) {
    switch (w->type) {
    case gui_widget_type::animation: {
        gui_animation *a = gui_widget_as<gui_animation>(w);
        // The frame index wraps to 0 past the last frame or when negative. With 3 frames, index 2
        // steps to 0.
        if (a->index && a->frames) {
            int next = *a->index + 1;
            *a->index = next >= a->frames->count || next < 0 ? 0 : next;
        }
        gui_paint_animation(a);
        break;
    }
    case gui_widget_type::bitmap:
        gui_flip(gui_widget_as<gui_bitmap>(w)->phase);
        gui_paint_bitmap(gui_widget_as<gui_bitmap>(w), i);
        break;
    case gui_widget_type::icon:
        gui_flip(gui_widget_as<gui_icon>(w)->phase);
        gui_paint_icon(gui_widget_as<gui_icon>(w), i);
        break;
    case gui_widget_type::label:
        gui_flip(gui_widget_as<gui_label>(w)->phase);
        gui_paint_label(gui_widget_as<gui_label>(w), i);
        break;
    case gui_widget_type::status_top:
    case gui_widget_type::status_bottom: {
        gui_status_area *s = gui_widget_as<gui_status_area>(w);
        // Only a status area that is the list's last entry flips its phase. A status area anywhere
        // else repaints with its phase unchanged.
        if (last)
            gui_flip(s->phase);
        // In GUI_MODAL_KEYS mode status areas are not painted, but the other periodic widgets
        // still are.
        if (ctx->modal_mode != GUI_MODAL_KEYS)
            gui_paint_status_area(s);
        break;
    }
    default: break;
    }
}

static void gui_service_periodic(gui_ctx *ctx, gui_widget *const *list, int count, uint32_t ticks) {
    for (int i = 0; list && i < count; i++) {
        int32_t period = gui_period_of(list[i]);
        // With period 500 and 150 ticks, 150 % 50 is 0, so the widget is serviced.
        if (period >= GUI_PERIOD_MIN_MS && ticks % (uint32_t)(period / GUI_TICK_MS) == 0)
            gui_service(ctx, list[i], i, i == count - 1);
    }
}

int gui_dispatch(gui_ctx *ctx, uint8_t kb_code, uint32_t flags, uint32_t count) {
    int list_count;
    gui_widget *const *list = gui_list_of(&gui_state, &list_count);
    // If gui_open_count changes while this event is handled, the list fetched above is not
    // serviced for this event.
    uint32_t opened = gui_open_count;
    // cur_flags is set before the callback so the callback can read which event triggered it.
    if (flags == GUI_EV_FD || count % GUI_TICKS_PER_SECOND == 1) {
        ctx->cur_flags = flags;
        if (ctx->tick)
            ctx->tick(ctx);
    }
    bool tick = flags == GUI_EV_TICK;
    int32_t hard = tick ? 0 : gui_hard_key_code(kb_code);
    // In this mode only hard-key releases reach the handler. Widgets, soft keys and idle events
    // get nothing.
    if (ctx->modal_mode == GUI_MODAL_KEYS) {
        if (hard && flags == GUI_EV_RELEASE)
            gui_call_handler(ctx, hard, kb_code, flags, count);
    } else if (hard) {
        gui_dispatch_hard(ctx, hard, kb_code, flags, count);
    } else {
        int32_t soft = tick ? 0 : gui_soft_key_code(kb_code);
        if (soft && flags == GUI_EV_RELEASE) {
            gui_paint_softkey(soft, &gui_state, GUI_SOFTKEY_RELEASED);
            gui_call_handler(ctx, soft, kb_code, flags, count);
        } else if (soft && flags == GUI_EV_PRESS && count == 0) {
            gui_paint_softkey(soft, &gui_state, GUI_SOFTKEY_PRESSED);
        } else if (!soft && (flags == GUI_EV_TICK || flags == GUI_EV_FD)) {
            gui_call_handler(ctx, GUI_NO_KEY, 0, flags, count);
        }
    }
    // Count 0 is skipped because 0 modulo any interval is 0, which would service every periodic
    // widget at once.
    if (gui_open_count == opened && count != 0)
        gui_service_periodic(ctx, list, list_count, count);
    return 0;
}

}  // namespace korvex
