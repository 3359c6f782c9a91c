// The start-up of each image on the whole board with its own built-in volume and program
// table (built twice, like image_config_test.cpp): the device nodes it makes and the kernel
// tree on /kernel, whose process records have the image's size.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "drivers/ramdisk/dev_ramdisk.h"
#include "fs/vfs.h"
#include "kernel/image_config.h"
#include "kernel/process.h"
#include "kernel/startup.h"
#include "rtos.h"
#include "startup_test_util.h"

namespace korvex {
namespace {

const bool s_heap = (cpu_heap_configure(32u << 20), true);  // as the image's start hook does

std::string s_volume;
std::vector<std::string> s_dev, s_kernel;
uint32_t s_proc_size;

std::vector<std::string> names_in(const char *dir) {
    std::vector<std::string> names;
    int16_t d = vfs_opendir(dir);
    vfs_dirent de;
    while (d >= 0 && vfs_readdir(d, &de))
        names.push_back(de.name);
    vfs_closedir(d);
    return names;
}

void boot() {
    dev_hda_image_set((const uint8_t *)s_volume.data(), (uint32_t)s_volume.size());
    kernel_start();
    s_dev = names_in("/dev");
    s_kernel = names_in("/kernel");
    stat_record st{};
    s_proc_size = vfs_stat("/kernel/proc", &st) == 0 ? st.size : 0;
}

bool has(const std::vector<std::string> &names, const char *name) {
    for (const std::string &n : names)
        if (n == name)
            return true;
    return false;
}

struct image_config_startup : ::testing::Test {
    startup_board board;
    void TearDown() override { dev_hda_image_set(nullptr, 0); }
};

TEST_F(image_config_startup, the_serial_nodes_are_the_images_and_kernel_lists_the_kernel_tree) {
    s_volume = startup_volume(IMAGE_BOOT ? "boot" : "app");
    ASSERT_FALSE(s_volume.empty());
    startup_run(&board, boot, [] {});  // the run ends once the boot programs have run
    EXPECT_TRUE(has(s_dev, "ttys0"));
    EXPECT_TRUE(has(s_dev, "ttys1"));
    EXPECT_EQ(has(s_dev, "ttys2"), !IMAGE_BOOT) << "korvex-boot makes no node for the third line";
    EXPECT_TRUE(has(s_dev, "r8c"));
    EXPECT_TRUE(has(s_dev, "ram"));
    EXPECT_EQ(s_kernel, (std::vector<std::string>{"proc", "sem", "mqueue"}));
    EXPECT_EQ(s_proc_size, IMAGE_BOOT ? 2112u : 2272u) << "eight process records";
}

}  // namespace
}  // namespace korvex
