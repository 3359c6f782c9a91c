// gui_paint_display.cpp - the painters of the display-only widgets: text labels, bitmaps,
// icons, icon buttons, curves, gauge bars, animations, status areas and marker boxes, and the
// off phase of blinking widgets.
//
// Rectangles are given by their corners, both included. Labels in the status bars (y up to 20
// or from 200) and at x up to 16 are drawn over what is there; elsewhere the extent of their
// text is cleared white first, and gui_set_text clears the text it replaces as well
// (gui_erase_label), so that nothing of a longer text stays beside a shorter one.
#include "gui/gui_pictures.h"
#include "gui/gui_widget.h"

namespace korvex {

constexpr int GUI_LABEL_ERASE_X = 16, GUI_LABEL_ERASE_TOP = 20, GUI_LABEL_ERASE_BOTTOM = 200;
constexpr int GUI_ERASE_CHARS = 4;  // width of an erased text, in characters

static bool gui_label_in_erased_area(const gui_widget &h) {
    return h.x > GUI_LABEL_ERASE_X && h.y > GUI_LABEL_ERASE_TOP && h.y < GUI_LABEL_ERASE_BOTTOM;
}

void gui_erase_label(const gui_label *w, int index) {
    if (!gui_is_visible(index) || gui_is_blinking(index) || !gui_label_in_erased_area(w->head))
        return;
    gui_set_font(w->font);
    gui_erase_text(w->text, w->head.x, w->head.y);
    gui_set_font(nullptr);
}

void gui_paint_label(const gui_label *w, int index) {
    if (!gui_is_visible(index))
        return;
    const gui_widget &h = w->head;
    gui_set_font(w->font);
    if (!gui_is_blinking(index)) {
        if (gui_label_in_erased_area(h))
            gui_erase_text(w->text, h.x, h.y);
        gui_draw_text(w->text, h.x, h.y);
    } else if (w->phase) {
        if (*w->phase > 0)
            gui_draw_text(w->text, h.x, h.y);
        else
            gui_erase_widget(&h);
    }
    gui_set_font(nullptr);
}

void gui_paint_bitmap(const gui_bitmap *w, int index) {
    if (!gui_is_visible(index))
        return;
    const gui_widget &h = w->head;
    if (!gui_is_blinking(index)) {
        bool inverted = w->period_ms == 0 && gui_style_inverted(w->style);
        gui_draw_image(h.x, h.y, w->image, inverted);
    } else if (w->phase) {
        if (*w->phase == 1)
            gui_draw_image(h.x, h.y, w->image, 0);
        else
            gui_erase_widget(&h);
    }
}

static void gui_icon_parts(const gui_icon *w, bool inverted) {
    if (w->caption)
        gui_draw_text(w->caption, w->caption_x, w->caption_y);
    if (w->holder && *w->holder)
        gui_draw_image(w->head.x, w->head.y, *w->holder, inverted);
}

// The visibility bit is not consulted: a hidden icon is still painted by its setter and its
// repaint period (the generic painter skips it).
void gui_paint_icon(const gui_icon *w, int index) {
    gui_set_font(w->font);
    if (!gui_is_blinking(index)) {
        gui_icon_parts(w, gui_style_inverted(w->style));
    } else if (w->phase) {
        if (*w->phase == 1)
            gui_icon_parts(w, false);
        else
            gui_erase_widget(&w->head);
    }
    gui_set_font(nullptr);
}

void gui_paint_icon_button(const gui_icon_button *w, int32_t event) {
    if (event != GUI_PAINT_FOCUSED && event != GUI_PAINT_UNFOCUSED)
        return;
    bool focused = event == GUI_PAINT_FOCUSED;
    gui_set_font(w->font);
    gui_draw_image(w->head.x, w->head.y, w->image, focused);
    if (w->caption) {
        gui_set_inverse_text(focused ? 1 : 0);
        gui_draw_text(w->caption, w->caption_x, w->caption_y);
        gui_set_inverse_text(0);
    }
    gui_set_font(nullptr);
}

void gui_paint_curve(const gui_curve *w) {
    int x = w->head.x, y = w->head.y, n = w->data ? w->count : 0;
    gui_hline(y, x - 3, x + (n > 0 ? n : 0));
    gui_vline(x, y - GUI_CURVE_REACH, y + GUI_CURVE_REACH);
    gui_set_line_colour(w->colour);
    gui_set_point_colour(w->colour);
    auto inside = [](int32_t v) { return v >= -GUI_CURVE_REACH && v <= GUI_CURVE_REACH; };
    int marked = -1;  // the first largest (mode 2) or smallest (mode 1) point
    for (int i = 0; i < n; i++) {
        // a point beyond the vertical axis' reach is not drawn, nor are the joins to it
        if (inside(w->data[i])) {
            gui_point(x + i, y - w->data[i]);
            if (i > 0 && inside(w->data[i - 1]))
                gui_vline(x + i, y - w->data[i - 1], y - w->data[i]);
        }
        bool beyond = marked >= 0 && (w->label_mode == 2 ? w->data[i] > w->data[marked]
                                                          : w->data[i] < w->data[marked]);
        if (inside(w->data[i]) && (marked < 0 || beyond))
            marked = i;
    }
    if (marked >= 0 && (w->label_mode == 1 || w->label_mode == 2))
        gui_draw_text(w->label, x + marked + 30, y - w->data[marked] - 5);
    gui_set_line_colour(NX_BLACK);
    gui_set_point_colour(NX_BLACK);
}

// The bar fills from x + 12 to x + 12 + value, value held to 0..206; a value out of that range
// shows the filled end on its side.
void gui_paint_gauge(const gui_gauge *w) {
    constexpr int GAUGE_MAX = 206;
    int x = w->head.x, y = w->head.y;
    gui_draw_image(x + 12, y, &gui_gauge_track, 0);
    gui_draw_image(x, y, &gui_gauge_left, 0);
    gui_draw_image(x + 224, y, &gui_gauge_right, 0);
    gui_fill_white(x + 13, y + 1, x + 217, y + 11);
    if (!w->value)
        return;
    int v = *w->value;
    if (v > GAUGE_MAX) {
        gui_draw_image(x + 224, y, &gui_gauge_right_filled, 0);
        v = GAUGE_MAX;
    }
    if (v < 0) {
        gui_draw_image(x, y, &gui_gauge_left_filled, 0);
        v = 0;
    }
    gui_fill_black(x + 12, y, x + 12 + v, y + 12);
}

void gui_paint_animation(const gui_animation *w) {
    const gui_frames *f = w->frames;
    if (!f || f->count <= 0 || !f->frames || !w->index)
        return;
    int i = *w->index;
    if (i < 0 || i >= f->count)
        return;
    const gui_image *first = f->frames[0];
    if (first)
        gui_fill_white(w->head.x, w->head.y, w->head.x + first->width - 1,
                       w->head.y + first->height - 1);
    gui_draw_image(w->head.x, w->head.y, f->frames[i], 0);
}

// A text child of a status area: white on the dark bar (inverse text) unless its style word
// holds 2, 3 or 4; drawn over the bar without erasing.
static void gui_paint_status_text(const gui_label *w) {
    int32_t style = w->phase ? *w->phase : 0;
    bool inverse = style < 2 || style > 4;
    gui_set_font(w->font);
    gui_set_inverse_text(inverse ? 1 : 0);
    gui_draw_text(w->text, w->head.x, w->head.y);
    gui_set_inverse_text(0);
    gui_set_font(nullptr);
}

void gui_paint_status_area(const gui_status_area *w) {
    for (int i = 0; i < GUI_STATUS_CHILDREN; i++) {
        const gui_widget *c = w->children[i];
        if (!c || c->type == gui_widget_type::none)
            return;
        switch (c->type) {
        case gui_widget_type::bitmap: gui_paint_bitmap(gui_widget_as<gui_bitmap>(c), -1); break;
        case gui_widget_type::icon: gui_paint_icon(gui_widget_as<gui_icon>(c), -1); break;
        case gui_widget_type::label: gui_paint_status_text(gui_widget_as<gui_label>(c)); break;
        default: break;
        }
    }
}

static bool gui_marker_box(const gui_marker *w, int *x1, int *y1, int *x2, int *y2) {
    if (!w->x || !w->y || !w->width || !w->height)
        return false;
    *x1 = *w->x;
    *y1 = *w->y;
    *x2 = *w->x + *w->width;
    *y2 = *w->y + *w->height;
    return true;
}

void gui_paint_marker(const gui_marker *w, int index) {
    if (!gui_is_visible(index))
        return;
    int x1, y1, x2, y2;
    if (!gui_marker_box(w, &x1, &y1, &x2, &y2))
        return;
    if (!w->state || *w->state == 1)
        gui_fill_black(x1, y1, x2, y2);
    else
        gui_erase_widget(&w->head);
    if (gui_is_blinking(index) && w->state)
        *w->state = *w->state == 1 ? 0 : 1;
}

// The box of one character cell row, GUI_ERASE_CHARS cells wide, in a font, filled black.
static void gui_fill_text_box(int x, int y, const char *font) {
    gui_set_font(font);
    int cw = gui_char_width(), ch = gui_char_height();
    gui_set_font(nullptr);
    if (cw > 0 && ch > 0)
        gui_fill_black(x, y, x + GUI_ERASE_CHARS * cw - 1, y + ch - 1);
}

static void gui_fill_image_box(int x, int y, const gui_image *image) {
    if (image && image->width > 0 && image->height > 0)
        gui_fill_black(x, y, x + image->width - 1, y + image->height - 1);
}

void gui_erase_widget(const gui_widget *w) {
    switch (w->type) {
    case gui_widget_type::label:
        gui_fill_text_box(w->x, w->y, gui_widget_as<gui_label>(w)->font);
        break;
    case gui_widget_type::bitmap:
        gui_fill_image_box(w->x, w->y, gui_widget_as<gui_bitmap>(w)->image);
        break;
    case gui_widget_type::icon: {
        const gui_icon *i = gui_widget_as<gui_icon>(w);
        if (i->holder)
            gui_fill_image_box(w->x, w->y, *i->holder);
        if (i->caption)
            gui_fill_text_box(i->caption_x, i->caption_y, i->font);
        break;
    }
    case gui_widget_type::marker: {
        // The marker box lies on the white page (the harmonics table): its off state clears
        // the box white, so that the row's text can be written again.
        int x1, y1, x2, y2;
        if (gui_marker_box(gui_widget_as<gui_marker>(w), &x1, &y1, &x2, &y2))
            gui_fill_white(x1, y1, x2, y2);
        break;
    }
    default: break;
    }
}

}  // namespace korvex
