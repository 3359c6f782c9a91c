// programs.h - the main functions of the built-in programs, as the program tables name them.
//
// The kernel calls a program's main once, as the start function of its process's main task,
// with argc 1..20 and argv holding the path the program was started by, then its arguments,
// then NULL when there are fewer than 20 entries; the result is the exit status (waitpid
// reports its low 8 bits). A program whose own code is not built in yet has a main in
// program_unavailable.cpp that says so and fails; each program's own code replaces its entry
// there.
#pragma once

namespace korvex {

// the shell and the built-in programs
int initd_main(int argc, char *argv[]);
int boot_main(int argc, char *argv[]);
int btb_main(int argc, char *argv[]);
int cat_main(int argc, char *argv[]);
int cp_main(int argc, char *argv[]);
int date_main(int argc, char *argv[]);
int df_main(int argc, char *argv[]);
int echo_main(int argc, char *argv[]);
int kill_main(int argc, char *argv[]);
int ls_main(int argc, char *argv[]);
int lsh_main(int argc, char *argv[]);
int mkdir_main(int argc, char *argv[]);
int mkfifo_main(int argc, char *argv[]);
int mkfs_main(int argc, char *argv[]);
int mount_main(int argc, char *argv[]);
int more_main(int argc, char *argv[]);
int od_main(int argc, char *argv[]);
int ps_main(int argc, char *argv[]);
int pwd_main(int argc, char *argv[]);
int rmdir_main(int argc, char *argv[]);
int rm_main(int argc, char *argv[]);
int shutdown_main(int argc, char *argv[]);
int stty_main(int argc, char *argv[]);
int sync_main(int argc, char *argv[]);
int touch_main(int argc, char *argv[]);
int umount_main(int argc, char *argv[]);
int uname_main(int argc, char *argv[]);
int wrapr_main(int argc, char *argv[]);
int xmodem_main(int argc, char *argv[]);
int Vkb_main(int argc, char *argv[]);
int format_sdc_main(int argc, char *argv[]);
int format_eep_main(int argc, char *argv[]);
int format_flash2_main(int argc, char *argv[]);
int tstspy_main(int argc, char *argv[]);
int sd_info_main(int argc, char *argv[]);
int tstkb_main(int argc, char *argv[]);
int tstport_main(int argc, char *argv[]);
int tstlum_main(int argc, char *argv[]);
int tstsound_main(int argc, char *argv[]);
int test_main(int argc, char *argv[]);

// the measurement manager and its helpers
int memd_main(int argc, char *argv[]);
int xlcdd_main(int argc, char *argv[]);
int bmp_main(int argc, char *argv[]);
int mgrd_main(int argc, char *argv[]);

// results memory and the PC link
int mdbd_main(int argc, char *argv[]);
int mdbfsd_main(int argc, char *argv[]);

// the boot firmware's programs
int m16lsh_main(int argc, char *argv[]);
int bootloader_main(int argc, char *argv[]);
int r8cd_main(int argc, char *argv[]);
int tstsd_main(int argc, char *argv[]);

// Prints "error: <name> not available\r\n" on the calling program's standard output and
// returns -1: the main of a program whose code is not part of this build.
int program_unavailable(const char *name);

}  // namespace korvex
