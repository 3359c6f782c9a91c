// image_config.h - which firmware image the os library is built for.
//
// korvex-app and korvex-boot are two configurations of the same sources. korvex-boot's build
// defines KORVEX_IMAGE_BOOT for the whole os library; korvex-app's defines nothing. Code that
// differs between them reads IMAGE_BOOT (descriptors per process and the process record's
// layout, the program table a start uses) instead of testing the macro itself.
#pragma once

namespace korvex {

#ifdef KORVEX_IMAGE_BOOT
constexpr bool IMAGE_BOOT = true;
#else
constexpr bool IMAGE_BOOT = false;
#endif

}  // namespace korvex
