// startup_devices.cpp - the device nodes the start-up makes, and the built-in image on /usr.
//
// Rows are taken in device_table order and empty rows are skipped. A row's load operation
// decides whether it gets a node; a row without one always does. The hd rows (flash partitions
// and the EEPROM) are named "/dev/hd/hd" plus a letter from 'b' on, each load that succeeds
// taking the next letter, so a missing device leaves no gap; the built-in image (driver name
// "cpufs") is "/dev/hd/hda"; "i2c0" is made first and kept open for the EEPROM driver (its
// entry is -1 when it does not open: 0 is an entry like any other, never "none"). Every
// other row is "/dev/" plus its name, a "/" in the name making a directory ("fb/fb").
#include <cstring>
#include "drivers/device.h"
#include "fs/vfs.h"
#include "kernel/startup.h"

namespace korvex {

const device_desc *kernel_i2c_desc;
int16_t kernel_i2c_entry = -1;

static const char IMAGE_DRIVER[] = "cpufs";
static const char IMAGE_NODE[] = "/dev/hd/hda";
static const char I2C_NAME[] = "i2c0";
static const char I2C_NODE[] = "/dev/i2c0";

// Whether row d may have its node: its load accepts (or it has none).
static bool device_loads(const device_desc *d, int letter) {
    return !d->load || d->load(letter) >= 0;
}

static bool is_image(const device_desc *d) { return strcmp(device_driver_name(d), IMAGE_DRIVER) == 0; }

void kernel_usr_image_mount() {
    for (int n = 0; n < DEVICE_COUNT; n++) {
        const device_desc *d = device_table[n];
        if (d && is_image(d) && device_loads(d, 'a'))
            vfs_mknod(IMAGE_NODE, d->kind, n);
    }
    vfs_mount(FS_UFS, IMAGE_NODE, "/usr");
}

void kernel_i2c_init() {
    for (int n = 0; n < DEVICE_COUNT; n++) {
        const device_desc *d = device_table[n];
        if (d && strcmp(d->name, I2C_NAME) == 0 && device_loads(d, 0)) {
            vfs_mknod(I2C_NODE, d->kind, n);
            kernel_i2c_desc = d;
        }
    }
    kernel_i2c_entry = vfs_open(I2C_NODE, OPEN_READ | OPEN_WRITE, 0);
}

// "/dev/" + name into path, making the directory of each "/" inside the name first. false
// when the path would not fit.
static bool node_path(char *path, size_t room, const char *name) {
    static const char DEV[] = "/dev/";
    size_t n = strlen(name);
    if (sizeof DEV - 1 + n + 1 > room)
        return false;
    memcpy(path, DEV, sizeof DEV - 1);
    memcpy(path + sizeof DEV - 1, name, n + 1);
    for (char *slash = strchr(path + sizeof DEV - 1, '/'); slash; slash = strchr(slash + 1, '/')) {
        *slash = '\0';
        vfs_mkdir(path, 0);
        *slash = '/';
    }
    return true;
}

void kernel_dev_nodes() {
    char letter = 'b';
    for (int n = 0; n < DEVICE_COUNT; n++) {
        const device_desc *d = device_table[n];
        if (!d || !d->name)
            continue;
        if (strncmp(d->name, "hd", 2) == 0) {
            if (is_image(d) || !device_loads(d, letter))
                continue;
            char path[] = "/dev/hd/hdX";
            path[sizeof path - 2] = letter++;
            vfs_mknod(path, d->kind, n);
            continue;
        }
        if (strcmp(d->name, I2C_NAME) == 0 || !device_loads(d, 0))
            continue;
        char path[PATH_MAX_CHARS + 1];
        if (node_path(path, sizeof path, d->name))
            vfs_mknod(path, d->kind, n);
    }
}

}  // namespace korvex
