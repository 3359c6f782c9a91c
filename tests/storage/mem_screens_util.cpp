// mem_screens_util.cpp - the memory screens on the board with the display.
#include "mem_screens_util.h"
#include <cstring>
#include <gtest/gtest.h>
#include "drivers/lcd/dev_lcd.h"
#include "drivers/ramdisk/dev_ramdisk.h"
#include "fs/vfs.h"
#include "storage.h"
#include "storage_driver_util.h"
#include "storage/records/rec_image.h"
#include "storage/records/rec_save.h"
#include "storage/screens/mem_screens.h"
#include "storage/setup/setup.h"
#include "toolkit_test_util.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

// Drives the memory screens on the emulated board for the tests. ms_start_volume stacks the SD
// device on its host, formats it, loads the record image, mounts the card on /mem and then calls
// ms_start_context, which resets the screens and the shared ms_ctx, ms_state and ms_record. After
// that, ms_key and ms_tick push key releases and ticks through gui_dispatch to whichever screen is
// current. The remaining helpers read, write and store files, count card writes, fill and free the
// memory with filler files, and check the RAM volume mounted on /mem1.
gui_ctx ms_ctx;
mgr_state ms_state;
test_record ms_record;

// The SD device is linked to its host before being attached as /dev/hd/sd0, the path that mkfs and
// mount use afterwards.
static void ms_stack_card() {
    int sd = open("/dev/sd", (int)(OPEN_READ | OPEN_WRITE));
    int host = open("/dev/mci", (int)(OPEN_READ | OPEN_WRITE));
    ASSERT_GE(sd, 0);
    ASSERT_GE(host, 0);
    ASSERT_EQ(ioctl(sd, (int)DEV_LINK, host), 0);
    ASSERT_EQ(fattach(sd, "/dev/hd/sd0"), 0);
}

void ms_start() { ms_start_volume(mkfs_params{10900, 32768, 256, REC_IMAGE_SIZE}); }

void ms_start_volume(const mkfs_params &volume) {
    // The RAM disk holds the results memory: the display's files move to the RAM root.
    ASSERT_EQ(umount("/mnt"), 0);
    tk_open_display();
    mkdir("/dev/hd", 0);
    ASSERT_NO_FATAL_FAILURE(ms_stack_card());
    mkfs_params p = volume;
    ASSERT_EQ(mkfs(FS_UFSX, "/dev/hd/sd0", &p), 0);
    ASSERT_EQ(rec_ramdisk_load(), 0);
    mkdir("/mem", 0);
    ASSERT_EQ(mount(FS_UFSX, "/dev/hd/sd0", "/mem"), 0);
    ms_start_context();
}

// Order matters here: ms_state and ms_record are zeroed first, then wired together, and
// ms_ctx.state must point at ms_state before gui_start runs.
void ms_start_context() {
    mem_screens_reset();
    mem_sort_order = 0;
    mem_mode_active = 0;
    rec_index_max = '9';
    memset(&ms_state, 0, sizeof ms_state);
    memset(&ms_record, 0, sizeof ms_record);
    // Set after the memset, which would otherwise clear it.
    ms_state.cur_record = &ms_record;
    ms_state.memory_present = 1;
    ms_state.rotary_code = 28;
    ms_state.setup_values.language = 2;
    ms_ctx = gui_ctx{};
    ms_ctx.state = &ms_state;
    ms_ctx.board_fd = -1;
    gui_install_screens(gui_screen_table);
    ASSERT_EQ(gui_start(&ms_ctx), 0);
}

void ms_key(uint8_t kb) { gui_dispatch(&ms_ctx, kb, GUI_EV_RELEASE, 3); }
void ms_tick() { gui_dispatch(&ms_ctx, 0, GUI_EV_TICK, 2); }

// Label -1 marks a prepared result that is waiting to be stored.
void ms_result(int32_t type, uint8_t mark1, uint8_t mark2) {
    ms_record.test_type = type;
    ms_record.label = -1;
    ms_record.pass_mark[0] = mark1;
    ms_record.pass_mark[1] = mark2;
}

