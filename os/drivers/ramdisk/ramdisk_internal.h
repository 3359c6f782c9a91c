// ramdisk_internal.h - the transfer both memory block devices share.
#pragma once
#include <cstdint>
#include "drivers/device.h"

namespace korvex {

// Copies between buf and the device memory mem of size bytes at entry e's position: at most
// count bytes, none when the position is at or beyond the end. Stamps the entry's time before
// the copy, advances the position, and accounts the transfer (op IO_READ or IO_WRITE) in the
// io_stats record of the entry's device. The count copied, or -1 for a bad entry.
int32_t ramdisk_transfer(int16_t e, const device_desc *d, int op, uint8_t *mem, uint32_t size,
                         void *buf, int32_t count);

}  // namespace korvex
