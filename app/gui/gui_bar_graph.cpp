// gui_bar_graph.cpp - the bar graph: bars on pages of 250 pixels, a cursor on one bar.
//
// P = 250 / (bar width + gap) bars a page; left and right move the cursor, wrapping from the
// first bar to the last and back, and the page follows the cursor:
//     50 bars 6 wide with a gap of 4: 25 a page, pages 0 and 1; right from bar 24 shows page
//     1, left from bar 0 shows bar 49 on page 1.
// A graph without bars, or whose bar width and gap make no pixel, paints nothing.
#include "gui/gui_pictures.h"
#include "gui/gui_widget.h"

namespace korvex {

constexpr int GUI_BAR_PAGE_WIDTH = 250;

static int gui_bars_per_page(const gui_bar_graph *w) {
    int pitch = w->bar_width + w->gap;
    return pitch > 0 ? GUI_BAR_PAGE_WIDTH / pitch : 0;
}

void gui_bar_graph_key(const gui_bar_graph *w, int32_t code, gui_edit_state *es) {
    int per_page = gui_bars_per_page(w), count = w->count;
    if (code == GUI_FOCUS_ENTER) {
        int last = per_page > 0 ? count / per_page - (count % per_page == 0 ? 1 : 0) : 0;
        es->word[GUI_BAR_PER_PAGE] = per_page;
        es->word[GUI_BAR_LAST_PAGE] = last < 0 ? 0 : last;
        es->word[GUI_BAR_PAGE] = 0;
        return;
    }
    if (!w->cursor || count <= 0 || (code != GUI_KEY_LEFT && code != GUI_KEY_RIGHT))
        return;
    int c = *w->cursor;
    if (code == GUI_KEY_LEFT)
        c = c <= 0 ? count - 1 : c - 1;
    else
        c = c >= count - 1 ? 0 : c + 1;
    *w->cursor = c;
    es->word[GUI_BAR_PAGE] = per_page > 0 ? c / per_page : 0;
}

// The page shown is the cursor's. Before the bars are drawn the graph's area, up to the focus
// marker above its tallest bar, is cleared, so a bar or page left behind does not stay.
void gui_paint_bar_graph(const gui_bar_graph *w) {
    int per_page = gui_bars_per_page(w), count = w->count;
    if (per_page <= 0 || count <= 0 || !w->heights || !w->cursor)
        return;
    int cursor = *w->cursor;
    if (cursor < 0 || cursor >= count)
        cursor = 0;
    int x = w->head.x, y = w->head.y, bw = w->bar_width, pitch = bw + w->gap;
    int page = cursor / per_page, first = page * per_page, tallest = 0;
    for (int b = 0; b < count; b++)
        tallest = w->heights[b] > tallest ? w->heights[b] : tallest;
    gui_fill_white(x, y - tallest - 14, x + pitch * per_page, y);
    int at = x + (cursor - first) * pitch, top = y - w->heights[cursor];
    gui_set_line_colour(w->colour);
    for (int i = 1; i <= bw - 1; i++)
        gui_vline(at + i, y, top);
    gui_set_line_colour(NX_BLACK);
    for (int j = 0; j < per_page && first + j < count; j++) {
        int bx = x + j * pitch, bar_top = y - w->heights[first + j];
        gui_vline(bx, bar_top, y);
        gui_vline(bx + bw, bar_top, y);
        gui_hline(bar_top, bx, bx + bw);
    }
    gui_draw_image(at, top - 14, &gui_focus_marker, 0);
    gui_hline(y, x, x + pitch * per_page - w->gap);
}

}  // namespace korvex
