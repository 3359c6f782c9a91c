// gui_edit.cpp - the edit field: one character position at a time, digits or characters.
//
// The arrows up and down step the character under the cursor through its set ("0123456789",
// or A-Z, a-z, 0-9 and the space); left and right move the cursor, skipping a decimal point,
// and wrap from one end to the other. The edit-in-progress bit of the screen state is set when
// the field takes the focus and cleared when the cursor wraps, so that the screen moves the
// focus on only after the cursor has passed an end:
//     "12.5", cursor on '2', right: the cursor lands on '5'; right again: on '1', bit cleared.
// The cursor stays inside the field's positions and its buffer.
#include <cstring>
#include "gui/gui_pictures.h"
#include "gui/gui_widget.h"

namespace korvex {

static const char GUI_DIGITS[] = "0123456789";
static const char GUI_CHARACTERS[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ";
constexpr int GUI_DIGIT_COUNT = 10, GUI_CHARACTER_COUNT = 63;

static_assert(sizeof GUI_CHARACTERS - 1 == GUI_CHARACTER_COUNT, "63 characters");

struct gui_edit_set {
    const char *chars;  // null: the mode edits no characters
    int count;
};

static gui_edit_set gui_set_of(const gui_edit_field *w) {
    if (w->mode == 1 || w->mode == 2)
        return {GUI_DIGITS, GUI_DIGIT_COUNT};
    if (w->mode == 3)
        return {GUI_CHARACTERS, GUI_CHARACTER_COUNT};
    return {nullptr, 0};
}

// Character positions of the field that its buffer holds.
static int gui_positions(const gui_edit_field *w) {
    int n = w->length;
    if (!w->text || w->text_size <= 0)
        return 0;
    if (n > w->text_size - 1)
        n = w->text_size - 1;
    return n < 0 ? 0 : n;
}

static char gui_char_at(const gui_edit_field *w, int cursor) {
    return cursor >= 0 && cursor < gui_positions(w) ? w->text[cursor] : '\0';
}

// Position of c in the set; -1 when it is not in it.
static int gui_index_of(const gui_edit_set &set, char c) {
    for (int i = 0; c && i < set.count; i++)
        if (set.chars[i] == c)
            return i;
    return -1;
}

// A multiple of the set's size becomes 0, a negative index the last character.
static int gui_wrap_index(int index, int count) {
    if (index % count == 0)
        return 0;
    if (index < 0)
        return count - 1;
    return index % count;
}

static void gui_rewrite(const gui_edit_field *w, const gui_edit_set &set, gui_edit_state *es) {
    int cursor = es->word[GUI_EDIT_CURSOR];
    if (!set.chars || cursor < 0 || cursor >= gui_positions(w))
        return;
    es->word[GUI_EDIT_INDEX] = gui_wrap_index(es->word[GUI_EDIT_INDEX], set.count);
    w->text[cursor] = set.chars[es->word[GUI_EDIT_INDEX]];
}

// One cursor step (-1 or +1): past an end it wraps to the other and clears the bit.
static void gui_step(const gui_edit_field *w, int dir, gui_screen_state *state,
                     gui_edit_state *es) {
    int last = w->length - 1, c = es->word[GUI_EDIT_CURSOR];
    if (last < 0)
        return;
    if (dir < 0 ? c <= 0 : c >= last) {
        es->word[GUI_EDIT_CURSOR] = dir < 0 ? last : 0;
        state->flags &= ~GUI_STATE_EDITING;
    } else {
        es->word[GUI_EDIT_CURSOR] = c + dir;
    }
}

static void gui_edit_move(const gui_edit_field *w, int dir, const gui_edit_set &set,
                          gui_screen_state *state, gui_edit_state *es) {
    gui_step(w, dir, state, es);
    if (!set.chars)
        return;
    if (gui_char_at(w, es->word[GUI_EDIT_CURSOR]) == '.') {
        gui_step(w, dir, state, es);
        if (set.chars == GUI_CHARACTERS)
            return;
    }
    int index = gui_index_of(set, gui_char_at(w, es->word[GUI_EDIT_CURSOR]));
    es->word[GUI_EDIT_INDEX] = index < 0 ? 0 : index;
    if (set.chars == GUI_DIGITS || index >= 0)
        gui_rewrite(w, set, es);  // a non-digit under the cursor becomes "0"
}

void gui_edit_key(const gui_edit_field *w, int32_t code, gui_screen_state *state,
                  gui_edit_state *es) {
    gui_edit_set set = gui_set_of(w);
    switch (code) {
    case GUI_FOCUS_ENTER: {
        es->word[GUI_EDIT_CURSOR] = 0;
        state->flags |= GUI_STATE_EDITING;
        int index = set.chars ? gui_index_of(set, gui_char_at(w, 0)) : 0;
        es->word[GUI_EDIT_INDEX] = index < 0 ? 0 : index;
        break;
    }
    case GUI_KEY_UP:
        es->word[GUI_EDIT_INDEX]++;
        gui_rewrite(w, set, es);
        break;
    case GUI_KEY_DOWN:
        es->word[GUI_EDIT_INDEX]--;
        gui_rewrite(w, set, es);
        break;
    case GUI_KEY_LEFT: gui_edit_move(w, -1, set, state, es); break;
    case GUI_KEY_RIGHT: gui_edit_move(w, +1, set, state, es); break;
    default: gui_rewrite(w, set, es); break;
    }
}

void gui_paint_edit(const gui_edit_field *w, int32_t event, const gui_edit_state *es) {
    int x = w->head.x, y = w->head.y, tw, th, base;
    gui_set_font(w->font);
    gui_text_size(w->text, &tw, &th, &base);
    if (event == GUI_PAINT_HIDE) {
        gui_fill_white(x - 2, y - 2, x + tw + 3, y + th + 3);
    } else if (w->text) {
        gui_fill_white(x, y, x + tw, y + th);
        gui_draw_text(w->text, x, y);
        gui_hline(y - 2, x - 2, x + tw + 2);
        gui_vline(x - 2, y - 2, y + th + 2);
        gui_hline(y + th + 2, x - 2, x + tw + 2);
        gui_hline(y + th + 3, x - 2, x + tw + 2);
        gui_vline(x + tw + 2, y - 2, y + th + 2);
        gui_vline(x + tw + 3, y - 1, y + th + 3);
        int cursor = es->word[GUI_EDIT_CURSOR], cw = gui_char_width();
        if (cursor >= 0 && cursor < w->length)
            gui_caret(x + cursor * cw, y, cw);
        if (w->flags & GUI_EDIT_READ_ONLY) {
            gui_hide_caret();
        } else if (event == GUI_PAINT_FOCUSED) {
            gui_draw_image(x + tw / 2, y - 15, &gui_focus_marker, 0);
        } else if (event == GUI_PAINT_UNFOCUSED) {
            gui_fill_white(x + tw / 2, y - 15, x + tw / 2 + 7, y - 3);
            gui_hide_caret();
        }
    }
    gui_set_font(nullptr);
}

}  // namespace korvex
