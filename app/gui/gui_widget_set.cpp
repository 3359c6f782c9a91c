// gui_widget_set.cpp - the operations screen handlers change widgets with: texts, markers,
// soft keys, icons, gauges, visibility, blinking, repainting and the status areas' children.
//
// Each finds the widget by its id on the current screen and checks its type first: an id not
// in the list, or a widget of another type, gives -1 and changes nothing. Texts are copied
// into the widget's own buffer, cut to its size, a label's old text cleared first where its
// painter clears; images are kept by reference.
#include <cstring>
#include "gui/gui_screen.h"

namespace korvex {

// The widget with this id on the current screen when it has this type; null otherwise.
static gui_widget *gui_find(int32_t id, gui_widget_type type, int *index) {
    *index = gui_widget_index(id);
    if (*index < 0)
        return nullptr;
    int count;
    gui_widget *w = gui_list_of(&gui_state, &count)[*index];
    return w->type == type ? w : nullptr;
}

int gui_set_text(int32_t id, const char *text) {
    int i;
    gui_label *w = gui_widget_as<gui_label>(gui_find(id, gui_widget_type::label, &i));
    if (!w)
        return -1;
    if (w->text && text != w->text && strcmp(w->text, text ? text : "") != 0)
        gui_erase_label(w, i);  // the painter clears only the new text's extent
    gui_copy_text(w->text, w->text_size, text);
    gui_paint_label(w, i);
    return 0;
}

int gui_set_marker(int32_t id, int32_t value) {
    int i;
    gui_marker *w = gui_widget_as<gui_marker>(gui_find(id, gui_widget_type::marker, &i));
    if (!w)
        return -1;
    if (w->state)
        *w->state = value;
    gui_paint_marker(w, i);
    return 0;
}

int gui_set_softkey(int32_t id, const gui_image *image, const char *caption) {
    int i;
    gui_softkey *w = gui_widget_as<gui_softkey>(gui_find(id, gui_widget_type::softkey, &i));
    if (!w)
        return -1;
    if (w->holder)
        *w->holder = image;
    gui_copy_text(w->caption, w->caption_size, caption);
    gui_paint_softkey_widget(&w->head, GUI_SOFTKEY_RELEASED);
    return 0;
}

int gui_set_icon(int32_t id, const gui_image *image, const char *caption) {
    int i;
    gui_icon *w = gui_widget_as<gui_icon>(gui_find(id, gui_widget_type::icon, &i));
    if (!w)
        return -1;
    if (w->holder)
        *w->holder = image;
    gui_copy_text(w->caption, w->caption_size, caption);
    gui_paint_icon(w, i);
    return 0;
}

int gui_repaint_gauge(int32_t id) {
    int i;
    gui_gauge *w = gui_widget_as<gui_gauge>(gui_find(id, gui_widget_type::gauge, &i));
    if (!w)
        return -1;
    gui_paint_gauge(w);
    return 0;
}

int gui_show_widget(int32_t id, int on) {
    int i = gui_widget_index(id);
    if (i < 0)
        return -1;
    gui_state.current = i;
    gui_set_visible(i, on != 0);
    if (!on)
        gui_paint_widget(GUI_PAINT_HIDE, &gui_state, &gui_edit);
    return 0;
}

int gui_blink_widget(int32_t id, int on) {
    int i = gui_widget_index(id);
    if (i < 0)
        return -1;
    int count;
    gui_widget *w = gui_list_of(&gui_state, &count)[i];
    if (w->type != gui_widget_type::label && w->type != gui_widget_type::bitmap &&
        w->type != gui_widget_type::icon)
        return 0;
    gui_set_blinking(i, on != 0);
    gui_repaint_widget(i);
    return 0;
}

int gui_repaint_widget(int index) {
    int count;
    gui_widget *const *list = gui_list_of(&gui_state, &count);
    if (!list || index < 0 || index >= count)
        return -1;
    gui_widget *w = list[index];
    if (w->type == gui_widget_type::softkey || w->type == gui_widget_type::softkey_image) {
        gui_paint_softkey_widget(w, GUI_SOFTKEY_RELEASED);
        return 0;
    }
    gui_screen_state one = gui_state;
    one.focused_id = w->id;
    one.current = index;
    int32_t event = w->type == gui_widget_type::icon_list ? GUI_PAINT_ITEMS
                    : index == gui_state.current       ? GUI_PAINT_FOCUSED
                                                       : GUI_PAINT_UNFOCUSED;
    return gui_paint_widget(event, &one, &gui_edit);
}

int gui_set_status_item(int32_t area_id, int32_t item_id, const gui_image *image,
                        const char *text, int repaint) {
    int i = gui_widget_index(area_id);
    if (i < 0)
        return -1;
    int count;
    gui_widget *w = gui_list_of(&gui_state, &count)[i];
    if (w->type != gui_widget_type::status_top && w->type != gui_widget_type::status_bottom)
        return -1;
    gui_status_area *area = gui_widget_as<gui_status_area>(w);
    for (int c = 0; c < GUI_STATUS_CHILDREN; c++) {
        gui_widget *child = area->children[c];
        if (!child || child->type == gui_widget_type::none)
            return 0;  // not among the children: nothing changes
        if (child->id != item_id)
            continue;
        if (child->type == gui_widget_type::icon && gui_widget_as<gui_icon>(child)->holder)
            *gui_widget_as<gui_icon>(child)->holder = image;
        else if (child->type == gui_widget_type::label)
            gui_copy_text(gui_widget_as<gui_label>(child)->text,
                          gui_widget_as<gui_label>(child)->text_size, text);
        if (repaint == 1)
            gui_paint_status_area(area);
        return 0;
    }
    return 0;
}

}  // namespace korvex
