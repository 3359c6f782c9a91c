// ramdisk_transfer.cpp - the clipped copy and its accounting, for hda and ram.
//
// The clip compares without adding, so that a position near 4 GiB cannot wrap the sum past the
// end: a position at or beyond the end moves nothing (a seek may put hda's position there).
#include <cstring>
#include "drivers/ramdisk/ramdisk_internal.h"
#include "ulib/io_stats.h"

namespace korvex {

int32_t ramdisk_transfer(int16_t e, const device_desc *d, int op, uint8_t *mem, uint32_t size,
                         void *buf, int32_t count) {
    open_file *f = vfs_entry(e);
    if (!f)
        return -1;
    f->stamp = io_timer_now();
    uint32_t pos = f->position;
    uint32_t n = count > 0 ? (uint32_t)count : 0;
    if (pos >= size)
        n = 0;
    else if (n > size - pos)
        n = size - pos;
    if (n > 0) {
        if (op == IO_READ)
            memcpy(buf, mem + pos, n);
        else
            memcpy(mem + pos, buf, n);
        f->position = pos + n;
    }
    uint16_t elapsed = io_elapsed(f->stamp, io_timer_now());
    f->stamp = elapsed;
    io_stats_account(f->device, d, op, (int32_t)n, elapsed);
    return (int32_t)n;
}

}  // namespace korvex
