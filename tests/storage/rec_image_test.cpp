// The results memory's image: read from the card's current bank into the RAM disk and mounted
// on /mem1, written back whole into the other bank only when it changed, and a write-back cut
// by a failing card leaving the card's recorded image for the next start; another user of the card
// window moving its shared position during the load leaves the image whole.
#include <string>
#include "drivers/sd/dev_sd.h"
#include "fs/vfs.h"
#include "storage/records/rec_image.h"
#include "rtos.h"
#include "storage_driver_util.h"
#include "ulib/pthread.h"
#include "ulib/syscalls.h"

namespace korvex {

static const bool s_heap = (cpu_heap_configure(32u << 20), true);  // room for the 8 MiB RAM disk

struct rec_image_test : storage_fixture {
    void SetUp() override {
        ASSERT_TRUE(s_heap);
        storage_fixture::SetUp();
    }
    std::string bank_record() const { return state(STATE_CARD, SD_BANK_RECORD, 12); }
};

static const std::string BANK0_RECORD("banksd0\0\0\0\0\0", 12);
static const std::string BANK1_RECORD("banksd0\0\0\0\x40\x06", 12);

static void put(const char *path, const std::string &text) {
    int fd = open(path, (int)(OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC));
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, text.data(), (int)text.size()), (int)text.size());
    close(fd);
}

static std::string get(const char *path) {
    int fd = open(path, (int)OPEN_READ);
    if (fd < 0)
        return "(none)";
    char buf[64];
    int n = read(fd, buf, sizeof buf);
    close(fd);
    return std::string(buf, n > 0 ? (size_t)n : 0);
}

// A new card: a ufsx volume in bank 0 holding "first".
static void make_card_volume() {
    ASSERT_GE(sd_stack(), 0);
    mkfs_params p = {512, 16000, 512, SD_WINDOW};
    ASSERT_EQ(mkfs(FS_UFSX, "/dev/hd/sd0", &p), 0);
    ASSERT_EQ(mount(FS_UFSX, "/dev/hd/sd0", "/mem"), 0);
    put("/mem/first", "made on the card");
    ASSERT_EQ(umount("/mem"), 0);
}

// The card window stacked (unless it already is in this power-on), then the image loaded.
static void load(bool stack = true) {
    if (stack) {
        ASSERT_GE(sd_stack(), 0);
    }
    ASSERT_EQ(rec_ramdisk_load(), 0);
    EXPECT_EQ(rec_image_dirty, 0);
}

TEST_F(rec_image_test, the_image_is_loaded_and_written_back_into_the_other_bank_only_when_it_changed) {
    storage_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(make_card_volume());
        ASSERT_NO_FATAL_FAILURE(load(false));
        EXPECT_EQ(get("/mem1/first"), "made on the card");
        sdcard_trace_clear();
        EXPECT_EQ(rec_ramdisk_flush(), 0) << "unchanged";
        EXPECT_STREQ(sdcard_trace(), "") << "the card was not touched";
        put("/mem1/second", "saved in RAM");
        rec_image_dirty = 1;
        EXPECT_EQ(rec_ramdisk_flush(), 0);
        EXPECT_EQ(rec_image_dirty, 0);
    });
    EXPECT_EQ(bank_record(), BANK1_RECORD) << "the written bank is the current one";
    storage_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(load());
        EXPECT_EQ(get("/mem1/second"), "saved in RAM") << "the next start reads it back";
        put("/mem1/third", "saved again");
        rec_image_dirty = 1;
        EXPECT_EQ(rec_ramdisk_flush(), 0);
    });
    EXPECT_EQ(bank_record(), BANK0_RECORD) << "the banks take turns";
}

TEST_F(rec_image_test, a_write_back_the_card_fails_leaves_its_recorded_image_and_the_image_marked_changed) {
    storage_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(make_card_volume());
        ASSERT_NO_FATAL_FAILURE(load(false));
        put("/mem1/second", "not on the card");
        rec_image_dirty = 1;
        sdcard_set_fault(sd_fault::silent);
        EXPECT_EQ(rec_ramdisk_flush(), -1);
        EXPECT_EQ(rec_image_dirty, 1) << "to be written at the next write-back";
        sdcard_set_fault(sd_fault::none);
        // The window is back on the recorded bank: its volume mounts as it was.
        EXPECT_EQ(mount(FS_UFSX, "/dev/hd/sd0", "/mem"), 0);
        EXPECT_EQ(get("/mem/first"), "made on the card");
        EXPECT_EQ(get("/mem/second"), "(none)");
        EXPECT_EQ(umount("/mem"), 0);
    });
    EXPECT_EQ(bank_record(), BANK0_RECORD) << "unchanged";
    storage_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(load());
        EXPECT_EQ(get("/mem1/first"), "made on the card");
        EXPECT_EQ(get("/mem1/second"), "(none)") << "the last complete image";
    });
}

// Another user of the card window during the load (a console mkfs): it leaves the shared
// position at the window's end, then a little way past the start.
static uint64_t s_other_done;
static void *other_card_user(void *) {
    cyg_thread_delay(3000);
    int fd = open("/dev/hd/sd0", (int)OPEN_READ);
    if (fd < 0)
        return nullptr;
    lseek(fd, 0, 2);
    cyg_thread_delay(500);
    char b[64];
    lseek(fd, 0, 0);
    read(fd, b, sizeof b);
    close(fd);
    s_other_done = cyg_current_time();
    return nullptr;
}

TEST_F(rec_image_test, another_user_moving_the_card_position_during_the_load_leaves_the_image_whole) {
    storage_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(make_card_volume());
        pthread_attr_t attr{10, 8192, TASK_KIND_USER, nullptr, nullptr};
        pthread_t other = nullptr;
        ASSERT_EQ(pthread_create(&other, &attr, other_card_user, nullptr), 0);
        uint64_t from = cyg_current_time();
        ASSERT_NO_FATAL_FAILURE(load(false));
        EXPECT_GT(s_other_done, from) << "the other user came during the load";
        EXPECT_GT(cyg_current_time(), s_other_done) << "the other user came during the load";
        EXPECT_EQ(get("/mem1/first"), "made on the card");
    });
}

TEST_F(rec_image_test, without_a_card_window_load_and_write_back_fail_and_nothing_is_mounted) {
    storage_power_on(*this, [] {
        EXPECT_EQ(rec_ramdisk_load(), -1);
        EXPECT_EQ(get("/mem1/first"), "(none)");
        rec_image_dirty = 1;
        EXPECT_EQ(rec_ramdisk_flush(), -1);
        EXPECT_EQ(rec_image_dirty, 1);
    });
}

TEST_F(rec_image_test, a_blank_card_leaves_mem1_without_a_results_memory) {
    storage_power_on(*this, [] {
        ASSERT_NO_FATAL_FAILURE(load());  // the window reads, the volume does not mount
        statvfs_record st{};
        ASSERT_EQ(statvfs("/mem1", &st), 0);
        EXPECT_LE((uint64_t)st.blocks * st.block_size, 499999u)
            << "no file system larger than the memory key's bound: it shows --X--";
    });
}

}  // namespace korvex
