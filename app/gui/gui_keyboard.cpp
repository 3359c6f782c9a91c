// gui_keyboard.cpp - the character keyboard: a picture of keys, a selected key and the text
// typed so far.
//
// The arrows move the selected key, wrapping at the edges; OK appends the key's character when
// the text is shorter than its maximum, except on the last two keys of the last row, which
// the screen handles itself. Characters are placed 12 pixels apart; the screen keeps the text
// buffer zero-filled, and the text never grows past its buffer.
#include <cstring>
#include "gui/gui_widget.h"

namespace korvex {

constexpr int GUI_KEYBOARD_PITCH = 12;

static int gui_wrap(int v, int n) { return v < 0 ? n - 1 : v >= n ? 0 : v; }

static void gui_keyboard_append(gui_keyboard *w) {
    bool screen_keys = w->row == w->rows - 1 && w->column >= w->columns - 2;
    if (screen_keys || !w->text || w->length < 0 || w->length >= w->max_length ||
        w->length >= w->text_size - 1 || !w->keys || !w->keys[w->row])
        return;
    if ((size_t)w->column >= strlen(w->keys[w->row]))
        return;
    w->text[w->length++] = w->keys[w->row][w->column];
}

void gui_keyboard_key(gui_keyboard *w, int32_t code) {
    if (w->rows <= 0 || w->columns <= 0)
        return;
    switch (code) {
    case GUI_KEY_UP: w->row = gui_wrap(w->row - 1, w->rows); break;
    case GUI_KEY_DOWN: w->row = gui_wrap(w->row + 1, w->rows); break;
    case GUI_KEY_LEFT: w->column = gui_wrap(w->column - 1, w->columns); break;
    case GUI_KEY_RIGHT: w->column = gui_wrap(w->column + 1, w->columns); break;
    case GUI_KEY_OK: gui_keyboard_append(w); break;
    default: break;
    }
}

void gui_paint_keyboard(const gui_keyboard *w) {
    int x = w->head.x, y = w->head.y, step = w->key_size + w->gap;
    gui_draw_image(x, y, w->picture, 0);
    int kx = x + w->column * step, ky = y + w->row * step;
    gui_invert_rect(kx, ky, kx + w->key_size - 1, ky + w->key_size - 1);
    gui_set_font(w->font);
    gui_hide_caret();
    gui_fill_white(w->text_x, w->text_y, w->text_x + w->max_length * GUI_KEYBOARD_PITCH,
                   w->text_y + gui_char_height());
    for (int i = 0; w->text && i < w->length && i < w->text_size - 1 && w->text[i]; i++) {
        char one[2] = {w->text[i], '\0'};
        gui_draw_text(one, w->text_x + i * GUI_KEYBOARD_PITCH, w->text_y);
    }
    gui_caret(w->text_x + w->length * GUI_KEYBOARD_PITCH, w->text_y, GUI_KEYBOARD_PITCH);
    gui_set_font(nullptr);
}

}  // namespace korvex
