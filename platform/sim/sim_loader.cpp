// sim_loader.cpp - the first-stage loader's choice of image at a power-on or restart.
//
// Inputs: the boot-mode keys held at power-on, the boot mailbox in internal SRAM (a marker and
// the flash address of the image to start, left by the firmware's boot program before it
// restarts the processor), and prod_flag_word in the EEPROM (written by "shutdown -r").
// Order: the keys win, as the user's hands are the last word; then a mailbox naming one of the
// two images' partitions; then prod_flag_word. The mailbox asks for one start only: the loader
// clears it when it takes it, so the next restart goes by prod_flag_word again (otherwise
// "rm /etc/.prod; shutdown -r" could never leave an image the boot program chose). A mailbox
// value naming no image's partition is reported and ignored.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "board_link.h"
#include "sim.h"

namespace {

struct partition_image {
    uint32_t base;   // flash address of the partition
    sim_image image;
};

const partition_image partition_images[] = {
    {0x10100000, sim_image::boot},   // /dev/hd/hdb
    {0x10500000, sim_image::app},    // /dev/hd/hdc
};

uint32_t le32(const uint8_t *b) {
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

}  // namespace

const char *sim_image_name(sim_image image) {
    return image == sim_image::boot ? "korvex-boot" : "korvex-app";
}

sim_choice sim_loader_choose(uint32_t prod_flag, uint32_t marker, uint32_t boot_value,
                             bool boot_key) {
    sim_choice c{};
    c.mailbox_taken = marker == BOOT_MAILBOX_MARKER;
    if (boot_key) {
        c.image = sim_image::boot;
        snprintf(c.why, sizeof c.why, "boot-mode keys held");
        return c;
    }
    if (c.mailbox_taken) {
        for (const partition_image &p : partition_images)
            if (p.base == boot_value) {
                c.image = p.image;
                snprintf(c.why, sizeof c.why, "boot mailbox 0x%08X", (unsigned)boot_value);
                return c;
            }
    }
    c.image = prod_flag == PROD_FLAG_BOOT ? sim_image::boot : sim_image::app;
    int n = snprintf(c.why, sizeof c.why, "prod_flag_word 0x%08X", (unsigned)prod_flag);
    if (c.mailbox_taken && n > 0 && (size_t)n < sizeof c.why)
        snprintf(c.why + n, sizeof c.why - (size_t)n,
                 "; boot mailbox 0x%08X names no image, ignored", (unsigned)boot_value);
    return c;
}

int sim_loader_read(const char *abs, bool boot_key, sim_choice *out) {
    uint8_t flag[4], box[STATE_MAILBOX_SIZE];
    int rc = sim_state_read(abs, STATE_EEPROM, PROD_FLAG_OFFSET, flag, sizeof flag);
    if (rc == 0)
        rc = sim_state_read(abs, STATE_MAILBOX, 0, box, sizeof box);
    if (rc == 0)
        *out = sim_loader_choose(le32(flag), le32(box), le32(box + 4), boot_key);
    return rc;
}

int sim_loader_run(const char *abs, bool boot_key, sim_choice *out) {
    int rc = sim_loader_read(abs, boot_key, out);
    if (rc == 0 && out->mailbox_taken) {
        uint8_t zero[STATE_MAILBOX_SIZE] = {};
        rc = sim_state_write(abs, STATE_MAILBOX, 0, zero, sizeof zero);
    }
    return rc;
}
