// mem_object_screen.cpp - object mode: screen 139, the list of the 1000 objects "000" to
// "999" (moving, jumping by 100, storing the current record in an object, opening an object's
// records, deleting all of them), and screen 140, the records of one object (the record list
// of screen 92 with the object's status kept up to date).
//
// The object tree is built on the first visit (from the object-state file, with the object
// folder names of the language, so that a save after a restart reaches the folders a localised
// erase made) and kept; the object-state copy in RAM is written whole after every change.
#include <cstring>
#include "gui/sbar_areas.h"
#include "mgr/mgr_state.h"
#include "storage/records/rec_image.h"
#include "storage/records/test_record.h"
#include "storage/screens/mem_pictures.h"
#include "storage/screens/mem_screens.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

// 139 is the object list, 140 the records of one object, and 1 the help popup.
constexpr int32_t SCREEN_OBJECTS = 139, SCREEN_OBJECT_LIST = 140, SCREEN_HELP = 1;
constexpr const char *TIME_PATH = "/mem1/.time";

const gui_image *s_key_holder = &mem_softkey;
// Screen 139's soft keys 1 and 2 move by 100 objects. Screen 140's have no caption and only drop a
// pending confirmation there.
char s_caption[4][12] = {"-100", "+100", "Delete", "Exit"};
char s_list_caption[4][12] = {"", "", "Delete", "Exit"};
gui_softkey s_keys[4] = {
    {{1, gui_widget_type::softkey, 2, 202}, s_caption[0], 12, &s_key_holder, 8, 207, "Terminal_6x8"},
    {{2, gui_widget_type::softkey, 81, 202}, s_caption[1], 12, &s_key_holder, 87, 207, "Terminal_6x8"},
    {{3, gui_widget_type::softkey, 160, 202}, s_caption[2], 12, &s_key_holder, 166, 207, "Terminal_6x8"},
    {{4, gui_widget_type::softkey, 239, 202}, s_caption[3], 12, &s_key_holder, 245, 207, "Terminal_6x8"}};
gui_softkey s_list_keys[4] = {
    {{1, gui_widget_type::softkey, 2, 202}, s_list_caption[0], 12, &s_key_holder, 8, 207, "Terminal_6x8"},
    {{2, gui_widget_type::softkey, 81, 202}, s_list_caption[1], 12, &s_key_holder, 87, 207, "Terminal_6x8"},
    {{3, gui_widget_type::softkey, 160, 202}, s_list_caption[2], 12, &s_key_holder, 166, 207, "Terminal_6x8"},
    {{4, gui_widget_type::softkey, 239, 202}, s_list_caption[3], 12, &s_key_holder, 245, 207, "Terminal_6x8"}};
gui_icon s_busy = {{MEM_BUSY_ID, gui_widget_type::icon, 150, 100}, &mem_busy_holder, 0, 0,
                   nullptr, 0, nullptr, nullptr, 0, nullptr};
gui_icon s_ok = {{MEM_OK_HINT_ID, gui_widget_type::icon, 195, 180}, &mem_ok_holder, 0, 0,
                 nullptr, 0, nullptr, nullptr, 0, nullptr};

// A label of -1 marks store mode, the same test mem_list_screen.cpp uses to open the save screen.
bool storing(gui_ctx *ctx) { return mem_state(ctx)->cur_record->label == -1; }
mem_node *selection() { return (mem_node *)mem_tree_view.current; }

// In store mode, from an object that already holds a record of the current type to the next
// object when that one is empty: storing one test an object walks through them.
void advance_to_empty(gui_ctx *ctx) {
    // Acts only in store mode, on an object-level node, and when that object already holds the
    // current type. The step is taken only if the next object's icon is the empty one.
    if (!storing(ctx) || mem_node_level(mem_work) != MEM_LEVELS || !mem_object_has_type(ctx))
        return;
    mem_node *next = mem_work->next;
    if (next && next->icon == &mem_icon_empty) {
        mem_work = next;
        mem_node_path(mem_path, mem_work);
        mem_view_select(mem_work);
    }
}

// mem_path: the path of the selection with its last element replaced by object n.
void select_object(gui_ctx *ctx, int n) {
    // With no slash, everything stays as it was, including the screen. Otherwise the last element
    // is cut off and the number is appended in its place. A path that matches no folder still
    // changes mem_path but keeps the old selection.
    char *slash = strrchr(mem_path, '/');
    if (!slash)
        return;
    *slash = '\0';
    mem_append_object_number(mem_path, n);
    mem_node *o = mem_top ? mem_find_folder(mem_top->first_child, mem_path) : nullptr;
    if (o) {
        mem_work = o;
        mem_view_select(o);
    }
    gui_open_screen(ctx, SCREEN_OBJECTS);
}

