// gui_tree.cpp - the tree view: a tree of nodes that live elsewhere (the folder tree of the
// results memory) shown as a scrolling list of rows, and moved through with the arrows.
//
// The view knows nothing of the node records but the byte offsets of their links, which the
// owning screen gives it. Up and down move to the previous and next sibling, left to the
// parent (not to the root: level 1 is the top), right into the first child (the folder is
// expanded), OK folds or unfolds the current node. The view shows at most rows - 1 nodes from
// its first shown one; it scrolls so that a move up or left past its top, or down past the
// bottom of a full view, puts the current node at the top. The scrolling state lives in
// gui_edit_state (first and last shown node, the first one's level).
#include <cstring>
#include "gui/gui_tree_walk.h"

namespace korvex {

const void *gui_tree_link(const gui_tree *, const void *node, int32_t offset) {
    if (!node || offset < 0)
        return nullptr;
    const void *link;
    memcpy(&link, (const uint8_t *)node + offset, sizeof link);
    return link;
}

bool gui_tree_expanded(const gui_tree *w, const void *node) {
    return w->collapsed_offset >= 0 && ((const uint8_t *)node)[w->collapsed_offset] == 0;
}

static void gui_tree_set_collapsed(const gui_tree *w, const void *node, uint8_t collapsed) {
    if (w->collapsed_offset >= 0)
        ((uint8_t *)const_cast<void *>(node))[w->collapsed_offset] = collapsed;
}

const void *gui_tree_next(const gui_tree *w, const void *node, int *level) {
    const void *child = gui_tree_link(w, node, w->child_offset);
    if (child && gui_tree_expanded(w, node)) {
        ++*level;
        return child;
    }
    for (const void *n = node; n && n != w->root; n = gui_tree_link(w, n, w->parent_offset)) {
        if (const void *next = gui_tree_link(w, n, w->next_offset))
            return next;
        --*level;
    }
    return nullptr;
}

// Walks the shown rows from the first shown node: the last node reached becomes the last
// shown one. Whether the view is full (rows - 1 nodes).
static bool gui_tree_recompute(const gui_tree *w, gui_edit_state *es) {
    int shown = 0, level = es->word[GUI_TREE_FIRST_LEVEL];
    const void *last = nullptr;
    for (const void *n = es->tree_first; n && shown < w->rows - 1;
         n = gui_tree_next(w, n, &level)) {
        last = n;
        shown++;
    }
    es->tree_last = last;
    return shown > 0 && shown == w->rows - 1;
}

// Whether target is `from` or is reached from it through `offset` links within rows - 1 steps.
static bool gui_tree_reaches(const gui_tree *w, const void *from, const void *target,
                             int32_t offset) {
    for (int k = 0; from && k < w->rows; k++) {
        if (from == target)
            return true;
        from = gui_tree_link(w, from, offset);
    }
    return false;
}

static void gui_tree_scroll(const gui_tree *w, gui_edit_state *es, bool full) {
    const void *top = es->tree_first;  // from the first shown node's ancestor at the current level
    for (int l = es->word[GUI_TREE_FIRST_LEVEL]; top && l > w->level; l--)
        top = gui_tree_link(w, top, w->parent_offset);
    bool up = gui_tree_reaches(w, top, w->current, w->prev_offset);
    bool down = !up && full && gui_tree_reaches(w, es->tree_last, w->current, w->next_offset);
    if (up || down) {
        es->tree_first = w->current;
        es->word[GUI_TREE_FIRST_LEVEL] = w->level;
        gui_tree_recompute(w, es);
    }
}

// One move of the current node; nothing when it has nowhere to go.
static void gui_tree_move(gui_tree *w, int32_t code) {
    const void *to = nullptr;
    switch (code) {
    case GUI_KEY_UP: to = gui_tree_link(w, w->current, w->prev_offset); break;
    case GUI_KEY_DOWN: to = gui_tree_link(w, w->current, w->next_offset); break;
    case GUI_KEY_LEFT:
        to = gui_tree_link(w, w->current, w->parent_offset);
        if (to == w->root)
            to = nullptr;
        if (to)
            w->level--;
        break;
    case GUI_KEY_RIGHT:
        to = gui_tree_link(w, w->current, w->child_offset);
        if (to) {
            gui_tree_set_collapsed(w, w->current, 0);
            w->level++;
        }
        break;
    default: break;
    }
    if (to)
        w->current = to;
}

void gui_tree_key(gui_tree *w, int32_t code, gui_edit_state *es) {
    if (code == GUI_FOCUS_ENTER) {
        es->tree_first = w->current;
        es->word[GUI_TREE_FIRST_LEVEL] = w->level;
        if (w->current)
            gui_tree_recompute(w, es);
        return;
    }
    if (!w->current) {
        es->tree_first = nullptr;
        return;
    }
    bool full = false;
    if (code == GUI_KEY_OK) {
        uint8_t collapsed = gui_tree_expanded(w, w->current) ? 1 : 0;
        gui_tree_set_collapsed(w, w->current, collapsed);
    } else {
        if (code < GUI_KEY_UP || code > GUI_KEY_RIGHT)
            es->tree_key_node = w->current;
        gui_tree_move(w, code);
        full = gui_tree_recompute(w, es);
    }
    gui_tree_scroll(w, es, full);
}

}  // namespace korvex
