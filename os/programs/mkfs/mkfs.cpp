// mkfs.cpp - makes a file system on a device.
//
//     mkfs -t TYPE -d DEVICE -n INODES -b BLOCKS [-s BLOCKSIZE]
//
// Options are groups of letters, each of t, d, n, b and s taking the next argument as its
// value (-tdnb ufs /dev/x 100 200 gives the values in that order); other letters and other
// arguments are ignored. The device's size comes from its size request (control 1), or is
// 32768 bytes when the device answers none (the EEPROM). The card device answers the card's
// capacity, so the PC updater's card volume gets the 32768 blocks it asks for; the file system
// hands out only the blocks inside the 8 MiB window the device reaches. Without -s the block size is 0, which the file system replaces by its default. Nothing is
// printed: the status is -1 for a bad command line or a device that does not open, else the
// format call's result.
#include "fs/vfs.h"
#include "programs/common/fs_type_names.h"
#include "programs/programs.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr uint32_t MKFS_DEFAULT_DEVICE_SIZE = 32768;
constexpr uint32_t MKFS_GET_SIZE = 1;  // the size request of the flash, card and RAM devices

struct mkfs_command {
    int type;
    const char *device;
    unsigned given;  // bits: t 1, d 2, n 4, b 8
    mkfs_params params;
};

// One option letter with its value; false for a type name that is not known.
static bool mkfs_take(mkfs_command *c, char letter, const char *value) {
    switch (letter) {
    case 't': c->type = fs_type_of_name(value); c->given |= 1; return c->type >= 0;
    case 'd': c->device = value; c->given |= 2; return true;
    case 'n': c->params.nodes = (uint32_t)strtoul(value, nullptr, 10); c->given |= 4; return true;
    case 'b': c->params.blocks = (uint32_t)strtoul(value, nullptr, 10); c->given |= 8; return true;
    case 's': c->params.block_size = (uint32_t)strtoul(value, nullptr, 10); return true;
    }
    return true;
}

static bool mkfs_scan(int argc, char *argv[], mkfs_command *c) {
    for (int i = 1; i < argc; i++) {
        if (!argv[i] || argv[i][0] != '-')
            continue;
        for (const char *l = argv[i] + 1; *l; l++) {
            if (*l != 't' && *l != 'd' && *l != 'n' && *l != 'b' && *l != 's')
                continue;
            if (i + 1 >= argc || !argv[i + 1])
                return false;
            if (!mkfs_take(c, *l, argv[++i]))
                return false;
        }
    }
    return c->given == 15;
}

int mkfs_main(int argc, char *argv[]) {
    mkfs_command c{};
    c.params.device_size = MKFS_DEFAULT_DEVICE_SIZE;
    if (argc < 5 || !mkfs_scan(argc, argv, &c))
        return -1;
    int fd = open(c.device, OPEN_READ);
    if (fd < 0)
        return -1;
    if (ioctl(fd, MKFS_GET_SIZE, &c.params.device_size) < 0)
        c.params.device_size = MKFS_DEFAULT_DEVICE_SIZE;
    close(fd);
    return mkfs(c.type, c.device, &c.params);
}

}  // namespace korvex
