// mem_tree.h - the results memory's folder tree: /mem1, then three levels of folders (site,
// room, test location), with the test-record files in the folders of the fourth level.
//
// The memory screens mirror the folders in a tree of mem_node records, each from the kernel
// heap, zero-filled when made, built lazily: a node's folder is read when the node is opened,
// and each child gets only the first entry of its own folder as a marker child, which says
// that it can be opened further. The test-location folders carry a status icon that sums up
// the marks of their record files. In object (tabular) mode the tree is fixed: one path of two
// folders ending in the 1000 object folders "000" to "999", whose statuses live in the
// object-state file "/mem1/.objectState".
//
// Every operation that changes /mem1 sets rec_image_dirty, unless its comment says otherwise.
// Everything here runs on mgrd's screen-loop thread; nothing is locked.
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"

namespace korvex {

constexpr int MEM_NAME_MAX = 20;        // characters of a folder name in the tree
constexpr int MEM_PATH_SIZE = 106;      // a path of the tree: at most 105 characters
constexpr int MEM_LEVELS = 4;           // /mem1 and three levels of folders
constexpr int MEM_LEVEL_NAMES = 5;      // the level-name tables: root, three levels, end
constexpr int MEM_OBJECTS = 1000;

struct mem_node {
    char name[24];           // zero-terminated; a record list's records hold up to 21 characters
    mem_node *first_child;
    mem_node *parent;        // none for the root and a record list's top node
    mem_node *next;
    mem_node *prev;
    mem_node *last_child;
    uint32_t collapsed;      // 1: the tree view shows the node closed
    const gui_image *icon;   // status icon
    char *caption;           // a record list's top: its header text; none otherwise
    uint32_t incomplete;     // 1: only the first child is loaded (a marker)
};

// The status icons, 10 x 10 pixels.
extern const gui_image mem_icon_empty;      // no record (every new node)
extern const gui_image mem_icon_pass;       // records, all passed
extern const gui_image mem_icon_fail;       // a record failed
extern const gui_image mem_icon_unjudged;   // a record neither passed nor failed

// 1: new folders go among their siblings in name order; else after the last one. A copy of the
// setup's sort order, kept by mgrd and the sort-order page.
extern uint8_t mem_sort_order;

// ---------------------------------------------------------------- nodes
// A new node named with the first 20 characters of name: zero-filled, collapsed, the empty
// icon. Null when the heap is exhausted.
mem_node *mem_node_new(const char *name);
// Node list operations: 0, or -1 for a missing node (insert_first and append_child: a missing
// parent is 0 and nothing is done).
int mem_insert_sorted(mem_node *node, mem_node *parent);
int mem_insert_first(mem_node *node, mem_node *parent);
int mem_append_child(mem_node *node, mem_node *parent);
// Unlinks node from parent's children and frees it: 0 (also for a missing node or parent,
// nothing done); -1 when node is not a child of parent (nothing done).
int mem_remove_child(mem_node *node, mem_node *parent);
// Frees node, its following siblings and all their descendants; a node without parent is
// skipped (its owner frees it). 0.
int mem_free_chain(mem_node *node);
// Removes and frees every node without children of the sibling chain from node on; -1 for none.
int mem_prune_leaves(mem_node *node);
// The first child of parent whose name equals name in its first 20 characters, or null.
mem_node *mem_find_child(const char *name, const mem_node *parent);
// 1 for a node without parent, one more per ancestor; -1 for none.
int mem_node_level(const mem_node *node);
// The path of a node: the names of its root, the levels between and its own, joined by "/"
// (each at most 20 characters), into buffer (MEM_PATH_SIZE bytes). The buffer; null for none.
char *mem_node_path(char *buffer, const mem_node *node);
// The node's name as a decimal number; -1 when a character is not a digit, 0 for "".
int mem_node_number(const mem_node *node);

// ---------------------------------------------------------------- folders
// Loads node's children from the folder at path (at most 105 characters). 0; -1 for a missing
// node, a level-1 or -2 folder that cannot be opened, or no memory left.
int mem_tree_expand(mem_node *node, const char *path);
// The variant for nodes of level 3 and deeper: the children are test-location folders, each
// with the status icon of its record files. 0, or -1 when the folder does not open.
int mem_tree_load_folders(mem_node *node, const char *path);
// Makes names[1], names[1]/names[2], ... below the root's folder (until an empty entry), then
// loads the root's children. 0; -1 when a folder cannot be made (also when it exists).
int mem_path_create(mem_node *root, const char (*names)[MEM_NAME_MAX]);
// Removes folder + "/" + the first 7 characters of each node's name from first on. 0, -1 when
// folder or first is missing.
int mem_remove_record_files(const char *folder, const mem_node *first);
// Removes a folder with everything in it. 0; -1 when it does not open. Does not set
// rec_image_dirty (its callers do).
int mem_remove_dir(const char *path);
// The node of C for a path /mem1/A/B/C, from the first node below the root; A and B are
// uncollapsed on the way. Null when a component is not in the tree.
mem_node *mem_find_folder(mem_node *first, const char *path);
// Writes the time (4 bytes) at the start of path, made when missing. 0; -1 when it cannot be
// opened.
int mem_touch_time(const char *path);
// The time stamp of the results memory's last change (mem_touch_time).
constexpr const char *REC_TIME_PATH = "/mem1/.time";
// The status icon of a level-4 folder from its record files (other levels: nothing). 0.
int mem_folder_refresh_icon(mem_node *node);
// The icon of a record's mark (its sixth character): the pass, fail or empty icon.
const gui_image *mem_icon_of_mark(char mark);

// ---------------------------------------------------------------- object mode
struct __attribute__((packed)) object_state {
    uint8_t status[MEM_OBJECTS];  // 0 none, 1 all passed, 2 a record failed
    uint16_t current;             // the object that got the last saved record
};
static_assert(sizeof(object_state) == 1002, "the object-state file");
static_assert(__builtin_offsetof(object_state, current) == 1000, "the object-state file");

constexpr uint8_t OBJECT_NONE = 0, OBJECT_PASS = 1, OBJECT_FAIL = 2;
extern object_state mem_objects;  // the copy in RAM, for the whole run
extern const char *const MEM_OBJECT_STATE_PATH;  // "/mem1/.objectState"

// Builds the object tree below top (the "/mem1" node) from names (root, two levels and object
// 0's name) and, with create, the folders and a cleared object-state file on the volume
// (rec_image_dirty set). Without create the state file is read, or written cleared when it
// does not open (rec_image_dirty unchanged). 0; -1 when a folder cannot be made or the heap
// is exhausted.
int mem_object_create(mem_node *top, const char (*names)[MEM_NAME_MAX], int create);
// Writes mem_objects whole to the object-state file (made when missing). 0 or -1.
int mem_object_state_write();
// The icon of an object status byte.
const gui_image *mem_icon_of_status(uint8_t status);

// ---------------------------------------------------------------- text
// value in base 2 to 36 (upper-case digits), '-' before a negative one in base 10 only; a
// pointer to the terminating zero, null (buffer untouched) for another base.
char *mem_itoa(int32_t value, char *buffer, int base);
// The text after the last '/' (path must hold one).
const char *mem_basename(const char *path);
// "/nnn": an object number in three digits, appended to path (of MEM_PATH_SIZE bytes).
void mem_append_object_number(char *path, int n);

}  // namespace korvex
