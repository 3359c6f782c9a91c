// dev_hde.cpp - the four flash partition devices: open, transfers, seek and control requests.
//
// Reads copy from the flash window (hal_flash_read). A write programs whole words: a start at
// an odd offset keeps the low byte the flash holds and a single last byte keeps the high byte,
// so a byte that reads 0xFF can take any value and the byte beside it stays as it is. The first
// word that fails ends the write with -1: the words before it stay programmed and the position
// does not move. Erasing by partition goes sector by sector and stops at the first failure.
#include "drivers/flash/dev_flash.h"
#include "hal_flash.h"

namespace korvex {

constexpr sector_map_entry FLASH_SECTORS[] = {{0, 0x20000}, {0xFFFFFFFF, 0}};
constexpr flash_geometry HDB_GEOMETRY = {FLASH_SECTORS, 0x200000, 2};
constexpr flash_geometry HDC_GEOMETRY = {FLASH_SECTORS, 0xD80000, 2};
constexpr flash_geometry HDD_GEOMETRY = {FLASH_SECTORS, 0x1000000, 2};
constexpr flash_geometry HDF_GEOMETRY = {FLASH_SECTORS, 0x80000, 2};

static uint32_t size_of(const hde_partition *p) {
    return p->geometry->words * p->geometry->width;
}

// The partition of an open entry, null before its open or after its last close.
static const hde_partition *partition_of(int16_t e) {
    const open_file *f = vfs_entry(e);
    return f ? (const hde_partition *)f->driver_word : nullptr;
}

// The sector size of the map region strictly around `address`, 0 when none holds it.
static uint32_t sector_size_at(const flash_geometry *g, uint32_t address) {
    for (const sector_map_entry *m = g->map; m->start != 0xFFFFFFFF; m++)
        if (m->start < address && address < m[1].start)
            return m->sector_size;
    return 0;
}

static int hde_load(int) { return 0; }

static int hde_open(int16_t e, uint32_t) {
    open_file *f = vfs_entry(e);
    const device_desc *d = f ? device_get(f->device) : nullptr;
    if (!d)
        return -1;
    f->driver_word = (uintptr_t)&reinterpret_cast<const hde_row *>(d)->partition;
    f->position = 0;
    return 0;
}

static int hde_close(int16_t e) {
    open_file *f = vfs_entry(e);
    if (f && f->readers == 0 && f->writers == 0)
        f->driver_word = 0;
    return 0;
}

// The count that fits from the position to the end, for a transfer of `count`.
static uint32_t fit(const hde_partition *p, uint32_t position, int32_t count) {
    uint32_t size = size_of(p);
    if (count <= 0 || position >= size)
        return 0;
    return (uint32_t)count < size - position ? (uint32_t)count : size - position;
}

static int32_t hde_read(int16_t e, void *buf, int32_t count) {
    const hde_partition *p = partition_of(e);
    if (!p || !buf)
        return -1;
    open_file *f = vfs_entry(e);
    uint32_t n = fit(p, f->position, count);
    if (n == 0)  // at the end: the partition's end may be past its chip's window
        return 0;
    hal_flash_read(buf, p->base + f->position, n);
    f->position += n;
    return (int32_t)n;
}

// The word holding byte offset `at` as the flash has it.
static uint16_t flash_word(const hde_partition *p, uint32_t at) {
    uint16_t w;
    hal_flash_read(&w, p->base + (at & ~1u), 2);
    return w;
}

static int32_t hde_write(int16_t e, const void *data, int32_t count) {
    const hde_partition *p = partition_of(e);
    if (!p || !data)
        return -1;
    open_file *f = vfs_entry(e);
    uint32_t n = fit(p, f->position, count), at = f->position;
    if (n == 0)
        return 0;
    const uint8_t *src = (const uint8_t *)data;
    flash_unlock_bypass(p);
    for (uint32_t i = 0; i < n;) {
        uint16_t w;
        if (at & 1) {
            w = (uint16_t)((flash_word(p, at) & 0x00FF) | src[i] << 8);
            i++;
            at++;
        } else if (n - i == 1) {
            w = (uint16_t)((flash_word(p, at) & 0xFF00) | src[i]);
            i++;
            at++;
        } else {
            w = (uint16_t)(src[i] | src[i + 1] << 8);
            i += 2;
            at += 2;
        }
        if (flash_program(p, (at - 1) / 2, w) != flash_status::done) {
            flash_leave_bypass(p);
            return -1;
        }
    }
    flash_leave_bypass(p);
    f->position += n;
    return (int32_t)n;
}

// Targets before the start are refused (the position stays); at or past the end they stop at
// the end. An unknown whence keeps the position.
static int32_t hde_seek(int16_t e, int32_t offset, int whence) {
    const hde_partition *p = partition_of(e);
    if (!p)
        return -1;
    open_file *f = vfs_entry(e);
    int64_t size = size_of(p), target;
    switch (whence) {
    case 0: target = offset; break;
    case 1: target = (int64_t)f->position + offset; break;
    case 2: target = size + offset; break;
    default: return (int32_t)f->position;
    }
    if (target < 0)
        return -1;
    f->position = (uint32_t)(target < size ? target : size);
    return (int32_t)f->position;
}

static int erase_all(const hde_partition *p) {
    uint32_t sector = sector_size_at(p->geometry, p->base), size = size_of(p);
    if (sector == 0)
        return -1;
    for (uint32_t at = 0; at < size; at += sector)
        if (flash_erase_sector(p, at) != flash_status::done)
            return -1;
    return 0;
}

static int store(intptr_t where, uint32_t value) {
    if (!where)
        return -1;
    *(uint32_t *)where = value;
    return 0;
}

static int hde_ioctl(int16_t e, uint32_t request, intptr_t *args) {
    const hde_partition *p = partition_of(e);
    switch (request) {
    case HDE_GET_SIZE: return p && args ? store(args[0], size_of(p)) : -1;
    case HDE_NOTHING: return 0;
    case HDE_SECTOR_SIZE:
        return p && args ? store(args[1], sector_size_at(p->geometry, (uint32_t)args[0])) : -1;
    case HDE_ERASE_SECTOR:
        if (!p || !args || (uint32_t)args[0] >= size_of(p))
            return -1;
        return flash_erase_sector(p, (uint32_t)args[0]) == flash_status::done ? 0 : -1;
    case HDE_ERASE_CHIP:
        return p && flash_erase_chip(p) == flash_status::done ? 0 : -1;
    case HDE_GET_BASE: return p && args ? store(args[0], p->base) : -1;
    case HDE_ERASE_ALL: return p ? erase_all(p) : -1;
    default: return -1;
    }
}

static constexpr device_desc hde_desc() {
    device_desc d{};
    d.name = "hde\0am29dlxxxx";
    d.kind = NODE_BLOCK;
    d.load = hde_load;
    d.open = hde_open;
    d.close = hde_close;
    d.read = hde_read;
    d.write = hde_write;
    d.seek = hde_seek;
    d.ioctl = hde_ioctl;
    return d;
}

constexpr hde_row dev_hdb_row = {hde_desc(), {0x10100000, &HDB_GEOMETRY}};
constexpr hde_row dev_hdc_row = {hde_desc(), {0x10500000, &HDC_GEOMETRY}};
constexpr hde_row dev_hdd_row = {hde_desc(), {0x30000000, &HDD_GEOMETRY}};
constexpr hde_row dev_hdf_row = {hde_desc(), {0x10000000, &HDF_GEOMETRY}};

}  // namespace korvex
