// dev_ram.cpp - ram: a read/write RAM disk in the kernel heap.
//
// korvex-app: 8 MiB, taken at the first open and never given back; an open that cannot get the
// buffer fails, so no transfer ever uses a missing one. korvex-boot: 12 MiB, taken when the
// driver loads (a load without it fails, so the device gets no node), and RAM_RESIZE gives the
// buffer back and takes one of the new size. A resize whose allocation fails leaves the device
// without a buffer and with size 0: transfers fail and every seek is refused, rather than the
// device claiming a size it has no memory for, until a later resize succeeds.
//
// The contents survive every close and are not cleared (the results memory fills them). Seeks
// stay inside the device: a target below 0 or at or beyond the end is refused and leaves the
// position alone.
#include "drivers/ramdisk/dev_ramdisk.h"
#include "drivers/ramdisk/ramdisk_internal.h"
#include "kernel/object.h"
#include "ulib/io_stats.h"

namespace korvex {

static uint8_t *s_buffer;
static uint32_t s_size = RAM_SIZE;  // bytes; also the bound of every position

// Gives back the buffer and takes one of size bytes. 0, or -1 without memory (no buffer and
// size 0 then). A size of 0 leaves the device without a buffer.
static int ram_buffer_replace(uint32_t size) {
    if (s_buffer)
        kernel_free(s_buffer);
    s_buffer = size ? (uint8_t *)kernel_malloc(size) : nullptr;
    s_size = s_buffer || size == 0 ? size : 0;
    return s_buffer || size == 0 ? 0 : -1;
}

uint8_t *dev_ram_storage(uint32_t *size) {
    *size = s_buffer ? s_size : 0;
    return s_buffer;
}

static int ram_load(int) {
    if (IMAGE_BOOT)
        return ram_buffer_replace(RAM_SIZE);
    // A start: a buffer of an earlier start went with its heap (the host runs several starts
    // in one process); the first open takes a new one.
    s_buffer = nullptr;
    s_size = RAM_SIZE;
    return 0;
}

static int ram_open(int16_t e, uint32_t) {
    open_file *f = vfs_entry(e);
    if (!f)
        return -1;
    if (!IMAGE_BOOT && !s_buffer)
        s_buffer = (uint8_t *)kernel_malloc(RAM_SIZE);
    if (!IMAGE_BOOT && !s_buffer)
        return -1;
    f->position = 0;
    return 0;
}

static int ram_close(int16_t) { return 0; }

static int32_t ram_read(int16_t e, void *buf, int32_t count) {
    if (!s_buffer)
        return -1;
    return ramdisk_transfer(e, &dev_ram_desc, IO_READ, s_buffer, s_size, buf, count);
}

static int32_t ram_write(int16_t e, const void *data, int32_t count) {
    if (!s_buffer)
        return -1;
    return ramdisk_transfer(e, &dev_ram_desc, IO_WRITE, s_buffer, s_size,
                            const_cast<void *>(data), count);  // the copy only reads data
}

static int32_t ram_seek(int16_t e, int32_t offset, int whence) {
    open_file *f = vfs_entry(e);
    if (!f)
        return -1;
    int64_t base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = f->position; break;
    case 2: base = s_size; break;
    default: return -1;
    }
    int64_t target = base + offset;
    if (target < 0 || target >= (int64_t)s_size)
        return -1;
    f->position = (uint32_t)target;
    return (int32_t)target;
}

static int ram_ioctl(int16_t, uint32_t request, intptr_t *args) {
    switch (request) {
    case RAM_GET_SIZE: {
        uint32_t *size = args ? (uint32_t *)args[0] : nullptr;
        if (!size)
            return -1;
        *size = s_size;
        return 0;
    }
    case RAM_RESIZE:
        if (!IMAGE_BOOT)
            return 0;  // korvex-app: accepted, nothing changes
        return args ? ram_buffer_replace((uint32_t)args[0]) : -1;
    default: return -1;
    }
}

constexpr device_desc dev_ram_desc = [] {
    device_desc d{};
    d.name = "ram\0";
    d.kind = NODE_BLOCK;
    d.load = ram_load;
    d.open = ram_open;
    d.close = ram_close;
    d.read = ram_read;
    d.write = ram_write;
    d.seek = ram_seek;
    d.ioctl = ram_ioctl;
    return d;
}();

}  // namespace korvex
