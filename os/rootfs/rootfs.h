// rootfs.h - the built-in image linked into the firmware: a read-only ufs volume.
//
// The build makes it from os/rootfs/app or os/rootfs/boot; the firmware image links the one it
// carries. rootfs_image holds rootfs_image_size bytes, the size of the device that presents it
// (korvex-app: 3604481, korvex-boot: 2097152).
#pragma once
#include <cstdint>

namespace korvex {

extern "C" {
extern const uint8_t rootfs_image[];
extern const uint32_t rootfs_image_size;
}

}  // namespace korvex