// Only object-level selections move, and the result is clamped to 0..MEM_OBJECTS - 1. For example,
// 30 with -100 gives -70, which is clamped to 0.
void jump(gui_ctx *ctx, int by) {
    mem_node *sel = selection();
    int n = sel && mem_node_level(sel) == MEM_LEVELS ? mem_node_number(sel) : -1;
    if (n < 0)
        return;
    n += by;
    n = n < 0 ? 0 : n > MEM_OBJECTS - 1 ? MEM_OBJECTS - 1 : n;
    // The selection's own path is rebuilt first because select_object cuts off its last element.
    mem_node_path(mem_path, sel);
    select_object(ctx, n);
}

// The root "/mem1" is made on the first visit, with the wait picture shown. Its children are
// created from the language's object names only when it has none. An empty mem_path then stands
// for the current object under the first grandchild; the node found is refreshed and selected,
// then moved on by advance_to_empty.
void build(gui_ctx *ctx) {
    mgr_state *s = mem_state(ctx);
    mem_set_list_mode("/mem1", 0);
    mem_screen_state = MEM_BUILDING;
    if (!mem_root) {
        mem_show_ok_hint(0);
        gui_open_screen(ctx, SCREEN_OBJECTS);
        mem_show_wait_picture(s);
        mem_root = mem_node_new("/mem1");
        // Without a root, the build stops with the state left at MEM_BUILDING.
        if (!mem_root)
            return;
    }
    mem_top = mem_root;
    if (!mem_root->first_child) {
        mem_load_object_names(s->setup_values.language, mem_object_names);
        mem_object_create(mem_root, mem_object_names, 0);
        // Cleared so the step below starts from mem_objects.current rather than from an older
        // path.
        mem_path[0] = '\0';
    }
    // A first build (also of the tree an erase made) opens on the current object.
    mem_node *room = mem_root->first_child ? mem_root->first_child->first_child : nullptr;
    if (room && !mem_path[0]) {
        mem_node_path(mem_path, room);
        mem_append_object_number(mem_path, mem_objects.current);
    }
    if (mem_path[0] && mem_root->first_child) {
        mem_work = mem_find_folder(mem_root->first_child, mem_path);
        mem_object_refresh_status(mem_work);
    }
    mem_view_select(mem_work);
    mem_screen_state = MEM_READY;
    advance_to_empty(ctx);
    gui_open_screen(ctx, SCREEN_OBJECTS);
}

// The checks run in this order. State 0 builds. A pending save opens the save screen, or without
// memory stores and shows message 6. A pending delete becomes MEM_DELETE_ALL and opens screen 140.
// Otherwise, unless a confirmation is pending, a selection above object level moves to the first
// object.
void objects_tick(gui_ctx *ctx) {
    mgr_state *s = mem_state(ctx);
    if (mem_screen_state == 0) {
        build(ctx);
    } else if (mem_screen_state & MEM_SAVE) {
        mem_screen_state &= ~MEM_SAVE;
        if (!s->memory_present) {
            s->cur_record->error_message = 6;
            mem_show_message(ctx, 6);
        } else {
            rec_open_save_screen(ctx);
        }
    } else if (mem_screen_state & MEM_DELETE) {
        mem_screen_state = (mem_screen_state & ~MEM_DELETE) | MEM_DELETE_ALL;
        gui_open_screen(ctx, SCREEN_OBJECT_LIST);
    } else if (!(mem_screen_state & MEM_CONFIRM)) {
        mem_work = selection();
        if (mem_work && mem_node_level(mem_work) != MEM_LEVELS) {
            mem_node *room = mem_root && mem_root->first_child ? mem_root->first_child->first_child : nullptr;
            if (room && room->first_child) {
                mem_work = room->first_child;
                mem_node_path(mem_path, mem_work);
                mem_view_select(mem_work);
                gui_open_screen(ctx, SCREEN_OBJECTS);
            }
        }
        mem_show_ok_hint(storing(ctx));
        if (ctx->modal_mode == GUI_MODAL_NONE)
            gui_repaint_screen(ctx);
    }
}

