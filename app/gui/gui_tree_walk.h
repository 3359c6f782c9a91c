// gui_tree_walk.h - the tree view's walk over the nodes it shows (gui_tree.cpp), shared by its
// keys and its painters.
#pragma once
#include "gui/gui_widget.h"

namespace korvex {

// A link of a node (child, parent, next or previous offset): the node it points to, or null.
const void *gui_tree_link(const gui_tree *w, const void *node, int32_t offset);
// Whether a node with children shows them (its collapsed flag is 0).
bool gui_tree_expanded(const gui_tree *w, const void *node);
// The row after (node, level) in the shown order: the first child of an expanded node (one
// level deeper), else the next sibling, else the next sibling of the nearest ancestor below
// the root that has one. Null at the end.
const void *gui_tree_next(const gui_tree *w, const void *node, int *level);

}  // namespace korvex
