// format.cpp - format_sdc, format_eep and format_flash2: the file system of the card, the
// EEPROM or a flash partition made again.
//
// One procedure over each program's row: unmount, spoil the old volume's start with the text
// "Destroy", make the new volume, mount it. Each program step runs its program by name in a
// child and waits for it, then pauses 200 ms; the results of the programs are not looked at,
// so every step runs whatever the one before did (a volume still in use is remade all the
// same).
#include "fs/vfs.h"
#include "programs/programs.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr long FORMAT_PAUSE_US = 200000;
constexpr char FORMAT_MARK[] = "Destroy";  // written with its zero byte

struct format_row {
    const char *device, *dir;
    const char *mkfs_type, *nodes, *blocks, *block_size;
    const char *mount_type;
    const char *say_umount, *say_destroy, *say_mount, *say_done;
};

static const format_row format_sdc = {"/dev/hd/sd0", "/mem", "ufsx", "12000", "16384", "256", "ufsx",
                                      "umount sdcard \n", "destroy sdcard \n", "mount sdcard \n",
                                      "mkfs done\n"};
static const format_row format_eep = {"/dev/hd/hde", "/etc", "ufs", "100", "499", "64", "ufs",
                                      "umount \n", "destroy \n", "mount \n", "End \n"};
static const format_row format_flash2 = {"/dev/hd/hdc", "/mnt", "ufs", "12000", "1024", "1024", "ufsx",
                                         "umount flash2\n", "destroy flash2 \n", "mount flash2 \n",
                                         "mkfs done\n"};

// Runs argv (argv[0] the program's name) in a child, waits for it, pauses.
static void format_run(char *const argv[]) {
    int pid = vfork();
    if (pid == 0) {
        execv(argv[0], argv);
        exit(-1);
    }
    if (pid > 0) {
        int status;
        waitpid(pid, &status, 0);
    }
    usleep(FORMAT_PAUSE_US);
}

static int format_volume(const format_row &r) {
    printf("%s", r.say_umount);
    char *umount_args[] = {(char *)"umount", (char *)r.dir, nullptr};
    format_run(umount_args);

    printf("%s", r.say_destroy);
    int fd = open(r.device, OPEN_WRITE | OPEN_TRUNC);
    if (fd >= 0) {
        write(fd, FORMAT_MARK, sizeof FORMAT_MARK);
        close(fd);
    }
    usleep(FORMAT_PAUSE_US);

    printf("mkfs \n");
    char *mkfs_args[] = {(char *)"mkfs", (char *)"-t", (char *)r.mkfs_type, (char *)"-n", (char *)r.nodes,
                         (char *)"-b", (char *)r.blocks, (char *)"-s", (char *)r.block_size, (char *)"-d",
                         (char *)r.device, nullptr};
    format_run(mkfs_args);

    printf("%s", r.say_mount);
    char *mount_args[] = {(char *)"mount", (char *)"-t", (char *)r.mount_type, (char *)r.device,
                          (char *)r.dir, nullptr};
    format_run(mount_args);

    printf("%s", r.say_done);
    return 0;
}

int format_sdc_main(int, char *[]) { return format_volume(format_sdc); }
int format_eep_main(int, char *[]) { return format_volume(format_eep); }
int format_flash2_main(int, char *[]) { return format_volume(format_flash2); }

}  // namespace korvex
