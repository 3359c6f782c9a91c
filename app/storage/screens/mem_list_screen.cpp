// mem_list_screen.cpp - screen 92, the records of one test-location folder grouped by
// measurement: opening a stored record in its record view, storing the current result into the
// folder, deleting a record or a whole group; and the record views' previous-record key.
//
// The list is built on the first tick after the screen opens from the tree (state 1 -> 0 on
// opening, 0 -> 2 on the tick) and lives until the tree screen opens again. Leaving towards the
// tree sets the state to 0x10 (back or exit) or 0x11 (after OK).
#include <cstring>
#include "gui/sbar_areas.h"
#include "mgr/mgr_state.h"
#include "mgr/sbar.h"
#include "storage/records/rec_image.h"
#include "storage/records/rec_save.h"
#include "storage/records/test_record.h"
#include "storage/screens/mem_pictures.h"
#include "storage/screens/mem_screens.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

// Screen numbers for the GUI calls below: 90 is where back and exit lead (the default given to
// mem_list_screen_keys), 92 is reopened after a build or a deletion, and 1 opens as a key-modal
// help popup.
constexpr int32_t SCREEN_TREE = 90, SCREEN_LIST = 92, SCREEN_HELP = 1;
constexpr const char *TIME_PATH = "/mem1/.time";

// All four soft keys point at this one holder, so they share one picture.
const gui_image *s_key_holder = &mem_softkey;
// Only soft keys 3 and 4 have captions, matching the Delete and Exit handling in
// mem_list_screen_keys.
char s_caption[4][12] = {"", "", "Delete", "Exit"};
gui_softkey s_keys[4] = {
    {{1, gui_widget_type::softkey, 2, 202}, s_caption[0], 12, &s_key_holder, 8, 207, "Terminal_6x8"},
    {{2, gui_widget_type::softkey, 81, 202}, s_caption[1], 12, &s_key_holder, 87, 207, "Terminal_6x8"},
    {{3, gui_widget_type::softkey, 160, 202}, s_caption[2], 12, &s_key_holder, 166, 207, "Terminal_6x8"},
    {{4, gui_widget_type::softkey, 239, 202}, s_caption[3], 12, &s_key_holder, 245, 207, "Terminal_6x8"}};
gui_icon s_busy = {{MEM_BUSY_ID, gui_widget_type::icon, 150, 100}, &mem_busy_holder, 0, 0,
                   nullptr, 0, nullptr, nullptr, 0, nullptr};
gui_icon s_ok = {{MEM_OK_HINT_ID, gui_widget_type::icon, 200, 180}, &mem_ok_holder, 0, 0,
                 nullptr, 0, nullptr, nullptr, 0, nullptr};

// The tree view's current entry as a node; null when nothing is selected, as right after this
// screen's open step clears it.
mem_node *selection() { return (mem_node *)mem_tree_view.current; }

}  // namespace

// Loads the selected file into the current record and switches to the view screen rec_type_screens
// gives. Returns -1 only when the file cannot be opened, and 0 both on success and when the file
// is not exactly one record long.
int mem_open_selected_record(gui_ctx *ctx) {
    char path[MEM_PATH_SIZE + 8];
    int fd = open(rec_selected_path(path), (int)OPEN_READ, 0);
    if (fd < 0)
        return -1;
    // Static, so the record-sized buffer is not put on the stack. One byte longer than a record,
    // so a longer file reads TEST_RECORD_SIZE + 1 bytes and is turned away like a shorter one.
    static uint8_t buffer[TEST_RECORD_SIZE + 1];
    int n = read(fd, buffer, sizeof buffer);
    close(fd);
    if (n != TEST_RECORD_SIZE)
        return 0;  // not a record: the current one stays as it was
    test_record *r = mem_state(ctx)->cur_record;
    memcpy(r, buffer, TEST_RECORD_SIZE);
    const rec_type_screen_row *row = rec_type_screens(ctx);
    if (row)
        gui_switch_screen(ctx, row->view_screen);
    return 0;
}

