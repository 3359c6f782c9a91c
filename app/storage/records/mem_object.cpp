// mem_object.cpp - the object (tabular) structure of the results memory: a path of two folders
// ending in the 1000 object folders "000" to "999", and the object-state file that keeps the
// status of every object so that the list shows without reading 1000 folders.
//
// mem_objects is the one copy in RAM; it is read once when the object tree is first built and
// written whole after every change.
#include <cstring>
#include "fs/vfs.h"
#include "storage/records/mem_tree.h"
#include "storage/records/rec_image.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

object_state mem_objects;
const char *const MEM_OBJECT_STATE_PATH = "/mem1/.objectState";

const gui_image *mem_icon_of_status(uint8_t status) {
    return status == OBJECT_PASS ? &mem_icon_pass
           : status == OBJECT_FAIL ? &mem_icon_fail
                                   : &mem_icon_empty;
}

int mem_object_state_write() {
    int fd = open(MEM_OBJECT_STATE_PATH, (int)(OPEN_WRITE | OPEN_CREATE), 0);
    if (fd < 0)
        return -1;
    int n = write(fd, &mem_objects, sizeof mem_objects);
    close(fd);
    return n == (int)sizeof mem_objects ? 0 : -1;
}

// The state file into mem_objects; a file that does not open is written cleared. A short
// file leaves the bytes it lacks cleared.
static void mem_object_state_read() {
    memset(&mem_objects, 0, sizeof mem_objects);
    int fd = open(MEM_OBJECT_STATE_PATH, (int)OPEN_READ, 0);
    if (fd < 0) {
        mem_object_state_write();
        return;
    }
    read(fd, &mem_objects, sizeof mem_objects);
    close(fd);
    if (mem_objects.current >= MEM_OBJECTS)
        mem_objects.current = 0;
}

int mem_object_create(mem_node *top, const char (*names)[MEM_NAME_MAX], int create) {
    if (!top || !names)
        return -1;
    if (create) {
        memset(&mem_objects, 0, sizeof mem_objects);
        mem_object_state_write();
        rec_image_dirty = 1;
    } else {
        mem_object_state_read();
    }
    char path[MEM_PATH_SIZE + 8];
    strncpy(path, top->name, MEM_NAME_MAX);
    path[MEM_NAME_MAX] = '\0';
    mem_node *parent = top;
    for (int i = 1; i < MEM_LEVELS && names[i][0]; i++) {
        size_t len = strlen(path);
        snprintf(path + len, sizeof path - len, "/%.20s", names[i]);
        if (create && mkdir(path, 0) < 0)
            return -1;
        char name[MEM_NAME_MAX + 1] = {};
        memcpy(name, names[i], MEM_NAME_MAX);
        mem_node *n = mem_node_new(name);
        if (!n)
            return -1;
        mem_append_child(n, parent);
        parent = n;
    }
    mem_node *object = parent;  // object 0
    object->icon = mem_icon_of_status(mem_objects.status[0]);
    char *slash = strrchr(path, '/');
    size_t base = slash ? (size_t)(slash - path) : strlen(path);
    for (int n = 1; n < MEM_OBJECTS && object->parent; n++) {
        path[base] = '\0';
        mem_append_object_number(path, n);
        if (create && mkdir(path, 0) < 0)
            return -1;
        mem_node *o = mem_node_new(path + base + 1);
        if (!o)
            return -1;
        mem_append_child(o, object->parent);
        o->icon = mem_icon_of_status(mem_objects.status[n]);
    }
    return 0;
}

}  // namespace korvex
