// program_table_boot.cpp - korvex-boot's program table: 36 programs, in the order of its stubs.
//
// Row i is the program whose link file holds index i; the built-in image's stubs repeat each
// row's priority, stack size and kind.
#include "kernel/program.h"
#include "programs/programs.h"

namespace korvex {

// As in korvex-app's table, every row runs at priority 10, but the order differs and so do some
// stacks. xmodem gets 3072 bytes here against 2048 there, and bmp gets 8192 against 4096. Rows 0
// to 26 are system programs and 27 to 35 are user programs. bootloader, r8cd and tstsd appear only
// here. In a build without KORVEX_IMAGE_BOOT their mains come from program_unavailable.cpp, which
// print that the program is not available and return -1.
static const program_entry boot_rows[] = {
    {"initd", initd_main, 10, 4096, PROGRAM_SYSTEM, 0},  // 0
    {"lsh", lsh_main, 10, 4096, PROGRAM_SYSTEM, 0},  // 1
    {"mount", mount_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 2
    {"umount", umount_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 3
    {"ls", ls_main, 10, 4096, PROGRAM_SYSTEM, 0},  // 4
    {"ps", ps_main, 10, 4096, PROGRAM_SYSTEM, 0},  // 5
    {"kill", kill_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 6
    {"touch", touch_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 7
    {"cat", cat_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 8
    {"more", more_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 9
    {"mkfs", mkfs_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 10
    {"df", df_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 11
    {"uname", uname_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 12
    {"pwd", pwd_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 13
    {"rmdir", rmdir_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 14
    {"mkdir", mkdir_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 15
    {"rm", rm_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 16
    {"od", od_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 17
    {"date", date_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 18
    {"echo", echo_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 19
    {"btb", btb_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 20
    {"xmodem", xmodem_main, 10, 3072, PROGRAM_SYSTEM, 0},  // 21
    {"wrapr", wrapr_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 22
    {"shutdown", shutdown_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 23
    {"stty", stty_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 24
    {"mkfifo", mkfifo_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 25
    {"boot", boot_main, 10, 8192, PROGRAM_SYSTEM, 0},  // 26
    {"Vkb", Vkb_main, 10, 8192, PROGRAM_USER, 0},  // 27
    {"memd", memd_main, 10, 8192, PROGRAM_USER, 0},  // 28
    {"m16lsh", m16lsh_main, 10, 8192, PROGRAM_USER, 0},  // 29
    {"bmp", bmp_main, 10, 8192, PROGRAM_USER, 0},  // 30
    {"tstport", tstport_main, 10, 8192, PROGRAM_USER, 0},  // 31
    {"bootloader", bootloader_main, 10, 8192, PROGRAM_USER, 0},  // 32
    {"r8cd", r8cd_main, 10, 8192, PROGRAM_USER, 0},  // 33
    {"sd_info", sd_info_main, 10, 8192, PROGRAM_USER, 0},  // 34
    {"tstsd", tstsd_main, 10, 16384, PROGRAM_USER, 0},  // 35
};
// Stops the build if the number of rows and the 36 written below drift apart.
static_assert(sizeof boot_rows / sizeof boot_rows[0] == 36, "korvex-boot has 36 programs");

// Gives 36 entries, indices 0 to 35, which is the count the assertion above checks against the
// array.
const program_table_t program_table_boot = {boot_rows, 36};

}  // namespace korvex
