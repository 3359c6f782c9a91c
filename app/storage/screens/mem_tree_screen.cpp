// mem_tree_screen.cpp - screen 90, the folder tree of the results memory: three levels of
// folders below /mem1, new folders (named on screen 91), deleting a folder, storing the current
// record in a test-location folder (level 4) and opening a folder's record list (screen 92).
//
// mem_screen_state: 0 (build on the next tick) -> 1 -> 2 (ready); 2|0x20 the delete
// confirmation is up -> 0x80 confirmed -> 1 -> 2; 2|0x40 a save asked; 2|0x04 a name was
// refused and the name entry comes back. The save and the deletion run on the tick after
// their key, once the busy icon is drawn.
#include <cstring>
#include "mgr/mgr_state.h"
#include "storage/records/rec_image.h"
#include "storage/records/rec_save.h"
#include "storage/records/test_record.h"
#include "storage/screens/mem_pictures.h"
#include "storage/screens/mem_screens.h"
#include "gui/sbar_areas.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

// Screen numbers this screen opens. The help screen is opened as a popup with modal keys.
constexpr int32_t SCREEN_TREE = 90, SCREEN_NAME = 91, SCREEN_LIST = 92, SCREEN_HELP = 1;
// When mkdir fails and /mem1 is fuller than this percentage, the card is treated as full instead
// of the name as refused.
constexpr float MEM_FULL_PERCENT = 99.75f;
// This file's time is updated after each folder creation and deletion.
constexpr const char *TIME_PATH = "/mem1/.time";

// All four soft keys draw the same frame through this one holder.
const gui_image *s_key_holder = &mem_softkey;
char s_caption[4][12] = {"New", "New in", "Delete", "Exit"};
gui_softkey s_keys[4] = {
    {{1, gui_widget_type::softkey, 2, 202}, s_caption[0], 12, &s_key_holder, 8, 207, "Terminal_6x8"},
    {{2, gui_widget_type::softkey, 81, 202}, s_caption[1], 12, &s_key_holder, 87, 207, "Terminal_6x8"},
    {{3, gui_widget_type::softkey, 160, 202}, s_caption[2], 12, &s_key_holder, 166, 207, "Terminal_6x8"},
    {{4, gui_widget_type::softkey, 239, 202}, s_caption[3], 12, &s_key_holder, 245, 207, "Terminal_6x8"}};
gui_icon s_busy = {{MEM_BUSY_ID, gui_widget_type::icon, 150, 100}, &mem_busy_holder, 0, 0,
                   nullptr, 0, nullptr, nullptr, 0, nullptr};
gui_icon s_ok = {{MEM_OK_HINT_ID, gui_widget_type::icon, 200, 180}, &mem_ok_holder, 0, 0,
                 nullptr, 0, nullptr, nullptr, 0, nullptr};

// Store mode: the current record is a result not stored yet.
bool storing(gui_ctx *ctx) { return mem_state(ctx)->cur_record->label == -1; }

mem_node *selection() { return (mem_node *)mem_tree_view.current; }

// This keeps the working node, mem_path and the view's selection in step. A null node leaves
// mem_path as it was.
void select_work(mem_node *n) {
    mem_work = n;
    if (n)
        mem_node_path(mem_path, n);
    mem_view_select(n);
}

void build(gui_ctx *ctx) {
    mgr_state *s = mem_state(ctx);
    mem_set_list_mode("/mem1", 0);
    mem_screen_state = MEM_BUILDING;
    // Only the first visit reads the tree from the card, with the wait picture shown; later visits
    // reuse mem_root.
    if (!mem_root) {
        mem_show_ok_hint(0);
        gui_open_screen(ctx, SCREEN_TREE);
        mem_show_wait_picture(s);
        mem_root = mem_node_new("/mem1");
        if (!mem_root)
            return;
        mem_tree_expand(mem_root, "/mem1");
    }
    mem_top = mem_root;
    // A card with no folders gets a default path created from the level names just loaded.
    if (!mem_root->first_child) {
        mem_load_level_names(s->setup_values.language, mem_level_names);
        mem_path_create(mem_root, mem_level_names);
    }
    mem_work = mem_root->first_child;
    // A remembered mem_path restores the earlier selection. If that folder is gone, the lookup can
    // leave mem_work null.
    if (mem_path[0] && mem_work)
        mem_work = mem_find_folder(mem_root->first_child, mem_path);
    mem_view_select(mem_work);
    mem_screen_state = MEM_READY;
    gui_open_screen(ctx, SCREEN_TREE);
}