// Reads and then clears msg_folder_path, so each picture counts once: after ms_shown(204)
// succeeds, a second call fails until the message is shown again. A code missing from the table
// always gives false, and the path assumes language 2, which ms_start_context sets.
bool ms_shown(int16_t code) {
    static const struct {
        int16_t code;
        const char *picture;
    } pictures[] = {{6, "r/Esd.bmp"},   {204, "m/E65.bmp"}, {205, "m/E66.bmp"}, {206, "m/E69.bmp"},
                    {207, "m/E68.bmp"}, {208, "m/E73.bmp"}, {209, "m/E70.bmp"}, {210, "m/E91.bmp"}};
    std::string shown = msg_folder_path;
    msg_folder_path[0] = '\0';
    for (auto &p : pictures)
        if (p.code == code)
            return shown == std::string("/mnt/share/locale/l2/") + p.picture;
    return false;
}

uint32_t ms_card_writes() { return power_cut_writes(cut_part::card); }

bool ms_exists(const char *path) {
    stat_record st;
    return stat(path, &st) == 0;
}

bool ms_card_exists(const char *path) { return ms_exists(path); }

std::string ms_file(const char *path) {
    int fd = open(path, (int)OPEN_READ);
    if (fd < 0)
        return "";
    std::string s;
    char buf[256];
    for (int n; (n = read(fd, buf, sizeof buf)) > 0;)
        s.append(buf, (size_t)n);
    close(fd);
    return s;
}

void ms_file_put(const char *path, const std::string &bytes) {
    int fd = open(path, (int)(OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC), 0);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, bytes.data(), (int)bytes.size()), (int)bytes.size());
    close(fd);
}

void ms_store(const char *path, int32_t type, int16_t label) {
    test_record r{};
    r.test_type = type;
    r.label = label;
    // The record's name is the last path component; the zeroed record keeps its final byte as a
    // terminator.
    strncpy(r.record_name, strrchr(path, '/') + 1, sizeof r.record_name - 1);
    ms_file_put(path, std::string((const char *)&r, sizeof r));
}

constexpr int MS_FILLERS_MAX = 64;  // 1 MiB each

// One file of filler: 256-byte pieces until a write fails or `pieces` are in. The number of
// pieces written, or -1 when the file could not be made.
static int ms_filler(int k, int pieces) {
    static char piece[256];
    char path[32];
    snprintf(path, sizeof path, "/mem1/filler%d", k);
    int fd = open(path, (int)(OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC), 0);
    if (fd < 0)
        return -1;
    int n = 0;
    // A short write means the volume is full, so filling stops there.
    while (n < pieces && write(fd, piece, sizeof piece) == (int)sizeof piece)
        n++;
    close(fd);
    return n;
}

// For example, blocks = 2 makes filler0 and filler1 one block each, fills the rest with 1 MiB
// files until one ends short, then removes the first two so exactly two blocks are free.
void ms_fill_memory_leaving(int blocks) {
    // One-block files first, removed at the end: each gives back exactly its one data block.
    for (int k = 0; k < blocks; k++)
        ASSERT_EQ(ms_filler(k, 1), 1);
    for (int k = blocks;; k++) {
        ASSERT_LT(k, MS_FILLERS_MAX) << "the memory takes more than the fillers";
        if (ms_filler(k, 4096) < 4096)
            break;
    }
    for (int k = 0; k < blocks; k++) {
        char path[32];
        snprintf(path, sizeof path, "/mem1/filler%d", k);
        ASSERT_EQ(remove(path), 0);
    }
}

void ms_fill_memory() {
    ASSERT_NO_FATAL_FAILURE(ms_fill_memory_leaving(0));
    // The same 99.75 threshold the tests use to decide that the gauge shows full.
    ASSERT_GT(mem_fill_percent("/mem1"), 99.75f);
}

// Failures are ignored, since most filler numbers were never created.
void ms_free_memory() {
    for (int k = 0; k < MS_FILLERS_MAX; k++) {
        char path[32];
        snprintf(path, sizeof path, "/mem1/filler%d", k);
        remove(path);
    }
}

// The image is copied while /mem1 is unmounted so the checker sees a settled volume; -101 and -102
// keep mount failures apart from the checker's own result.
int ms_check_memory() {
    if (umount("/mem1") != 0)
        return -101;
    uint32_t size;
    const uint8_t *image = dev_ram_storage(&size);
    std::string bytes((const char *)image, REC_IMAGE_SIZE);
    int r = ufs_check_bytes(bytes);
    if (mount(FS_UFSX, "/dev/ram", "/mem1") != 0)
        return -102;
    return r;
}

}  // namespace korvex
