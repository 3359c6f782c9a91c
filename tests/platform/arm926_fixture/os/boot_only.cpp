// x86-only in korvex-boot's configuration alone.
#include <cstdint>

namespace korvex {

#ifdef KORVEX_IMAGE_BOOT
uint64_t fixture_cycles_boot() { return __builtin_ia32_rdtsc(); }
#endif

}  // namespace korvex
