// mgr_memory_key.cpp - the results memory as the measurement screens meet it: its fill level,
// the board's memory-full output, the memory soft key (store, recall or exit, with the fill as
// its caption) and the way into the memory screens.
#include <cmath>
#include "drivers/board/dev_board.h"
#include "fs/vfs.h"
#include "gui/gui_screen.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_seq.h"
#include "mgr/mgr_start.h"
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"
#include "storage/screens/mem_screens.h"
#include "storage/setup/setup.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {


extern const nx_image_hdr mgr_key_store_tree_bits, mgr_key_store_numbered_bits,
    mgr_key_recall_tree_bits, mgr_key_recall_numbered_bits, mgr_key_exit_bits;
const gui_image mgr_key_store_tree = {42, 42, "", &mgr_key_store_tree_bits};
const gui_image mgr_key_store_numbered = {42, 42, "", &mgr_key_store_numbered_bits};
const gui_image mgr_key_recall_tree = {42, 42, "", &mgr_key_recall_tree_bits};
const gui_image mgr_key_recall_numbered = {42, 42, "", &mgr_key_recall_numbered_bits};
const gui_image mgr_key_exit = {42, 42, "", &mgr_key_exit_bits};

static const char MEM_PATH[] = "/mem1";
constexpr float MEMORY_FULL = 99.75f;
constexpr uint32_t TABLE_BLOCKS = 1134;   // blocks the numbered organisation keeps for itself
constexpr uint64_t MEMORY_MIN_BYTES = 500000;  // a smaller volume is no usable memory
constexpr int MEMORY_CAPTION_SIZE = 8;

// The percentage of used among used and room, with half a unit added; no count at all is full.
static float mgr_use_percent(uint64_t used, uint64_t room) {
    uint64_t total = used + room;
    if (total == 0)
        return 100.0f;
    float percent = (float)(used * 200 + 1) / (float)(total * 2);
    return std::isfinite(percent) ? percent : 100.0f;
}

// What is in use is the block count less the free blocks; the room is the available blocks,
// what a writer can still get. The two differ on a ufs volume, which counts as free the bits
// that never become a block (those filling up the bitmap's last byte, and the blocks of a data
// area that runs past the device's end): a full volume then still shows free blocks, and only
// the available count says that no record fits. A volume that tells no available count has no
// room for records.
float mgr_block_use(uint32_t blocks, uint32_t free, uint32_t available) {
    return mgr_use_percent(blocks > free ? blocks - free : 0, available);
}

// The nodes are taken as statvfs counts them; a volume whose last node is gone before the fill
// shows it refuses the record's file, which the save reports as a full memory.
float mgr_fill_percent(const statvfs_record *st, uint8_t setup_mem_mode) {
    uint32_t blocks = st->blocks;
    if (setup_mem_mode == 1)
        blocks = blocks > TABLE_BLOCKS ? blocks - TABLE_BLOCKS : 0;
    float block_use = mgr_block_use(blocks, st->free_blocks, st->available_blocks);
    uint32_t free_nodes = st->free_nodes < st->nodes ? st->free_nodes : st->nodes;
    float node_use = mgr_use_percent(st->nodes - free_nodes, free_nodes);
    if (mem_mode_active == 0)
        return block_use > node_use ? block_use : node_use;
    return mem_mode_active == 1 ? block_use : 0.0f;
}

void mgr_memory_full_output(float percent) {
    int fd = open("/dev/board", 2);
    if (fd < 0)
        return;
    ioctl(fd, (int)(percent > MEMORY_FULL ? BOARD_PA27_HIGH : BOARD_PA27_LOW), 0);
    close(fd);
}

float mgr_memory_fill(mgr_state *s, const char *path) {
    statvfs_record st{};
    statvfs(path, &st);
    float percent = mgr_fill_percent(&st, s->setup_values.mem_mode);
    mgr_memory_full_output(percent);
    return percent;
}

void mgr_memory_caption(float percent, char *out, int size) {
    if (percent < 10.0f)
        snprintf(out, (size_t)size, " %d %%", (int)percent);
    else if (percent >= MEMORY_FULL)
        snprintf(out, (size_t)size, "100%%");
    else
        snprintf(out, (size_t)size, "%d %%", (int)percent);
}

// The store or recall picture of the memory organisation; null for an unknown one.
static const gui_image *mgr_key_picture(int32_t mode) {
    if (mem_mode_active == 0)
        return mode == MEMORY_KEY_STORE ? &mgr_key_store_tree : &mgr_key_recall_tree;
    if (mem_mode_active == 1)
        return mode == MEMORY_KEY_STORE ? &mgr_key_store_numbered : &mgr_key_recall_numbered;
    return nullptr;
}

void mgr_show_memory_key(mgr_state *s, int32_t mode) {
    char caption[MEMORY_CAPTION_SIZE] = "Error";
    statvfs_record st{};
    if (statvfs(MEM_PATH, &st) == 0) {
        mgr_memory_caption(mgr_memory_fill(s, MEM_PATH), caption, sizeof caption);
        if ((uint64_t)st.block_size * st.blocks < MEMORY_MIN_BYTES) {
            snprintf(caption, sizeof caption, "--X--");
            s->memory_present = 0;
        } else {
            s->memory_present = 1;
        }
    }
    display_source = DISPLAY_LIVE;
    if (mode == MEMORY_KEY_STORE) {
        if (s->cur_record->label <= 0) {
            gui_set_softkey(MEMORY_KEY, mgr_key_picture(mode), caption);
        } else {
            display_source = DISPLAY_STORED;
            gui_set_softkey(MEMORY_KEY, &mgr_key_exit, "");
        }
    } else if (mode == MEMORY_KEY_RECALL) {
        gui_set_softkey(MEMORY_KEY, mgr_key_picture(mode), caption);
    }
}

// Browsing takes the memory key's fill afresh without drawing it: the screen left may be a
// memory screen itself (the error page's MEM reopens the screen it was shown over first), whose
// soft key 4 is its own exit key and would keep the memory key's picture and caption.
uint16_t mgr_enter_memory(gui_ctx *ctx, int browse) {
    mgr_state *s = ctx->state;
    if (browse == 1)
        mgr_show_memory_key(s, MEMORY_KEY_CAPTION);
    s->seq_state = seq::idle;
    mgr_msr_step(ctx);
    msg_language_folder(s->setup_values.language, msg_folder_path, MSG_PATH_SIZE);
    if (browse == 0) {
        statvfs_record st{};
        if (statvfs(MEM_PATH, &st) != 0)
            return ENTER_MEMORY_FAILED;
        if (mgr_memory_fill(s, MEM_PATH) > MEMORY_FULL) {
            s->info_msg = MSG_MEMORY_FULL;
            gui_set_modal(ctx, GUI_MODAL_OVERLAY);
            msg_show_info(ctx);
            usleep(1500000);
            // the message used the path buffer: the memory screens get the folder again
            msg_language_folder(s->setup_values.language, msg_folder_path, MSG_PATH_SIZE);
        }
    }
    bool selected = s->cur_record->label > 0 && rec_current_level() == 5;
    int32_t screen;
    if (s->setup_values.mem_mode == 1)
        screen = selected ? 140 : 139;
    else
        screen = selected ? 92 : 90;
    mgr_goto_screen(ctx, screen);
    return 0;
}

}  // namespace korvex
