// mgr_helpers.h - the small operations nearly every screen handler of mgrd calls: switching
// screens with the manager's per-screen bookkeeping, moving the focus, the results memory's
// fill level on the memory soft key and the way into the memory screens, the main screen of
// the rotary position, the touch-voltage limit, the R8C measurement modes, the debug log's
// size guard and two debug shortcuts.
//
// All of it runs in the mgrd thread, on mgr_state (through the handlers' gui_ctx) and the
// toolkit's current screen.
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"

namespace korvex {

struct statvfs_record;

// The memory-key pictures and the fill computation use mem_mode_active (storage/setup/setup.h),
// the memory mode in force: setup_values.mem_mode taken at start, changed by an erase (0 folder
// tree, 1 numbered).

// The five 42 x 42 pictures of soft key 4, the memory key.
extern const gui_image mgr_key_store_tree, mgr_key_store_numbered, mgr_key_recall_tree,
    mgr_key_recall_numbered, mgr_key_exit;

constexpr int32_t MEMORY_KEY = 4;           // widget id of soft key 4
constexpr int32_t MEMORY_KEY_STORE = 0, MEMORY_KEY_RECALL = 1, MEMORY_KEY_CAPTION = 255;
constexpr uint16_t ENTER_MEMORY_FAILED = 65535;
constexpr int32_t LOG_SIZE_MAX = 65000;     // bytes of the debug log before it is closed

// Clears the screen's result-read flag, its readable-event counter and popup_block, then
// opens the screen (gui_switch_screen).
void mgr_goto_screen(gui_ctx *ctx, int32_t screen);
// Moves the focus to the next (previous) focusable widget unless a widget is being edited.
void mgr_focus_next(gui_ctx *ctx);
void mgr_focus_prev(gui_ctx *ctx);
// The percentage of the results memory in use on the volume of path; drives the board's
// memory-full output PA27 (high above 99.75). A volume that cannot be queried or has zero
// totals counts as full (100).
float mgr_memory_fill(mgr_state *s, const char *path);
// The caption and picture of the memory key for mode MEMORY_KEY_STORE, MEMORY_KEY_RECALL or
// MEMORY_KEY_CAPTION; sets display_source and memory_present.
void mgr_show_memory_key(mgr_state *s, int32_t mode);
// The fill of a volume's statistics: block use ((used x 200 + 1) / (total x 2), used being the
// block count less the free blocks, 1134 blocks fewer in the numbered organisation of the setup,
// and total the used and the available blocks), and in the tree organisation of mem_mode_active
// the node use ((nodes - free nodes) against the nodes) when it is not smaller; 0 for an unknown
// organisation. Zero totals count as full.
float mgr_fill_percent(const statvfs_record *st, uint8_t setup_mem_mode);
// The block use in percent as mgr_fill_percent reckons it, from statvfs's block count, free
// blocks and available blocks.
float mgr_block_use(uint32_t blocks, uint32_t free, uint32_t available);
// The board's memory-full output PA27: high above 99.75 %, else low.
void mgr_memory_full_output(float percent);
// The caption of the memory key for a percentage: " %d %%" below 10, "100%" from 99.75,
// else "%d %%"; at least 8 bytes.
void mgr_memory_caption(float percent, char *out, int size);
// 25, 50 or 65 V for UlCode 0, 1, 2; 50 for any other code.
float mgr_ul_limit(const mgr_state *s);
// Stops sequencing and opens the memory screen: browse 0 to store, 1 to look at stored
// records. 0, or ENTER_MEMORY_FAILED when "/mem1" cannot be queried (browse 0; the screen
// stays).
uint16_t mgr_enter_memory(gui_ctx *ctx, int browse);
// The main screen of the current rotary position; mgr_goto_main_screen opens it.
int32_t mgr_main_screen(gui_ctx *ctx);
void mgr_goto_main_screen(gui_ctx *ctx);
// Shows the current record's message (modal mode 2, msg_show_pending): 1, or 0 when it holds
// none.
int mgr_show_record_message(gui_ctx *ctx);
// Closes the debug log once its position has passed LOG_SIZE_MAX (log_fd = -1).
void mgr_log_guard(mgr_state *s);
// Opens the record view of the current record's type when the record is stored, else the
// main screen; nothing for a stored record whose type has no view.
void mgr_goto_record_view(gui_ctx *ctx);
// Sets the R8C's interrupt mask and two-wire mode, rewrites the parameter registers and reads
// the register file back; mgr_r8c_idle_mode does it with mask 192 and two-wire 0 without
// acknowledging a restart first.
void mgr_r8c_set_mode(gui_ctx *ctx, uint8_t mask, uint16_t two_wire);
void mgr_r8c_idle_mode(gui_ctx *ctx);
// Debug shortcuts while a pop-up is up and debug output is on: 1 when they acted, else 0.
int16_t mgr_debug_goto_screen(gui_ctx *ctx, int32_t screen);
int16_t mgr_debug_close_message(gui_ctx *ctx);

}  // namespace korvex
