// The memory block devices: hda over a built-in image, ram over its 8 MiB heap buffer. Reads
// and writes through descriptors (the direct device path) and through the kernel's own calls,
// as a mounted volume makes them.
#include <cstring>
#include <string>
#include "drivers/ramdisk/dev_ramdisk.h"
#include "fs/vfs.h"
#include "kernel/fd.h"
#include "kernel/object.h"
#include "kernel/process.h"
#include "ulib/io_stats.h"
#include "ulib/syscalls.h"
#include "vfs_test_util.h"

namespace korvex {
namespace {

// The ram buffer needs more than the default arena; every test program runs in a fresh process,
// so this is set before the first allocation.
const bool s_heap = (cpu_heap_configure(32u << 20), true);

// Every hda test uses this image size, and the end-of-image cases below count from it.
constexpr uint32_t IMAGE_SIZE = 3604481;
std::string s_image;  // a recognisable pattern: byte i is i * 7 + (i >> 16)

void make_image() {
    s_image.resize(IMAGE_SIZE);
    // The cast keeps the low byte: at i = 65536 the sum 458752 + 1 is 0x70001, which gives 1.
    for (uint32_t i = 0; i < IMAGE_SIZE; i++)
        s_image[i] = (char)(i * 7 + (i >> 16));
}

// vfs_run with hda presenting s_image as "/dev/hd/hda".
void hda_run(void (*fn)()) {
    // Static so the capture-free lambda can reach fn.
    static void (*s_fn)();
    s_fn = fn;
    make_image();
    // Set before vfs_run boots so hda finds the image; it is cleared afterwards so later tests
    // start without one.
    dev_hda_image_set((const uint8_t *)s_image.data(), IMAGE_SIZE);
    vfs_run([] {
        vfs_mkdir("/dev/hd", 0);
        ASSERT_EQ(vfs_mknod("/dev/hd/hda", NODE_BLOCK, DEV_HDA), 0);
        s_fn();
    });
    dev_hda_image_set(nullptr, 0);
}

struct ramdisk : vfs_fixture {};

TEST_F(ramdisk, a_read_of_hda_near_its_end_is_clipped_to_the_image_and_then_gives_nothing) {
    static int n1, n2, pos;
    static std::string got;
    hda_run([] {
        int fd = open("/dev/hd/hda", OPEN_READ);
        ASSERT_GE(fd, 0);
        char buf[100];
        // 3604431 is 50 bytes before the end.
        EXPECT_EQ(lseek(fd, 3604431, 0), 3604431);
        n1 = read(fd, buf, 100);
        got.assign(buf, n1 > 0 ? n1 : 0);
        n2 = read(fd, buf, 100);
        pos = lseek(fd, 0, 1);
        close(fd);
    });
    // Only 3604481 - 3604431 = 50 of the 100 bytes exist.
    EXPECT_EQ(n1, 50);
    EXPECT_EQ(got, s_image.substr(3604431));
    EXPECT_EQ(n2, 0);
    // The read stops with the position exactly at the image end.
    EXPECT_EQ(pos, (int)IMAGE_SIZE);
}

TEST_F(ramdisk, hda_is_read_only_and_its_image_stays_as_linked) {
    static int wrote, wrote_kernel;
    hda_run([] {
        int fd = open("/dev/hd/hda", OPEN_READ | OPEN_WRITE);
        ASSERT_GE(fd, 0);
        wrote = write(fd, "xyz", 3);
        close(fd);
        // The same write through the kernel's own calls, the path a mounted volume uses.
        int16_t e = vfs_open("/dev/hd/hda", OPEN_READ | OPEN_WRITE, 0);
        wrote_kernel = vfs_write(e, "xyz", 3);
        vfs_close(e);
    });
    EXPECT_EQ(wrote, -1);
    EXPECT_EQ(wrote_kernel, -1);
    std::string linked = s_image;
    // Rebuilding the pattern and comparing shows the writes changed nothing in the image buffer.
    make_image();
    EXPECT_TRUE(linked == s_image);
}

// Whence 0 counts from the start, 1 from the current position and 2 from the end; each case starts
// where the one before left the position, so {50, 1} from 100 gives 150, and {-5000000, 1} from
// IMAGE_SIZE - 10 would be negative.
const struct {
    int offset, whence, want;
} s_seeks[] = {
    {100, 0, 100}, {50, 1, 150}, {-10, 2, (int)IMAGE_SIZE - 10}, {-1, 0, -1},
    {-5000000, 1, -1}, {10, 2, (int)IMAGE_SIZE + 10}, {0, 3, -1},
};

TEST_F(ramdisk, hda_seeks_from_start_position_and_end_refuse_a_negative_target_and_read_nothing_past_the_end) {
    static std::vector<int> got;
    static int past_end_read;
    got.clear();
    hda_run([] {
        int16_t e = vfs_open("/dev/hd/hda", OPEN_READ, 0);
        ASSERT_GE(e, 0);
        for (const auto &c : s_seeks)
            got.push_back(vfs_lseek(e, c.offset, c.whence));
        char c;
        vfs_lseek(e, 10, 2);
        // Positioned 10 bytes past the end, a read gives 0 bytes, not an error.
        past_end_read = vfs_read(e, &c, 1);
        vfs_close(e);
    });
    ASSERT_EQ(got.size(), sizeof s_seeks / sizeof s_seeks[0]);
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], s_seeks[i].want) << "case " << i;
    EXPECT_EQ(past_end_read, 0);
}

