// gui_lists.cpp - the three lists: text list, icon list and radio list.
//
// Up and down move the selection by one row, wrapping at both ends (3 items: down from 2 is
// 0, up from 0 is 2). While a screen keeps the list's hold flag (a word of gui_edit_state)
// non-zero, up and down change nothing; the focus-enter event clears it. A list without items
// paints nothing and its keys change nothing but the hold flag.
#include <cstring>
#include "gui/gui_pictures.h"
#include "gui/gui_widget.h"

namespace korvex {

constexpr int GUI_LIST_ITEM_CHARS = 24;  // a text list shows this much of an item

// row moved by an up or down key, then a multiple of count made 0 and a negative row the last.
static int32_t gui_list_row(int32_t row, int32_t code, int32_t count) {
    // Steps the row first and normalises after, so with 3 items down from 2 gives 3, which becomes
    // 0, and up from 0 gives -1, which becomes 2. Any other code leaves the row as it is, apart
    // from that normalising.
    if (code == GUI_KEY_UP)
        row--;
    else if (code == GUI_KEY_DOWN)
        row++;
    // A count of zero or less always yields row 0, so an empty list never produces an index.
    if (count <= 0 || row % count == 0)
        return 0;
    return row < 0 ? count - 1 : row;
}

// Only the low byte of the word counts as the hold flag; the higher bytes are ignored.
static bool gui_held(const gui_edit_state *es, int word) { return (es->word[word] & 0xFF) != 0; }

static void gui_marker_at(int x, int y) { gui_draw_image(x, y, &gui_focus_marker, 0); }

// Clears the 8 by 12 box that gui_marker_at fills, at the same corner.
static void gui_marker_clear(int x, int y) { gui_fill_white(x, y, x + 7, y + 11); }

// ---- text list

static int32_t gui_text_count(const gui_text_list *w) {
    return w->list && w->list->items ? w->list->count : 0;
}

void gui_text_list_key(const gui_text_list *w, int32_t code, gui_edit_state *es) {
    // Focus entry always releases the hold and reloads the working row from the low byte of the
    // selection.
    if (code == GUI_FOCUS_ENTER) {
        es->word[GUI_TEXT_LIST_HOLD] = 0;
        es->word[GUI_TEXT_LIST_ROW] = w->selection ? *w->selection & 0xFF : 0;
        return;
    }
    if (gui_held(es, GUI_TEXT_LIST_HOLD))
        return;
    // Every code except focus entry writes the row back, including codes that do not move it.
    int32_t row = gui_list_row(es->word[GUI_TEXT_LIST_ROW], code, gui_text_count(w));
    es->word[GUI_TEXT_LIST_ROW] = row;
    // Only the low byte of the selection holds the row; the higher bits are kept.
    if (w->selection)
        *w->selection = (*w->selection & ~0xFF) | (row & 0xFF);
}

void gui_paint_text_list(const gui_text_list *w, int32_t event) {
    int32_t count = gui_text_count(w);
    if (!w->selection || count <= 0)
        return;
    gui_set_font(w->font);
    int cw = gui_char_width(), ch = gui_char_height();
    // A font that reports a zero cell size is painted as if it were 8 by 16.
    cw = cw ? cw : 8;
    ch = ch ? ch : 16;
    // Rows are 3 pixels taller than a character. W is the item area's width, with 2 pixels to
    // spare.
    int x = w->head.x, y = w->head.y, pitch = ch + 3, W = w->width * cw + 2, H = count * pitch;
    gui_fill_white(x, y, x + W, y + H);
    for (int i = 0; i < count; i++) {
        char item[GUI_LIST_ITEM_CHARS + 1] = "";
        // A null item is drawn as an empty string, so its row stays blank.
        if (w->list->items[i])
            strncat(item, w->list->items[i], GUI_LIST_ITEM_CHARS);
        gui_draw_text(item, x, y + i * pitch);
    }
    // The frame sits 2 pixels outside the item area. The scroll pictures and the line at x + W +
    // 20 form a column on its right.
    gui_hline(y - 2, x - 2, x + W + 2);
    gui_hline(y + H, x - 2, x + W + 2);
    gui_vline(x - 2, y - 2, y + H);
    gui_vline(x + W + 2, y - 2, y + H);
    gui_draw_image(x + W + 2, y - 2, &gui_scroll_up, 0);
    gui_draw_image(x + W + 2, y + H - 11, &gui_scroll_down, 0);
    gui_vline(x + W + 20, y - 2, y + H);
    int s = *w->selection & 0xFF, top = y + s * pitch;
    // The selected row is marked by a double underline and a right edge, not by inversion.
    gui_hline(top + ch, x, x + W);
    gui_hline(top + ch + 1, x, x + W);
    gui_vline(x + W, top, top + ch + 1);
    if (event == GUI_PAINT_FOCUSED)
        gui_marker_at(x + W / 2, y - 14);
    else if (event == GUI_PAINT_UNFOCUSED)
        gui_marker_clear(x + W / 2, y - 14);
    gui_set_font(nullptr);
}

// ---- icon list

static int32_t gui_icon_count(const gui_image_items *l) { return l && l->items ? l->count : 0; }

void gui_icon_list_key(const gui_icon_list *w, int32_t code, gui_edit_state *es) {
    int32_t count = gui_icon_count(w->list);
    if (code == GUI_FOCUS_ENTER) {
        es->word[GUI_ICON_LIST_HOLD] = 0;
        // Focus entry folds the stored selection into the item count, so a selection left over
        // from a longer list stays in range.
        if (w->selection)
            *w->selection = count > 0 ? *w->selection % count : 0;
        return;
    }
    if (!gui_held(es, GUI_ICON_LIST_HOLD) && w->selection)
        *w->selection = gui_list_row(*w->selection, code, count);
}

static void gui_icon_items(const gui_icon_list *w, int pitch) {
    int32_t count = gui_icon_count(w->list);
    int32_t selected = w->selection ? *w->selection : -1;
    for (int i = 0; i < count; i++)
        gui_draw_image(w->head.x, w->head.y + i * pitch, w->list->items[i], i == selected);
}

// Only the painting events draw: a screen that wants the items redrawn after a key repaints
// them with 353.
void gui_paint_icon_list(const gui_icon_list *w, int32_t event) {
    int32_t count = gui_icon_count(w->list);
    const gui_image *first = count > 0 ? w->list->items[0] : nullptr;
    if (!first)
        return;
    // Layout comes from the first item alone. For example, a 40 by 20 icon gives a pitch of 22, so
    // 3 items span 66 pixels.
    int x = w->head.x, y = w->head.y, a = first->width, pitch = first->height + 2;
    int H = count * pitch;
    switch (event) {
    case GUI_PAINT_UNFOCUSED: gui_marker_clear(x + a / 2, y - 14); break;
    case GUI_PAINT_FOCUSED: gui_marker_at(x + a / 2, y - 14); break;
    case GUI_PAINT_ITEMS: gui_icon_items(w, pitch); break;
    case GUI_PAINT_LIST:
    case GUI_PAINT_LIST_FOCUSED:
        gui_hline(y - 2, x - 2, x + a + 2);
        gui_hline(y + H, x - 2, x + a + 2);
        gui_vline(x - 2, y - 2, y + H);
        // The side lines stop short of both ends, leaving room for the scroll pictures drawn at
        // the corners.
        gui_vline(x + a + 2, y + 10, y + H - 12);
        gui_vline(x + a + 20, y + 10, y + H - 12);
        gui_draw_image(x + a + 2, y - 2, &gui_scroll_up, 0);
        gui_draw_image(x + a + 2, y + H - 11, &gui_scroll_down, 0);
        gui_icon_items(w, pitch);
        if (event == GUI_PAINT_LIST_FOCUSED)
            gui_marker_at(x + a / 2, y - 14);
        break;
    default: break;
    }
}

// ---- radio list

static int32_t gui_radio_count(const gui_radio_items *l) { return l && l->items ? l->count : 0; }

void gui_radio_list_key(const gui_radio_list *w, int32_t code, gui_edit_state *es) {
    int32_t count = gui_radio_count(w->list);
    if (code == GUI_FOCUS_ENTER) {
        es->word[GUI_RADIO_HOLD] = 0;
        es->word[GUI_RADIO_ROW] = w->value ? *w->value : 0;
        return;
    }
    if (gui_held(es, GUI_RADIO_HOLD))
        return;
    int32_t row = gui_list_row(es->word[GUI_RADIO_ROW], code, count);
    es->word[GUI_RADIO_ROW] = row;
    // The row < count test keeps the values table from being indexed when the list is empty (row
    // 0, count 0). Without a values table, the value is the row itself.
    if (w->value && row < count)
        *w->value = w->list->values ? w->list->values[row] : row;
}

void gui_paint_radio_list(const gui_radio_list *w, int32_t event) {
    int32_t count = gui_radio_count(w->list);
    const gui_image *first = count > 0 ? w->list->items[0] : nullptr;
    if (!first)
        return;
    int x = w->head.x, y = w->head.y, b = first->width, pitch = first->height + 2;
    // m centres the 12-pixel radio picture in a row: a pitch of 22 gives m = 5. f is -1 when there
    // is no value, so nothing is marked.
    int m = (pitch - 12) / 2, f = w->value ? *w->value : -1;
    bool marked = f >= 0 && f < count;
    if (event == GUI_PAINT_HIDE) {
        // Hiding also clears the radio column 16 pixels to the left of the items.
        gui_fill_white(x - 16, y, x + b, y + count * pitch);
        return;
    }
    gui_fill_white(x, y, x + b, y + count * pitch);
    for (int i = 0; i < count; i++) {
        gui_draw_image(x, y + i * pitch, w->list->items[i], 0);
        gui_draw_image(x - 16, y + i * pitch + m, &gui_radio_empty, 0);
    }
    if (marked) {
        // The chosen item is cleared white, then drawn again inverted, so it stands out while
        // focused.
        gui_fill_white(x, y + f * pitch, x + b, y + f * pitch + pitch - 1);
        gui_draw_image(x, y + f * pitch, w->list->items[f], 1);
    }
    if (event == GUI_PAINT_FOCUSED) {
        gui_marker_at(x + b / 2, y - 14);
    } else if (event == GUI_PAINT_UNFOCUSED) {
        if (marked) {
            // Losing focus draws the chosen item plain again, so only the filled radio still marks
            // it.
            gui_fill_white(x, y + f * pitch, x + b, y + f * pitch + pitch - 1);
            gui_draw_image(x, y + f * pitch, w->list->items[f], 0);
        }
        gui_marker_clear(x + b / 2, y - 14);
    }
    // The filled radio is drawn last, on top of the empty one drawn for that row.
    if (marked)
        gui_draw_image(x - 16, y + f * pitch + m, &gui_radio_selected, 0);
}

}  // namespace korvex
