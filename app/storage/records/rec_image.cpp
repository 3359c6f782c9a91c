// rec_image.cpp - moving the results memory's image between the card and the RAM disk.
//
// The image moves straight between the card window and the RAM disk's storage, in as few
// transfers as the card device takes, without a buffer between them; "/dev/ram" is opened so
// that its storage exists.
#include "storage/records/rec_image.h"
#include "drivers/ramdisk/dev_ramdisk.h"
#include "drivers/sd/dev_sd.h"
#include "fs/vfs.h"
#include "ulib/syscalls.h"

namespace korvex {

uint8_t rec_image_dirty;
pthread_mutex_t sd_image_lock;
volatile uint32_t rec_card_remounts;

static const char *const REC_CARD = "/dev/hd/sd0";
static const char *const REC_RAM = "/dev/ram";
static const char *const REC_MOUNT = "/mem1";
static const char *const REC_CARD_MOUNT = "/mem";  // the PC link's view of the card

// The RAM disk's storage when it can hold the whole image; null otherwise.
static uint8_t *rec_storage() {
    uint32_t size;
    uint8_t *storage = dev_ram_storage(&size);
    return size >= REC_IMAGE_SIZE ? storage : nullptr;
}

// Moves the image: from the card into memory (to_card false) or back, from the window's
// start. An attached card window is one entry for every open, its position shared with
// whoever else uses the card (mkfs, mount) during a move of many seconds: every transfer
// seeks to its own place first. 0, or -1 when a seek fails or a transfer moved nothing.
static int rec_move(int card, uint8_t *image, bool to_card) {
    for (uint32_t done = 0; done < REC_IMAGE_SIZE;) {
        if (lseek(card, (int)done, 0) != (int)done)
            return -1;
        int want = (int)(REC_IMAGE_SIZE - done);
        int n = to_card ? write(card, image + done, want) : read(card, image + done, want);
        if (n <= 0)
            return -1;
        done += (uint32_t)n;
    }
    return 0;
}

int rec_ramdisk_load() {
    int card = open(REC_CARD, (int)(OPEN_READ | OPEN_WRITE));
    if (card < 0)
        return -1;
    int ram = open(REC_RAM, (int)(OPEN_READ | OPEN_WRITE));
    uint8_t *image = ram >= 0 ? rec_storage() : nullptr;
    int r = image ? rec_move(card, image, false) : -1;
    close(card);
    if (ram >= 0)
        close(ram);
    if (r < 0)
        return -1;
    rec_image_dirty = 0;
    mkdir(REC_MOUNT, 0);
    mount(FS_UFSX, REC_RAM, REC_MOUNT);
    return 0;
}

// Writes the image into the bank the card does not record and records it. 0 or -1; on -1
// the window shows the recorded bank again.
static int rec_write_other_bank(int card) {
    if (ioctl(card, (int)SD_TOGGLE_BANK) < 0)
        return -1;
    int ram = open(REC_RAM, (int)(OPEN_READ | OPEN_WRITE));
    uint8_t *image = ram >= 0 ? rec_storage() : nullptr;
    bool written = image && rec_move(card, image, true) == 0;
    int r = written && ioctl(card, (int)SD_STORE_BANK) == 0 ? 0 : -1;
    if (ram >= 0)
        close(ram);
    if (r < 0)
        ioctl(card, (int)SD_TOGGLE_BANK);  // back to the complete image the card records
    return r;
}

int rec_ramdisk_flush() {
    if (!rec_image_dirty)
        return 0;
    if (pthread_mutex_lock(&sd_image_lock) < 0)
        return -1;
    rec_image_dirty = 0;
    // The card's ufsx mount keeps its bitmaps in RAM: it leaves before the bank changes under
    // it and comes back on the bank the card records afterwards.
    bool mounted = umount(REC_CARD_MOUNT) == 0;
    if (mounted)
        rec_card_remounts++;
    int card = open(REC_CARD, (int)(OPEN_READ | OPEN_WRITE));
    int r = card >= 0 ? rec_write_other_bank(card) : -1;
    if (card >= 0)
        close(card);
    if (r < 0)
        rec_image_dirty = 1;  // not on the card: written again at the next flush
    if (mounted)
        mount(FS_UFSX, REC_CARD, REC_CARD_MOUNT);
    pthread_mutex_unlock(&sd_image_lock);
    return r;
}

}  // namespace korvex
