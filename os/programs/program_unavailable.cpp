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

// The boot firmware's own programs are built into korvex-boot only (boot/); korvex-app's build
// of this library keeps a copy of korvex-boot's table for the tests, which names these.
#ifndef KORVEX_IMAGE_BOOT
int bootloader_main(int, char *[]) { return program_unavailable("bootloader"); }
int r8cd_main(int, char *[]) { return program_unavailable("r8cd"); }
int tstsd_main(int, char *[]) { return program_unavailable("tstsd"); }
#endif

}  // namespace korvex
