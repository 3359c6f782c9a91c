// The device nodes of the start-up over a table of test rows: the hd letters in table order,
// skipped by rows whose load fails; names with a "/" in new directories; "i2c0" made first and
// kept open; the built-in image's row left to the mount of /usr.
#include <cstring>
#include <string>
#include <vector>
#include "drivers/device.h"
#include "drivers/ramdisk/dev_ramdisk.h"
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/process.h"
#include "kernel/startup.h"
#include "startup_test_util.h"

namespace korvex {
namespace {

std::string s_letters;  // the letters the hd rows' loads were offered, in order
// Makes load_i2c fail, for the run in which i2c0 does not load.
bool s_i2c_fails;

// A letter of 0 is not recorded, so s_letters keeps only the letters a load was offered.
int load_ok(int letter) {
    if (letter)
        s_letters += (char)letter;
    return 0;
}
int load_fails(int letter) {
    if (letter)
        s_letters += (char)letter;
    return -1;
}
int load_i2c(int) { return s_i2c_fails ? -1 : 0; }
int open_ok(int16_t, uint32_t) { return 0; }
int close_ok(int16_t) { return 0; }

// Every test row opens and closes successfully; the rows differ only in name, kind and load.
constexpr device_desc row(const char *name, uint32_t kind, int (*load)(int)) {
    device_desc d{};
    d.name = name;
    d.kind = kind;
    d.load = load;
    d.open = open_ok;
    d.close = close_ok;
    return d;
}

constexpr device_desc t_null = row("null\0", NODE_CHAR, load_ok);
constexpr device_desc t_flash = row("hde\0am29dlxxxx", NODE_BLOCK, load_ok);
constexpr device_desc t_flash_missing = row("hde\0am29dlxxxx", NODE_BLOCK, load_fails);
constexpr device_desc t_eeprom = row("hd\0eeprom_24xxx_0", NODE_BLOCK, load_ok);
constexpr device_desc t_fb = row("fb/fb\0", NODE_BLOCK, load_ok);
constexpr device_desc t_slip = row("net/slip\0", NODE_CHAR, load_ok);
constexpr device_desc t_cpu_missing = row("cpu\0", NODE_BLOCK, load_fails);
constexpr device_desc t_kb = row("kb0\0", NODE_CHAR, nullptr);
constexpr device_desc t_i2c = row("i2c0\0", NODE_BLOCK, load_i2c);

struct test_rows {
    const device_desc *saved[DEVICE_COUNT];
    // Saves the whole device table, then puts the test rows into its first eleven entries; the
    // entries after them are null, because rows is zero-filled past its list. Each row's index is
    // the device number its node is checked against.
    test_rows() {
        memcpy(saved, device_table, sizeof saved);
        const device_desc *rows[DEVICE_COUNT] = {
            &t_null, &t_flash, &dev_hda_desc, &t_flash_missing, &t_flash, &t_eeprom, &t_fb,
            &t_slip, &t_cpu_missing, &t_kb, &t_i2c};
        memcpy(device_table, rows, sizeof rows);
    }
    // Puts the saved table back; as a member of the fixture, this runs after each test.
    ~test_rows() { memcpy(device_table, saved, sizeof saved); }
};

struct node {
    std::string path;
    int device;   // -1: no node; -2: a directory
};
std::vector<node> s_nodes;
std::vector<std::string> s_usr;
const device_desc *s_i2c_desc;
int16_t s_i2c_entry;
int32_t s_i2c_refs;

// Records for each path the device number of its node, -2 for a directory, or -1 where stat fails.
void look(const std::vector<std::string> &paths) {
    s_nodes.clear();
    for (const std::string &p : paths) {
        stat_record st;
        int d = -1;
        if (vfs_stat(p.c_str(), &st) == 0)
            d = (st.kind & NODE_DIR) ? -2 : st.device;
        s_nodes.push_back({p, d});
    }
}

// The start-up's steps up to the device nodes, without a built-in image.
void boot_nodes() {
    kernel_booting = 1;
    kernel_process_table_init();
    vfs_init();
    vfs_lock_init();
    kernel_stats_init();
    kernel_rootfs_populate();
    kernel_usr_image_mount();
    // i2c is set up before kernel_dev_nodes, so i2c0 is made and opened ahead of the other rows.
    kernel_i2c_init();
    kernel_dev_nodes();
    s_i2c_desc = kernel_i2c_desc;
    s_i2c_entry = kernel_i2c_entry;
    // The open file's count is read only for a valid entry; with no entry it is taken as 0.
    s_i2c_refs = kernel_i2c_entry >= 0 ? open_file_table[kernel_i2c_entry].refs : 0;
    look({"/dev/null", "/dev/hd/hdb", "/dev/hd/hdc", "/dev/hd/hdd", "/dev/hd/hde", "/dev/hd/hda",
          "/dev/fb", "/dev/fb/fb", "/dev/net", "/dev/net/slip", "/dev/cpu", "/dev/kb0",
          "/dev/i2c0", "/dev/hde", "/dev/hd"});
    s_usr.clear();
    int16_t d = vfs_opendir("/usr");
    vfs_dirent de;
    while (d >= 0 && vfs_readdir(d, &de))
        s_usr.push_back(de.name);
    vfs_closedir(d);
    kernel_booting = 0;
}

struct startup_nodes : ::testing::Test {
    test_rows rows;
    void SetUp() override {
        s_letters.clear();
        s_i2c_fails = false;
        // The i2c globals outlive a run, so each test starts with them cleared.
        kernel_i2c_desc = nullptr;
        kernel_i2c_entry = -1;
    }
};

TEST_F(startup_nodes, hd_rows_take_letters_from_b_in_table_order_and_a_failed_load_uses_none) {
    startup_run(nullptr, boot_nodes);
    // Letters go out in table order: row 1 takes b; the failing row 3 is offered c but keeps none,
    // so row 4 is offered c again, and the eeprom row 5 takes d.
    EXPECT_EQ(s_letters, "bccd");
    // The names with a "/" make /dev/fb and /dev/net directories. /dev/cpu is missing because its
    // load fails, /dev/kb0 appears although its row has no load, and row 2, hda's, gets no node
    // here.
    const std::vector<node> want = {
        {"/dev/null", 0},     {"/dev/hd/hdb", 1},     {"/dev/hd/hdc", 4}, {"/dev/hd/hdd", 5},
        {"/dev/hd/hde", -1},  {"/dev/hd/hda", -1},    {"/dev/fb", -2},    {"/dev/fb/fb", 6},
        {"/dev/net", -2},     {"/dev/net/slip", 7},   {"/dev/cpu", -1},   {"/dev/kb0", 9},
        {"/dev/i2c0", 10},    {"/dev/hde", -1},       {"/dev/hd", -2},
    };
    ASSERT_EQ(s_nodes.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_EQ(s_nodes[i].device, want[i].device) << want[i].path;
    // no built-in image: no /dev/hd/hda, /usr stays an empty directory, the start-up goes on
    EXPECT_EQ(s_usr, (std::vector<std::string>{".", ".."}));
}

TEST_F(startup_nodes, i2c0_is_kept_open_for_the_eeprom_driver_when_it_loads) {
    startup_run(nullptr, boot_nodes);
    EXPECT_EQ(s_i2c_desc, &t_i2c);
    EXPECT_GE(s_i2c_entry, 0);
    EXPECT_EQ(s_i2c_refs, 1);

    s_i2c_fails = true;
    // The globals are cleared again, as SetUp does, before the second run.
    kernel_i2c_desc = nullptr;
    kernel_i2c_entry = -1;
    startup_run(nullptr, boot_nodes);
    EXPECT_EQ(s_i2c_desc, nullptr);
    EXPECT_EQ(s_i2c_entry, -1);
    // s_nodes[12] is /dev/i2c0: a failed i2c load leaves it with no node as well as unopened.
    EXPECT_EQ(s_nodes[12].device, -1) << "/dev/i2c0";
}

}  // namespace
}  // namespace korvex
