// mem_folders.cpp - folders and files of the results memory: making the default folder path,
// removing folders and record files, finding a folder's node by its path, the time stamp.
#include <cstring>
#include "fs/vfs.h"
#include "storage/records/mem_tree.h"
#include "storage/records/rec_image.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

uint8_t mem_sort_order;

// Path building starts from the root's name, cut to 20 characters: strncpy leaves it unterminated
// at 20, so the zero is put in by hand.
int mem_path_create(mem_node *root, const char (*names)[MEM_NAME_MAX]) {
    if (!root || !names)
        return -1;
    char path[MEM_PATH_SIZE];
    strncpy(path, root->name, MEM_NAME_MAX);
    path[MEM_NAME_MAX] = '\0';
    // names[0] belongs to the root and is skipped. At most three levels are made, stopping at the
    // first empty name.
    for (int i = 1; i < MEM_LEVELS && names[i][0]; i++) {
        size_t len = strlen(path);
        // %.20s caps each component, because a names entry that fills all 20 bytes holds no
        // terminating zero.
        snprintf(path + len, sizeof path - len, "/%.20s", names[i]);
        // mkdir also fails on a folder that exists, so that case returns -1 here. Folders already
        // made by this call stay on the volume.
        if (mkdir(path, 0) < 0)
            return -1;
        rec_image_dirty = 1;
    }
    // The root's own name is used as the folder path for loading its children.
    return mem_tree_expand(root, root->name);
}

int mem_remove_record_files(const char *folder, const mem_node *first) {
    if (!folder || !first)
        return -1;
    for (const mem_node *n = first; n; n = n->next) {
        char path[MEM_PATH_SIZE + 8];
        // The +8 leaves room for the slash and the seven name characters. For example, folder "F"
        // and node "-A001O2024" give "F/-A001O2".
        snprintf(path, sizeof path, "%s/%.7s", folder, n->name);
        // A file that cannot be removed is passed over, so the remaining files are still removed.
        remove(path);
    }
    rec_image_dirty = 1;
    return 0;
}

int mem_remove_dir(const char *path) {
    DIR *d = opendir(path);
    if (!d)
        return -1;
    vfs_dirent e;
    seekdir(d, 2);
    while (readdir(d, &e)) {
        if (strcmp(e.name, ".") == 0 || strcmp(e.name, "..") == 0)
            continue;
        char sub[MEM_PATH_SIZE + sizeof e.name];
        snprintf(sub, sizeof sub, "%s/%s", path, e.name);
        stat_record st;
        // A failed stat ends the listing. rmdir is still tried, and the result is 0.
        if (stat(sub, &st) < 0)
            break;
        // Subfolders are emptied depth-first before this folder's rmdir below.
        if (st.kind & NODE_DIR)
            mem_remove_dir(sub);
        else
            remove(sub);
        seekdir(d, 2);  // the folder changed: list it again from its first entry
    }
    closedir(d);
    rmdir(path);
    return 0;
}

mem_node *mem_find_folder(mem_node *first, const char *path) {
    if (!first || !path)
        return nullptr;
    // /mem1/A/B/C: the root, then three components.
    const char *p = path[0] == '/' ? path + 1 : path;
    // This skips the root component, leaving p at the slash before A, or null when the path has no
    // further slash.
    p = strchr(p, '/');
    // The root node is reached through the first node's parent.
    mem_node *parent = first->parent;
    // Levels 2, 3 and 4 take the components A, B and C in turn.
    for (int level = 2; level <= MEM_LEVELS; level++) {
        if (!p || !parent)
            return nullptr;
        p++;
        const char *end = strchr(p, '/');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        char name[MEM_NAME_MAX + 1] = {};
        memcpy(name, p, len < (size_t)MEM_NAME_MAX ? len : (size_t)MEM_NAME_MAX);
        mem_node *n = mem_find_child(name, parent);
        // At level 4 the node of C is returned as it is, and only A and B get uncollapsed.
        if (!n || level == MEM_LEVELS)
            return n;
        n->collapsed = 0;
        parent = n;
        p = end;
    }
    return nullptr;
}

int mem_touch_time(const char *path) {
    if (!path)
        return -1;
    int fd = open(path, (int)(OPEN_WRITE | OPEN_CREATE), 0);
    if (fd < 0)
        return -1;
    // The clock value is cut to a signed 32-bit count before it is written over the file's first
    // four bytes.
    int32_t now = (int32_t)time(nullptr);
    write(fd, &now, sizeof now);
    close(fd);
    rec_image_dirty = 1;
    return 0;
}

}  // namespace korvex
