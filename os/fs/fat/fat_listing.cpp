// fat_listing.cpp - what msdos and vfat share of directories by name: listing, looking up,
// finding an entry, removing a node.
//
// The two types see one directory differently: msdos sees short entries only (long-name slots
// and labels are passed), under their stored 8.3 bytes; vfat sees whole long-name runs and
// entries with a short name only, the latter under their 8.3 name with the case bits of byte 12
// honoured. A name is listed so that it opens again: a long name of 32 characters or more, or
// one a listing cannot show, is listed by its 8.3 alias, which lookups find as well.
//
// "." is the directory itself and ".." its parent: for either type every name beginning with
// ".." gives the parent and any other beginning with '.' the directory.
#include <cstring>
#include "fs/fat/fat.h"
#include "kernel/errors.h"

namespace korvex {

// The name an entry is listed by into out (32 bytes with its terminator).
static void listed_name(const fat_found &f, bool long_names, char *out) {
    if (long_names && f.long_usable && f.long_len <= FAT_LISTED_MAX) {
        memcpy(out, f.long_name, (size_t)f.long_len + 1);
        return;
    }
    msdos_print_name(f.entry.name, long_names ? f.entry.case_bits : 0, out);
}

// The local number of a dot entry, or of any other entry.
static uint32_t entry_number(const fat_volume *v, bool long_names, uint32_t dir_local,
                             uint32_t dir_cluster, const fat_found &f) {
    if (fat_is_dot(f.entry.name))
        return dir_local;
    if (fat_is_dotdot(f.entry.name))
        return fat_parent_number(v, long_names, dir_cluster);
    return fat_slot_number(v, f.first_slot);
}

int fat_readdir_as(int16_t dir, vfs_dirent *d, bool long_names) {
    const fat_volume *v = fat_volume_of(dir);
    uint32_t cluster, local = fat_local(dir);
    if (!v || fat_dir_cluster(v, long_names, local, &cluster) < 0)
        return -1;
    open_file &e = open_file_table[dir];
    fat_cursor c;
    if (fat_cursor_seek(v, cluster, e.position, &c) < 0)
        return -1;
    fat_found f;
    for (int r = 0; r != 1;) {
        if ((r = fat_dir_entry(v, &c, long_names, &f)) < 0)
            return -1;
        e.position += (uint32_t)f.slots * FAT_SLOT;
    }
    memset(d->name, 0, sizeof d->name);
    if (fat_is_dot(f.entry.name) || fat_is_dotdot(f.entry.name))
        memcpy(d->name, f.entry.name, fat_is_dot(f.entry.name) ? 1 : 2);
    else
        listed_name(f, long_names, d->name);
    d->inode = e.mount->first + entry_number(v, long_names, local, cluster, f);
    return 0;
}

// Whether entry f is named `name`: msdos by its 11 bytes (short11), vfat by its long name or
// by its 8.3 name as listed.
static bool name_matches(const fat_found &f, const char *name, bool long_names,
                         const uint8_t *short11) {
    if (!long_names)
        return memcmp(f.entry.name, short11, 11) == 0;
    if (f.long_usable && strcmp(f.long_name, name) == 0)
        return true;
    char shown[13];
    msdos_print_name(f.entry.name, f.entry.case_bits, shown);
    return strcmp(shown, name) == 0;
}

int fat_find_name(const fat_volume *v, uint32_t dir_cluster, const char *name, bool long_names,
                  fat_found *out, fat_cursor *at) {
    uint8_t short11[11];
    if (!long_names && msdos_make_name(name, short11) < 0)
        return 0;
    fat_cursor c;
    if (fat_cursor_dir(v, dir_cluster, &c) < 0)
        return -1;
    for (;;) {
        fat_cursor here = c;
        int r = fat_dir_entry(v, &c, long_names, out);
        if (r < 0)
            return 0;
        if (r == 1 && !fat_is_dot(out->entry.name) && !fat_is_dotdot(out->entry.name) &&
            name_matches(*out, name, long_names, short11)) {
            if (at)
                *at = here;
            return 1;
        }
    }
}

int32_t fat_lookup_as(int16_t dir, const char *name, bool long_names) {
    const fat_volume *v = fat_volume_of(dir);
    uint32_t cluster, local = fat_local(dir);
    if (!v || !name || !*name || fat_dir_cluster(v, long_names, local, &cluster) < 0)
        return -1;
    uint32_t first = open_file_table[dir].mount->first;
    if (name[0] == '.')
        return (int32_t)(first + (name[1] == '.' ? (cluster ? fat_parent_number(v, long_names, cluster) : 0) : local));
    fat_found f;
    if (fat_find_name(v, cluster, name, long_names, &f, nullptr) != 1)
        return -1;
    return (int32_t)(first + fat_slot_number(v, f.first_slot));
}

int fat_remove_node(int16_t node) {
    fat_volume *v = fat_volume_of(node);
    const fat_node *n = fat_node_of(node);
    if (!v || !n || !n->entry_offset)
        return -1;
    if ((n->attr & FAT_ATTR_DIR) && n->first_cluster && fat_dir_is_empty(v, n->first_cluster) < 0) {
        kernel_error_record(ERR_NOTEMPTY);
        return -1;
    }
    // the short entry goes first: cut off here, the long-name slots are left-overs a PC's
    // check drops, and the clusters ones it gives back
    fat_cursor c;
    const uint8_t mark = FAT_SLOT_DELETED;
    if (fat_cursor_at(v, n->first_slot, &c) < 0 ||
        fat_dev_write(v->device, n->entry_offset, &mark, 1) < 0)
        return -1;
    int slots = fat_slots_between(v, c, n->entry_offset);
    if ((slots > 0 && fat_dir_delete_slots(v, c, slots) < 0) ||
        (n->first_cluster && fat_free_chain(v, n->first_cluster) < 0))
        return -1;
    return 0;
}

}  // namespace korvex
