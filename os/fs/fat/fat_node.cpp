// fat_node.cpp - FAT nodes in open-file entries: loading, storing, directory positions and
// the fields of new entries.
//
// Each open-file entry has one fat_node record beside it. A load fills it from the entry its
// inode number names and marks it with that number and the volume's generation; the data
// operations trust only a record so marked, so an entry whose load failed, or that was loaded
// from a volume since unmounted or formatted, never writes anywhere.
//
// A directory's position is a byte offset in 32-byte steps over its slots: from root slot 0
// for the root, along the chain from the first slot of its first cluster for a subdirectory.
#include <cstring>
#include "fs/fat/fat.h"
#include "kernel/errors.h"

namespace korvex {

fat_node fat_nodes[OPEN_FILE_MAX];

fat_node *fat_node_of(int16_t e) {
    const open_file *f = vfs_entry(e);
    if (!f || !fat_volume_of(e))
        return nullptr;
    fat_node &n = fat_nodes[e];
    return n.inode == f->inode && n.inode != INODE_NONE && n.generation == fat_generation() ? &n
                                                                                             : nullptr;
}

static int load_fail(open_file &f) {
    f.kind = 0;
    f.size = 0;
    return -1;
}

int fat_load_node(int16_t e, bool long_names) {
    open_file *f = vfs_entry(e);
    if (!f)
        return -1;
    fat_node &n = fat_nodes[e];
    n.inode = INODE_NONE;
    const fat_volume *v = fat_volume_of(e);
    if (!v)
        return load_fail(*f);
    f->position = 0;
    uint32_t local = fat_local(e);
    if (local == 0) {
        n = fat_node{v->root_offset, 0, FAT_ATTR_LABEL, 0, f->inode, fat_generation()};
        f->kind = NODE_DIR;
        f->size = 0;
        f->mtime = 0;
        return 0;
    }
    uint32_t off = fat_number_slot(v, local);
    fat_cursor c;
    fat_found found;
    if (!off || fat_cursor_at(v, off, &c) < 0 || fat_dir_entry(v, &c, long_names, &found) != 1 ||
        found.first_slot != off)
        return load_fail(*f);
    const fat16_dirent &d = found.entry;
    bool dir = (d.attr & FAT_ATTR_DIR) != 0;
    n = fat_node{off, d.cluster, d.attr, found.entry_offset, f->inode, fat_generation()};
    f->kind = dir ? NODE_DIR : NODE_FILE;
    f->size = dir ? 0 : d.size;
    f->mtime = fat_time_to_unix(d.wdate, d.wtime);
    return 0;
}

int fat_store_inode(int16_t e) {
    open_file *f = vfs_entry(e);
    if (!f)
        return -1;
    const fat_node *n = fat_node_of(e);
    int r = 0;
    if (n && n->entry_offset && (f->state & ENTRY_MODIFIED)) {
        uint8_t date[2];
        uint16_t today;
        fat_now(&today, nullptr);
        fat_put16(date, today);
        r = fat_dev_write(fat_volume_of(e)->device, n->entry_offset + offsetof(fat16_dirent, adate),
                          date, 2);
    }
    f->position = f->kind = f->size = 0;
    return r;
}

int32_t fat_telldir(int16_t dir) {
    const open_file *f = vfs_entry(dir);
    return f ? (int32_t)(f->position / FAT_SLOT) : -1;
}

int32_t fat_seekdir(int16_t dir, int32_t slot) {
    const fat_node *n = fat_node_of(dir);
    const fat_volume *v = fat_volume_of(dir);
    if (!n || slot < 0 || !(open_file_table[dir].kind & NODE_DIR) || (n->entry_offset && !n->first_cluster))
        return -1;  // a subdirectory without a cluster (damaged) is not the root
    fat_cursor c;
    uint8_t first;
    uint32_t pos = (uint32_t)slot * FAT_SLOT;
    if (fat_cursor_seek(v, n->first_cluster, pos, &c) < 0 ||
        fat_dev_read(v->device, fat_cursor_offset(v, &c), &first, 1) < 0 || first == FAT_SLOT_END)
        return -1;
    open_file_table[dir].position = pos;
    return 0;
}

int fat_write_dot_entries(const fat_volume *v, uint32_t cluster, uint32_t parent_cluster) {
    fat16_dirent dots[2]{};
    memset(dots[0].name, ' ', 11);
    memset(dots[1].name, ' ', 11);
    dots[0].name[0] = dots[1].name[0] = dots[1].name[1] = '.';
    dots[0].attr = dots[1].attr = FAT_ATTR_DIR;
    dots[0].cluster = (uint16_t)cluster;
    dots[1].cluster = (uint16_t)parent_cluster;
    uint32_t at = fat_cluster_offset(v, cluster);
    return at ? fat_dev_write(v->device, at, dots, sizeof dots) : -1;
}

int32_t fat_init_dirent(fat_volume *v, fat16_dirent *d, uint32_t kind, uint32_t parent_cluster) {
    uint16_t date, time;
    fat_now(&date, &time);
    d->attr = kind == NODE_DIR ? FAT_ATTR_DIR : FAT_ATTR_FILE;
    d->case_bits = 0;
    d->ctime_tenths = 0;
    d->ctime = d->wtime = time;
    d->cdate = d->adate = d->wdate = date;
    d->cluster_high = 0;
    d->cluster = 0;
    d->size = 0;
    if (kind != NODE_DIR)
        return 0;
    uint32_t c = fat_alloc_cluster(v);
    if (!c) {
        kernel_error_record(ERR_NOSPC);
        return -1;
    }
    // the directory's cluster is ready before any entry names it
    if (fat_clear_cluster(v, c) < 0 || fat_write_dot_entries(v, c, parent_cluster) < 0) {
        fat_free_cluster(v, c);
        return -1;
    }
    d->cluster = (uint16_t)c;
    return (int32_t)c;
}

}  // namespace korvex