TEST_F(ramdisk, each_kernel_read_of_hda_counts_once_in_its_device_record_with_its_size) {
    static uint32_t reads[3];
    static uint16_t sizes[3];
    hda_run([] {
        int16_t e = vfs_open("/dev/hd/hda", OPEN_READ, 0);
        char buf[512];
        for (int i = 0; i < 3; i++) {
            vfs_read(e, buf, i == 0 ? 512 : 29);
            // count grows by one per read, while size holds the size of the latest read: 512 for
            // the first read, 29 after the third.
            reads[i] = io_stats[DEV_HDA].count[IO_READ];
            sizes[i] = io_stats[DEV_HDA].size[IO_READ];
        }
        vfs_close(e);
    });
    EXPECT_EQ(reads[0], 1u);
    EXPECT_EQ(reads[2], 3u);
    EXPECT_EQ(sizes[0], 512);
    EXPECT_EQ(sizes[2], 29);
}

TEST_F(ramdisk, hda_without_an_image_fails_its_load_and_its_open) {
    static int load, opened;
    dev_hda_image_set(nullptr, 0);
    vfs_run([] {
        // Without an image the load fails whatever the argument.
        load = dev_hda_desc.load('a');
        vfs_mkdir("/dev/hd", 0);
        vfs_mknod("/dev/hd/hda", NODE_BLOCK, DEV_HDA);
        opened = open("/dev/hd/hda", OPEN_READ);
    });
    EXPECT_EQ(load, -1);
    EXPECT_EQ(opened, -1);
}

TEST_F(ramdisk, a_read_of_ram_at_its_end_is_clipped_and_seeks_stay_inside_the_device) {
    static int n, pos_after, seek_end, seek_from_end, seek_bad, pos_kept;
    vfs_run([] {
        int fd = open("/dev/ram", OPEN_READ | OPEN_WRITE);
        ASSERT_GE(fd, 0);
        char buf[10];
        // 8 bytes before the end of the 8388608-byte device.
        ASSERT_EQ(lseek(fd, 8388600, 0), 8388600);
        n = read(fd, buf, 10);
        // Reads the kernel's open-file entry directly to get the position after the clipped read.
        pos_after = (int)open_file_table[kernel_fd_entry(getpid(), fd)].position;
        // Unlike hda, a seek to the exact end of ram is refused.
        seek_end = lseek(fd, 8388608, 0);
        // 8388608 - 16 = 8388592.
        seek_from_end = lseek(fd, -16, 2);
        seek_bad = lseek(fd, -1, 0);
        // The refused seek left the position at 8388592.
        pos_kept = lseek(fd, 0, 1);
        close(fd);
    });
    EXPECT_EQ(n, 8);
    EXPECT_EQ(pos_after, 8388608);
    EXPECT_EQ(seek_end, -1);
    EXPECT_EQ(seek_from_end, 8388592);
    EXPECT_EQ(seek_bad, -1);
    EXPECT_EQ(pos_kept, 8388592);
}