// With a confirmation pending, OK arms MEM_DELETE, shows the busy icon and returns, and the next
// tick carries on. In store mode, an object gets mem_path and MEM_SAVE for the tick; a folder with
// children expands; an empty folder shows message 209 for 2000000 microseconds, two seconds.
// Outside store mode, an object opens screen 140 with MEM_BUILDING.
void objects_ok(gui_ctx *ctx) {
    if (mem_screen_state & MEM_CONFIRM) {
        mem_screen_state = (mem_screen_state & ~MEM_CONFIRM) | MEM_DELETE;
        mem_show_busy(1);
        gui_return(ctx);
        return;
    }
    mem_work = selection();
    if (!mem_work)
        return;
    bool object = mem_node_level(mem_work) == MEM_LEVELS;
    char path[MEM_PATH_SIZE];
    if (storing(ctx)) {
        if (object) {
            int32_t t = mem_state(ctx)->cur_record->test_type;
            // For these test types, the busy icon is drawn before the tick opens the save screen.
            bool busy = t == 1 || t == 2 || t == 4 || t == 7 || t == 8 || t == 9 ||
                        (t >= 11 && t <= 16) || t == 18 || t == 20 || t == 23 || t == 24;
            if (busy) {
                mem_show_busy(1);
                gui_repaint_screen(ctx);
            }
            mem_node_path(mem_path, mem_work);
            mem_screen_state |= MEM_SAVE;
        } else if (mem_work->first_child) {
            mem_tree_expand(mem_work, mem_node_path(path, mem_work));
            gui_repaint_screen(ctx);
        } else {
            mem_show_message(ctx, 209);
            usleep(2000000);
            mem_close_message(ctx);
        }
        return;
    }
    if (object) {
        mem_screen_state = MEM_BUILDING;
        gui_open_screen(ctx, SCREEN_OBJECT_LIST);
    }
}

// A record list left from screen 140 (list mode 1) is freed unless it is the root itself, and
// state 0 makes the next tick run build again on the kept root. Otherwise advance_to_empty runs.
// The busy icon stays on while MEM_DELETE is pending.
int objects_open(gui_ctx *ctx) {
    mem_show_ok_hint(0);
    if (!(mem_screen_state & MEM_DELETE))
        mem_show_busy(0);
    mem_screen_state &= ~MEM_BACK;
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
    } else {
        advance_to_empty(ctx);
    }
    mem_screen_state &= ~MEM_CONFIRM;
    return 0;
}

// Deletes every record of the object mem_work (its list built first), then its status.
void delete_all(gui_ctx *ctx) {
    // Kept because mem_list_build moves mem_work to the list's first group.
    mem_node *object = mem_work;
    char caption[MEM_NAME_MAX + 16];
    snprintf(caption, sizeof caption, "/mem1 ===> %s", object->name);
    mem_list_build(ctx, caption);
    // Each pass removes the first group's records. The loop ends only once pruning has taken the
    // emptied groups off mem_top.
    while (mem_top->first_child) {
        mem_node *group = mem_top->first_child;
        mem_remove_record_files(mem_path, group->first_child);
        mem_free_chain(group->first_child);
        mem_prune_leaves(mem_top->first_child);
    }
    mem_touch_time(TIME_PATH);
    mem_work = object;
    int n = mem_node_number(object);
    // Only a number inside 0..MEM_OBJECTS - 1 becomes the current object.
    if (n >= 0 && n < MEM_OBJECTS)
        mem_objects.current = (uint16_t)n;
    mem_object_refresh_status(object);
    mem_object_state_write();
    rec_image_dirty = 1;
    rec_ramdisk_flush();
    // Reopening screen 139 finds list mode 1 and frees the list just used.
    gui_open_screen(ctx, SCREEN_OBJECTS);
}

}  // namespace

// Both screens share the tree view and the busy and ok icons, and differ only in their soft keys.
// Each count follows its array's size.
gui_widget *const mem_object_list[] = {&sbar_area_top.head, &sbar_area_bottom.head,
                                       &s_keys[0].head,     &s_keys[1].head,
                                       &s_keys[2].head,     &s_keys[3].head,
                                       &mem_tree_view.head, &s_busy.head,
                                       &s_ok.head};
const uint32_t MEM_OBJECT_COUNT = sizeof mem_object_list / sizeof mem_object_list[0];
gui_widget *const mem_object_records_list[] = {&sbar_area_top.head,  &sbar_area_bottom.head,
                                               &s_list_keys[0].head, &s_list_keys[1].head,
                                               &s_list_keys[2].head, &s_list_keys[3].head,
                                               &mem_tree_view.head,  &s_busy.head,
                                               &s_ok.head};
const uint32_t MEM_OBJECT_RECORDS_COUNT =
    sizeof mem_object_records_list / sizeof mem_object_records_list[0];

