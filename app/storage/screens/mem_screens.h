// mem_screens.h - the memory screens: the folder tree (90), the naming keyboard (91), a
// folder's record list (92), the object list and an object's records in object mode (139,
// 140), the label choice (100), the sort order (142), the memory erase (71, 141) and the
// full-screen alert page (72).
//
// The screens share one state, kept between visits: the memory tree (mem_root), the node the
// tree view draws below (mem_top: the root, or a record list's own top node), the working node,
// the selected folder's path and a state word. Slow work (building a tree or list, saving,
// deleting) runs on the tick after the key that asked for it, once the busy icon is drawn.
// Whether a visit stores or recalls follows from the current record: label -1 is a result not
// stored yet (OK stores it), any other label recalls.
//
// Everything runs on mgrd's screen-loop thread; the write-back of the image takes
// sd_image_lock.
#pragma once
#include <cstdint>
#include "gui/gui_screen.h"
#include "storage/records/mem_tree.h"

namespace korvex {

// mem_screen_state bits.
constexpr uint32_t MEM_BUILDING = 0x01;   // the tree or list is being built; a list: opened from the tree
constexpr uint32_t MEM_READY = 0x02;
constexpr uint32_t MEM_RENAME = 0x04;     // back to the name entry with the rejected name
constexpr uint32_t MEM_DELETE_ALL = 0x08; // object mode: delete every record of an object
constexpr uint32_t MEM_BACK = 0x10;       // returning from a record list to the tree
constexpr uint32_t MEM_CONFIRM = 0x20;    // the delete confirmation is shown
constexpr uint32_t MEM_SAVE = 0x40;       // a save was asked: done on the next tick
constexpr uint32_t MEM_DELETE = 0x80;     // the deletion was confirmed: done on the next tick

extern mem_node *mem_root;   // the /mem1 node; none until the tree screen is first entered
extern mem_node *mem_top;    // what the tree view draws below
extern mem_node *mem_work;   // the working node
extern char mem_path[MEM_PATH_SIZE];  // the selected folder's path (a list: the listed folder)
extern uint8_t mem_list_mode;         // 0 folder tree, 1 record list
extern uint32_t mem_screen_state;
extern int32_t mem_new_level;         // 1 to 3: the level index of a folder being named
extern char mem_level_names[MEM_LEVEL_NAMES][MEM_NAME_MAX];
extern char mem_object_names[MEM_LEVEL_NAMES][MEM_NAME_MAX];
extern uint8_t mem_right_flag;        // screen 90: one right key on an object folder
extern uint8_t mem_list_right_flag;   // screens 92 and 140: a right key in the list

// The widgets the memory screens share.
constexpr int32_t MEM_TREE_VIEW_ID = 166, MEM_BUSY_ID = 130, MEM_OK_HINT_ID = 131;
extern gui_tree mem_tree_view;
extern const gui_image *mem_busy_holder;
extern const gui_image *mem_ok_holder;

// The naming keyboard of screen 91 and its flags word.
constexpr uint32_t KEYS_LOWER = 1, KEYS_UPPER = 2, KEYS_NO_NAME = 4, KEYS_ACCEPTED = 8;
extern gui_keyboard name_keyboard;
extern uint32_t name_keyboard_flags;
extern char name_text[MEM_NAME_MAX + 1];
extern char mem_parent_line1[MEM_NAME_MAX + 1], mem_parent_line2[MEM_NAME_MAX + 1];

// ---------------------------------------------------------------- shared helpers
// In the tree: the level of the tree view's selection (-1 none); in a list: 5 with a record
// selected, else 4.
int rec_current_level();
// The selection's path (tree), or mem_path "/" the selected record's name (list), or mem_path;
// into out (MEM_PATH_SIZE + 8 bytes). out.
char *rec_selected_path(char *out);
// The folder a save goes into: the working node in the tree or the object list, else (a
// record list is shown) the listed folder's node.
mem_node *mem_save_folder();
// The grandparent, the parent and the folder a save goes into (any may be null).
void rec_current_folders(mem_node *folders[3]);
// After a save in tree mode: the folder's icon only rises (empty -> pass or fail, pass -> fail).
void mem_folder_mark_saved(const char *name);
// Mode 1: a new top node named name (no parent) becomes mem_top. Both: no working node.
void mem_set_list_mode(const char *name, int mode);
// Draws the language folder's "w_tree.bmp" over the whole screen (the file-not-found picture
// without it).
void mem_show_wait_picture(mgr_state *s);
// Frees the memory tree and any list tree; the next visit rebuilds it from the card.
void mem_screens_reset();
// The name entry of screen 91: the parent lines from path p, the proposed text t (none: the
// level's default name), for level index n.
void mem_prepare_name_entry(const char *p, const char *t, int n);
// The level names from "/etc/dflt_tree.rc", else the language folder's "dflt_tree.rc": four
// blank-separated words, each cut to 20 characters; missing words keep the built-in names.
// 0; -1 (table kept) when neither file opens; language 0 does nothing.
int mem_load_level_names(int32_t language, char (*table)[MEM_NAME_MAX]);
int mem_load_object_names(int32_t language, char (*table)[MEM_NAME_MAX]);
// The tree view set to draw below mem_top with this selection (its depth from its level).
void mem_view_select(mem_node *selection);
// The busy icon and the OK hint shown or hidden.
void mem_show_busy(int on);
void mem_show_ok_hint(int on);
// A message of the memory screens shown over the screen in the modal overlay mode: an
// information message (204-210) as mgr_state.info_msg, silently; the card error (6) as
// error_msg, with the alarm sound (the manager's message pages draw them).
void mem_show_message(gui_ctx *ctx, int16_t code);
// Leaves the memory screens for the main screen of the switch position (the manager's).
void mem_leave(gui_ctx *ctx);
// Closes a modal message: modal mode 0, message cleared.
void mem_close_message(gui_ctx *ctx);
// The manager's state of the screen loop.
mgr_state *mem_state(gui_ctx *ctx);

// ---------------------------------------------------------------- record lists
constexpr int MEM_MEASURE_NAMES = 18, MEM_MEASURE_WIDTH = 16;
// The group titles of a record list, by group (the built-in ones until a language's
// "meas_name.rc" is loaded).
extern char mem_measure_names[MEM_MEASURE_NAMES][MEM_MEASURE_WIDTH];
// The folder's records under top, grouped by measurement, each with its mark's icon; a group
// takes its records' icon (a pass does not replace another). 0; -1 for a missing path or top,
// a folder that does not open, or no memory left (what was built stays).
int mem_build_record_list(const char *folder, mem_node *top, int32_t language);
// The group of a record node (found or appended under top), after the record's name got its
// label text from its eighth character. Null when the heap is exhausted.
mem_node *mem_record_group(char *name, mem_node *top, char (*names)[MEM_MEASURE_WIDTH],
                           int32_t language);
// Appends the label text of the label digits of a record name (from its eighth character, the
// name ends after at most 21). A name shorter than a record name is left as it is. 0.
int mem_record_label_text(char *name, int32_t type, int32_t language);
// A group's icon from its records: the tick while they pass, stopping at the first other mark.
// 0; -1 for none.
int mem_group_refresh_icon(mem_node *first);
// The group titles from the language folder's "meas_name.rc" (the first 14 characters of each
// of 18 lines). 0; -1 (table kept) when it does not open; language 0 does nothing.
int mem_load_measure_names(int32_t language, char (*table)[MEM_MEASURE_WIDTH]);
// The list of mem_path built below a new top node with this caption (the list's header shows
// it from its sixth character); its first group selected, state ready.
void mem_list_build(gui_ctx *ctx, const char *caption);
// The keys of a record list (screens 92 and 140); tree_screen is where back and exit go.
int mem_list_screen_keys(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count,
                         int32_t tree_screen);
// The confirmed deletion of the list's selected record or group; the group's and the folder's
// icons follow the files left.
void mem_list_delete(gui_ctx *ctx);
// Opens the record at rec_selected_path in its record view: -1 when it does not open; 0
// otherwise (a file that is not exactly a record opens nothing and leaves the current record).
int mem_open_selected_record(gui_ctx *ctx);
// The left key of the record views: the previous record of the list the current record came
// from (wrapping from the first to the last), or the given screen for a record not stored.
void rec_view_previous(gui_ctx *ctx, int32_t screen);

// ---------------------------------------------------------------- object mode
// After a save in object mode: the working object's icon and status byte from the saved
// name's mark (empty -> pass or fail, pass -> fail).
void mem_object_mark_saved(const char *name);
// An object's icon and status byte from its record files: 0; -1 for none or not level 4.
int mem_object_refresh_status(mem_node *object);
// 1 when the working object holds a record of the current record's type, else 0.
int mem_object_has_type(gui_ctx *ctx);

// ---------------------------------------------------------------- saving, sorting, erasing
// The labels of the current record's type loaded (a type without labels gets label 1), then
// the label screen 100 opened.
void rec_open_save_screen(gui_ctx *ctx);
extern int32_t rec_label_choice;
extern int32_t rec_sort_choice;   // screen 142: 0 directory order, 1 name order
extern uint8_t rec_save_state;   // 0 nothing pending, 1 no free name, 2 save on the next tick

// ---------------------------------------------------------------- handlers and widget lists
extern gui_widget *const mem_tree_list[];
extern const uint32_t MEM_TREE_COUNT;
extern gui_widget *const mem_name_list[];
extern const uint32_t MEM_NAME_COUNT;
extern gui_widget *const mem_list_list[];
extern const uint32_t MEM_LIST_COUNT;
extern gui_widget *const mem_object_list[];
extern const uint32_t MEM_OBJECT_COUNT;
extern gui_widget *const mem_object_records_list[];
extern const uint32_t MEM_OBJECT_RECORDS_COUNT;
extern gui_widget *const rec_save_list[];
extern const uint32_t REC_SAVE_COUNT;
extern gui_widget *const rec_sort_list[];
extern const uint32_t REC_SORT_COUNT;
extern gui_widget *const rec_erase_list[];
extern const uint32_t REC_ERASE_COUNT;
int rec_save_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int rec_erase_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int rec_sort_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
// Screen 72, the full-screen alert page (the status areas only).
int mgr_alert_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int mem_tree_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int mem_name_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int mem_list_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int mem_object_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int mem_object_list_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                           uint32_t count);

}  // namespace korvex
