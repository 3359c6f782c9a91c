// fat_data.cpp - the contents of FAT files: reading, writing, seeking and truncating.
//
// Byte p of a file lies in cluster p / cluster size of its chain. One call moves at most one
// cluster's worth of bytes, in at most two pieces (the rest of one cluster, the start of the
// next); callers loop. A write takes clusters lowest-first as it reaches the end of the chain.
//
// Order on the device, so that a cut-off write leaves at worst clusters that a PC's check
// gives back, never an entry that names what is not there: a new cluster is marked in the FAT
// before an entry or a link names it; data is written before the size that covers it; a
// truncation writes the entry's new size and first cluster before the clusters it drops are
// freed.
//
// A write that fills the volume keeps what it wrote: it returns the bytes written with error
// 51 recorded, or -1 with 51 when it could write nothing. A seek on a directory only sets the
// position; a seek past the end of a file writes zeros up to the target.
#include <cstring>
#include "fs/fat/fat.h"
#include "kernel/errors.h"

namespace korvex {

static int entry_put16(const fat_volume *v, const fat_node *n, size_t field, uint32_t value) {
    uint8_t b[2];
    fat_put16(b, value);
    return fat_dev_write(v->device, n->entry_offset + (uint32_t)field, b, 2);
}

static int entry_put_size(const fat_volume *v, const fat_node *n, uint32_t size) {
    uint8_t b[4];
    fat_put32(b, size);
    return fat_dev_write(v->device, n->entry_offset + offsetof(fat16_dirent, size), b, 4);
}

// The write time and date now (stamp_access: the access date and high cluster word too).
static int entry_stamp(const fat_volume *v, const fat_node *n, bool stamp_access) {
    uint16_t date, time;
    fat_now(&date, &time);
    uint8_t b[8];
    fat_put16(b, date);
    fat_put16(b + 2, 0);
    fat_put16(b + 4, time);
    fat_put16(b + 6, date);
    if (stamp_access)
        return fat_dev_write(v->device, n->entry_offset + offsetof(fat16_dirent, adate), b, 8);
    return fat_dev_write(v->device, n->entry_offset + offsetof(fat16_dirent, wtime), b + 4, 4);
}

// A new cluster linked after `last`: the cluster, or 0 (51 recorded when none is free).
static uint32_t chain_extend(fat_volume *v, uint32_t last) {
    uint32_t c = fat_alloc_cluster(v);
    if (!c) {
        kernel_error_record(ERR_NOSPC);
        return 0;
    }
    if (fat_link_cluster(v, last, c) < 0) {
        fat_free_cluster(v, c);
        return 0;
    }
    return c;
}

// The node of a file entry that may be read or written, with its volume; null otherwise.
static fat_node *file_node(int16_t e, fat_volume **v) {
    fat_node *n = fat_node_of(e);
    *v = fat_volume_of(e);
    return n && n->entry_offset && (open_file_table[e].kind & NODE_FILE) ? n : nullptr;
}

int32_t fat_read(int16_t e, void *buf, uint32_t count) {
    fat_volume *v;
    fat_node *n = file_node(e, &v);
    if (!n)
        return fat_node_of(e) && (open_file_table[e].kind & NODE_DIR) ? 0 : -1;
    open_file &f = open_file_table[e];
    if (f.position >= f.size || count == 0)
        return 0;
    if (count > f.size - f.position)
        count = f.size - f.position;
    if (count > v->cluster_size)
        count = v->cluster_size;
    uint32_t cluster, off;
    if (fat_locate(v, n->first_cluster, f.position, &cluster, &off, nullptr) < 0 || cluster == FAT_END)
        return -1;
    uint8_t *out = (uint8_t *)buf;
    uint32_t first = count < v->cluster_size - off ? count : v->cluster_size - off;
    if (fat_dev_read(v->device, fat_cluster_offset(v, cluster) + off, out, first) < 0)
        return -1;
    if (count > first) {
        uint32_t next = fat_next_cluster(v, cluster);
        if (next == 0 || next == FAT_END ||
            fat_dev_read(v->device, fat_cluster_offset(v, next), out + first, count - first) < 0)
            count = first;
    }
    uint16_t today;
    fat_now(&today, nullptr);
    if (entry_put16(v, n, offsetof(fat16_dirent, adate), today) < 0)
        return -1;
    f.position += count;
    return (int32_t)count;
}

// The cluster where a write at the entry's position starts, the chain extended by one
// cluster when the position is its end; 0 when there is none.
static uint32_t write_cluster(fat_volume *v, fat_node *n, uint32_t pos, uint32_t *off) {
    *off = 0;
    if (n->first_cluster == 0) {
        if (pos != 0)
            return 0;
        uint32_t c = fat_alloc_cluster(v);
        if (!c) {
            kernel_error_record(ERR_NOSPC);
            return 0;
        }
        if (entry_put16(v, n, offsetof(fat16_dirent, cluster), c) < 0) {
            fat_free_cluster(v, c);
            return 0;
        }
        n->first_cluster = c;
        return c;
    }
    uint32_t c, last;
    if (fat_locate(v, n->first_cluster, pos, &c, off, &last) < 0)
        return 0;
    return c == FAT_END ? chain_extend(v, last) : c;
}

int32_t fat_write(int16_t e, const void *buf, uint32_t count) {
    fat_volume *v;
    fat_node *n = file_node(e, &v);
    open_file &f = open_file_table[e];
    if (!n || f.position > f.size || count > UINT32_MAX - f.position)
        return -1;
    if (count == 0)
        return 0;
    if (count > v->cluster_size)
        count = v->cluster_size;
    uint32_t off, cluster = write_cluster(v, n, f.position, &off);
    if (!cluster)
        return -1;
    const uint8_t *in = (const uint8_t *)buf;
    uint32_t written = count < v->cluster_size - off ? count : v->cluster_size - off;
    if (fat_dev_write(v->device, fat_cluster_offset(v, cluster) + off, in, written) < 0)
        return -1;
    if (count > written) {
        uint32_t next = fat_next_cluster(v, cluster);
        if (next == FAT_END)
            next = chain_extend(v, cluster);
        if (next && next != FAT_END &&
            fat_dev_write(v->device, fat_cluster_offset(v, next), in + written, count - written) == 0)
            written = count;
    }
    uint32_t end = f.position + written;
    if (end > f.size && entry_put_size(v, n, end) < 0)
        return -1;
    if (entry_stamp(v, n, true) < 0)
        return -1;
    if (end > f.size)
        f.size = end;
    f.state |= ENTRY_MODIFIED;
    f.position = end;
    return (int32_t)written;
}

int32_t fat_seek(int16_t e, int32_t offset, int whence) {
    const fat_node *n = fat_node_of(e);
    open_file &f = open_file_table[e];
    if (!n)
        return -1;
    int64_t base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = f.position; break;
    case 2: base = f.size; break;
    default: return -1;
    }
    int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX)
        return -1;
    if (target <= (int64_t)f.size || (f.kind & NODE_DIR)) {  // a directory is never written
        f.position = (uint32_t)target;
        return (int32_t)target;
    }
    static const uint8_t zero[FAT_SECTOR] = {};
    f.position = f.size;
    while (f.position < (uint32_t)target) {
        uint32_t piece = (uint32_t)target - f.position;
        if (piece > FAT_SECTOR)
            piece = FAT_SECTOR;
        if (fat_write(e, zero, piece) != (int32_t)piece)
            return -1;
    }
    return (int32_t)target;
}

