// fat_dir.cpp - walking FAT directories slot by slot: cursors, entries as listings see them,
// the parent of a directory, room for new entries.
//
// The root is a fixed array of slots; a subdirectory is the chain of its clusters, each
// cluster_size / 32 slots, and a run of long-name slots may continue from the end of one
// cluster at the start of the next. A slot whose first byte is 0x00 ends the directory.
//
// A long name counts only as a whole, valid run: sequence n with bit 0x40 first, down to 1,
// each carrying the checksum of the short entry that follows the run. Anything else (slots
// left over by a cut-off write, a run whose short entry was deleted or renamed elsewhere) is
// passed slot by slot, so its short entry, if any, is then an entry of its own, as a PC's
// check would leave it.
#include <cctype>
#include <cstring>
#include "fs/fat/fat.h"
#include "kernel/errors.h"

namespace korvex {

uint32_t fat_slots_per_cluster(const fat_volume *v) { return v->cluster_size / FAT_SLOT; }

int fat_cursor_dir(const fat_volume *v, uint32_t first_cluster, fat_cursor *c) {
    if (first_cluster != 0 && !fat_cluster_valid(v, first_cluster))
        return -1;
    *c = fat_cursor{};
    fat_chain_start(&c->walk, first_cluster);
    return 0;
}

int fat_cursor_seek(const fat_volume *v, uint32_t first_cluster, uint32_t pos, fat_cursor *c) {
    if (fat_cursor_dir(v, first_cluster, c) < 0)
        return -1;
    uint32_t slot = pos / FAT_SLOT;
    if (first_cluster == 0) {
        c->index = slot;
        return slot < v->root_entries ? 0 : -1;
    }
    uint32_t per = fat_slots_per_cluster(v);
    for (uint32_t k = slot / per; k > 0; k--)
        if (fat_chain_next(v, &c->walk) < 0)
            return -1;
    c->index = slot % per;
    return 0;
}

int fat_cursor_at(const fat_volume *v, uint32_t off, fat_cursor *c) {
    if (off % FAT_SLOT != 0)
        return -1;
    uint32_t cluster = 0, index;
    if (off >= v->root_offset && off - v->root_offset < v->root_size) {
        index = (off - v->root_offset) / FAT_SLOT;
    } else {
        cluster = off < v->data_offset ? 0 : (off - v->data_offset) / v->cluster_size + 2;
        if (!fat_cluster_valid(v, cluster))
            return -1;
        index = (off - v->data_offset) % v->cluster_size / FAT_SLOT;
    }
    fat_cursor_dir(v, cluster, c);
    c->index = index;
    return 0;
}

uint32_t fat_cursor_offset(const fat_volume *v, const fat_cursor *c) {
    if (c->done)
        return 0;
    if (c->walk.cluster == 0)
        return v->root_offset + c->index * FAT_SLOT;
    return fat_cluster_offset(v, c->walk.cluster) + c->index * FAT_SLOT;
}

int fat_cursor_next(const fat_volume *v, fat_cursor *c) {
    if (c->done)
        return -1;
    uint32_t limit = c->walk.cluster == 0 ? v->root_entries : fat_slots_per_cluster(v);
    if (c->index + 1 < limit) {
        c->index++;
        return 0;
    }
    if (c->walk.cluster == 0) {
        c->done = true;
        return -1;
    }
    int r = fat_chain_next(v, &c->walk);
    c->done = r < 0;
    c->index = 0;
    return r;
}

// ---------------------------------------------------------------- entries
static int slot_read(const fat_volume *v, const fat_cursor *c, uint8_t *raw) {
    uint32_t off = fat_cursor_offset(v, c);
    return off ? fat_dev_read(v->device, off, raw, FAT_SLOT) : -1;
}

static bool is_long_slot(const uint8_t *raw) {
    return (raw[11] & FAT_ATTR_LONG_MASK) == FAT_ATTR_LONG;
}

// A slot that is a node's own short entry: used, no long-name slot, no label.
static bool is_short_entry(const uint8_t *raw) {
    return raw[0] != FAT_SLOT_END && raw[0] != FAT_SLOT_DELETED && !is_long_slot(raw) &&
           !(raw[11] & FAT_ATTR_LABEL);
}

// The long name of the run that starts with raw at *c, as one entry: 1 with the cursor past
// the short entry, or 0 when the run is not whole and valid (the cursor unmoved).
static int run_read(const fat_volume *v, fat_cursor *c, const uint8_t *raw, fat_found *out) {
    int n = raw[0] & 0x1F;
    if (n == 0 || n > VFAT_RUN_MAX)
        return 0;
    uint8_t sum = raw[13];
    uint16_t units[VFAT_KEPT_MAX];
    fat_cursor r = *c;
    uint8_t slot[FAT_SLOT];
    memcpy(slot, raw, FAT_SLOT);
    for (int k = n; k >= 1; k--) {
        if (k < n && (fat_cursor_next(v, &r) < 0 || slot_read(v, &r, slot) < 0 ||
                      slot[0] != k || !is_long_slot(slot) || slot[13] != sum))
            return 0;
        if (n <= 3)
            vfat_unpack_name_chars((const vfat_slot *)slot, units + (k - 1) * VFAT_SLOT_CHARS);
    }
    if (fat_cursor_next(v, &r) < 0 || slot_read(v, &r, slot) < 0 || !is_short_entry(slot) ||
        vfat_checksum(slot) != sum)
        return 0;
    out->first_slot = fat_cursor_offset(v, c);
    out->entry_offset = fat_cursor_offset(v, &r);
    memcpy(&out->entry, slot, FAT_SLOT);
    // the name ends at its terminator or fills its slots; only names of up to 39 are kept
    int len = 0, kept = n <= 3 ? n * VFAT_SLOT_CHARS : 0;
    bool ok = n <= 3;
    while (ok && len < kept && units[len] != 0) {
        uint16_t u = units[len];
        ok = u >= 0x20 && u <= 0xFF && u != 0x7F && u != '/';
        out->long_name[len++] = (char)u;
    }
    out->long_name[ok ? len : 0] = 0;
    out->long_usable = ok && len > 0;
    out->long_len = ok ? len : 0;
    out->slots = n + 1;
    fat_cursor_next(v, &r);
    *c = r;
    return 1;
}

int fat_dir_entry(const fat_volume *v, fat_cursor *c, bool long_names, fat_found *out) {
    out->slots = 0;
    uint8_t raw[FAT_SLOT];
    if (slot_read(v, c, raw) < 0 || raw[0] == FAT_SLOT_END)
        return -1;
    if (long_names && raw[0] != FAT_SLOT_DELETED && is_long_slot(raw) && (raw[0] & VFAT_LAST) &&
        run_read(v, c, raw, out) == 1)
        return 1;
    uint32_t off = fat_cursor_offset(v, c);
    fat_cursor_next(v, c);
    out->slots = 1;
    if (!is_short_entry(raw))
        return 0;
    out->first_slot = out->entry_offset = off;
    memcpy(&out->entry, raw, FAT_SLOT);
    out->long_usable = false;
    out->long_len = 0;
    out->long_name[0] = 0;
    return 1;
}

// ---------------------------------------------------------------- directories as a whole
int fat_dir_cluster(const fat_volume *v, bool long_names, uint32_t local, uint32_t *cluster) {
    if (local == 0) {
        *cluster = 0;
        return 0;
    }
    uint32_t off = fat_number_slot(v, local);
    fat_cursor c;
    fat_found f;
    if (!off || fat_cursor_at(v, off, &c) < 0 || fat_dir_entry(v, &c, long_names, &f) != 1 ||
        f.first_slot != off || !(f.entry.attr & FAT_ATTR_DIR) ||
        !fat_cluster_valid(v, f.entry.cluster))
        return -1;
    *cluster = f.entry.cluster;
    return 0;
}

int32_t fat_find_dir_by_cluster(const fat_volume *v, bool long_names, uint32_t dir_cluster,
                                uint32_t wanted) {
    fat_cursor c;
    if (fat_cursor_dir(v, dir_cluster, &c) < 0)
        return -1;
    fat_found f;
    for (int r; (r = fat_dir_entry(v, &c, long_names, &f)) >= 0;)
        if (r == 1 && f.entry.name[0] != '.' && (f.entry.attr & FAT_ATTR_DIR) &&
            f.entry.cluster == wanted)
            return (int32_t)fat_slot_number(v, f.first_slot);
    return -1;
}

// The cluster a directory's ".." entry names (0: the root), or -1.
static int32_t dotdot_cluster(const fat_volume *v, uint32_t dir_cluster) {
    uint8_t raw[FAT_SLOT];
    uint32_t at = fat_cluster_offset(v, dir_cluster);
    if (!at || fat_dev_read(v->device, at + FAT_SLOT, raw, FAT_SLOT) < 0 || !fat_is_dotdot(raw))
        return -1;
    return fat_get16(raw + offsetof(fat16_dirent, cluster));
}

uint32_t fat_parent_number(const fat_volume *v, bool long_names, uint32_t dir_cluster) {
    int32_t parent = dotdot_cluster(v, dir_cluster);
    if (parent <= 0)
        return 0;
    int32_t grand = dotdot_cluster(v, (uint32_t)parent);
    int32_t n = grand < 0 ? -1 : fat_find_dir_by_cluster(v, long_names, (uint32_t)grand, (uint32_t)parent);
    return n < 0 ? 0 : (uint32_t)n;
}

int fat_dir_is_empty(const fat_volume *v, uint32_t dir_cluster) {
    fat_cursor c;
    if (fat_cursor_dir(v, dir_cluster, &c) < 0)
        return -1;
    for (;;) {
        uint8_t raw[FAT_SLOT];
        if (slot_read(v, &c, raw) < 0)
            return -1;
        if (raw[0] == FAT_SLOT_END)
            return 0;
        if (raw[0] != FAT_SLOT_DELETED && raw[0] != '.')
            return -1;
        int r = fat_cursor_next(v, &c);
        if (r == -1)
            return 0;
        if (r < 0)
            return -1;
    }
}

// Links a new zeroed cluster after the directory's last cluster `last`: the new cluster, or
// 0 (nothing linked).
static uint32_t dir_grow(fat_volume *v, uint32_t last) {
    uint32_t c = fat_alloc_cluster(v);
    if (!c) {
        kernel_error_record(ERR_NOSPC);
        return 0;
    }
    if (fat_clear_cluster(v, c) < 0 || fat_link_cluster(v, last, c) < 0) {
        fat_free_cluster(v, c);
        return 0;
    }
    return c;
}

int fat_dir_room(fat_volume *v, uint32_t dir_cluster, int slots, fat_cursor *at) {
    fat_cursor c, start{};
    if (fat_cursor_dir(v, dir_cluster, &c) < 0)
        return -1;
    int run = 0;
    for (;;) {
        uint8_t raw[FAT_SLOT];
        if (slot_read(v, &c, raw) < 0)
            return -1;
        if (raw[0] == FAT_SLOT_END || raw[0] == FAT_SLOT_DELETED) {
            if (run++ == 0)
                start = c;
            if (run == slots) {
                *at = start;
                return 0;
            }
        } else {
            run = 0;
        }
        uint32_t last = c.walk.cluster;
        int r = fat_cursor_next(v, &c);
        if (r == 0)
            continue;
        if (r == -2)
            return -1;
        if (dir_cluster == 0) {  // the root does not grow
            kernel_error_record(ERR_NOSPC);
            return -1;
        }
        uint32_t added = dir_grow(v, last);
        if (!added)
            return -1;
        if (run == 0)
            fat_cursor_dir(v, added, &start);
        *at = start;  // the rest of the run, if any, at the start of the new cluster
        return 0;
    }
}

int fat_slots_between(const fat_volume *v, fat_cursor c, uint32_t off) {
    for (int n = 0; n <= VFAT_RUN_MAX; n++) {
        uint32_t here = fat_cursor_offset(v, &c);
        if (here == off)
            return n;
        if (!here || fat_cursor_next(v, &c) < 0)
            break;
    }
    return -1;
}

int fat_dir_write_slots(const fat_volume *v, fat_cursor c, const void *slots, int count) {
    const uint8_t *p = (const uint8_t *)slots;
    for (int i = 0; i < count; i++) {
        uint32_t off = fat_cursor_offset(v, &c);
        if (!off || fat_dev_write(v->device, off, p + i * FAT_SLOT, FAT_SLOT) < 0)
            return -1;
        if (i + 1 < count && fat_cursor_next(v, &c) < 0)
            return -1;
    }
    return 0;
}

int fat_dir_delete_slots(const fat_volume *v, fat_cursor c, int count) {
    const uint8_t mark = FAT_SLOT_DELETED;
    for (int i = 0; i < count; i++) {
        uint32_t off = fat_cursor_offset(v, &c);
        if (!off || fat_dev_write(v->device, off, &mark, 1) < 0)
            return -1;
        if (i + 1 < count && fat_cursor_next(v, &c) < 0)
            return -1;
    }
    return 0;
}

bool fat_dir_has_short(const fat_volume *v, uint32_t dir_cluster, const uint8_t *name11) {
    fat_cursor c;
    if (fat_cursor_dir(v, dir_cluster, &c) < 0)
        return false;
    fat_found f;
    for (int r; (r = fat_dir_entry(v, &c, false, &f)) >= 0;) {
        if (r != 1)
            continue;
        int i = 0;
        while (i < 11 && toupper(f.entry.name[i]) == toupper(name11[i]))
            i++;
        if (i == 11)
            return true;
    }
    return false;
}

}  // namespace korvex
