// startup_hook.cpp - cyg_user_start, the hook through which the platform starts the firmware.
//
// The platform calls it once, after the static constructors and before the scheduler runs;
// the processes the start-up makes run when it returns. The image it belongs to is known at
// link time: each firmware image links its own built-in volume (rootfs_image) and its own
// build of this library (kernel/image_config.h).
#include "drivers/ramdisk/dev_ramdisk.h"
#include "image.h"
#include "kernel/startup.h"
#include "rootfs/rootfs.h"
#include "rtos.h"

namespace korvex {

// The instrument's RAM that the kernel heap may use: the RAM disk, the stacks and records of
// eight processes, and the buffers of the drivers.
constexpr size_t KERNEL_HEAP_BYTES = 32u << 20;

}  // namespace korvex

extern "C" void cyg_user_start() {
    using namespace korvex;
    cpu_heap_configure(KERNEL_HEAP_BYTES);
    dev_hda_image_set(rootfs_image, rootfs_image_size);
    kernel_start();
}
