// mem_shared.cpp - the state and helpers all memory screens share: the tree, the working node
// and path, the tree view, the busy icon and OK hint, the level of the selection and the
// paths a save uses, the wait picture, the messages and the reset after an erase.
#include <cstring>
#include "gui/gui_pictures.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_start.h"
#include "mgr/mgr_state.h"
#include "mgr/msg_pages.h"
#include "storage/records/rec_labels.h"
#include "storage/records/test_record.h"
#include "storage/screens/mem_pictures.h"
#include "storage/screens/mem_screens.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

// These are shared by every memory screen and start null or zero. mem_root stays null until build
// reads the tree from the card.
mem_node *mem_root, *mem_top, *mem_work;
char mem_path[MEM_PATH_SIZE];
uint8_t mem_list_mode;
uint32_t mem_screen_state;
int32_t mem_new_level;
uint8_t mem_right_flag, mem_list_right_flag;
// These are the built-in names by level index. mem_load_level_names and mem_load_object_names
// overwrite entries from files, and an entry a file does not supply keeps its built-in name.
char mem_level_names[MEM_LEVEL_NAMES][MEM_NAME_MAX] = {"Root", "Site", "Room", "Object", ""};
char mem_object_names[MEM_LEVEL_NAMES][MEM_NAME_MAX] = {"Root", "Site", "Room", "000", ""};

const gui_image *mem_busy_holder;
const gui_image *mem_ok_holder;

// The tree view: 17 rows of 12 pixels in "Terminal_6x8", names of 20 characters.
gui_tree mem_tree_view = {{MEM_TREE_VIEW_ID, gui_widget_type::tree, 0, 20},
                          319, 198, 12, 12, &gui_scroll_up, &gui_scroll_down, 19, 12,
                          nullptr, 17,
                          (int32_t)offsetof(mem_node, first_child),
                          (int32_t)offsetof(mem_node, parent),
                          (int32_t)offsetof(mem_node, next),
                          (int32_t)offsetof(mem_node, prev),
                          (int32_t)offsetof(mem_node, collapsed),
                          (int32_t)offsetof(mem_node, icon),
                          (int32_t)offsetof(mem_node, caption),
                          MEM_NAME_MAX, 0, 1, nullptr, "Terminal_6x8"};

mgr_state *mem_state(gui_ctx *ctx) { return ctx->state; }

// The view's depth is one less than the selection's level, with 1 as the least; with no selection
// it is computed as level 2, which gives 1. For example, a selection at level 4 gives depth 3, and
// one at level 1 gives 1.
void mem_view_select(mem_node *selection) {
    mem_tree_view.root = mem_top;
    // The drawing style follows mem_list_mode: 0 for the folder tree, 1 for a record list.
    mem_tree_view.style = mem_list_mode;
    mem_tree_view.current = selection;
    int level = selection ? mem_node_level(selection) : 2;
    mem_tree_view.level = level - 1 > 0 ? level - 1 : 1;
}

void mem_show_busy(int on) { gui_set_icon(MEM_BUSY_ID, on ? &mem_busy : nullptr, nullptr); }
void mem_show_ok_hint(int on) { gui_set_icon(MEM_OK_HINT_ID, on ? &mem_ok_hint : nullptr, nullptr); }

int rec_current_level() {
    const mem_node *sel = (const mem_node *)mem_tree_view.current;
    if (mem_list_mode == 0)
        return sel ? mem_node_level(sel) : -1;
    // In a list, groups are children of mem_top and records are children of groups. A childless
    // node whose parent is not mem_top is therefore a record (5); a group or no selection gives 4.
    return sel && !sel->first_child && sel->parent != mem_top ? 5 : 4;
}

char *rec_selected_path(char *out) {
    const mem_node *sel = (const mem_node *)mem_tree_view.current;
    if (mem_list_mode == 0 && sel) {
        // In tree mode this also rewrites mem_path to the selection's path as a side effect.
        mem_node_path(mem_path, sel);
        strcpy(out, mem_path);
    } else if (mem_list_mode == 1 && rec_current_level() == 5) {
        // The node name starts with the record's 7-character file name, followed by its label
        // text, so only those first seven characters make up the path.
        snprintf(out, MEM_PATH_SIZE + 8, "%s/%.7s", mem_path, sel->name);
    } else {
        strcpy(out, mem_path);
    }
    return out;
}

