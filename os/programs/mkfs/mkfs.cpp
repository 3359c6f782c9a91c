// mkfs.cpp - makes a file system on a device.
//
//     mkfs -t TYPE -d DEVICE -n INODES -b BLOCKS [-s BLOCKSIZE]
//     mkfs -t msdos|vfat [-d] DEVICE
//
// Options are groups of letters, each of t, d, n, b and s taking the next argument as its
// value (-tdnb ufs /dev/x 100 200 gives the values in that order); other letters are ignored.
// Without -d the last argument that is no option or value names the device. -n and -b are
// needed by the ufs types only: a FAT volume takes its geometry from the device's size. The
// device's size comes from its size request (control 1), or is 32768 bytes when the device
// answers none (the EEPROM). The card device answers the card's capacity, so the PC updater's
// card volume gets the 32768 blocks it asks for; the file system hands out only the blocks
// inside the 8 MiB window the device reaches. Without -s the block size is 0, which the file
// system replaces by its default. The status is -1 for a bad command line or a device that
// does not open, else the format call's result; every failure says why on the output.
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "programs/common/fs_type_names.h"
#include "programs/programs.h"
#include "ulib/errno.h"
#include "ulib/format.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr uint32_t MKFS_DEFAULT_DEVICE_SIZE = 32768;
constexpr uint32_t MKFS_GET_SIZE = 1;  // the size request of the flash, card and RAM devices

struct mkfs_command {
    int type;
    const char *type_name;
    const char *device;
    const char *plain;  // the last argument that is no option or value
    unsigned given;     // bits: t 1, d 2, n 4, b 8
    mkfs_params params;
};

static void mkfs_take(mkfs_command *c, char letter, const char *value) {
    switch (letter) {
    case 't': c->type_name = value; c->type = fs_type_of_name(value); c->given |= 1; break;
    case 'd': c->device = value; c->given |= 2; break;
    case 'n': c->params.nodes = (uint32_t)strtoul(value, nullptr, 10); c->given |= 4; break;
    case 'b': c->params.blocks = (uint32_t)strtoul(value, nullptr, 10); c->given |= 8; break;
    case 's': c->params.block_size = (uint32_t)strtoul(value, nullptr, 10); break;
    }
}

// False when an option letter has no value after it.
static bool mkfs_scan(int argc, char *argv[], mkfs_command *c) {
    for (int i = 1; i < argc; i++) {
        if (!argv[i])
            return false;
        if (argv[i][0] != '-') {
            c->plain = argv[i];
            continue;
        }
        for (const char *l = argv[i] + 1; *l; l++) {
            if (*l != 't' && *l != 'd' && *l != 'n' && *l != 'b' && *l != 's')
                continue;
            if (i + 1 >= argc || !argv[i + 1])
                return false;
            mkfs_take(c, *l, argv[++i]);
        }
    }
    return true;
}

static bool mkfs_type_is_fat(int type) { return type == FS_MSDOS || type == FS_VFAT; }

static int mkfs_fail(const char *what, const char *value) {
    printf("error: %s%s\r\n", what, value);
    fflush(stdout);
    return -1;
}

// Why a format call failed, by its error number.
static const char *mkfs_reason(int error) {
    switch (error) {
    case ERR_BUSY: return "a mounted volume uses the device";
    case ERR_INVAL: return "the device's size does not suit the file system";
    case ERR_IO: return "the device cannot be written";
    case ERR_NOSPC: return "the device is too small";
    default: return "the file system refused it";
    }
}

int mkfs_main(int argc, char *argv[]) {
    static const char usage[] = "usage: mkfs -t TYPE -d DEVICE -n INODES -b BLOCKS [-s BLOCKSIZE]";
    mkfs_command c{};
    c.type = -1;
    c.params.device_size = MKFS_DEFAULT_DEVICE_SIZE;
    if (!mkfs_scan(argc, argv, &c) || !(c.given & 1))
        return mkfs_fail(usage, "");
    if (c.type < 0)
        return mkfs_fail("unknown file system type ", c.type_name);
    if (!c.device)
        c.device = c.plain;
    if (!c.device || (!mkfs_type_is_fat(c.type) && (c.given & 12) != 12))
        return mkfs_fail(usage, "");
    int fd = open(c.device, OPEN_READ);
    if (fd < 0)
        return mkfs_fail("cannot open device ", c.device);
    if (ioctl(fd, MKFS_GET_SIZE, &c.params.device_size) < 0)
        c.params.device_size = MKFS_DEFAULT_DEVICE_SIZE;
    close(fd);
    int rc = mkfs(c.type, c.device, &c.params);
    if (rc < 0) {
        printf("error: cannot make a %s file system on %s: %s\r\n", c.type_name, c.device,
               mkfs_reason(errno_get()));
        fflush(stdout);
    }
    return rc;
}

}  // namespace korvex