void start_save(gui_ctx *ctx) {
    mgr_state *s = mem_state(ctx);
    // MEM_SAVE is cleared first, so the save screen opens only once per request. Without a card,
    // error 6 is stored in the record and shown instead.
    mem_screen_state &= ~MEM_SAVE;
    if (!s->memory_present) {
        s->cur_record->error_message = 6;
        mem_show_message(ctx, 6);
        return;
    }
    rec_open_save_screen(ctx);
}

void delete_folder(gui_ctx *ctx) {
    mem_node *w = mem_work;
    // The next selection is the previous sibling, else the next sibling, else the parent. A folder
    // right below mem_top has no parent to fall back on and leaves null.
    mem_node *after = w->prev ? w->prev : w->next ? w->next : w->parent != mem_top ? w->parent : nullptr;
    mem_screen_state = MEM_BUILDING;
    mem_node_path(mem_path, w);
    mem_show_wait_picture(mem_state(ctx));
    // The directory is removed from the card before its nodes are freed; the path was built while
    // the node still existed.
    mem_remove_dir(mem_path);
    mem_free_chain(w->first_child);
    mem_remove_child(w, w->parent);
    mem_work = after;
    mem_path[0] = '\0';
    if (after)
        mem_node_path(mem_path, after);
    mem_view_select(after);
    mem_screen_state = MEM_READY;
    mem_touch_time(TIME_PATH);
    // The image is marked dirty and the ramdisk flushed, so the deletion reaches the card.
    rec_image_dirty = 1;
    rec_ramdisk_flush();
    gui_open_screen(ctx, SCREEN_TREE);
}

void tick(gui_ctx *ctx) {
    // State 0 means build. A save request is handled before a confirmed deletion, and both before
    // a refused name. Only an idle ready state without a confirmation tracks the selection.
    if (mem_screen_state == 0) {
        build(ctx);
    } else if (mem_screen_state & MEM_SAVE) {
        start_save(ctx);
    } else if (mem_screen_state & MEM_DELETE) {
        mem_screen_state &= ~MEM_DELETE;
        if (mem_work)
            delete_folder(ctx);
    } else if (mem_screen_state & MEM_RENAME) {
        mem_screen_state &= ~MEM_RENAME;
        // mem_path still holds the refused folder's path, so cutting at the last slash gives back
        // its parent.
        char *slash = strrchr(mem_path, '/');
        if (slash)
            *slash = '\0';
        char kept[MEM_NAME_MAX + 1];
        // name_text is copied because mem_prepare_name_entry clears it before using the proposed
        // text.
        strcpy(kept, name_text);
        mem_prepare_name_entry(mem_path, kept, mem_new_level);
        gui_open_screen(ctx, SCREEN_NAME);
    } else if (!(mem_screen_state & MEM_CONFIRM)) {
        mem_work = selection();
        // The OK hint shows only on level MEM_LEVELS folders, where OK stores or opens the record
        // list.
        mem_show_ok_hint(mem_work && mem_node_level(mem_work) == MEM_LEVELS);
        // The screen is repainted only while no modal message covers it.
        if (ctx->modal_mode == GUI_MODAL_NONE)
            gui_repaint_screen(ctx);
    }
}

// The folder named on screen 91 made below mem_work (mem_path is its path).
int create_folder(gui_ctx *ctx) {
    size_t len = strlen(mem_path);
    // The new name is added to mem_path with at most 20 characters: "/mem1/Site" and "Room" give
    // "/mem1/Site/Room".
    snprintf(mem_path + len, sizeof mem_path - len, "/%.20s", name_text);
    if (mkdir(mem_path, 0) < 0) {
        float fill = mem_fill_percent("/mem1");
        // A failed fill measurement returns -1 with mem_path still extended.
        if (fill < 0)
            return -1;
        // A full card shows message 206 for one second, drops the name and returns to the tree.
        // Any other refusal shows 204 and sets MEM_RENAME, so the next tick reopens the name entry
        // with the refused name. Both sleeps block the screen loop.
        if (fill > MEM_FULL_PERCENT) {
            mem_show_message(ctx, 206);
            usleep(1000000);
            name_keyboard_flags = (name_keyboard_flags & ~KEYS_ACCEPTED) | KEYS_NO_NAME;
            name_keyboard.length = 0;
            mem_close_message(ctx);
            gui_open_screen(ctx, SCREEN_TREE);
        } else {
            mem_show_message(ctx, 204);
            usleep(1000000);
            mem_close_message(ctx);
            mem_screen_state |= MEM_RENAME;
        }
        return 0;
    }
    rec_image_dirty = 1;
    mem_screen_state = MEM_BUILDING;
    mem_node *n = mem_node_new(name_text);
    if (n && mem_work) {
        // Sort order 1 puts the folder in name order; otherwise it goes last.
        if (mem_sort_order == 1)
            mem_insert_sorted(n, mem_work);
        else
            mem_append_child(n, mem_work);
        // When the folder went right below the top, the working node moves to the top's first
        // child, which need not be the new folder.
        if (mem_work == mem_top)
            mem_work = mem_top->first_child;
        // The parent is expanded so the new folder shows.
        mem_work->collapsed = 0;
        mem_view_select(mem_work);
    }
    mem_screen_state = MEM_READY;
    mem_touch_time(TIME_PATH);
    // With no working node, the view is reset to the top with nothing selected and depth 1.
    if (!mem_work) {
        mem_tree_view.root = mem_top;
        mem_tree_view.current = nullptr;
        mem_tree_view.level = 1;
    }
    // The accepted flag is cleared, so reopening the screen does not create the folder again.
    name_keyboard_flags = (name_keyboard_flags & ~KEYS_ACCEPTED) | KEYS_NO_NAME;
    name_keyboard.length = 0;
    return 0;
}

