// rec_save.h - storing the current test record in the results memory: a free file name in the
// folder the memory screens chose, the record written whole, the folder's or object's status
// brought up to date and the image written back to the card before the record counts as
// stored. Also the new, empty results memory of an erase.
//
// All of it runs on mgrd's screen-loop thread.
#pragma once
#include <cstdint>

namespace korvex {

struct gui_ctx;

// 1 when a free file name exists for the current record in the folder of the memory screens
// (msg_folder_path then holds its path); 0 when the memory screens' level allows no save or
// every index up to rec_index_max is taken (the path then names the last index tried).
int rec_find_free_name(gui_ctx *ctx);
// Writes the current record under the first free name (or over the last index when none is
// free), updates the folder's icon or the object's status, and writes the image back to the
// card. 1 when the record is on the card and "stored" (207) was shown; 0 otherwise: nothing
// to save at this level; memory full (206), above 99.75 % or when the file could not be made or
// written whole (removed again); or the card error (6) after a write-back that failed.
int rec_save(gui_ctx *ctx);
// Formats "/dev/ram" as an empty results memory for mode 0 (tree) or 1 (tabular): mkfs's
// result; another mode formats nothing and gives 0.
int rec_ramdisk_format(uint8_t mode);
// The fill of a volume in percent from its block counts (mgr_block_use), as a folder creation
// judges it; -1 when its statistics cannot be read.
float mem_fill_percent(const char *path);

}  // namespace korvex
