// boot_restart.cpp - boot -r: the restart from a partition.
//
// The partition's flash address goes into the boot mailbox (the cpu device writes the marker
// and the value into internal SRAM, where the first-stage loader looks after a reset); then
// the board resets the processor, and the call does not come back. A partition whose address
// cannot be read leaves the mailbox untouched: the loader would otherwise start from an
// address nobody chose.
#include "drivers/board/dev_board.h"
#include "drivers/cpu/dev_cpu.h"
#include "drivers/flash/dev_flash.h"
#include "fs/vfs.h"
#include "programs/boot/boot.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

// Prints text when verbose, and returns -1.
static int boot_fail(int verbose, const char *text) {
    if (verbose)
        printf("%s", text);
    return -1;
}

int boot_restart(int verbose) {
    uint32_t address = 0;
    if (ioctl(0, HDE_GET_BASE, &address) < 0)
        return boot_fail(verbose, "error: invalid boot device\r\n");
    int cpu = open("/dev/cpu", OPEN_WRITE);
    if (cpu < 0)
        return boot_fail(verbose, "error: cpu device not loaded\r\n");
    if (ioctl(cpu, CPU_SET_BOOT, address) < 0)
        return boot_fail(verbose, "error: cpu cannot boot on device\r\n");
    close(cpu);
    int board = open("/dev/board", OPEN_READ | OPEN_WRITE);
    if (board < 0)
        return boot_fail(1, "error: cannot open board\r\n");
    ioctl(board, BOARD_RESET);
    return boot_fail(1, "error: reset option not supported\r\n");
}

}  // namespace korvex
