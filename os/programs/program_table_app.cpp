// program_table_app.cpp - korvex-app's program table: 47 programs, in the order of its stubs.
//
// Row i is the program whose link file holds index i; the built-in image's stubs repeat each
// row's priority, stack size and kind.
#include "kernel/program.h"
#include "programs/programs.h"

namespace korvex {

// Every row runs at priority 10, and stacks range from 2048 bytes up to 42000 for mgrd. Rows 0 to
// 28 and 43 are system programs and the rest are user programs. A link file carries only an index,
// so inserting or moving a row shifts every later program. The tables also differ between images:
// a link holding 13 starts mkfs here but pwd under korvex-boot's table.
static const program_entry app_rows[] = {
    {"initd", initd_main, 10, 4096, PROGRAM_SYSTEM, 0},  // 0
    {"boot", boot_main, 10, 8192, PROGRAM_SYSTEM, 0},  // 1
    {"btb", btb_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 2
    {"cat", cat_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 3
    {"cp", cp_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 4
    {"date", date_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 5
    {"df", df_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 6
    {"echo", echo_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 7
    {"kill", kill_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 8
    {"ls", ls_main, 10, 4096, PROGRAM_SYSTEM, 0},  // 9
    {"lsh", lsh_main, 10, 4096, PROGRAM_SYSTEM, 0},  // 10
    {"mkdir", mkdir_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 11
    {"mkfifo", mkfifo_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 12
    {"mkfs", mkfs_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 13
    {"mount", mount_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 14
    {"more", more_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 15
    {"od", od_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 16
    {"ps", ps_main, 10, 4096, PROGRAM_SYSTEM, 0},  // 17
    {"pwd", pwd_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 18
    {"rmdir", rmdir_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 19
    {"rm", rm_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 20
    {"shutdown", shutdown_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 21
    {"stty", stty_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 22
    {"sync", sync_main, 10, 8192, PROGRAM_SYSTEM, 0},  // 23
    {"touch", touch_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 24
    {"umount", umount_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 25
    {"uname", uname_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 26
    {"wrapr", wrapr_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 27
    {"xmodem", xmodem_main, 10, 2048, PROGRAM_SYSTEM, 0},  // 28
    {"Vkb", Vkb_main, 10, 8192, PROGRAM_USER, 0},  // 29
    {"format_sdc", format_sdc_main, 10, 8192, PROGRAM_USER, 0},  // 30
    {"format_eep", format_eep_main, 10, 8192, PROGRAM_USER, 0},  // 31
    {"format_flash2", format_flash2_main, 10, 8192, PROGRAM_USER, 0},  // 32
    {"tstspy", tstspy_main, 10, 8192, PROGRAM_USER, 0},  // 33
    {"m16lsh", m16lsh_main, 10, 8192, PROGRAM_USER, 0},  // 34
    {"sd_info", sd_info_main, 10, 8192, PROGRAM_USER, 0},  // 35
    {"tstkb", tstkb_main, 10, 8192, PROGRAM_USER, 0},  // 36
    {"tstport", tstport_main, 10, 8192, PROGRAM_USER, 0},  // 37
    {"tstlum", tstlum_main, 10, 8192, PROGRAM_USER, 0},  // 38
    {"tstsound", tstsound_main, 10, 8192, PROGRAM_USER, 0},  // 39
    {"memd", memd_main, 10, 8192, PROGRAM_USER, 0},  // 40
    {"xlcdd", xlcdd_main, 10, 4096, PROGRAM_USER, 0},  // 41
    {"bmp", bmp_main, 10, 4096, PROGRAM_USER, 0},  // 42
    {"test", test_main, 10, 8192, PROGRAM_SYSTEM, 0},  // 43
    {"mgrd", mgrd_main, 10, 42000, PROGRAM_USER, 0},  // 44
    {"mdbd", mdbd_main, 10, 8192, PROGRAM_USER, 0},  // 45
    {"mdbfsd", mdbfsd_main, 10, 32000, PROGRAM_USER, 0},  // 46
};
// Stops the build when a row is added or removed and the count is not changed here and in the
// table below it.
static_assert(sizeof app_rows / sizeof app_rows[0] == 47, "korvex-app has 47 programs");

// The count is written out a second time instead of being taken from the array. It matches the
// rows only while the assertion above holds, so both must change together.
const program_table_t program_table_app = {app_rows, 47};

}  // namespace korvex