int open_screen(gui_ctx *ctx) {
    mem_screen_state &= ~MEM_BACK;
    // On return from a record list, the list's own tree is freed and the root restored. State 0
    // makes the next tick rebuild the view.
    if (mem_list_mode == 1) {
        if (mem_top != mem_root) {
            mem_free_chain(mem_top->first_child);
            free(mem_top->caption);
            free(mem_top);
        }
        mem_top = mem_root;
        mem_list_mode = 0;
        mem_tree_view.style = 0;
        mem_tree_view.current = nullptr;
        mem_screen_state = 0;
    }
    // The busy icon stays while a confirmed deletion waits, because the deletion runs on the next
    // tick.
    if (!(mem_screen_state & MEM_DELETE))
        mem_show_busy(0);
    int r = 0;
    // An accepted name from the keyboard is turned into a folder as the screen reopens.
    if (name_keyboard_flags & KEYS_ACCEPTED)
        r = create_folder(ctx);
    memset(mem_parent_line1, 0, sizeof mem_parent_line1);
    memset(mem_parent_line2, 0, sizeof mem_parent_line2);
    mem_screen_state &= ~MEM_CONFIRM;
    return r;
}

// New folder beside (inside false) or inside the selection.
void new_folder(gui_ctx *ctx, bool inside) {
    mgr_state *s = mem_state(ctx);
    mem_node *sel = selection();
    if (!sel)
        return;
    int level = mem_node_level(sel), n;
    if (inside) {
        // Inside: the new folder is one level below the selection, allowed only above level
        // MEM_LEVELS. Its index n is the selection's level; beside, it is one less. A level 3
        // selection gives 3 inside and 2 beside.
        if (level >= MEM_LEVELS)
            return;
        n = level;
        mem_work = sel;
        mem_node_path(mem_path, mem_work);
        // The selection's children are loaded before the name entry.
        mem_tree_expand(mem_work, mem_path);
    } else {
        n = level - 1;
        mem_work = sel->parent;
    }
    mem_node_path(mem_path, mem_work);
    // The names are reloaded each time, so a changed language takes effect.
    mem_load_level_names(s->setup_values.language, mem_level_names);
    mem_new_level = n;
    mem_prepare_name_entry(mem_path, nullptr, n);
    gui_open_screen(ctx, SCREEN_NAME);
}

void ok_key(gui_ctx *ctx) {
    mgr_state *s = mem_state(ctx);
    // With the confirmation up, OK turns it into MEM_DELETE and shows the busy icon. gui_return
    // closes the message, and the deletion runs on the next tick.
    if (mem_screen_state & MEM_CONFIRM) {
        mem_screen_state = (mem_screen_state & ~MEM_CONFIRM) | MEM_DELETE;
        mem_show_busy(1);
        gui_return(ctx);
        return;
    }
    mem_work = selection();
    if (!mem_work)
        return;
    int level = mem_node_level(mem_work);
    char path[MEM_PATH_SIZE];
    if (storing(ctx)) {
        if (level == MEM_LEVELS) {
            int32_t t = s->cur_record->test_type;
            bool busy = t == 1 || t == 2 || t == 4 || t == 7 || t == 8 || t == 9 ||
                        (t >= 11 && t <= 16) || t == 18 || t == 20 || t == 23 || t == 24;
            // For these record types the busy icon is drawn at once, before the save that the next
            // tick starts.
            if (busy) {
                mem_show_busy(1);
                gui_repaint_screen(ctx);
            }
            mem_screen_state |= MEM_SAVE;
        } else if (mem_work->first_child) {
            mem_tree_expand(mem_work, mem_node_path(path, mem_work));
            gui_repaint_screen(ctx);
        } else {
            // Storing into a childless folder above the test-location level is refused with
            // message 209 for two seconds.
            mem_show_message(ctx, 209);
            usleep(2000000);
            mem_close_message(ctx);
        }
        return;
    }
    // When recalling, a test-location folder opens its record list and any other folder expands.
    if (level == MEM_LEVELS) {
        mem_screen_state = MEM_BUILDING;
        gui_open_screen(ctx, SCREEN_LIST);
    } else {
        mem_tree_expand(mem_work, mem_node_path(path, mem_work));
        gui_repaint_screen(ctx);
    }
}

