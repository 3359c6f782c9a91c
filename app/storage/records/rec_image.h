// rec_image.h - the results memory's image: an 8 MiB ufsx volume that lives on the RAM disk
// ("/dev/ram", mounted on /mem1) while the instrument runs, and on the card ("/dev/hd/sd0", a
// window onto one of two banks) between runs.
//
// At start the card's current bank is read whole into the RAM disk. Every writer of /mem1 sets
// rec_image_dirty; a flush writes the whole image into the card's other bank and only then
// records that bank as the current one, so the card always holds one complete image: a flush
// cut short leaves the last complete one for the next start.
//
// Runs in mgrd's one thread; sd_image_lock keeps the flush apart from the PC link's file
// operations on the card (mdbfsd takes it around each of them).
#pragma once
#include <cstdint>
#include "ulib/pthread.h"

namespace korvex {

constexpr uint32_t REC_IMAGE_SIZE = 0x800000;  // bytes of the image
extern uint8_t rec_image_dirty;                // 1: the RAM image holds changes the card lacks
extern pthread_mutex_t sd_image_lock;          // initialised by mgrd_main before the load
// Counts the times a flush took the card's mount /mem off and put it back: what was open on
// the old mount (the PC link's held file) must not be used any more.
extern volatile uint32_t rec_card_remounts;

// Reads the card's image into the RAM disk and mounts it on /mem1 (created when missing), with
// sd_image_lock held by the caller. 0; -1 when a device cannot be opened or a read fails (/mem1
// is then not mounted). A failing mount is not reported.
int rec_ramdisk_load();
// When the image changed: writes it whole into the card's other bank under sd_image_lock and
// records that bank; the card's own mount on /mem, when there is one, is taken off for the
// switch and put back on the recorded bank. 0 when there was nothing to do or it was written; -1 on a failure, after
// which the card's window is back on the recorded bank and the image stays marked changed, so
// the next flush writes it again.
int rec_ramdisk_flush();

}  // namespace korvex