// The caption is copied to the heap. Measurement names are loaded before the records because group
// nodes are named from that table, and the first group is then selected at level 1. Nothing is
// built when mem_top is null after mem_set_list_mode.
void mem_list_build(gui_ctx *ctx, const char *caption) {
    mgr_state *s = mem_state(ctx);
    mem_set_list_mode(mem_basename(mem_path), 1);
    if (!mem_top)
        return;
    mem_top->caption = (char *)malloc(strlen(caption) + 1);
    if (mem_top->caption)
        strcpy(mem_top->caption, caption);
    mem_load_measure_names(s->setup_values.language, mem_measure_names);
    mem_build_record_list(mem_path, mem_top, s->setup_values.language);
    mem_work = mem_top->first_child;
    mem_view_select(mem_work);
    mem_tree_view.level = 1;
    mem_screen_state = MEM_READY;
}

// The confirmed deletion of the selected record or group, the list and icons brought up to date.
void mem_list_delete(gui_ctx *ctx) {
    mem_node *sel = selection();
    if (!sel)
        return;
    // A group has every record file under it removed and its records freed. A single record has
    // only its file removed, and its group's icon is then taken again from the records left.
    if (sel->parent == mem_top) {
        mem_remove_record_files(mem_path, sel->first_child);
        mem_free_chain(sel->first_child);
    } else {
        char path[MEM_PATH_SIZE + 8];
        // Record node names carry the label text after the seven-character file name, so only
        // those seven characters form the path.
        snprintf(path, sizeof path, "%s/%.7s", mem_path, sel->name);
        remove(path);
        rec_image_dirty = 1;
        mem_node *group = sel->parent;
        mem_remove_child(sel, group);
        mem_group_refresh_icon(group->first_child);
    }
    mem_prune_leaves(mem_top->first_child);
    if (mem_root)
        mem_folder_refresh_icon(mem_find_folder(mem_root->first_child, mem_path));
    mem_work = mem_top->first_child;
    mem_view_select(mem_work);
    mem_tree_view.level = 1;
    mem_screen_state = MEM_READY;
    mem_touch_time(TIME_PATH);
    (void)ctx;
}

gui_widget *const mem_list_list[] = {&sbar_area_top.head, &sbar_area_bottom.head,
                                     &s_keys[0].head,     &s_keys[1].head,
                                     &s_keys[2].head,     &s_keys[3].head,
                                     &mem_tree_view.head, &s_busy.head,
                                     &s_ok.head};
const uint32_t MEM_LIST_COUNT = sizeof mem_list_list / sizeof mem_list_list[0];

// After a confirmed delete, the state is set to exactly MEM_BUILDING before screen 92 reopens; the
// open step then takes the selection's path and sets 0, and the next tick rebuilds. Otherwise OK
// opens a stored record at level 5, or the save screen when the label is -1. MEM_BUILDING |
// MEM_BACK is not equal to MEM_BUILDING, so a later open leaves the list as it is.
static int list_ok(gui_ctx *ctx) {
    test_record *r = mem_state(ctx)->cur_record;
    if (mem_screen_state & MEM_CONFIRM) {
        mem_screen_state = MEM_BUILDING;
        mem_close_message(ctx);
        mem_show_wait_picture(mem_state(ctx));
        mem_list_delete(ctx);
        gui_open_screen(ctx, SCREEN_LIST);
        return 0;
    }
    if (r->label >= 0 && rec_current_level() == 5) {
        if (mem_open_selected_record(ctx) < 0)
            return -1;
    } else if (r->label == -1) {
        mem_touch_time(TIME_PATH);
        rec_open_save_screen(ctx);
    }
    mem_screen_state = MEM_BUILDING | MEM_BACK;
    return 0;
}

