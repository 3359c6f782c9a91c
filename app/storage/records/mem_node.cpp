// mem_node.cpp - the nodes of the memory tree and their sibling lists.
//
// A node's children form a doubly linked list from first_child to last_child through next and
// prev; last_child is kept right by every insertion and removal. Nodes come from the kernel
// heap and are freed when they leave the tree.
#include <cstring>
#include "storage/records/mem_tree.h"
#include "ulib/strnlen.h"
#include "ulib/syscalls.h"

namespace korvex {

mem_node *mem_node_new(const char *name) {
    auto *n = (mem_node *)malloc(sizeof(mem_node));
    if (!n)
        return nullptr;
    memset(n, 0, sizeof *n);
    // Only 20 of the name's 24 bytes are copied. The memset above leaves the remaining bytes zero,
    // so the name stays terminated.
    strncpy(n->name, name ? name : "", MEM_NAME_MAX);
    n->collapsed = 1;
    n->icon = &mem_icon_empty;
    return n;
}

// Links node in after `after` (none: as the first child).
static void mem_link_after(mem_node *node, mem_node *after, mem_node *parent) {
    node->parent = parent;
    node->prev = after;
    // The new node takes over after's successor, or the old first child when there is no after.
    node->next = after ? after->next : parent->first_child;
    if (node->next)
        node->next->prev = node;
    else
        parent->last_child = node;
    if (after)
        after->next = node;
    else
        parent->first_child = node;
}

int mem_insert_sorted(mem_node *node, mem_node *parent) {
    if (!node || !parent)
        return -1;
    mem_node *first = parent->first_child;
    // An empty list, or a first name that sorts after the new one, puts the node at the front.
    if (!first || strcmp(first->name, node->name) > 0) {
        mem_link_after(node, nullptr, parent);
        return 0;
    }
    mem_node *stop = first;
    // The walk passes every sibling whose name sorts at or before the new one, so a duplicate name
    // goes after its equals. For example, with siblings "A","C" and new "B", stop stays at "A".
    // The list stays ordered only if it already was.
    while (stop->next && strcmp(stop->next->name, node->name) <= 0)
        stop = stop->next;
    mem_link_after(node, stop, parent);
    return 0;
}

int mem_insert_first(mem_node *node, mem_node *parent) {
    // A missing parent returns 0 before the node is checked at all.
    if (!parent)
        return 0;
    if (!node)
        return -1;
    mem_link_after(node, nullptr, parent);
    return 0;
}

int mem_append_child(mem_node *node, mem_node *parent) {
    if (!parent)
        return 0;
    if (!node)
        return -1;
    mem_link_after(node, parent->last_child, parent);
    return 0;
}

int mem_remove_child(mem_node *node, mem_node *parent) {
    if (!node || !parent)
        return 0;
    mem_node *n = parent->first_child;
    // Membership is confirmed by walking the list, so a node under another parent is refused
    // before any pointer changes.
    while (n && n != node)
        n = n->next;
    if (!n)
        return -1;
    if (node->prev)
        node->prev->next = node->next;
    else
        parent->first_child = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        parent->last_child = node->prev;
    // Only the node itself is freed, not its children. mem_free_chain removes those first.
    free(node);
    return 0;
}

int mem_free_chain(mem_node *node) {
    while (node) {
        // Children are freed before their parent, so no freed node is left pointing at live ones.
        // Recursion depth is at most the tree's levels.
        if (node->first_child)
            mem_free_chain(node->first_child);
        // The sibling is saved first because removing node frees it.
        mem_node *next = node->next;
        if (node->parent)
            mem_remove_child(node, node->parent);
        node = next;
    }
    return 0;
}

int mem_prune_leaves(mem_node *node) {
    if (!node)
        return -1;
    while (node) {
        mem_node *next = node->next;
        // Nodes that have children are kept, and only childless ones with a parent are removed and
        // freed.
        if (!node->first_child && node->parent)
            mem_remove_child(node, node->parent);
        node = next;
    }
    return 0;
}

mem_node *mem_find_child(const char *name, const mem_node *parent) {
    if (!name || !parent)
        return nullptr;
    for (mem_node *n = parent->first_child; n; n = n->next)
        if (strncmp(n->name, name, MEM_NAME_MAX) == 0)
            return n;
    return nullptr;
}

int mem_node_level(const mem_node *node) {
    if (!node)
        return -1;
    int level = 1;
    // For example, the root is 1, its children are 2, and a test-location folder is 4.
    for (const mem_node *p = node->parent; p; p = p->parent)
        level++;
    return level;
}

char *mem_node_path(char *buffer, const mem_node *node) {
    if (!node || !buffer)
        return nullptr;
    const mem_node *chain[MEM_LEVELS];
    int n = 0;
    // Only the node and up to three ancestors are collected, so any deeper ancestors are left out
    // of the path.
    for (const mem_node *p = node; p && n < MEM_LEVELS; p = p->parent)
        chain[n++] = p;
    size_t at = 0;
    for (int i = n - 1; i >= 0; i--) {
        // A slash goes between names, not before the first. Names "r","A","B" give "r/A/B", and
        // four 20-character names need at most 83 bytes.
        if (i != n - 1)
            buffer[at++] = '/';
        size_t length = strnlen(chain[i]->name, MEM_NAME_MAX);  // a longer name is cut
        memcpy(buffer + at, chain[i]->name, length);
        at += length;
    }
    buffer[at] = '\0';
    return buffer;
}

int mem_node_number(const mem_node *node) {
    if (!node)
        return -1;
    int value = 0;
    for (const char *c = node->name; *c; c++) {
        // The bound check comes before the multiply, so the largest result, 999999999, still fits
        // an int. For example, "042" gives 42.
        if (*c < '0' || *c > '9' || value > 99999999)
            return -1;
        value = value * 10 + (*c - '0');
    }
    return value;
}

}  // namespace korvex