mem_node *mem_save_folder() {
    // In the tree and in the object list, mem_top is mem_root and the working node is the target.
    // A list has its own top, so the listed folder is looked up again under mem_root by mem_path.
    if (mem_top == mem_root)
        return mem_work;
    return mem_root ? mem_find_folder(mem_root->first_child, mem_path) : nullptr;
}

void rec_current_folders(mem_node *folders[3]) {
    mem_node *f = mem_save_folder();
    folders[2] = f;
    folders[1] = f ? f->parent : nullptr;
    // Each missing link leaves the entries above it null.
    folders[0] = folders[1] ? folders[1]->parent : nullptr;
}

void mem_folder_mark_saved(const char *name) {
    mem_node *f = mem_save_folder();
    if (!f || strlen(name) < 6)
        return;
    char mark = name[5];
    // Only O and K marks count. An empty folder takes the mark's icon, a passing one can only fall
    // to fail, and a failed folder is never changed.
    if (f->icon == &mem_icon_empty && (mark == 'O' || mark == 'K'))
        f->icon = mem_icon_of_mark(mark);
    else if (f->icon == &mem_icon_pass && mark == 'K')
        f->icon = &mem_icon_fail;
}

void mem_set_list_mode(const char *name, int mode) {
    // The new top starts a separate tree for the list. Its allocation can give null, and the old
    // mem_top is not freed here.
    if (mode == 1)
        mem_top = mem_node_new(name);
    mem_work = nullptr;
    mem_list_mode = (uint8_t)mode;
}

void mem_show_wait_picture(mgr_state *s) {
    char path[MSG_PATH_SIZE];
    msg_language_folder(s->setup_values.language, path, sizeof path);
    msg_path_append(path, sizeof path, "w_tree.bmp");
    // When the picture cannot be drawn, the file-not-found page takes its place. The LCD is
    // refreshed in both cases.
    if (mgr_draw_bmp_centered(path, 0, 0, GUI_SCREEN_WIDTH, GUI_SCREEN_HEIGHT) < 0)
        msg_show_file_not_found(s);
    msg_refresh_lcd();
}

void mem_show_message(gui_ctx *ctx, int16_t code) {
    mgr_state *s = mem_state(ctx);
    gui_set_modal(ctx, GUI_MODAL_OVERLAY);
    // Codes above 200 are information messages; lower codes, such as the card error 6, go through
    // the error path with the alarm.
    if (code > 200) {
        s->info_msg = code;
        msg_show_info(ctx);
    } else {
        s->error_msg = code;
        msg_show_pending(ctx);
    }
}

void mem_leave(gui_ctx *ctx) { mgr_goto_main_screen(ctx); }

void mem_close_message(gui_ctx *ctx) {
    mem_state(ctx)->info_msg = 0;
    // Only info_msg is cleared here; error_msg keeps its value.
    ctx->modal_mode = GUI_MODAL_NONE;
}

// Frees a whole tree: its nodes, then its own top.
static void mem_free_tree(mem_node *top) {
    if (!top)
        return;
    mem_free_chain(top->first_child);
    free(top->caption);
    free(top);
}

void mem_screens_reset() {
    // A list top is a tree of its own and is freed first. When it is mem_root itself, it is freed
    // only once, through mem_root.
    if (mem_top && mem_top != mem_root)
        mem_free_tree(mem_top);
    mem_free_tree(mem_root);
    // With mem_path empty, the next build selects the first folder instead of restoring a previous
    // one.
    mem_root = mem_top = mem_work = nullptr;
    mem_path[0] = '\0';
    mem_screen_state = 0;
    mem_list_mode = 0;
    mem_tree_view.root = nullptr;
    mem_tree_view.style = 0;
    mem_tree_view.current = nullptr;
    // Depth 1 is what mem_view_select gives with no selection.
    mem_tree_view.level = 1;
}

