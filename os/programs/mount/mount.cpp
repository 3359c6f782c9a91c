// mount.cpp - mounts a file system of a named type, or stacks one device over another and
// publishes the pair under a new path.
//
//     mount -t TYPE DEVICE DIR     the mount call's result (0 or -1)
//     mount UPPER LOWER PATH       UPPER's driver over LOWER, attached as PATH: 0 or -1
//
// The first argument chooses the form: past its leading '-', a 't' means the typed form (the
// type is always the second argument). In the link form the two descriptors stay open until
// the program ends; the attached node keeps the linked pair open after that.
#include "fs/vfs.h"
#include "drivers/device.h"
#include "programs/common/fs_type_names.h"
#include "programs/programs.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

static int mount_typed(char *argv[], int argc) {
    int type = argc > 2 ? fs_type_of_name(argv[2]) : -1;
    if (type < 0 || argc < 5 || !argv[3] || !argv[4])
        return -1;
    int rc = mount(type, argv[3], argv[4]);
    if (rc < 0)
        printf("error:mount %s on %s failed!\r\n", argv[3], argv[4]);
    return rc;
}

// True when path is a block or character device (the message printed otherwise).
static bool mount_is_device(const char *path) {
    stat_record st;
    if (stat(path, &st) == 0 && (st.kind & NODE_DEVICE))
        return true;
    printf("error: %s is not device\r\n", path);
    return false;
}

static int mount_link(const char *upper, const char *lower, const char *path) {
    if (!mount_is_device(upper) || !mount_is_device(lower))
        return -1;
    int lower_fd = open(lower, OPEN_READ | OPEN_WRITE);
    if (lower_fd < 0) {
        printf("error: cannot open device %s\r\n", lower);
        return -1;
    }
    int upper_fd = open(upper, OPEN_READ | OPEN_WRITE);
    if (upper_fd < 0) {
        printf("error: cannot open device %s\r\n", upper);
        return -1;
    }
    if (ioctl(upper_fd, DEV_LINK, lower_fd) < 0) {
        printf("error: cannot link %s with %s\r\n", upper, lower);
        return -1;
    }
    if (fattach(upper_fd, path) < 0) {
        printf("error: cannot attach device %s\r\n", path);
        return -1;
    }
    return 0;
}

int mount_main(int argc, char *argv[]) {
    if (argc < 2 || !argv[1])
        return -1;
    const char *first = argv[1];
    while (*first == '-')
        first++;
    if (*first == 't')
        return mount_typed(argv, argc);
    if (argc < 4 || !argv[2] || !argv[3])
        return -1;
    return mount_link(argv[1], argv[2], argv[3]);
}

}  // namespace korvex
