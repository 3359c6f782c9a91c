// gui_tree_paint.cpp - painting the tree view: the tree style (indented names, folder marks,
// the status picture of level-3 nodes) and the table style (a header, group names at level 1,
// the records' texts deeper, one status picture a row).
//
// Texts are assumed 6 pixels a character ("Terminal_6x8"). The table style shows the root's
// label from its 6th character and a deeper node's name from its 8th (after the 7-character
// record file name); a shorter text shows empty, never read past its end.
#include <cstring>
#include "gui/gui_pictures.h"
#include "gui/gui_tree_walk.h"

namespace korvex {

constexpr int GUI_TREE_CHAR_WIDTH = 6;
constexpr int GUI_TREE_LABEL_SKIP = 5, GUI_TREE_NAME_SKIP = 7;  // characters before the shown text
constexpr int GUI_TREE_STATUS_LEVEL = 3;

static const char *gui_tree_name(const void *node) { return (const char *)node; }

// text from character `skip` on; "" when the text is shorter than that (it is read no further
// than its end).
static const char *gui_tree_tail(const char *text, int skip) {
    for (int i = 0; i < skip; i++)
        if (!text || text[i] == '\0')
            return "";
    return text + skip;
}

static void gui_tree_status(const gui_tree *w, const void *node, int t) {
    const void *picture = gui_tree_link(w, node, w->icon_offset);
    gui_draw_image(w->right - w->button_width - 10, t + 1, (const gui_image *)picture, 0);
}

static void gui_tree_buttons(const gui_tree *w, const gui_edit_state *es, int shown) {
    int x = w->right - w->button_width, y = w->head.y;
    if (shown == w->rows - 1)
        gui_draw_image(x, w->bottom - y - w->button_height - 1, w->down, 0);
    if (es->tree_first != gui_tree_link(w, w->root, w->child_offset))
        gui_draw_image(x, y, w->up, 0);
}

static void gui_tree_clear(const gui_tree *w) {
    gui_set_font(w->font);
    gui_fill_white(w->head.x, w->head.y, w->right, w->bottom - w->head.y - 2);
}

static int gui_paint_tree_style(const gui_tree *w, const gui_edit_state *es) {
    if (!es->tree_first)
        return -1;
    gui_tree_clear(w);
    int t = w->head.y, shown = 0, level = es->word[GUI_TREE_FIRST_LEVEL];
    for (const void *n = es->tree_first; n && shown < w->rows - 1;
         n = gui_tree_next(w, n, &level)) {
        int indent = level * w->indent;
        const char *name = gui_tree_name(n);
        gui_draw_text(name, indent + 10, t + 2);
        if (n == w->current)
            gui_invert_rect(indent + 2, t + 1,
                            indent + 12 + GUI_TREE_CHAR_WIDTH * (int)strlen(name), t + 10);
        if (level == GUI_TREE_STATUS_LEVEL)
            gui_tree_status(w, n, t);
        t += w->row_height;
        if (gui_tree_link(w, n, w->child_offset))
            gui_draw_image(indent, t - w->row_height,
                           gui_tree_expanded(w, n) ? &gui_tree_minus : &gui_tree_plus, 0);
        shown++;
    }
    gui_tree_buttons(w, es, shown);
    gui_set_font(nullptr);
    return 0;
}

static int gui_paint_table_style(const gui_tree *w, const gui_edit_state *es) {
    gui_tree_clear(w);
    int x = w->head.x, y = w->head.y, edge = w->right - w->button_width;
    const char *label = (const char *)gui_tree_link(w, w->root, w->label_offset);
    gui_draw_text(gui_tree_tail(label, GUI_TREE_LABEL_SKIP), x + 1, y + 2);
    int t = y + w->row_height, shown = 1;  // the header counts as a row
    gui_hline(t, x, edge);
    if (!es->tree_first) {
        gui_set_font(nullptr);
        return -1;
    }
    int level = es->word[GUI_TREE_FIRST_LEVEL];
    for (const void *n = es->tree_first; n && shown < w->rows - 1;
         n = gui_tree_next(w, n, &level)) {
        int indent = level * w->indent;
        if (level == 1)
            gui_draw_text(gui_tree_name(n), indent + 6, t + 2);
        else
            gui_draw_text(gui_tree_tail(gui_tree_name(n), GUI_TREE_NAME_SKIP),
                          indent + w->name_column * GUI_TREE_CHAR_WIDTH - 12, t + 2);
        gui_vline(indent, t, t + w->row_height);
        if (n == w->current)
            gui_invert_rect(indent + 2, t + 1, edge, t + 10);
        gui_tree_status(w, n, t);
        t += w->row_height;
        gui_hline(t, indent, edge);
        shown++;
    }
    gui_tree_buttons(w, es, shown);
    gui_set_font(nullptr);
    return 0;
}

int gui_paint_tree(const gui_tree *w, const gui_edit_state *es) {
    return w->style == 0 ? gui_paint_tree_style(w, es) : gui_paint_table_style(w, es);
}

}  // namespace korvex
