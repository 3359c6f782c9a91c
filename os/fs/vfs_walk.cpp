// vfs_walk.cpp - splitting paths and walking them into open-file entries.
//
// A walk takes one entry per component and releases the one before, so it never holds more
// than two. Crossing into a mounted volume needs no step of its own: the mount point's
// directory entry holds the mounted root's global inode number, and the new entry binds to the
// mount whose range holds that number. At a mount root the walk itself answers "." and ".."
// (the mounted volume's own ".." names itself); elsewhere the file system's lookup does.
//
// At a mount root ".." is the ".." of the directory the volume covers, whichever way the walk
// came in (from inside the volume too), so "/usr/etc/../.." is "/" with a volume on /usr.
//
// The one path buffer is shared by every walk (callers hold the kernel_lock); a name handed
// back points into it and stays valid until the next walk.
//
// Paths longer than 64 characters and a last name of more than 31 characters for the parent
// walk are refused with 37 rather than copied. A node that is not a directory in the middle of
// a path fails the walk with 56 and gives back no entry, so no caller can create a name below
// a file.
#include <cstring>
#include "fs/vfs.h"
#include "fs/vfs_internal.h"
#include "kernel/errors.h"
#include "kernel/process.h"
#include "ulib/strnlen.h"

namespace korvex {

static char s_path[PATH_MAX_CHARS + 1];
static char *s_cursor;       // next character to split; null when the path is done
static bool s_missing_last;  // the name the last walk missed was its last component

char *vfs_path_token(const char *path) {
    if (path) {
        s_cursor = nullptr;
        size_t n = strnlen(path, PATH_MAX_CHARS + 1);
        if (n > (size_t)PATH_MAX_CHARS)
            return nullptr;
        memcpy(s_path, path, n);
        s_path[n] = 0;
        s_cursor = s_path;
    }
    if (!s_cursor)
        return nullptr;
    while (*s_cursor == '/')
        s_cursor++;
    if (!*s_cursor) {
        s_cursor = nullptr;
        return nullptr;
    }
    char *start = s_cursor;
    while (*s_cursor && *s_cursor != '/')
        s_cursor++;
    if (*s_cursor)
        *s_cursor++ = 0;
    return start;
}

bool vfs_walk_name_is_last() { return s_missing_last; }

// Checks a path for the walks: 0, or -1 with 28 (empty) or 37 (too long) recorded.
static int path_check(const char *path) {
    if (!path || !*path) {
        kernel_error_record(ERR_INVAL);
        return -1;
    }
    if (strnlen(path, PATH_MAX_CHARS + 1) > (size_t)PATH_MAX_CHARS) {
        kernel_error_record(ERR_NAMETOOLONG);
        return -1;
    }
    return 0;
}

static bool is_mount_root(const open_file &e) { return e.mount && e.inode == e.mount->first; }

static int32_t walk_lookup(int16_t d, const char *name, int depth = 0);

// ".." at a mount root: the ".." of the directory the volume is mounted on (itself perhaps
// the root of an earlier volume), whichever way the walk came in; the entry's parent when
// that directory cannot be looked at.
static int32_t mount_root_parent(const open_file &e, int depth) {
    uint32_t covered = e.mount->old_inode;
    if (covered != INODE_NONE && depth < MOUNT_MAX) {
        int16_t c = vfs_entry_alloc(covered, -1);
        if (c >= 0) {
            int32_t r = open_file_table[c].fs ? walk_lookup(c, "..", depth + 1) : -1;
            vfs_entry_release(c);
            if (r >= 0)
                return r;
        }
    }
    return (int32_t)e.parent_inode;
}

// The global inode of `name` in directory entry d, or -1.
static int32_t walk_lookup(int16_t d, const char *name, int depth) {
    const open_file &e = open_file_table[d];
    if (is_mount_root(e)) {
        if (strcmp(name, ".") == 0)
            return (int32_t)e.inode;
        if (strcmp(name, "..") == 0)
            return mount_root_parent(e, depth);
    }
    return e.fs->lookup(d, name);
}

// The start of a walk: the current directory for a relative path of a process, else "/".
static uint32_t walk_start(const char *path) {
    int16_t pid = vfs_current_pid();
    if (path[0] == '/' || pid == 0)
        return 0;
    kernel_process *p = kernel_process_get(pid);
    return p ? p->cwd : 0;
}

int vfs_walk(const char *path, int16_t *out, char **name) {
    *out = -1;
    s_missing_last = false;
    if (name)
        *name = nullptr;
    if (path_check(path) < 0)
        return -1;
    int16_t cur = vfs_entry_alloc(walk_start(path), -1);
    if (cur < 0)
        return -1;
    char *comp = vfs_path_token(path);
    while (comp) {
        if (!open_file_table[cur].fs) {  // no file system mounted there
            vfs_entry_release(cur);
            kernel_error_record(ERR_NOENT);
            return -1;
        }
        int32_t found = walk_lookup(cur, comp);
        if (name)
            *name = comp;
        if (found < 0) {
            *out = cur;
            s_missing_last = vfs_path_token(nullptr) == nullptr;
            return -1;
        }
        bool dot = strcmp(comp, ".") == 0 && is_mount_root(open_file_table[cur]);
        uint32_t keep_parent = open_file_table[cur].parent_inode;
        comp = vfs_path_token(nullptr);
        int16_t next = vfs_entry_alloc((uint32_t)found, cur);
        vfs_entry_release(cur);
        if (next < 0)
            return -1;
        cur = next;
        if (dot)  // "." at a mount root keeps the way out of the volume
            open_file_table[cur].parent_inode = keep_parent;
        vfs_load(cur);
        bool dir = (open_file_table[cur].kind & NODE_DIR) != 0;
        vfs_store(cur);
        if (!dir && comp) {
            vfs_entry_release(cur);
            kernel_error_record(ERR_NOTDIR);
            return -1;
        }
        if (!dir)
            break;
    }
    *out = cur;
    return 0;
}

// Copies a component into a name buffer of WALK_NAME_MAX + 1 characters: 0, or -1 with 37.
static int name_copy(char *name, const char *comp) {
    size_t n = strlen(comp);
    if (n > (size_t)WALK_NAME_MAX) {
        kernel_error_record(ERR_NAMETOOLONG);
        return -1;
    }
    memcpy(name, comp, n + 1);
    return 0;
}

int vfs_walk_root(const char *path, int16_t *out, char *name) {
    *out = -1;
    name[0] = 0;
    if (path_check(path) < 0)
        return -1;
    int16_t cur = vfs_entry_alloc(0, -1);
    if (cur < 0)
        return -1;
    for (char *comp = vfs_path_token(path); comp;) {
        int32_t found = open_file_table[cur].fs->lookup(cur, comp);
        if (name_copy(name, comp) < 0 || found < 0) {
            *out = cur;
            return -1;
        }
        comp = vfs_path_token(nullptr);
        if (!comp)
            break;
        int16_t next = vfs_entry_alloc((uint32_t)found, cur);
        vfs_entry_release(cur);
        if (next < 0)
            return -1;
        cur = next;
        vfs_load(cur);
        if (!(open_file_table[cur].kind & NODE_DIR)) {
            vfs_store(cur);
            *out = cur;
            kernel_error_record(ERR_NOTDIR);
            return -1;
        }
        vfs_store(cur);
    }
    vfs_load(cur);
    *out = cur;
    return 0;
}

const char *vfs_last_component(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace korvex
