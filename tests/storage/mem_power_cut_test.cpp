// A battery pulled while a record is stored: the save is cut at each of the card writes of its
// write-back in turn (the image into the other bank, then the bank record), on the emulated
// board. After every restart the record is in the loaded results memory exactly when the save
// got as far as "stored" (207), and the bank the card records holds a whole volume: its image
// is kept for the independent check by mkufs (mem_power_cut_check).
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include "drivers/sd/dev_sd.h"
#include "fs/vfs.h"
#include "mgr/mgr_state.h"
#include "rtos.h"
#include "setup_test_util.h"
#include "storage/records/rec_image.h"
#include "storage/records/rec_save.h"
#include "storage/records/test_record.h"
#include "storage/screens/mem_screens.h"
#include "storage/setup/setup.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

const bool s_heap = (cpu_heap_configure(32u << 20), true);  // room for the 8 MiB RAM disk

struct mem_power_cut : setup_fixture {
    void SetUp() override {
        ASSERT_TRUE(s_heap);
        setup_fixture::SetUp();
    }
    // The bank at base, as the host's file of the card holds it, kept as name.img.
    void keep_bank(uint32_t base, const char *name) const {
        ::mkdir(MEM_CUT_DIR, 0755);
        std::string image = state(STATE_CARD, base, REC_IMAGE_SIZE);
        image.resize(REC_IMAGE_SIZE, '\0');  // a sparse end reads as zero
        std::string path = std::string(MEM_CUT_DIR) + "/" + name + ".img";
        ::FILE *fp = ::fopen(path.c_str(), "wb");
        ASSERT_NE(fp, nullptr) << path;
        EXPECT_EQ(::fwrite(image.data(), 1, image.size(), fp), image.size());
        ::fclose(fp);
    }
};

constexpr const char *FOLDER = "/mem1/S/R/O";
mgr_state s_state;
test_record s_record;
gui_ctx s_ctx;
int s_label;
uint32_t s_cut_at, s_writes;
bool s_stored, s_found;

// The card window, the image loaded, /mem mounted, the memory screens on folder O.
void start() {
    ASSERT_GE(sd_stack(), 0);
    ASSERT_EQ(rec_ramdisk_load(), 0);
    mkdir("/mem", 0);
    ASSERT_EQ(mount(FS_UFSX, "/dev/hd/sd0", "/mem"), 0);
    // A new run: the last one's tree went with its heap.
    mem_root = mem_top = mem_work = nullptr;
    mem_path[0] = '\0';
    mem_list_mode = 0;
    mem_root = mem_node_new("/mem1");
    ASSERT_EQ(mem_tree_expand(mem_root, "/mem1"), 0);
    mem_node *s = mem_find_child("S", mem_root);
    ASSERT_NE(s, nullptr);
    mem_tree_expand(s, "/mem1/S");
    mem_node *r = mem_find_child("R", s);
    ASSERT_NE(r, nullptr);
    mem_tree_expand(r, "/mem1/S/R");
    mem_top = mem_root;
    mem_work = mem_find_child("O", r);
    ASSERT_NE(mem_work, nullptr);
    mem_view_select(mem_work);
    memset(&s_state, 0, sizeof s_state);
    s_state.cur_record = &s_record;
    s_state.memory_present = 1;
    s_ctx = gui_ctx{};
    s_ctx.state = &s_state;
    s_ctx.board_fd = -1;
    mem_mode_active = 0;
}

// An insulation result under the label of this round.
void save() {
    memset(&s_record, 0, sizeof s_record);
    s_record.test_type = 3;
    s_record.label = (int16_t)s_label;
    s_record.pass_mark[0] = MARK_PASS_2;
    s_record.pass_mark[1] = MARK_NOT_JUDGED;
    s_stored = rec_save(&s_ctx) == 1;
}

std::string record_path(int label) {
    char p[64];
    snprintf(p, sizeof p, "%s/-M%03dO1", FOLDER, label);
    return p;
}

}  // namespace

TEST_F(mem_power_cut, a_record_is_on_the_card_after_a_restart_exactly_when_stored_was_shown) {
    // The factory's empty results memory in bank 0, with the folders of the save.
    ASSERT_TRUE(setup_power_on(*this, [] {
        ASSERT_GE(sd_stack(), 0);
        mkfs_params p = {10900, 32768, 256, REC_IMAGE_SIZE};
        ASSERT_EQ(mkfs(FS_UFSX, "/dev/hd/sd0", &p), 0);
        ASSERT_EQ(mount(FS_UFSX, "/dev/hd/sd0", "/mem1"), 0);
        for (const char *d : {"/mem1/S", "/mem1/S/R", "/mem1/S/R/O"})
            ASSERT_EQ(mkdir(d, 0), 0);
        ASSERT_EQ(umount("/mem1"), 0);
    }));
    // How many card writes a whole save takes.
    s_label = 1;
    ASSERT_TRUE(setup_power_on(*this, [] {
        start();
        uint32_t before = power_cut_writes(cut_part::card);
        save();
        s_writes = power_cut_writes(cut_part::card) - before;
        EXPECT_TRUE(s_stored);
    }));
    ASSERT_GT(s_writes, 2u) << "the image and the bank record";
    ::printf("a save writes the card %u times\n", (unsigned)s_writes);
    int stored = 0, lost = 0;
    for (uint32_t n = 1; n <= s_writes + 1; n++) {
        s_label = (int)(100 + n);
        s_cut_at = n;
        bool whole = setup_power_on(*this, [] {
            start();
            power_cut_arm(cut_part::card, s_cut_at);
            save();
        });
        EXPECT_EQ(whole, n > s_writes) << "cut at write " << n;
        if (!whole)
            s_stored = false;
        ASSERT_TRUE(setup_power_on(*this, [] {
            start();
            stat_record st;
            s_found = stat(record_path(s_label).c_str(), &st) == 0;
        }));
        EXPECT_EQ(s_found, s_stored) << "cut at write " << n;
        (s_stored ? stored : lost)++;
        std::string bank = state(STATE_CARD, SD_BANK_RECORD, 12);
        ASSERT_EQ(bank.size(), 12u);
        uint32_t base;
        memcpy(&base, bank.data() + 8, 4);
        EXPECT_TRUE(base == 0 || base == 0x06400000u) << "cut at write " << n;
        const char *kept = n == 1 ? "first" : n == s_writes / 2 ? "middle"
                           : n == s_writes - 1 ? "image_end" : n == s_writes ? "bank_record"
                           : n == s_writes + 1 ? "whole" : nullptr;
        if (kept)
            keep_bank(base, kept);
    }
    EXPECT_EQ(stored, 1) << "only the save the cut did not reach";
    EXPECT_EQ(lost, (int)s_writes);
}

}  // namespace korvex
