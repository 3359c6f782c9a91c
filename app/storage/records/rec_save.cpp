// rec_save.cpp - writing the current test record into the folder the memory screens chose.
//
// The name: '-', type letter, label, mark and the first free index character of the folder
// (rec_name.cpp). A record counts as stored only once the image holding it is on the card:
// the save writes the image back before it shows "stored" (207). A record file that cannot be
// made or written whole means that the memory has no room for it: the file is removed and the
// save is refused as a full memory refuses it ("memory full", 206), the records already there
// untouched. A failed write-back shows the card error (6); the record stays in the image, to be
// written with the next one. The memory's change time ("/mem1/.time") is touched before that
// write-back, so a save costs one transfer.
#include <cstring>
#include "fs/vfs.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_state.h"
#include "mgr/msg_pages.h"
#include "storage/records/mem_tree.h"
#include "storage/records/rec_image.h"
#include "storage/records/rec_save.h"
#include "storage/records/test_record.h"
#include "storage/screens/mem_screens.h"
#include "storage/setup/setup.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

constexpr int REC_PATH_SIZE = MEM_PATH_SIZE + 8;
static_assert(REC_PATH_SIZE <= MSG_PATH_SIZE, "a record's path fits the manager's path text");
constexpr float MEM_FULL_PERCENT = 99.75f;
constexpr int16_t MSG_CARD_ERROR = 6, MSG_STORED = 207;

char next_index(char c) { return c == '9' ? 'A' : (char)(c + 1); }
char prev_index(char c) { return c == 'A' ? '9' : (char)(c - 1); }

// The name search of rec_find_free_name: -1 when the level allows no save, 1 free, 0 none
// free. The index character left in the path goes to *index.
int rec_name_search(gui_ctx *ctx, char *index) {
    mgr_state *s = mem_state(ctx);
    char *path = msg_folder_path;
    int level = rec_current_level();
    if (level != 4 && level != 5)
        return -1;
    rec_selected_path(path);
    if (level == 4)
        strncat(path, "/-", REC_PATH_SIZE - strlen(path) - 1);
    msg_store_display_number(ctx);
    char six[REC_NAME_LENGTH];
    test_record_name(s, six);
    size_t n = strlen(path);
    if (rec_path_has_record_name(path) && n >= 6)
        memcpy(path + n - 6, six, 6);
    else if (n + 6 < (size_t)REC_PATH_SIZE)
        strcat(path, six);
    else
        return -1;
    int p = (int)strlen(path) - 1;
    char c = path[p];
    int taken;
    do {
        taken = rec_name_taken(path, p);
        c = next_index(c);
        path[p] = c;
    } while (taken > 0 && c <= rec_index_max);
    s->cur_record->saved_time = (int32_t)s->clock_shown;
    c = prev_index(c);
    path[p] = c;
    *index = c;
    return taken > 0 ? 0 : 1;
}

// The file of the same name with the other mark, when the save took the last index.
void remove_other_mark(char *path, char mark) {
    size_t n = strlen(path);
    char kept = path[n - 2];
    path[n - 2] = mark == 'O' ? 'K' : 'O';
    remove(path);
    path[n - 2] = kept;
}

// The placeholder of the name (mark 'U', index '0').
void remove_placeholder(char *path) {
    size_t n = strlen(path);
    char mark = path[n - 2], index = path[n - 1];
    path[n - 2] = 'U';
    path[n - 1] = '0';
    remove(path);
    path[n - 2] = mark;
    path[n - 1] = index;
}

// The folder's icon (tree mode) or the object's status (object mode) after the save.
void update_status(const char *name) {
    if (mem_mode_active != 1) {
        mem_folder_mark_saved(name);
        if (mem_root)
            mem_folder_refresh_icon(mem_find_folder(mem_root->first_child, mem_path));
        return;
    }
    mem_object_mark_saved(name);
    int n = mem_node_number(mem_save_folder());
    if (n >= 0 && n < MEM_OBJECTS)
        mem_objects.current = (uint16_t)n;
    mem_object_state_write();
}

// Writes the record at path; 1 when all of it was written, else 0 (the file removed).
int write_record(mgr_state *s, char *path) {
    int fd = open(path, (int)(OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC), 0);
    if (fd < 0) {
        s->cur_record->saved_time = 0;
        return 0;
    }
    size_t n = strlen(path);
    snprintf(s->cur_record->record_name, REC_NAME_SIZE, "-%s", path + n - 6);
    int written = write(fd, s->cur_record, TEST_RECORD_SIZE);
    int closed = close(fd);
    if (written == TEST_RECORD_SIZE && closed == 0)
        return 1;
    remove(path);
    return 0;
}

// The save refused for want of room: "memory full" (206) for a second, the name keyboard of the
// memory screens reset and the screen that asked for the save back, which tries a record
// without label again on its next tick.
void refuse_full(gui_ctx *ctx) {
    mem_show_message(ctx, MSG_MEMORY_FULL);
    usleep(1000000);
    name_keyboard_flags = (name_keyboard_flags & ~KEYS_ACCEPTED) | KEYS_NO_NAME;
    name_keyboard.length = 0;
    gui_return(ctx);
    mem_state(ctx)->info_msg = 0;
}

}  // namespace

float mem_fill_percent(const char *path) {
    statvfs_record st;
    if (statvfs(path, &st) < 0 || st.blocks == 0)
        return -1.0f;
    return mgr_block_use(st.blocks, st.free_blocks, st.available_blocks);
}

int rec_find_free_name(gui_ctx *ctx) {
    char index;
    return rec_name_search(ctx, &index) > 0 ? 1 : 0;
}

int rec_save(gui_ctx *ctx) {
    mgr_state *s = mem_state(ctx);
    test_record *r = s->cur_record;
    char index;
    if (rec_name_search(ctx, &index) < 0)
        return 0;
    char *path = msg_folder_path;
    memset(r->user_header, 0, sizeof r->user_header);
    if (index == '1')
        rec_copy_placeholder_header(s, (int)strlen(path) - 1);
    if (mgr_memory_fill(s, "/mem1") > MEM_FULL_PERCENT || !write_record(s, path)) {
        refuse_full(ctx);
        return 0;
    }
    if (index == '1')
        remove_placeholder(path);
    else if (index == rec_index_max)
        remove_other_mark(path, path[strlen(path) - 2]);
    char name[REC_NAME_SIZE];
    strncpy(name, mem_basename(path), sizeof name - 1);
    name[sizeof name - 1] = '\0';
    update_status(name);
    // The memory's change time goes into the same write-back as the record: touched after it,
    // it would mark the image changed again and cost a second 8 MiB transfer.
    mem_touch_time(REC_TIME_PATH);
    rec_image_dirty = 1;
    int result = rec_ramdisk_flush() < 0 ? 0 : 1;
    if (result) {
        mem_show_message(ctx, MSG_STORED);
        usleep(100000);
    } else {
        r->label = -1;  // not on the card: the result can be stored again
        mem_show_message(ctx, MSG_CARD_ERROR);
    }
    s->info_msg = 0;
    return result;
}

}  // namespace korvex
