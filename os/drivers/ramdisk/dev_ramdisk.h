// dev_ramdisk.h - block devices in memory: hda, the built-in image, and ram, a RAM disk.
//
// hda presents the read-only ufs volume linked into the firmware image; the image names it
// with dev_hda_image_set before the kernel starts (until then hda fails its load and gets no
// node). ram presents an 8 MiB buffer from the kernel heap, taken at its first open and kept
// for the rest of the run; every entry open on ram shares it.
//
// Both are byte-addressed: the entry's position is the offset of the next transfer. A read or
// write is one memory copy clipped at the end of the device, accounted in io_stats by the
// drivers themselves. The drivers take no lock: a descriptor's transfers hold the entry's lock
// of the direct device path, a mounted volume's transfers run under the kernel_lock.
#pragma once
#include <cstdint>
#include "drivers/device.h"

namespace korvex {

extern const device_desc dev_hda_desc;
extern const device_desc dev_ram_desc;

// The bytes hda presents: size bytes at image (the device size; the image holds at least as
// many). A null image detaches it. Before the kernel starts.
void dev_hda_image_set(const uint8_t *image, uint32_t size);

constexpr uint32_t RAM_SIZE = 8u << 20;  // bytes of the RAM disk
constexpr uint32_t RAM_GET_SIZE = 1;     // {uint32_t *}: stores RAM_SIZE
constexpr uint32_t RAM_NOTHING = 2;      // accepted, does nothing

}  // namespace korvex
