// process_boot_layout.cpp - built with KORVEX_IMAGE_BOOT defined, as korvex-boot's os library
// is: the layout checks of kernel/process.h then pin korvex-boot's 264-byte process record.
#include "kernel/process.h"

static_assert(korvex::FD_MAX == 32 && sizeof(korvex::kernel_process) == 264, "korvex-boot's record");
