// What only korvex-boot has (built into its test program alone): clock_gettime, and a ram disk
// that can be resized, also when the new buffer cannot be had.
#include <gtest/gtest.h>
#include "drivers/ramdisk/dev_ramdisk.h"
#include "fs/vfs.h"
#include "kernel/ktime.h"
#include "rtos.h"
#include "ulib/syscalls.h"
#include "vfs_test_util.h"

namespace korvex {
namespace {

const bool s_heap = (cpu_heap_configure(32u << 20), true);  // the ram disk's 12 MiB fit

struct clock_gettime_test : vfs_fixture {};
struct ram_resize_test : vfs_fixture {};

TEST_F(clock_gettime_test, gives_the_time_since_start_by_4_the_time_of_day_by_1_and_nothing_else) {
    struct {
        int id;
        int result;
        kernel_timespec want;
    } static cases[] = {
        {4, 0, {12, 345000000}},            // the tick count 12345
        {4 + 256, 0, {12, 345000000}},      // 8 bits of the identifier
        {1, 0, {1700000012, 345000000}},    // the wall clock set to 1700000000 at tick 0
        {257, 0, {1700000012, 345000000}},
        {0, -1, {-7, -7}},                  // untouched
        {2, -1, {-7, -7}},
        {3, -1, {-7, -7}},
    };
    static kernel_timespec got[7];
    static int result[7], without_record;
    vfs_run([] {
        kernel_boot_time = {1700000000, 0};
        cyg_thread_delay(12345 - (cyg_tick_count_t)cyg_current_time());
        ASSERT_EQ(cyg_current_time(), 12345u);
        for (int i = 0; i < 7; i++) {
            got[i] = {-7, -7};
            result[i] = clock_gettime(cases[i].id, &got[i]);
        }
        without_record = clock_gettime(4, nullptr);
    });
    EXPECT_EQ(without_record, -1);
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(result[i], cases[i].result) << cases[i].id;
        EXPECT_EQ(got[i].tv_sec, cases[i].want.tv_sec) << cases[i].id;
        EXPECT_EQ(got[i].tv_nsec, cases[i].want.tv_nsec) << cases[i].id;
    }
}

TEST_F(ram_resize_test, a_resize_without_memory_leaves_no_disk_until_a_later_resize_succeeds) {
    static uint32_t size_after_failure, size_after_retry;
    static int failed, read_without, seek_without, retried, read_after;
    vfs_run([] {
        int fd = open("/dev/ram", OPEN_READ | OPEN_WRITE);
        ASSERT_GE(fd, 0);
        char b[4] = {};
        failed = ioctl(fd, RAM_RESIZE, (intptr_t)0x7FFFFFFF);  // more than the whole heap
        ioctl(fd, RAM_GET_SIZE, &size_after_failure);
        read_without = read(fd, b, 4);
        seek_without = lseek(fd, 0, 0);
        retried = ioctl(fd, RAM_RESIZE, (intptr_t)4096);
        ioctl(fd, RAM_GET_SIZE, &size_after_retry);
        lseek(fd, 4092, 0);
        read_after = read(fd, b, 8);
        close(fd);
    });
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(size_after_failure, 0u) << "no size without memory behind it";
    EXPECT_EQ(read_without, -1);
    EXPECT_EQ(seek_without, -1);
    EXPECT_EQ(retried, 0);
    EXPECT_EQ(size_after_retry, 4096u);
    EXPECT_EQ(read_after, 4) << "clipped at the new end";
}

TEST_F(ram_resize_test, a_load_fails_when_the_heap_cannot_give_the_12_mib) {
    static int load, reloaded;
    vfs_run([] {
        int fd = open("/dev/ram", OPEN_READ);
        ASSERT_EQ(ioctl(fd, RAM_RESIZE, (intptr_t)16), 0);  // the 12 MiB back to the heap
        static void *hog[40];
        int n = 0;
        while (n < 40 && (hog[n] = cyg_heap_alloc(1u << 20)))  // then the heap in 1 MiB pieces
            n++;
        load = dev_ram_desc.load(0);
        while (n > 0)
            cyg_heap_free(hog[--n]);
        reloaded = dev_ram_desc.load(0);
        close(fd);
    });
    EXPECT_EQ(load, -1) << "the start-up then makes no node";
    EXPECT_EQ(reloaded, 0);
}

}  // namespace
}  // namespace korvex
