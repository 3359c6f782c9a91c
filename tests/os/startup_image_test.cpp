// The start-up with the built-in images and the real device table, on the whole board: the
// boot programs, the mounts of the boot files, the device nodes and the program links.
#include <algorithm>
#include <cstring>
#include <string>
#include "drivers/device.h"
#include "drivers/ramdisk/dev_ramdisk.h"
#include "fs/vfs.h"
#include "bus.h"
#include "kernel/ktime.h"
#include "kernel/process.h"
#include "kernel/startup.h"
#include "startup_test_util.h"
#include "vfs_test_util.h"

namespace korvex {
namespace {

std::string s_volume;
std::vector<std::string> s_booted;  // the boot processes' command lines, pid 1 first
int s_free_after_boot;              // slots free once the boot programs have run
bool s_usr_mounted;

void look_at_boot();

void boot_image(const program_table_t *table) {
    kernel_program_table_use(table);
    dev_hda_image_set((const uint8_t *)s_volume.data(), (uint32_t)s_volume.size());
    EXPECT_EQ(kernel_start(), 0);
    look_at_boot();
    s_booted.clear();
    for (int pid = 1; pid <= PROCESS_MAX; pid++)
        if (kernel_process_get(pid))
            s_booted.push_back(std::to_string(pid) + ": " + startup_cmdline(pid) + " (parent " +
                               std::to_string(kernel_process_get(pid)->parent) + ")");
}

// What the start-up made: the node of every row of the device table whose driver is built
// in (an hd row by its letter, assuming every load succeeds), the links, the mount slots.
std::vector<std::string> s_missing_nodes, s_bin, s_kernel_dir;
std::vector<int> s_slot_types;
bool s_hd_in_order;
size_t s_hd_nodes;

std::vector<std::string> names_in(const char *dir) {
    std::vector<std::string> names;
    int16_t d = vfs_opendir(dir);
    vfs_dirent de;
    while (d >= 0 && vfs_readdir(d, &de))
        names.push_back(de.name);
    vfs_closedir(d);
    return names;
}

void look_at_boot() {
    s_missing_nodes.clear();
    std::vector<int> hd_rows;
    for (int n = 0; n < DEVICE_COUNT; n++) {
        const device_desc *d = device_table[n];
        if (!d || !strcmp(d->name, "i2c0"))
            continue;
        std::string path = !strcmp(device_driver_name(d), "cpufs") ? std::string("/dev/hd/hda")
                                                                   : std::string("/dev/") + d->name;
        if (!strncmp(d->name, "hd", 2) && path != "/dev/hd/hda") {
            hd_rows.push_back(n);
            continue;
        }
        stat_record st;
        if (vfs_stat(path.c_str(), &st) != 0 || st.device != n)
            s_missing_nodes.push_back(path);
    }
    // The hd rows whose load succeeds take the letters from 'b' on in table order: the nodes
    // that exist name rows of the table in rising order, with no letter left out.
    s_hd_in_order = true;
    int last = -1;
    size_t found = 0;
    for (char letter = 'b'; letter <= 'z'; letter++) {
        stat_record st;
        if (vfs_stat((std::string("/dev/hd/hd") + letter).c_str(), &st) != 0)
            break;
        found++;
        bool is_hd_row = std::find(hd_rows.begin(), hd_rows.end(), st.device) != hd_rows.end();
        s_hd_in_order = s_hd_in_order && is_hd_row && st.device > last;
        last = st.device;
    }
    s_hd_nodes = found;
    s_bin = names_in("/bin");
    s_kernel_dir = names_in("/kernel");
    s_slot_types.clear();
    for (const mount_entry &m : mount_table)
        if (m.super)
            s_slot_types.push_back(m.type);
}

void after_boot() {
    // The start-up script's commands may still wait on their devices (the card starting up
    // under "mount") when this task first runs: give them time to end.
    cyg_thread_delay(5000);
    s_free_after_boot = 0;
    for (int pid = 1; pid <= PROCESS_MAX; pid++)
        s_free_after_boot += kernel_process_get(pid) == nullptr;
    stat_record st;
    s_usr_mounted = vfs_stat("/usr/etc/.boot", &st) == 0;
}

struct startup_image : ::testing::Test {
    startup_board board;
    void TearDown() override {
        dev_hda_image_set(nullptr, 0);
        kernel_program_table_use(&program_table_app);
    }
};

TEST_F(startup_image, korvex_app_starts_initd_on_ttys0_as_process_1_and_memd_on_ttys1_as_process_2) {
    s_volume = startup_volume("app");
    ASSERT_EQ(s_volume.size(), 3604481u);
    startup_run(&board, [] { boot_image(&program_table_app); }, after_boot);
    EXPECT_EQ(s_booted, (std::vector<std::string>{
                            "1: initd -i /dev/ttys0 -o /dev/ttys0 (parent 0)",
                            "2: memd -i /dev/ttys1 -o /dev/ttys1 (parent 0)"}));
    // Once everything is idle initd waits for its shell, which waits for the start-up script's
    // last command, mdbfsd, which keeps the console as the PC link with its child mdbd; memd
    // waits for the shared memory to change, the manager (xlcdd's child) runs its screens, and
    // the after task itself holds one slot.
    EXPECT_EQ(s_free_after_boot, PROCESS_MAX - 7);
    EXPECT_TRUE(s_usr_mounted);
}

TEST_F(startup_image, korvex_boot_starts_only_initd_from_its_own_program_table) {
    s_volume = startup_volume("boot");
    ASSERT_EQ(s_volume.size(), 2097152u);
    startup_run(&board, [] { boot_image(&program_table_boot); }, after_boot);
    EXPECT_EQ(s_booted, (std::vector<std::string>{"1: initd -i /dev/ttys0 -o /dev/ttys0 (parent 0)"}));
    // initd, its shell at the prompt, the start-up script's background job "bootloader &"
    // (which the shell collects after its next line) and the after task.
    EXPECT_EQ(s_free_after_boot, PROCESS_MAX - 4);
}

TEST_F(startup_image, every_device_built_in_gets_its_node_under_the_name_of_its_row) {
    s_volume = startup_volume("app");
    startup_run(&board, [] { boot_image(&program_table_app); }, after_boot);
    EXPECT_EQ(s_missing_nodes, std::vector<std::string>{});
    EXPECT_TRUE(s_hd_in_order);
    // "init" is no program of the table: no link for it
    EXPECT_EQ(s_bin, (std::vector<std::string>{".", "..", "mkfs", "mount", "umount", "lsh"}));
}

TEST_F(startup_image, the_wall_clock_starts_from_the_real_time_timer) {
    static int32_t seconds;
    s_volume = startup_volume("app");
    startup_run(&board, [] {
        hw_write32(0xFFFFFD50, 1700000000u);  // the backup register rtt0 keeps its offset in
        boot_image(&program_table_app);
        timeval tv;
        kernel_gettimeofday(&tv, nullptr);
        seconds = tv.tv_sec;
    }, [] {});
    EXPECT_GE(seconds, 1700000000);
    EXPECT_LE(seconds, 1700000005);  // plus the seconds the timer has counted
}

TEST_F(startup_image, kofs_is_mounted_on_kernel_before_the_image_and_lists_the_kernel_tree) {
    s_volume = startup_volume("app");
    startup_run(&board, [] { boot_image(&program_table_app); }, after_boot);
    EXPECT_EQ(s_slot_types, (std::vector<int>{FS_ROOTFS, FS_KOFS, FS_UFS}));
    EXPECT_EQ(s_kernel_dir, (std::vector<std::string>{"proc", "sem", "mqueue"}));
    EXPECT_TRUE(s_usr_mounted);
}

}  // namespace
}  // namespace korvex
