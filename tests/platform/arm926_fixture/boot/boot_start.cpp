// Built only in korvex-boot's configuration, at its second stage.
#if !defined(KORVEX_IMAGE_BOOT) || BOOT_STAGE != 2
#error "korvex-boot's second stage only"
#endif

namespace korvex {

int fixture_boot_stage() { return BOOT_STAGE; }

}  // namespace korvex
