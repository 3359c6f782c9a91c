// dev_hda.cpp - hda: the built-in ufs image as a read-only block device ("hda\0cpufs").
//
// The driver name "cpufs" keeps the row out of the drive-letter naming of the hd devices: the
// start-up makes /dev/hd/hda for it and mounts it on /usr. Writes always fail, so the image
// stays as it was linked. A seek sets no upper bound (reads there give 0); whence 2 counts from
// the device's end; a position below 0 is refused.
#include "drivers/ramdisk/dev_ramdisk.h"
#include "drivers/ramdisk/ramdisk_internal.h"
#include "ulib/io_stats.h"

namespace korvex {

static const uint8_t *s_image;
static uint32_t s_size;

void dev_hda_image_set(const uint8_t *image, uint32_t size) {
    s_image = image;
    s_size = image ? size : 0;
}

// Without an image there is nothing to present: no node.
static int hda_load(int) { return s_image ? 0 : -1; }

static int hda_open(int16_t e, uint32_t) {
    open_file *f = vfs_entry(e);
    if (!f || !s_image)
        return -1;
    f->position = 0;
    return 0;
}

static int hda_close(int16_t) { return 0; }

static int32_t hda_read(int16_t e, void *buf, int32_t count) {
    // the copy only reads the image
    return ramdisk_transfer(e, &dev_hda_desc, IO_READ, const_cast<uint8_t *>(s_image), s_size,
                            buf, count);
}

static int32_t hda_write(int16_t, const void *, int32_t) { return -1; }

static int32_t hda_seek(int16_t e, int32_t offset, int whence) {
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
    if (target < 0 || target > INT32_MAX)
        return -1;
    f->position = (uint32_t)target;
    return (int32_t)target;
}

constexpr device_desc dev_hda_desc = [] {
    device_desc d{};
    d.name = "hda\0cpufs";
    d.kind = NODE_BLOCK;
    d.load = hda_load;
    d.open = hda_open;
    d.close = hda_close;
    d.read = hda_read;
    d.write = hda_write;
    d.seek = hda_seek;
    return d;
}();

}  // namespace korvex