// Screens 92 and 140 share these keys, and tree_screen is where back and exit lead. Movement keys,
// soft key 1 and HELP drop a pending confirmation.
int mem_list_screen_keys(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t,
                         int32_t tree_screen) {
    switch (code) {
    case GUI_KEY_UP:
    case GUI_KEY_DOWN:
    case GUI_KEY_SOFT1: mem_screen_state &= ~MEM_CONFIRM; break;
    case GUI_KEY_RIGHT:
        if (mem_work)
            mem_list_right_flag = 1;
        mem_screen_state &= ~MEM_CONFIRM;
        break;
    case GUI_KEY_LEFT:
        mem_screen_state &= ~MEM_CONFIRM;
        // A LEFT after a RIGHT only clears the flag RIGHT set. The next LEFT leaves for
        // tree_screen when rec_current_level() is 4.
        if (mem_list_right_flag) {
            mem_list_right_flag = 0;
        } else if (rec_current_level() == 4) {
            mem_screen_state = MEM_BACK;
            gui_open_screen(ctx, tree_screen);
        }
        break;
    case GUI_KEY_OK: return list_ok(ctx);
    // Shows message 205 and arms MEM_CONFIRM; the next OK deletes in list_ok, and soft key 4
    // cancels.
    case GUI_KEY_SOFT1 + 2:
        mem_work = selection();
        if (mem_work) {
            mem_show_message(ctx, 205);
            mem_screen_state |= MEM_CONFIRM;
        }
        break;
    case GUI_KEY_SOFT1 + 3:
        if (mem_screen_state & MEM_CONFIRM) {
            mem_screen_state &= ~MEM_CONFIRM;
            mem_close_message(ctx);
            gui_repaint_screen(ctx);
        } else {
            mem_screen_state = MEM_BACK;
            gui_open_screen(ctx, tree_screen);
        }
        break;
    case GUI_KEY_HELP:
        mem_screen_state &= ~MEM_CONFIRM;
        gui_open_popup(ctx, SCREEN_HELP, GUI_MODAL_KEYS);
        break;
    default: break;
    }
    return 0;
}

int mem_list_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count) {
    if (code == GUI_OPEN) {
        mem_show_busy(0);
        // Only exactly MEM_BUILDING resets: mem_path comes from the selection, the state goes to
        // 0, the current entry is cleared and the busy icon stays on until the tick builds.
        if (mem_screen_state == MEM_BUILDING) {
            mem_list_right_flag = 0;
            mem_work = selection();
            if (mem_work)
                mem_node_path(mem_path, mem_work);
            mem_screen_state = 0;
            mem_tree_view.current = nullptr;
            mem_show_busy(1);
        }
        return 0;
    }
    if (flags & GUI_EV_TICK) {
        // mem_list_build leaves MEM_READY, so the list is built on one tick only.
        if (mem_screen_state == 0) {
            mem_list_build(ctx, mem_path);
            mem_show_busy(0);
            gui_open_screen(ctx, SCREEN_LIST);
        }
        int32_t label = mem_state(ctx)->cur_record->label;
        mem_show_ok_hint(label == -1 || rec_current_level() == 5);
        if (ctx->modal_mode == GUI_MODAL_NONE)
            gui_repaint_screen(ctx);
        return 0;
    }
    return mem_list_screen_keys(ctx, code, kb, flags, count, SCREEN_TREE);
}

// Steps back to the previous sibling, or else to the last record of the previous group, wrapping
// from the first group to the last. For example, the first record of the first group lands on the
// last record of mem_top's last group. With a label of 0 or less, or no list, it just switches to
// screen.
void rec_view_previous(gui_ctx *ctx, int32_t screen) {
    test_record *r = mem_state(ctx)->cur_record;
    mem_node *kept = selection();
    if (r->label <= 0 || !kept || !kept->parent || !mem_top) {
        gui_switch_screen(ctx, screen);
        return;
    }
    mem_node *prev = kept->prev;
    if (!prev) {
        mem_node *group = kept->parent->prev ? kept->parent->prev : mem_top->last_child;
        prev = group ? group->last_child : nullptr;
    }
    if (!prev)
        prev = kept;
    mem_view_select(prev);
    // When the file cannot be opened, the old selection is restored and the status bar is left
    // alone.
    if (mem_open_selected_record(ctx) < 0)
        mem_view_select(kept);
    else
        sbar_update(ctx, 1);
}

}  // namespace korvex
