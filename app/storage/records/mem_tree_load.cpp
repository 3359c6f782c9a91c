// mem_tree_load.cpp - loading the memory tree from the folders of /mem1.
//
// Expanding a node reads its folder: every entry not starting with '.' becomes a child, and
// the first such entry of each child's own folder becomes that child's only child, a marker
// that shows the child can be opened and whose list is completed when it is (incomplete 1).
// Below level 2 the children are test-location folders: their records are counted for the
// status icon instead (the records never become nodes of the memory tree).
//
// Names longer than 20 characters (a PC may put them on the card) are cut to 20 in the nodes;
// the paths built here use the node names, and never run past MEM_PATH_SIZE.
#include <cstring>
#include "fs/vfs.h"
#include "storage/records/mem_tree.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

constexpr int MARK_INDEX = 5;  // '-', letter, three digits, then the mark

bool is_hidden(const char *name) { return name[0] == '.'; }

// The child for one entry: the marker child reused for the first entry, else a new node,
// inserted by the sort order. Null when the heap is exhausted.
mem_node *take_child(mem_node *node, mem_node **marker, const char *name) {
    mem_node *child = *marker;
    if (child) {
        *marker = nullptr;
        strncpy(child->name, name, MEM_NAME_MAX);
        child->name[MEM_NAME_MAX] = '\0';
        return child;
    }
    child = mem_node_new(name);
    if (!child)
        return nullptr;
    if (mem_sort_order == 1)
        mem_insert_sorted(child, node);
    else
        mem_append_child(child, node);
    return child;
}

// path + "/" + name into out (MEM_PATH_SIZE bytes, cut to fit); false when it did not fit.
bool join(char *out, const char *path, const char *name) {
    int n = snprintf(out, MEM_PATH_SIZE, "%s/%.20s", path, name);
    return n > 0 && n < MEM_PATH_SIZE;
}

// Gives child the first visible entry of its folder as its only child. 0; -1 out of memory.
int load_marker(mem_node *child, const char *folder) {
    DIR *d = opendir(folder);
    if (!d)
        return 0;
    vfs_dirent e;
    int r = 0;
    while (readdir(d, &e)) {
        if (is_hidden(e.name))
            continue;
        if (!child->first_child) {
            mem_node *m = mem_node_new(e.name);
            if (!m)
                r = -1;
            else
                mem_append_child(m, child);
        }
        child->incomplete = 1;
        break;
    }
    closedir(d);
    return r;
}

// Counts of the marks of a folder's records.
struct mark_count {
    int pass, fail, other;
};

const gui_image *icon_of_count(const mark_count &c) {
    if (c.pass + c.fail + c.other == 0)
        return &mem_icon_empty;
    if (c.other > 0)
        return &mem_icon_unjudged;
    return c.fail > 0 ? &mem_icon_fail : &mem_icon_pass;
}

// Counts the records of a folder; stop_at_other: reading ends at the first mark not 'O' (or
// name too short for a mark). False when the folder does not open.
bool count_marks(const char *folder, mark_count *c, bool stop_at_other) {
    DIR *d = opendir(folder);
    if (!d)
        return false;
    vfs_dirent e;
    *c = {};
    while (readdir(d, &e)) {
        if (is_hidden(e.name))
            continue;
        char mark = strlen(e.name) > (size_t)MARK_INDEX ? e.name[MARK_INDEX] : '\0';
        if (!mark && !stop_at_other)
            continue;  // too short for a record name: not counted
        if (mark == 'O')
            c->pass++;
        else if (mark == 'K')
            c->fail++;
        else
            c->other++;
        if (stop_at_other && mark != 'O')
            break;
    }
    closedir(d);
    return true;
}

}  // namespace

const gui_image *mem_icon_of_mark(char mark) {
    return mark == 'K' ? &mem_icon_fail : mark == 'O' ? &mem_icon_pass : &mem_icon_empty;
}

int mem_tree_expand(mem_node *node, const char *path) {
    if (!node || !path)
        return -1;
    if ((node->first_child && !node->incomplete) || mem_node_level(node) >= MEM_LEVELS)
        return 0;  // loaded, or a test-location folder: its records never become nodes
    char folder[MEM_PATH_SIZE];
    strncpy(folder, path, MEM_PATH_SIZE - 1);
    folder[MEM_PATH_SIZE - 1] = '\0';
    if (mem_node_level(node) > 2) {
        mem_tree_load_folders(node, folder);
        node->incomplete = 0;
        return 0;
    }
    DIR *d = opendir(folder);
    if (!d)
        return -1;
    mem_node *marker = node->first_child;
    vfs_dirent e;
    int r = 0;
    while (r == 0 && readdir(d, &e)) {
        if (is_hidden(e.name))
            continue;
        mem_node *child = take_child(node, &marker, e.name);
        char sub[MEM_PATH_SIZE];
        if (!child)
            r = -1;
        else if (join(sub, folder, child->name))
            r = load_marker(child, sub);
    }
    closedir(d);
    node->incomplete = 0;
    return r;
}

int mem_tree_load_folders(mem_node *node, const char *path) {
    if (!node || !path)
        return -1;
    DIR *d = opendir(path);
    if (!d)
        return -1;
    mem_node *marker = node->first_child;
    vfs_dirent e;
    int r = 0;
    while (r == 0 && readdir(d, &e)) {
        if (is_hidden(e.name))
            continue;
        mem_node *child = take_child(node, &marker, e.name);
        if (!child) {
            r = -1;
            break;
        }
        char sub[MEM_PATH_SIZE];
        mark_count c;
        if (join(sub, path, child->name) && count_marks(sub, &c, false))
            child->icon = icon_of_count(c);
    }
    closedir(d);
    return r;
}

int mem_folder_refresh_icon(mem_node *node) {
    if (mem_node_level(node) != MEM_LEVELS)
        return 0;
    char folder[MEM_PATH_SIZE];
    mark_count c;
    if (mem_node_path(folder, node) && count_marks(folder, &c, true))
        node->icon = icon_of_count(c);
    return 0;
}

}  // namespace korvex