// Cuts the chain after the clusters that hold length bytes (length > 0): the kept chain ends
// there and what followed is freed. 0, or -1.
static int chain_cut(fat_volume *v, const fat_node *n, uint32_t length) {
    uint32_t keep = (length + v->cluster_size - 1) / v->cluster_size, c = n->first_cluster;
    for (uint32_t k = 1; k < keep; k++) {
        c = fat_next_cluster(v, c);
        if (c == 0 || c == FAT_END)
            return -1;
    }
    uint32_t rest = fat_next_cluster(v, c);
    if (rest == FAT_END)
        return 0;
    if (fat_end_chain(v, c) < 0)
        return -1;
    return rest ? fat_free_chain(v, rest) : 0;
}

int fat_truncate(int16_t e, uint32_t length) {
    fat_volume *v;
    fat_node *n = file_node(e, &v);
    open_file &f = open_file_table[e];
    if (!n || length == f.size)
        return -1;
    if (length > f.size) {
        uint32_t saved = f.position;
        int32_t r = length > INT32_MAX ? -1 : fat_seek(e, (int32_t)(length - f.size), 2);
        f.position = saved;
        if (r < 0)
            return -1;  // the size stays where the zeros stopped
    } else if (length == 0) {
        uint32_t old = n->first_cluster;
        if (entry_put_size(v, n, 0) < 0 || entry_put16(v, n, offsetof(fat16_dirent, cluster), 0) < 0)
            return -1;
        n->first_cluster = 0;
        f.size = 0;
        if (old && fat_free_chain(v, old) < 0)
            return -1;
    } else {
        if (entry_put_size(v, n, length) < 0)
            return -1;
        f.size = length;
        if (chain_cut(v, n, length) < 0)
            return -1;
    }
    if (entry_stamp(v, n, false) < 0)  // the zeros' writes stamped the access date already
        return -1;
    f.state |= ENTRY_MODIFIED;
    return 0;
}

}  // namespace korvex
