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