void right_key(gui_ctx *ctx) {
    mem_screen_state &= ~MEM_CONFIRM;
    mem_work = selection();
    if (!mem_work)
        return;
    char path[MEM_PATH_SIZE];
    mem_node *parent = mem_work->parent;
    // Above the test-location level, the parent is expanded, and a selection with children moves
    // to the parent's first child.
    if (mem_node_level(mem_work) != MEM_LEVELS) {
        mem_right_flag = 0;
        if (parent)
            mem_tree_expand(parent, mem_node_path(path, parent));
        if (mem_work->first_child && parent)
            select_work(parent->first_child);
        gui_repaint_screen(ctx);
        return;
    }
    // On a test-location folder, the first right key expands the parent and sets mem_right_flag. A
    // second one opens the record list. Left, OK on other folders, or a move up a level resets the
    // flag.
    if (mem_right_flag) {
        mem_right_flag = 0;
        mem_screen_state = MEM_BUILDING;
        mem_show_busy(1);
        gui_repaint_screen(ctx);
        gui_open_screen(ctx, SCREEN_LIST);
        return;
    }
    mem_right_flag = 1;
    if (parent)
        mem_tree_expand(parent, mem_node_path(path, parent));
    gui_repaint_screen(ctx);
}

}  // namespace

// These are the widgets drawn on screen 90: the status areas, the four soft keys, the tree view,
// the busy icon and the OK hint.
gui_widget *const mem_tree_list[] = {&sbar_area_top.head, &sbar_area_bottom.head,
                                     &s_keys[0].head, &s_keys[1].head, &s_keys[2].head,
                                     &s_keys[3].head, &mem_tree_view.head, &s_busy.head,
                                     &s_ok.head};
const uint32_t MEM_TREE_COUNT = sizeof mem_tree_list / sizeof mem_tree_list[0];

int mem_tree_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = mem_state(ctx);
    // Opening is handled before ticks, and ticks before keys, so a tick never runs as a key.
    if (code == GUI_OPEN)
        return open_screen(ctx);
    if (flags & GUI_EV_TICK) {
        tick(ctx);
        return 0;
    }
    switch (code) {
    case GUI_KEY_UP:
    // Any move of the selection drops a pending delete confirmation.
    case GUI_KEY_DOWN: mem_screen_state &= ~MEM_CONFIRM; break;
    case GUI_KEY_LEFT:
        mem_right_flag = 0;
        mem_screen_state &= ~MEM_CONFIRM;
        break;
    case GUI_KEY_RIGHT: right_key(ctx); break;
    case GUI_KEY_OK: ok_key(ctx); break;
    case GUI_KEY_SOFT1:
        mem_screen_state &= ~MEM_CONFIRM;
        new_folder(ctx, false);
        break;
    case GUI_KEY_SOFT1 + 1:
        mem_screen_state &= ~MEM_CONFIRM;
        new_folder(ctx, true);
        break;
    case GUI_KEY_SOFT1 + 2:
        mem_work = selection();
        if (mem_work) {
            // Delete asks for confirmation with message 205. OK then confirms, and Exit cancels.
            mem_show_message(ctx, 205);
            mem_screen_state |= MEM_CONFIRM;
        }
        break;
    case GUI_KEY_SOFT1 + 3:
        // While the confirmation is up, Exit only cancels it; otherwise it leaves the memory
        // screens.
        if (mem_screen_state & MEM_CONFIRM) {
            mem_screen_state &= ~MEM_CONFIRM;
            mem_close_message(ctx);
            gui_repaint_screen(ctx);
        } else {
            mem_leave(ctx);
        }
        break;
    case GUI_KEY_HELP:
        mem_screen_state &= ~MEM_CONFIRM;
        s->info_msg = 0;
        // info_msg is cleared before the help popup opens over the tree.
        gui_open_popup(ctx, SCREEN_HELP, GUI_MODAL_KEYS);
        break;
    default: break;
    }
    return 0;
}

}  // namespace korvex