int mem_object_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    if (code == GUI_OPEN)
        return objects_open(ctx);
    if (flags & GUI_EV_TICK) {
        objects_tick(ctx);
        return 0;
    }
    switch (code) {
    case GUI_KEY_UP:
    case GUI_KEY_DOWN: mem_screen_state &= ~MEM_CONFIRM; break;
    case GUI_KEY_SOFT1:
        mem_screen_state &= ~MEM_CONFIRM;
        jump(ctx, -100);
        break;
    case GUI_KEY_SOFT1 + 1:
        mem_screen_state &= ~MEM_CONFIRM;
        jump(ctx, 100);
        break;
    case GUI_KEY_SOFT1 + 2:
        mem_work = selection();
        if (mem_work) {
            mem_show_message(ctx, 205);
            mem_screen_state |= MEM_CONFIRM;
        }
        break;
    // Soft key 4 cancels a pending confirmation, or otherwise leaves through mem_leave.
    case GUI_KEY_SOFT1 + 3:
        if (mem_screen_state & MEM_CONFIRM) {
            mem_screen_state &= ~MEM_CONFIRM;
            mem_close_message(ctx);
            gui_repaint_screen(ctx);
        } else {
            mem_leave(ctx);
        }
        break;
    case GUI_KEY_OK: objects_ok(ctx); break;
    case GUI_KEY_HELP:
        mem_screen_state &= ~MEM_CONFIRM;
        mem_state(ctx)->info_msg = 0;
        gui_open_popup(ctx, SCREEN_HELP, GUI_MODAL_KEYS);
        break;
    default: break;
    }
    return 0;
}

// Opening rebuilds on exactly MEM_BUILDING or with MEM_DELETE_ALL set, keeping only
// MEM_DELETE_ALL. A tick with MEM_DELETE_ALL deletes the whole object, and a tick with 0 builds
// the list captioned "/mem1 ===> " plus the folder name. Keys not handled here go to
// mem_list_screen_keys, with 139 as the way back.
int mem_object_list_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                           uint32_t count) {
    if (code == GUI_OPEN) {
        if (mem_screen_state == MEM_BUILDING || (mem_screen_state & MEM_DELETE_ALL)) {
            bool all = mem_screen_state & MEM_DELETE_ALL;
            mem_list_right_flag = 0;
            mem_work = selection();
            if (mem_work)
                mem_node_path(mem_path, mem_work);
            mem_screen_state = all ? MEM_DELETE_ALL : 0;
            mem_tree_view.current = nullptr;
            mem_show_busy(1);
        }
        return 0;
    }
    if (flags & GUI_EV_TICK) {
        if (mem_screen_state == MEM_DELETE_ALL) {
            delete_all(ctx);
            return 0;
        }
        if (mem_screen_state == 0) {
            char caption[MEM_NAME_MAX + 16];
            snprintf(caption, sizeof caption, "/mem1 ===> %s", mem_basename(mem_path));
            mem_list_build(ctx, caption);
            mem_show_ok_hint(0);
            mem_show_busy(0);
            gui_open_screen(ctx, SCREEN_OBJECT_LIST);
        }
        if (storing(ctx) || rec_current_level() == 5)
            mem_show_ok_hint(1);
        if (ctx->modal_mode == GUI_MODAL_NONE)
            gui_repaint_screen(ctx);
        return 0;
    }
    if (code == GUI_KEY_OK && (mem_screen_state & MEM_CONFIRM)) {
        mem_screen_state = MEM_BUILDING;
        mem_close_message(ctx);
        mem_show_busy(1);
        // The object is looked up from mem_path before mem_list_delete runs. Its status is
        // refreshed and the object state written only when it is found.
        mem_node *object = mem_root ? mem_find_folder(mem_root->first_child, mem_path) : nullptr;
        mem_list_delete(ctx);
        if (object) {
            int n = mem_node_number(object);
            if (n >= 0 && n < MEM_OBJECTS)
                mem_objects.current = (uint16_t)n;
            mem_object_refresh_status(object);
            mem_object_state_write();
        }
        gui_open_screen(ctx, SCREEN_OBJECT_LIST);
        return 0;
    }
    if (code == GUI_KEY_OK && storing(ctx)) {
        rec_open_save_screen(ctx);
        mem_screen_state = MEM_BUILDING | MEM_BACK;
        return 0;
    }
    // Soft key 2 has no case in mem_list_screen_keys, so both keys are handled here and only drop
    // a confirmation.
    if (code == GUI_KEY_SOFT1 || code == GUI_KEY_SOFT1 + 1) {
        mem_screen_state &= ~MEM_CONFIRM;
        return 0;
    }
    return mem_list_screen_keys(ctx, code, kb, flags, count, SCREEN_OBJECTS);
}

}  // namespace korvex
