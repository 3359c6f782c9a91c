// startup.h - the kernel's start-up: tables, the root file system, the built-in image, the
// device nodes, the clock, and the boot files "/usr/etc/.mount" and "/usr/etc/.boot".
//
// The image's start hook (cyg_user_start) calls kernel_start once, on the platform's start-up
// context before the scheduler runs: there is no calling task, so kernel_booting is 1 and no
// error is recorded, and the processes started here (parent 0) run only after the hook has
// returned. Every step goes on when a part of the system is missing: a device whose driver is
// not built in gets no node, a file-system type that is not built in fails its mount, a boot
// program that names no program starts nothing.
//
// Boot file (a sequence of fields, each ended by ':', ';' or '!'; CR and LF between fields):
//     /dev/kb0;                                key device: asked for the key state (0x8001)
//     0;                                       a number, read and not used
//     0x00:initd -i /dev/ttys0 -o /dev/ttys0;  mask 0 (or the key state): the command runs
//     0x10:a!b;                                else the alternative after '!' runs, if any
// A mask is read from its last character back to 'x' (at most 8 digits, never its first
// character): "0X1f" is 0x1F, "0x1g" and "5" are 0. After a skipped entry the rest of its line
// is not read. Mount file: "type device directory" a line, words split by runs of blanks.
#pragma once
#include <cstdint>

namespace korvex {

struct device_desc;

// The device named "i2c0" once its load succeeded (else null), and the open-file index under
// which the start-up keeps "/dev/i2c0" open for the EEPROM driver (-1 when it did not open).
extern const device_desc *kernel_i2c_desc;
extern int16_t kernel_i2c_entry;

// Limits of the boot files. A longer field or line, or a command of more words, is dropped
// whole: nothing is ever started or mounted from a cut-off text.
constexpr int BOOT_FIELD_MAX = 63;    // characters of a boot-file field or a mount-file line
constexpr int BOOT_WORDS_MAX = 19;    // words of a boot command (the program and arguments)
constexpr int MOUNT_WORDS_MAX = 20;   // words a mount line is split into

// The whole start-up, in order; 0 (the result of the boot file's run).
int kernel_start();

// The steps, in the order kernel_start runs them.
void kernel_stats_init();        // system-call and device statistics, timer/counter 1
void kernel_rootfs_populate();   // "/", its directories, kofs on /kernel, the program links
void kernel_usr_image_mount();   // "/dev/hd/hda" and the built-in image on /usr
void kernel_i2c_init();          // "/dev/i2c0", kept open
void kernel_dev_nodes();         // a node under /dev for every device that loads
void kernel_object_pool_init();  // 10 spare kernel-object records
void kernel_boot_clock();        // the wall clock from the clock device
int kernel_mount_list();         // the mounts of "/usr/etc/.mount": 0
int kernel_boot_run();           // the programs of "/usr/etc/.boot": 0

// One mount line split into words: vfs_mount(type of words[0], words[1], words[2]); -1 with
// fewer than two words or a type name that fs_table does not hold.
int kernel_mount_line(char *const *words, int count);

// The key mask of a boot-file field (see above).
uint32_t kernel_boot_mask(const char *field);

// Splits text (modified: blanks become NULs) at runs of blanks into at most max words. The
// number of words, or -1 when there are more than max.
int kernel_split_words(char *text, char **words, int max);

}  // namespace korvex