void mem_prepare_name_entry(const char *p, const char *t, int n) {
    static const char ROOT[] = "/mem1/";
    memset(mem_parent_line1, 0, sizeof mem_parent_line1);
    memset(mem_parent_line2, 0, sizeof mem_parent_line2);
    // A path outside "/mem1/" leaves rest empty, so the parent lines stay blank.
    const char *rest = strncmp(p, ROOT, strlen(ROOT)) == 0 ? p + strlen(ROOT) : "";
    // Level index 1 names a folder right below the top and shows no parent lines. Index 2 shows
    // rest as one line. Index 3 and above splits rest at its last slash: "Site1/Room2" gives
    // "Site1" and "Room2". The buffers are one byte longer than any copy and are zeroed first, so
    // the lines stay terminated.
    if (n == 1) {
        mem_work = mem_top;
    } else if (n == 2) {
        strncpy(mem_parent_line1, rest, MEM_NAME_MAX);
    } else if (n >= 3) {
        const char *last = strrchr(rest, '/');
        size_t len = last ? (size_t)(last - rest) : strlen(rest);
        memcpy(mem_parent_line1, rest, len < (size_t)MEM_NAME_MAX ? len : (size_t)MEM_NAME_MAX);
        strncpy(mem_parent_line2, last ? last + 1 : "", MEM_NAME_MAX);
    }
    memset(name_text, 0, sizeof name_text);
    // The proposed text is t if given, else the level's default name for a valid index, else
    // empty.
    const char *proposed = t ? t : n >= 0 && n < MEM_LEVEL_NAMES ? mem_level_names[n] : "";
    strncpy(name_text, proposed, MEM_NAME_MAX);
    // The keyboard's length follows the proposed text, so the entry starts with that text in
    // place.
    name_keyboard.length = (int32_t)strlen(name_text);
}

// Reads up to four blank-separated words from path into table (each cut to 20 characters);
// missing words keep their entries. False when the file does not open.
static bool mem_read_words(const char *path, char (*table)[MEM_NAME_MAX]) {
    int fd = open(path, (int)OPEN_READ, 0);
    if (fd < 0)
        return false;
    char buf[256];
    // The file is read once, up to 255 bytes, and anything beyond is ignored. A read error leaves
    // an empty buffer, so the table keeps all its entries and the function still returns true.
    int n = read(fd, buf, sizeof buf - 1);
    close(fd);
    buf[n > 0 ? n : 0] = '\0';
    const char *c = buf;
    for (int i = 0; i < MEM_LEVELS; i++) {
        // Blanks are spaces and the control characters tab through carriage return.
        while (*c == ' ' || (*c >= '\t' && *c <= '\r'))
            c++;
        if (!*c)
            break;
        const char *start = c;
        while (*c && *c != ' ' && !(*c >= '\t' && *c <= '\r'))
            c++;
        size_t len = (size_t)(c - start);
        memset(table[i], 0, MEM_NAME_MAX);
        // The entry is cleared, then gets at most MEM_NAME_MAX characters of the word; longer
        // words are cut.
        memcpy(table[i], start, len < (size_t)MEM_NAME_MAX ? len : (size_t)MEM_NAME_MAX);
    }
    return true;
}

static int mem_load_names(const char *etc_file, const char *file, int32_t language,
                          char (*table)[MEM_NAME_MAX]) {
    // Language 0 returns 0 without touching the table.
    if (language == 0)
        return 0;
    // A file in /etc takes precedence: the language folder's file is read only when it does not
    // open.
    if (mem_read_words(etc_file, table))
        return 0;
    char path[MSG_PATH_SIZE];
    msg_language_folder(language, path, sizeof path);
    msg_path_append(path, sizeof path, file);
    return mem_read_words(path, table) ? 0 : -1;
}

int mem_load_level_names(int32_t language, char (*table)[MEM_NAME_MAX]) {
    return mem_load_names("/etc/dflt_tree.rc", "dflt_tree.rc", language, table);
}

int mem_load_object_names(int32_t language, char (*table)[MEM_NAME_MAX]) {
    // This uses the same loader as the level names, with the tabular files, and fills the
    // object-mode table.
    return mem_load_names("/etc/dflt_tree_tabular.rc", "dflt_tree_tabular.rc", language, table);
}

}  // namespace korvex
