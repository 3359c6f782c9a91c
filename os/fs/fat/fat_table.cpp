// fat_table.cpp - device transfers of the FAT layer and the allocation table in RAM.
//
// Reading a chain never touches the device. Every change of an entry is written to FAT 1, then
// to FAT 2, then into the RAM copy; a failed write abandons the change before the RAM copy
// is touched. Only the data clusters (2 to clusters + 1) are ever handed out or followed: a
// link outside them reads as no next cluster, and a walk along a chain stops at a loop and
// after the volume's cluster count.
#include "drivers/device.h"
#include "fs/fat/fat.h"

namespace korvex {

// One transfer loop: seek to the offset (the device must say it got there), then move what is
// left until all of it has moved; a transfer that moves nothing or fails ends it.
static int dev_transfer(int16_t dev, uint32_t offset, uint8_t *buf, uint32_t count, bool read) {
    if (offset > (uint32_t)INT32_MAX || vfs_lseek(dev, (int32_t)offset, 0) != (int32_t)offset)
        return -1;
    while (count > 0) {
        int32_t n = read ? vfs_read(dev, buf, count) : vfs_write(dev, buf, count);
        if (n <= 0 || (uint32_t)n > count)
            return -1;
        buf += n;
        count -= (uint32_t)n;
    }
    return 0;
}

int fat_dev_read(int16_t dev, uint32_t offset, void *buf, uint32_t count) {
    return dev_transfer(dev, offset, (uint8_t *)buf, count, true);
}

int fat_dev_write(int16_t dev, uint32_t offset, const void *buf, uint32_t count) {
    return dev_transfer(dev, offset, (uint8_t *)const_cast<void *>(buf), count, false);  // only read
}

bool fat_cluster_valid(const fat_volume *v, uint32_t cluster) {
    return cluster >= 2 && cluster - 2 < v->clusters;
}

uint32_t fat_cluster_offset(const fat_volume *v, uint32_t cluster) {
    return fat_cluster_valid(v, cluster) ? v->data_offset + (cluster - 2) * v->cluster_size : 0;
}

uint32_t fat_next_cluster(const fat_volume *v, uint32_t cluster) {
    if (!fat_cluster_valid(v, cluster))
        return 0;
    uint32_t next = v->fat[cluster];
    if (next >= FAT_END_MIN)
        return FAT_END;
    return fat_cluster_valid(v, next) ? next : 0;
}

static int entry_set(fat_volume *v, uint32_t cluster, uint16_t value) {
    if (!fat_cluster_valid(v, cluster))
        return -1;
    uint8_t bytes[2];
    fat_put16(bytes, value);
    uint32_t at = v->fat_offset + 2 * cluster;
    if (fat_dev_write(v->device, at, bytes, 2) < 0 ||
        fat_dev_write(v->device, at + v->fat_size, bytes, 2) < 0)
        return -1;
    v->fat[cluster] = value;
    return 0;
}

int fat_free_cluster(fat_volume *v, uint32_t cluster) { return entry_set(v, cluster, 0); }
int fat_end_chain(fat_volume *v, uint32_t cluster) { return entry_set(v, cluster, FAT_END); }

int fat_link_cluster(fat_volume *v, uint32_t cluster, uint32_t next) {
    return fat_cluster_valid(v, next) ? entry_set(v, cluster, (uint16_t)next) : -1;
}

uint32_t fat_alloc_cluster(fat_volume *v) {
    for (uint32_t c = 2; c - 2 < v->clusters; c++)
        if (v->fat[c] == 0)
            return fat_end_chain(v, c) == 0 ? c : 0;
    return 0;
}

void fat_chain_start(fat_chain *w, uint32_t first) { *w = fat_chain{first, first, 1, 0, 0}; }

int fat_chain_next(const fat_volume *v, fat_chain *w) {
    uint32_t next = fat_next_cluster(v, w->cluster);
    if (next == FAT_END)
        return -1;
    if (next == 0 || w->steps >= v->clusters)
        return -2;
    if (w->lam == w->power) {
        w->saved = w->cluster;
        w->power *= 2;
        w->lam = 0;
    }
    w->cluster = next;
    w->lam++;
    w->steps++;
    return w->cluster == w->saved ? -2 : 0;
}

int fat_free_chain(fat_volume *v, uint32_t cluster) {
    for (uint32_t n = 0; fat_cluster_valid(v, cluster) && n < v->clusters; n++) {
        uint32_t next = fat_next_cluster(v, cluster);
        if (fat_free_cluster(v, cluster) < 0)
            return -1;
        cluster = next;  // an end mark or a link out of the data area ends the chain
    }
    return 0;
}

uint32_t fat_free_count(const fat_volume *v) {
    uint32_t n = 0;
    for (uint32_t c = 2; c - 2 < v->clusters; c++)
        n += v->fat[c] == 0;
    return n;
}

int fat_clear_cluster(const fat_volume *v, uint32_t cluster) {
    static const uint8_t zero[FAT_SECTOR] = {};
    uint32_t at = fat_cluster_offset(v, cluster);
    if (!at)
        return -1;
    for (uint32_t k = 0; k < v->sectors_per_cluster; k++)
        if (fat_dev_write(v->device, at + k * FAT_SECTOR, zero, FAT_SECTOR) < 0)
            return -1;
    return 0;
}

int fat_locate(const fat_volume *v, uint32_t first, uint32_t pos, uint32_t *cluster,
               uint32_t *offset, uint32_t *last) {
    if (!fat_cluster_valid(v, first))
        return -1;
    uint32_t steps = pos / v->cluster_size;
    fat_chain w;
    fat_chain_start(&w, first);
    for (uint32_t i = 0; i < steps; i++) {
        int r = fat_chain_next(v, &w);
        if (r == -1 && i + 1 == steps && pos % v->cluster_size == 0) {
            if (last)
                *last = w.cluster;
            *cluster = FAT_END;
            *offset = 0;
            return 0;
        }
        if (r < 0)
            return -1;
    }
    *cluster = w.cluster;
    *offset = pos % v->cluster_size;
    return 0;
}

}  // namespace korvex
