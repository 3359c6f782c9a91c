// mem_screens_util.h - the memory screens on the whole board with the display (gui_run): the
// card window stacked, an empty results memory made on the card as at the factory and loaded
// into the RAM disk on /mem1, the card mounted on /mem as the start-up script does, and a
// screen-loop context whose manager state holds the current record. Keys and ticks go
// through the toolkit's dispatch, as the screen loop delivers them.
#pragma once
#include <cstdint>
#include <string>
#include "fs/vfs.h"
#include "gui/gui_screen.h"
#include "gui_test_util.h"
#include "mgr/mgr_state.h"
#include "storage/records/test_record.h"

namespace korvex {

extern gui_ctx ms_ctx;
extern mgr_state ms_state;
extern test_record ms_record;

// The board ready: card, results memory (tree mode), /mem1 and /mem, the display, screen 0.
void ms_start();
// The same with a results memory made on the card with other parameters (device_size being
// what the volume is made for: the card's capacity lets its data area run past the window).
void ms_start_volume(const mkfs_params &volume);
// Only the context: the state, the record, the screen table and screen 0 (ms_start ends with it).
void ms_start_context();
void ms_key(uint8_t kb);  // one key pressed and released
void ms_tick();           // one tick of the screen loop
// The current record a prepared result (label -1) of a type with its marks.
void ms_result(int32_t type, uint8_t mark1, uint8_t mark2);
// Whether the message picture of code was the last one shown (then forgotten).
bool ms_shown(int16_t code);
// Card write commands so far in this power-on.
uint32_t ms_card_writes();
bool ms_exists(const char *path);
bool ms_card_exists(const char *path);  // under /mem, the card's own mount
std::string ms_file(const char *path);
void ms_file_put(const char *path, const std::string &bytes);
// A stored record of a type and label at path (its name the path's last element).
void ms_store(const char *path, int32_t type, int16_t label);
// Fills /mem1 until its fill is above 99.75 %.
void ms_fill_memory();
// Fills /mem1 with files until no block or no inode is left, then gives back `blocks` blocks;
// the files are named /mem1/filler0, /mem1/filler1 ...
void ms_fill_memory_leaving(int blocks);
// Removes the files of ms_fill_memory_leaving.
void ms_free_memory();
// The volume check's result on the results memory in the RAM disk (0: sound).
int ms_check_memory();

}  // namespace korvex
