// gui_widget.cpp - the current screen's widget state: the visibility and blink bitmaps, the
// generic painter and the widget keys that choose a type's own code, and the soft keys.
#include <cstring>
#include "gui/gui_screen.h"
#include "gui/gui_widget.h"

namespace korvex {

// Screen 0 with focused id and current index both -1, so gui_paint_widget and gui_widget_key
// return -1 until a screen sets a focus.
gui_screen_state gui_state = {0, -1, -1, 0, 0};
gui_edit_state gui_edit = {};

// Sixteen words of 16 bits; bit n sits in word n / 16 at bit n % 16, so index 37 is word 2, bit 5.
constexpr int GUI_BITMAP_WORDS = GUI_BITMAP_BITS / 16;
static uint16_t s_visible[GUI_BITMAP_WORDS];
static uint16_t s_blinking[GUI_BITMAP_WORDS];

void gui_reset_bitmaps() {
    for (int i = 0; i < GUI_BITMAP_WORDS; i++) {
        // 0xFFFF sets all 16 bits of a word, so every index reads visible.
        s_visible[i] = 0xFFFF;
        s_blinking[i] = 0;
    }
}

// No range check here: gui_is_visible and gui_is_blinking test the index first, and gui_put_bit
// does its own test.
static bool gui_bit(const uint16_t *map, int index) {
    return map[index / 16] >> (index % 16) & 1;
}

static void gui_put_bit(uint16_t *map, int index, bool on) {
    // Indexes outside the maps, -1 included, are ignored, so widgets without bits never touch the
    // arrays.
    if (index < 0 || index >= GUI_BITMAP_BITS)
        return;
    if (on)
        map[index / 16] |= (uint16_t)(1u << (index % 16));
    else
        map[index / 16] &= (uint16_t)~(1u << (index % 16));
}

// Widgets without bits (status children, indexes past the bitmap) are visible and steady.
bool gui_is_visible(int index) {
    // The range tests come first and short-circuit, so gui_bit only reads inside the map; an index
    // outside it reads as visible.
    return index < 0 || index >= GUI_BITMAP_BITS || gui_bit(s_visible, index);
}

bool gui_is_blinking(int index) {
    // The reverse default of gui_is_visible: an index outside the map is never blinking.
    return index >= 0 && index < GUI_BITMAP_BITS && gui_bit(s_blinking, index);
}

void gui_set_visible(int index, bool on) { gui_put_bit(s_visible, index, on); }

void gui_set_blinking(int index, bool on) { gui_put_bit(s_blinking, index, on); }

gui_widget *const *gui_list_of(const gui_screen_state *state, int *count) {
    *count = 0;
    // The screen number is checked against GUI_SCREEN_COUNT before it indexes gui_screens.
    if (!gui_screens || state->screen < 0 || state->screen >= GUI_SCREEN_COUNT)
        return nullptr;
    const gui_screen &s = gui_screens[state->screen];
    if (!s.widgets)
        return nullptr;
    *count = (int)s.count;
    return s.widgets;
}

gui_widget *gui_current_widget(const gui_screen_state *state) {
    int count;
    gui_widget *const *list = gui_list_of(state, &count);
    // A current index that is negative or not below the list's count gives null, so callers never
    // index past the list.
    if (!list || state->current < 0 || state->current >= count)
        return nullptr;
    return list[state->current];
}

void gui_copy_text(char *buffer, int32_t size, const char *text) {
    if (!buffer || size <= 0 || text == buffer)
        return;
    if (!text)
        text = "";
    size_t n = strlen(text);
    // Size counts the terminator, so at most size - 1 characters are copied: size 8 and a
    // 10-character text keep the first 7, then '\0'.
    if (n > (size_t)size - 1)
        n = (size_t)size - 1;
    // memmove rather than memcpy, so text may overlap the buffer, such as a tail of the same
    // buffer.
    memmove(buffer, text, n);
    buffer[n] = '\0';
}

bool gui_style_inverted(const int32_t *style) {
    // Styles 0, 2, 3, 4 and 5 draw inverted; 1, negatives, values above 5 and a null style draw
    // normal.
    return style && *style >= 0 && *style <= 5 && *style != 1;
}

// A hidden widget: only the erase event, and only the types that erase themselves.
static int gui_paint_hidden(gui_widget *w, int32_t event, gui_edit_state *es) {
    // Every other event on a hidden widget draws nothing and still returns 0.
    if (event != GUI_PAINT_HIDE)
        return 0;
    switch (w->type) {
    case gui_widget_type::edit: gui_paint_edit(gui_widget_as<gui_edit_field>(w), event, es); break;
    case gui_widget_type::icon_list:
        gui_paint_icon_list(gui_widget_as<gui_icon_list>(w), event);
        break;
    case gui_widget_type::radio_list:
        gui_paint_radio_list(gui_widget_as<gui_radio_list>(w), event);
        break;
    default: break;
    }
    return 0;
}

// A label through the generic painter: the extent of its text cleared first.
static void gui_paint_label_erased(const gui_label *w, int index) {
    gui_set_font(w->font);
    gui_erase_text(w->text, w->head.x, w->head.y);
    gui_set_font(nullptr);
    gui_paint_label(w, index);
}

int gui_paint_widget(int32_t event, const gui_screen_state *state, gui_edit_state *es) {
    // Both must be set before the list is looked up; either one at -1 means there is nothing to
    // paint.
    if (state->focused_id == -1 || state->current == -1)
        return -1;
    gui_widget *w = gui_current_widget(state);
    if (!w)
        return -1;
    int index = state->current;
    // A hidden widget's result is 0 even for a tree view, whose -1 comes only from the visible
    // path.
    if (!gui_is_visible(index))
        return gui_paint_hidden(w, event, es);
    switch (w->type) {
    case gui_widget_type::icon_button:
        gui_paint_icon_button(gui_widget_as<gui_icon_button>(w), event);
        break;
    case gui_widget_type::edit: gui_paint_edit(gui_widget_as<gui_edit_field>(w), event, es); break;
    case gui_widget_type::text_list:
        gui_paint_text_list(gui_widget_as<gui_text_list>(w), event);
        break;
    case gui_widget_type::icon_list:
        gui_paint_icon_list(gui_widget_as<gui_icon_list>(w), event);
        break;
    case gui_widget_type::radio_list:
        gui_paint_radio_list(gui_widget_as<gui_radio_list>(w), event);
        break;
    // The old text's extent is cleared before the new one is drawn, so a shorter text leaves none
    // of the longer one behind.
    case gui_widget_type::label: gui_paint_label_erased(gui_widget_as<gui_label>(w), index); break;
    case gui_widget_type::bitmap: gui_paint_bitmap(gui_widget_as<gui_bitmap>(w), index); break;
    case gui_widget_type::icon: gui_paint_icon(gui_widget_as<gui_icon>(w), index); break;
    case gui_widget_type::curve: gui_paint_curve(gui_widget_as<gui_curve>(w)); break;
    case gui_widget_type::bar_graph: gui_paint_bar_graph(gui_widget_as<gui_bar_graph>(w)); break;
    case gui_widget_type::gauge: gui_paint_gauge(gui_widget_as<gui_gauge>(w)); break;
    case gui_widget_type::animation: gui_paint_animation(gui_widget_as<gui_animation>(w)); break;
    case gui_widget_type::status_top:
    case gui_widget_type::status_bottom:
        gui_paint_status_area(gui_widget_as<gui_status_area>(w));
        break;
    case gui_widget_type::marker: gui_paint_marker(gui_widget_as<gui_marker>(w), index); break;
    // The tree's painter result is passed through: -1 when it has no first shown node.
    case gui_widget_type::tree: return gui_paint_tree(gui_widget_as<gui_tree>(w), es);
    case gui_widget_type::keyboard: gui_paint_keyboard(gui_widget_as<gui_keyboard>(w)); break;
    default: break;  // soft keys are painted by gui_paint_softkey
    }
    return 0;
}

int gui_widget_key(int32_t code, gui_screen_state *state, gui_edit_state *es) {
    if (state->focused_id == -1 || state->current == -1)
        return -1;
    gui_widget *w = gui_current_widget(state);
    if (!w)
        return -1;
    // Types without a key handler, such as labels, bitmaps and gauges, fall to the default and
    // still give 0.
    switch (w->type) {
    case gui_widget_type::edit:
        gui_edit_key(gui_widget_as<gui_edit_field>(w), code, state, es);
        break;
    case gui_widget_type::text_list:
        gui_text_list_key(gui_widget_as<gui_text_list>(w), code, es);
        break;
    case gui_widget_type::icon_list:
        gui_icon_list_key(gui_widget_as<gui_icon_list>(w), code, es);
        break;
    case gui_widget_type::radio_list:
        gui_radio_list_key(gui_widget_as<gui_radio_list>(w), code, es);
        break;
    case gui_widget_type::bar_graph:
        gui_bar_graph_key(gui_widget_as<gui_bar_graph>(w), code, es);
        break;
    case gui_widget_type::tree: gui_tree_key(gui_widget_as<gui_tree>(w), code, es); break;
    case gui_widget_type::keyboard: gui_keyboard_key(gui_widget_as<gui_keyboard>(w), code); break;
    default: break;
    }
    return 0;
}

void gui_paint_softkey_widget(const gui_widget *w, int mode) {
    // Pressed is mode 4; any other mode, 8 included, draws the released look.
    bool pressed = mode == GUI_SOFTKEY_PRESSED;
    if (w->type == gui_widget_type::softkey_image) {
        const gui_softkey_image *k = gui_widget_as<gui_softkey_image>(w);
        if (k->image)
            gui_draw_image(w->x, w->y, k->image, pressed);
        return;
    }
    if (w->type != gui_widget_type::softkey)
        return;
    const gui_softkey *k = gui_widget_as<gui_softkey>(w);
    gui_set_font(k->font);
    // Without a holder picture the caption is not drawn either, only the font is set and reset.
    if (k->holder) {
        gui_draw_image(w->x, w->y, *k->holder, pressed);
        if (k->caption) {
            gui_set_inverse_text(pressed ? 1 : 0);
            gui_draw_text(k->caption, k->caption_x, k->caption_y);
            // Inverse text is turned off after the caption so later text draws normal.
            gui_set_inverse_text(0);
        }
    }
    gui_set_font(nullptr);
}

void gui_paint_softkey(int32_t code, const gui_screen_state *state, int mode) {
    int count;
    gui_widget *const *list = gui_list_of(state, &count);
    for (int i = 0; list && i < count; i++) {
        const gui_widget *w = list[i];
        bool soft = w->type == gui_widget_type::softkey ||
                    w->type == gui_widget_type::softkey_image;
        // Key code 101 matches id 1, 108 id 8; the first soft key with that id is painted and the
        // search stops, so a later duplicate id is never drawn.
        if (soft && w->id == code - 100) {
            gui_paint_softkey_widget(w, mode);
            return;
        }
    }
}

}  // namespace korvex
