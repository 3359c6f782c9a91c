// program_unavailable.cpp - the mains of the programs whose own code is not built in yet.
//
// Each says so on standard output and fails with -1, so starting one is a visible failure and
// never a silent success. When a program's code lands, its function here is removed.
#include "programs/programs.h"
#include "ulib/stdio.h"

namespace korvex {

int program_unavailable(const char *name) {
    printf("error: %s not available\r\n", name);
    fflush(stdout);
    return -1;
}

// the shell and the built-in programs
int btb_main(int, char *[]) { return program_unavailable("btb"); }
int wrapr_main(int, char *[]) { return program_unavailable("wrapr"); }
int Vkb_main(int, char *[]) { return program_unavailable("Vkb"); }
int format_sdc_main(int, char *[]) { return program_unavailable("format_sdc"); }
int format_eep_main(int, char *[]) { return program_unavailable("format_eep"); }
int format_flash2_main(int, char *[]) { return program_unavailable("format_flash2"); }
int tstspy_main(int, char *[]) { return program_unavailable("tstspy"); }
int sd_info_main(int, char *[]) { return program_unavailable("sd_info"); }
int tstkb_main(int, char *[]) { return program_unavailable("tstkb"); }
int tstport_main(int, char *[]) { return program_unavailable("tstport"); }
int tstlum_main(int, char *[]) { return program_unavailable("tstlum"); }
int tstsound_main(int, char *[]) { return program_unavailable("tstsound"); }
int test_main(int, char *[]) { return program_unavailable("test"); }

// the measurement manager and its helpers
// korvex-app's xlcdd and bmp are the toolkit's (app/daemons); korvex-boot's bmp draws through
// the boot screen's own operations, which are not built in yet.
#ifdef KORVEX_IMAGE_BOOT
int bmp_main(int, char *[]) { return program_unavailable("bmp"); }
#endif

// results memory and the PC link
int mdbd_main(int, char *[]) { return program_unavailable("mdbd"); }
int mdbfsd_main(int, char *[]) { return program_unavailable("mdbfsd"); }

// the boot firmware's programs
int m16lsh_main(int, char *[]) { return program_unavailable("m16lsh"); }
int bootloader_main(int, char *[]) { return program_unavailable("bootloader"); }
int r8cd_main(int, char *[]) { return program_unavailable("r8cd"); }
int tstsd_main(int, char *[]) { return program_unavailable("tstsd"); }

}  // namespace korvex
