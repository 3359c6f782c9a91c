// gui_focus.cpp - finding widgets of the current screen and moving the focus between them.
//
// A widget is focusable when it is visible and interactive: none of the display-only types and
// no read-only edit field. The focus moves only through gui_focus; the screens decide when
// (mgr_focus_next and mgr_focus_prev refuse while an edit field is being edited).
#include "gui/gui_screen.h"

namespace korvex {

int gui_widget_index(int32_t id) {
    int count;
    gui_widget *const *list = gui_list_of(&gui_state, &count);
    for (int i = 0; list && i < count; i++)
        if (list[i]->id == id)
            return i;
    return -1;
}

int gui_focused_index() { return gui_state.current; }

static bool gui_type_is_focusable(const gui_widget *w) {
    switch (w->type) {
    case gui_widget_type::icon_button:
    case gui_widget_type::text_list:
    case gui_widget_type::icon_list:
    case gui_widget_type::radio_list:
    case gui_widget_type::curve:
    case gui_widget_type::bar_graph:
    case gui_widget_type::marker:
    case gui_widget_type::tree:
    case gui_widget_type::keyboard: return true;
    case gui_widget_type::edit:
        return !(gui_widget_as<gui_edit_field>(w)->flags & GUI_EDIT_READ_ONLY);
    default: return false;
    }
}

int gui_is_focusable(int32_t screen, int index) {
    if (index == -1 || !gui_screens || screen < 0 || screen >= GUI_SCREEN_COUNT)
        return 0;
    const gui_screen &s = gui_screens[screen];
    if (!s.widgets || index < 0 || index >= (int)s.count)
        return 0;
    return gui_is_visible(index) && gui_type_is_focusable(s.widgets[index]) ? 1 : 0;
}

// The list's length on the current screen.
static int gui_count() {
    int count;
    gui_list_of(&gui_state, &count);
    return count;
}

int gui_next_focusable() {
    int count = gui_count(), s = gui_state.screen;
    for (int i = gui_state.current + 1; i < count; i++)
        if (gui_is_focusable(s, i))
            return i;
    for (int i = 0; i < count; i++)
        if (gui_is_focusable(s, i))
            return i;
    return -1;
}

int gui_prev_focusable() {
    int count = gui_count(), s = gui_state.screen;
    for (int i = gui_state.current - 1; i >= 0; i--)
        if (gui_is_focusable(s, i))
            return i;
    int stop = gui_state.current < 0 ? 0 : gui_state.current;
    for (int i = count - 1; i >= stop; i--)
        if (gui_is_focusable(s, i))
            return i;
    return -1;
}

int gui_edit_active() {
    if (gui_state.current == -1)
        return 0;
    return gui_state.flags & GUI_STATE_EDITING ? 1 : 0;
}

int gui_focus(int index) {
    if (!gui_is_focusable(gui_state.screen, index))
        return -1;
    if (gui_state.current != -1)
        gui_paint_widget(GUI_PAINT_UNFOCUSED, &gui_state, &gui_edit);
    int count;
    gui_widget *const *list = gui_list_of(&gui_state, &count);
    gui_state.current = index;
    gui_state.focused_id = list[index]->id;
    gui_state.flags &= ~GUI_STATE_EDITING;
    gui_widget_key(GUI_FOCUS_ENTER, &gui_state, &gui_edit);
    gui_paint_widget(GUI_PAINT_FOCUSED, &gui_state, &gui_edit);
    return gui_state.focused_id;
}

}  // namespace korvex
