// dev_ramdisk.h - block devices in memory: hda, the built-in image, and ram, a RAM disk.
//
// hda presents the read-only ufs volume linked into the firmware image; the image names it
// with dev_hda_image_set before the kernel starts (until then hda fails its load and gets no
// node). ram presents a buffer from the kernel heap that every entry open on ram shares. In
// korvex-app it is 8 MiB, taken at the first open and kept for the rest of the run. In
// korvex-boot it is 12 MiB, taken when the driver loads (no buffer: no node), and RAM_RESIZE
// replaces it by one of another size.
//
// Both are byte-addressed: the entry's position is the offset of the next transfer. A read or
// write is one memory copy clipped at the end of the device, accounted in io_stats by the
// drivers themselves. The drivers take no lock: a descriptor's transfers hold the entry's lock
// of the direct device path, a mounted volume's transfers run under the kernel_lock.
#pragma once
#include <cstdint>
#include "drivers/device.h"
#include "kernel/image_config.h"

namespace korvex {

extern const device_desc dev_hda_desc;
extern const device_desc dev_ram_desc;

// The bytes hda presents: size bytes at image (the device size; the image holds at least as
// many). A null image detaches it. Before the kernel starts.
void dev_hda_image_set(const uint8_t *image, uint32_t size);

constexpr uint32_t RAM_SIZE = IMAGE_BOOT ? 12u << 20 : 8u << 20;  // bytes of the RAM disk at start
constexpr uint32_t RAM_GET_SIZE = 1;  // {uint32_t *}: stores the current size
// Request 2: korvex-app accepts it and does nothing. korvex-boot: {new size in bytes} releases
// the buffer and takes one of the new size; the contents are lost. 0; -1 when the new buffer
// cannot be had: the device then has no buffer and size 0 (transfers fail, every seek is
// refused) until a later resize succeeds.
constexpr uint32_t RAM_NOTHING = 2;
constexpr uint32_t RAM_RESIZE = 2;

// The RAM disk's storage, for the results memory, which moves its whole image between the
// card and the RAM disk in one transfer: its address and size in *size; null (size 0) while
// there is none (before the first open in korvex-app).
uint8_t *dev_ram_storage(uint32_t *size);

}  // namespace korvex
