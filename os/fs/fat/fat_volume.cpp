// fat_volume.cpp - FAT16 volumes as a whole: the geometry, formatting, mounting, the inode
// numbers of directory slots and the free space.
//
// The one volume record, boot-sector copy and RAM FAT belong to the mount that holds them: a
// second FAT mount is refused while one is mounted, and a format never touches them (vfs_mkfs
// refuses a device that holds any mounted volume). vfs_sync unmounts and mounts the volume
// again in place; that re-reads the boot sector and the FAT and keeps the open files' node
// records, which a mount in another slot or of another device makes stale (the generation).
//
// A format lays the volume out inside the device: its size is the smaller of the caller's and
// the size the device reports, its FAT covers every data cluster and the two reserved entries,
// and it is refused unless it holds 4085 to 65524 data clusters. Boot sector and root slot 0
// carry the same label.
#include <cstring>
#include "fs/fat/fat.h"
#include "kernel/errors.h"

namespace korvex {

namespace {

struct fat_state {
    fat_volume vol;
    uint8_t boot[FAT_BOOT_BYTES];
    const mount_entry *mount;       // the mount holding the volume, null when none
    const mount_entry *last_mount;  // the mount the last umount gave up, for a sync's mount
    int32_t last_device;            // and its device's table row
    uint32_t generation;
};

fat_state s_fat;
uint16_t s_table[FAT_RAM_ENTRIES];  // the RAM copy of the FAT

constexpr uint32_t ROOT_SECTORS = FAT_ROOT_ENTRIES * FAT_SLOT / FAT_SECTOR;

// The 62 bytes of the boot sector of a volume made with geometry g.
void boot_make(const fat_geometry &g, uint8_t *b) {
    memset(b, 0, FAT_BOOT_BYTES);
    const uint8_t jump[3] = {0xEB, 0x3C, 0x90};
    memcpy(b + FAT_BS_JUMP, jump, 3);
    memcpy(b + FAT_BS_OEM, "PJTSOVAK", 8);
    fat_put16(b + FAT_BS_BYTES_PER_SECTOR, FAT_SECTOR);
    b[FAT_BS_SECTORS_PER_CLUSTER] = uint8_t(g.sectors_per_cluster);
    fat_put16(b + FAT_BS_RESERVED, 1);
    b[FAT_BS_FATS] = 2;
    fat_put16(b + FAT_BS_ROOT_ENTRIES, FAT_ROOT_ENTRIES);
    fat_put16(b + FAT_BS_TOTAL16, g.sectors <= 0xFFFF ? g.sectors : 0);
    b[FAT_BS_MEDIA] = FAT_MEDIA;
    fat_put16(b + FAT_BS_FAT_SECTORS, g.fat_sectors);
    fat_put16(b + FAT_BS_TRACK_SECTORS, 63);
    fat_put16(b + FAT_BS_HEADS, 255);
    fat_put32(b + FAT_BS_TOTAL32, g.sectors > 0xFFFF ? g.sectors : 0);
    b[FAT_BS_SIGNATURE] = 0x29;
    memcpy(b + FAT_BS_SERIAL, "0000", 4);
    memcpy(b + FAT_BS_LABEL, FAT_LABEL, 11);
    memcpy(b + FAT_BS_TYPE, "FAT16   ", 8);
}

// The type text must begin "FAT", and a '1' after it must be followed by '6' (not FAT12).
bool type_text_ok(const uint8_t *b) {
    const uint8_t *t = b + FAT_BS_TYPE;
    return memcmp(t, "FAT", 3) == 0 && (t[3] != '1' || t[4] == '6');
}

// Writes the empty volume of geometry g: zeroed boot sector, FATs and root, then the boot
// sector, the reserved FAT entries and the label. 0, or -1 at the first failed write.
int format_write(int16_t dev, const fat_geometry &g) {
    static const uint8_t zero[FAT_SECTOR] = {};
    uint32_t data = (1 + 2 * g.fat_sectors + ROOT_SECTORS) * FAT_SECTOR;
    for (uint32_t off = 0; off < data; off += FAT_SECTOR)
        if (fat_dev_write(dev, off, zero, FAT_SECTOR) < 0)
            return -1;
    uint8_t boot[FAT_BOOT_BYTES];
    boot_make(g, boot);
    const uint8_t head[4] = {FAT_MEDIA, 0xFF, 0xFF, 0xFF};
    uint32_t fat2 = FAT_SECTOR + g.fat_sectors * FAT_SECTOR;
    fat16_dirent label{};
    memcpy(label.name, FAT_LABEL, 11);
    label.attr = FAT_ATTR_LABEL;
    if (fat_dev_write(dev, 0, boot, FAT_BOOT_BYTES) < 0 ||
        fat_dev_write(dev, FAT_SECTOR, head, 4) < 0 || fat_dev_write(dev, fat2, head, 4) < 0 ||
        fat_dev_write(dev, fat2 + g.fat_sectors * FAT_SECTOR, &label, sizeof label) < 0)
        return -1;
    return 0;
}

// The table row of a device entry, -1 for none.
int32_t device_row(int16_t e) {
    const open_file *f = vfs_entry(e);
    return f ? f->device : -1;
}

}  // namespace

int fat_geometry_for(uint32_t device_size, fat_geometry *g) {
    uint32_t s = device_size / FAT_SECTOR;
    uint32_t spc = 1;
    while (s / spc > 65525) {
        spc *= 2;
        if (spc > 128)
            return -1;
    }
    if (s <= 1 + ROOT_SECTORS)
        return -1;
    // the least FAT that covers the data clusters it leaves and the two reserved entries
    uint32_t per = 256 * spc + 2;
    uint32_t f = (s - 1 - ROOT_SECTORS + 2 * spc + per - 1) / per;
    if (s <= 1 + ROOT_SECTORS + 2 * f)
        return -1;
    uint32_t clusters = (s - 1 - ROOT_SECTORS - 2 * f) / spc;
    if (clusters < FAT_CLUSTERS_MIN || clusters > FAT_CLUSTERS_MAX || f * 256 < clusters + 2)
        return -1;
    *g = fat_geometry{s, spc, f, clusters};
    return 0;
}

int32_t fat_read_geometry(fat_volume *v, uint8_t *b, int16_t dev, uint32_t device_size) {
    if (fat_dev_read(dev, 0, b, FAT_BOOT_BYTES) < 0)
        return -1;
    uint32_t bps = fat_get16(b + FAT_BS_BYTES_PER_SECTOR), spc = b[FAT_BS_SECTORS_PER_CLUSTER];
    uint32_t reserved = fat_get16(b + FAT_BS_RESERVED), roots = fat_get16(b + FAT_BS_ROOT_ENTRIES);
    uint32_t fs = fat_get16(b + FAT_BS_FAT_SECTORS);
    uint32_t total = fat_get16(b + FAT_BS_TOTAL16);
    if (total == 0)
        total = fat_get32(b + FAT_BS_TOTAL32);
    if (bps != FAT_SECTOR || spc == 0 || spc > 128 || (spc & (spc - 1)) || reserved == 0 ||
        b[FAT_BS_FATS] != 2 || roots == 0 || fs == 0 || !type_text_ok(b) ||
        total > UINT32_MAX / FAT_SECTOR)
        return -1;
    uint32_t root_sectors = (roots * FAT_SLOT + FAT_SECTOR - 1) / FAT_SECTOR;
    uint32_t meta = reserved + 2 * fs + root_sectors;
    if (meta >= total)
        return -1;
    uint32_t clusters = (total - meta) / spc;
    if (clusters < FAT_CLUSTERS_MIN || clusters > FAT_CLUSTERS_MAX || fs * 256 < clusters + 2)
        return -1;
    if (device_size && total * FAT_SECTOR > device_size)
        return -1;  // the volume would reach past the device's end
    v->sectors_per_cluster = uint8_t(spc);
    v->volume_size = total * FAT_SECTOR;
    v->reserved_size = reserved * FAT_SECTOR;
    v->fat_offset = v->reserved_size;
    v->fat_size = fs * FAT_SECTOR;
    v->root_offset = v->fat_offset + 2 * v->fat_size;
    v->root_entries = roots;
    v->root_size = roots * FAT_SLOT;
    v->data_offset = v->root_offset + root_sectors * FAT_SECTOR;
    v->data_size = v->volume_size - v->data_offset;
    v->cluster_size = spc * FAT_SECTOR;
    v->clusters = clusters;
    v->device = dev;
    return (int32_t)clusters;
}

fat_volume *fat_volume_of(int16_t e) {
    const open_file *f = vfs_entry(e);
    return f && s_fat.mount && f->mount == s_fat.mount ? &s_fat.vol : nullptr;
}

const mount_entry *fat_mount_entry() { return s_fat.mount; }
uint32_t fat_generation() { return s_fat.generation; }

// At start-up no FAT volume is mounted.
int fat_init() {
    uint32_t generation = s_fat.generation + 1;
    s_fat = fat_state{};
    s_fat.generation = generation;
    return 0;
}
int fat_check(mount_entry *) { return 0; }

int fat_mkfs(int16_t dev, const mkfs_params *p) {
    if (!p || !vfs_entry(dev))
        return -1;
    uint32_t size = p->device_size, real = vfs_device_size(dev);
    if (real && real < size)
        size = real;
    fat_geometry g;
    if (fat_geometry_for(size, &g) < 0) {
        kernel_error_record(ERR_INVAL);
        return -1;
    }
    s_fat.last_mount = nullptr;  // the next mount's nodes are new ones, even after a sync
    if (format_write(dev, g) < 0) {
        kernel_error_record(ERR_IO);
        return -1;
    }
    return 0;
}

int fat_mount(mount_entry *m) {
    if (!m || m->device < 0 || s_fat.mount)
        return -1;  // one FAT volume at a time
    fat_volume v{};
    int16_t dev = m->device;
    if (fat_read_geometry(&v, s_fat.boot, dev, vfs_device_size(dev)) < 0)
        return -1;
    uint32_t sectors = v.fat_size / FAT_SECTOR;
    if (sectors > FAT_RAM_SECTORS)
        sectors = FAT_RAM_SECTORS;  // entries past the data clusters are never used
    memset(s_table, 0, sizeof s_table);
    for (uint32_t k = 0; k < sectors; k++)
        if (fat_dev_read(dev, v.fat_offset + k * FAT_SECTOR, (uint8_t *)s_table + k * FAT_SECTOR,
                         FAT_SECTOR) < 0)
            return -1;
    v.fat = s_table;
    if (m != s_fat.last_mount || device_row(dev) != s_fat.last_device)
        s_fat.generation++;
    s_fat.vol = v;
    s_fat.mount = m;
    m->count = fat_inode_count(&v);
    return 0;
}

int fat_umount(mount_entry *m) {
    if (m && m == s_fat.mount) {
        s_fat.last_mount = m;
        s_fat.last_device = device_row(m->device);
        s_fat.mount = nullptr;
    }
    return 0;
}

// A mount point on a FAT directory does not redirect lookups: nothing is rewritten.
int fat_replace_inode(int16_t, uint32_t, uint32_t) { return 0; }

// A device node made on a FAT volume is an empty file: the number is not kept.
int fat_set_device(int16_t, uint32_t, int32_t) { return 0; }

int fat_statvfs(mount_entry *m, statvfs_record *r, uint32_t name_max) {
    if (!m || m != s_fat.mount || !r)
        return -1;
    const fat_volume &v = s_fat.vol;
    *r = statvfs_record{};
    r->block_size = v.cluster_size;
    r->blocks = v.clusters;
    r->free_blocks = fat_free_count(&v);
    r->name_max = name_max;
    return 0;
}

// ---------------------------------------------------------------- inode numbers
static uint32_t data_slots(const fat_volume *v) { return v->clusters * (v->cluster_size / FAT_SLOT); }

uint32_t fat_inode_count(const fat_volume *v) { return v->root_entries + data_slots(v) + 1; }

uint32_t fat_slot_number(const fat_volume *v, uint32_t off) {
    if (off >= v->root_offset && off < v->root_offset + v->root_size) {
        uint32_t k = (off - v->root_offset) / FAT_SLOT;
        return k ? k : v->root_entries + data_slots(v);  // slot 0 takes the range's last number
    }
    return v->root_entries + (off - v->data_offset) / FAT_SLOT;
}

uint32_t fat_number_slot(const fat_volume *v, uint32_t local) {
    uint32_t r = v->root_entries;
    if (local == 0)
        return 0;
    if (local < r)
        return v->root_offset + local * FAT_SLOT;
    if (local - r < data_slots(v))
        return v->data_offset + (local - r) * FAT_SLOT;
    return local - r == data_slots(v) ? v->root_offset : 0;
}

uint32_t fat_local(int16_t e) {
    const open_file &f = open_file_table[e];
    return f.mount ? f.inode - f.mount->first : f.inode;
}

}  // namespace korvex
