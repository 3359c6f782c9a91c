// mem_object_status.cpp - the status of the objects of object mode: after a save, from an
// object's record files, and whether an object already holds a record of the current type.
#include <cstring>
#include "fs/vfs.h"
#include "mgr/mgr_state.h"
#include "storage/records/test_record.h"
#include "storage/screens/mem_screens.h"
#include "ulib/strnlen.h"
#include "ulib/syscalls.h"

namespace korvex {

// The slot of mem_objects.status for the object's number as mem_node_number gives it; a number
// outside 0 to MEM_OBJECTS - 1 gives null, and the callers then update only the icon.
static uint8_t *mem_status_byte(const mem_node *object) {
    int n = mem_node_number(object);
    return n >= 0 && n < MEM_OBJECTS ? &mem_objects.status[n] : nullptr;
}

void mem_object_mark_saved(const char *name) {
    mem_node *o = mem_save_folder();  // the object, also when saved from its record list
    if (!o || strlen(name) < 6)
        return;
    uint8_t *status = mem_status_byte(o);
    // The mark is the sixth character of the saved name. The length check above makes sure it
    // exists: a name of five characters or fewer changes nothing.
    char mark = name[5];
    // A fail mark lowers an empty or passing object to fail, and a pass mark only raises an empty
    // one. A failed object matches neither branch, so it stays failed.
    if ((o->icon == &mem_icon_pass || o->icon == &mem_icon_empty) && mark == 'K') {
        o->icon = &mem_icon_fail;
        if (status)
            *status = OBJECT_FAIL;
    } else if (o->icon == &mem_icon_empty && mark == 'O') {
        o->icon = &mem_icon_pass;
        if (status)
            *status = OBJECT_PASS;
    }
}

int mem_object_refresh_status(mem_node *object) {
    if (mem_node_level(object) != MEM_LEVELS)
        return -1;
    char path[MEM_PATH_SIZE];
    DIR *d = opendir(mem_node_path(path, object));
    // A folder that does not open returns 0 and leaves the icon and the status byte as they were.
    if (!d)
        return 0;
    uint8_t *status = mem_status_byte(object);
    uint8_t value = OBJECT_NONE;
    // The icon is reset to empty before the scan. An object with only dot entries therefore ends
    // empty with OBJECT_NONE.
    object->icon = &mem_icon_empty;
    vfs_dirent e;
    while (readdir(d, &e)) {
        if (e.name[0] == '.')
            continue;
        // strnlen looks at six characters at most. A name of five characters or fewer gives '\0',
        // which counts as OBJECT_NONE.
        char mark = strnlen(e.name, 6) > 5 ? e.name[5] : '\0';
        value = mark == 'K' ? OBJECT_FAIL : mark == 'O' ? OBJECT_PASS : OBJECT_NONE;
        object->icon = mem_icon_of_status(value);
        // The scan goes on only while records pass, so the first record that is not a pass
        // decides. For example, marks O, K, O stop at K and give fail; all O gives pass.
        if (mark != 'O')
            break;
    }
    closedir(d);
    if (status)
        *status = value;
    return 0;
}

int mem_object_has_type(gui_ctx *ctx) {
    if (!mem_work)
        return 0;
    char path[MEM_PATH_SIZE];
    DIR *d = opendir(mem_node_path(path, mem_work));
    if (!d)
        return 0;
    char letter = rec_type_letter(mem_state(ctx)->cur_record->test_type);
    int found = 0;
    vfs_dirent e;
    // Dot entries never match, and the loop stops at the first name whose second character is the
    // type's letter.
    while (!found && readdir(d, &e))
        found = e.name[0] != '.' && e.name[1] == letter;
    closedir(d);
    return found;
}

}  // namespace korvex