TEST_F(ramdisk, ram_answers_its_size_request_accepts_request_2_and_refuses_the_others) {
    static int r_size, r_null, r_two, r_three, r_key;
    static uint32_t size, untouched = 77;
    vfs_run([] {
        int fd = open("/dev/ram", OPEN_READ);
        ASSERT_GE(fd, 0);
        r_size = ioctl(fd, RAM_GET_SIZE, &size);
        r_null = ioctl(fd, RAM_GET_SIZE, (uint32_t *)nullptr);
        // Request 2 succeeds without touching its argument.
        r_two = ioctl(fd, 2, &untouched);
        r_three = ioctl(fd, 3, &untouched);
        r_key = ioctl(fd, 0x8001, &untouched);
        close(fd);
    });
    EXPECT_EQ(r_size, 0);
    EXPECT_EQ(size, 8388608u);
    EXPECT_EQ(r_null, -1);
    EXPECT_EQ(r_two, 0);
    EXPECT_EQ(r_three, -1);
    EXPECT_EQ(r_key, -1);
    EXPECT_EQ(untouched, 77u);
}

TEST_F(ramdisk, two_opens_of_ram_share_one_buffer_taken_once_and_kept_over_closes) {
    static std::string back, after_reopen;
    static size_t taken_first, taken_second;
    vfs_run([] {
        // The drop in free heap across each open shows whether that open allocated the buffer.
        size_t before = cyg_heap_free_bytes();
        int a = open("/dev/ram", OPEN_READ | OPEN_WRITE);
        taken_first = before - cyg_heap_free_bytes();
        size_t between = cyg_heap_free_bytes();
        int b = open("/dev/ram", OPEN_READ);
        taken_second = between - cyg_heap_free_bytes();
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        lseek(a, 4096, 0);
        write(a, "shared", 6);
        char buf[6];
        lseek(b, 4096, 0);
        // buf is reused; a short read leaves the string empty.
        back.assign(buf, read(b, buf, 6) == 6 ? 6 : 0);
        close(a);
        close(b);
        int c = open("/dev/ram", OPEN_READ);
        lseek(c, 4096, 0);
        // After every descriptor has closed, the buffer and its bytes are still there.
        after_reopen.assign(buf, read(c, buf, 6) == 6 ? 6 : 0);
        close(c);
    });
    EXPECT_GE(taken_first, (size_t)RAM_SIZE);
    EXPECT_LT(taken_second, (size_t)RAM_SIZE);
    EXPECT_EQ(back, "shared");
    EXPECT_EQ(after_reopen, "shared");
}

TEST_F(ramdisk, an_open_of_ram_fails_when_the_heap_cannot_hold_its_buffer) {
    static int first, second;
    vfs_run([] {
        void *hog = kernel_malloc(cyg_heap_free_bytes() - (4u << 20));  // leaves less than 8 MiB
        ASSERT_NE(hog, nullptr);
        // The buffer cannot be allocated, so the open returns -1.
        first = open("/dev/ram", OPEN_READ | OPEN_WRITE);
        kernel_free(hog);
        // Once the memory is back, the same open succeeds.
        second = open("/dev/ram", OPEN_READ | OPEN_WRITE);
        close(second);
    });
    EXPECT_EQ(first, -1);
    EXPECT_GE(second, 0);
}

}  // namespace
}  // namespace korvex
