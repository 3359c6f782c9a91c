// The operating system as each image configures it. This file is built twice, against
// korvex-app's os library and against korvex-boot's (IMAGE_BOOT), and checks every limit and
// format in which the two differ where a program meets it: open files, descriptors, record
// locks, RAM-root directories, the device table, the ram disk and /dev/proc.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "drivers/device.h"
#include "drivers/misc/dev_misc.h"
#include "drivers/ramdisk/dev_ramdisk.h"
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/image_config.h"
#include "kernel/process.h"
#include "rtos.h"
#include "ulib/syscalls.h"
#include "vfs_test_util.h"

namespace korvex {
namespace {

// The ram disk of korvex-boot takes 12 MiB when it loads: more than the default arena. Every
// test program runs in a fresh process, so this is set before the first allocation.
const bool s_heap = (cpu_heap_configure(32u << 20), true);

// Every figure differs between the two images. WANT picks the set at compile time by IMAGE_BOOT,
// and each test compares against it.
struct image_limits {
    int open_files;   // open-file table entries
    int descriptors;  // per process
    int locks;        // record-lock slots
    uint32_t dirent;  // bytes of a RAM-root directory entry
    // Whole entries in 1024 bytes: 1024 / 12 = 85 in korvex-boot and 1024 / 10 = 102 in
    // korvex-app.
    int dir_entries;  // entries a RAM-root directory holds (1024 bytes)
    int devices;
    // 12582912 is 12 MiB and 8388608 is 8 MiB.
    uint32_t ram;     // bytes of the ram disk at start
    // The bytes one read of /dev/proc returns for a process. Eight of these make up the process
    // section: 8 × 284 = 2272 in korvex-app.
    int32_t process_record;
};
constexpr image_limits WANT = IMAGE_BOOT ? image_limits{32, 32, 32, 12, 85, 30, 12582912, 264}
                                         : image_limits{42, 42, 42, 10, 102, 31, 8388608, 284};

// Counts the entries with a non-zero reference count. Once the table is full, this equals the
// table size, including the entry held by the open /f.
int entries_in_use() {
    int n = 0;
    for (const open_file &f : open_file_table)
        n += f.refs != 0;
    return n;
}

struct image_config : vfs_fixture {};

TEST_F(image_config, the_open_file_table_fills_at_its_size_and_an_open_then_fails_with_40) {
    static int used, alloc_error, open_result, open_error;
    vfs_run([] {
        ASSERT_EQ(vfs_create("/f", NODE_FILE, 0), 0);
        // One entry is already in use before the table is filled, so the count covers both kinds
        // of allocation.
        int16_t fd = vfs_open("/f", OPEN_READ, 0);
        ASSERT_GE(fd, 0);
        // Allocates until refused; the entries taken are never given back within this run.
        while (vfs_entry_alloc(0, -1) >= 0) {
        }
        // Read before err_clear, which would otherwise wipe the allocation's error before the
        // open's error is checked.
        alloc_error = err();
        used = entries_in_use();
        err_clear();
        open_result = vfs_open("/f", OPEN_READ, 0);
        open_error = err();
    });
    EXPECT_EQ(used, WANT.open_files);
    EXPECT_EQ(alloc_error, ERR_NFILE);
    EXPECT_EQ(open_result, -1);
    EXPECT_EQ(open_error, ERR_NFILE);
}

TEST_F(image_config, a_process_has_descriptors_0_to_its_last_and_no_further_one) {
    static int first, last, beyond;
    vfs_run([] {
        first = open("/dev/null", OPEN_READ);
        last = first;
        // dup is repeated until it fails; the last success must be descriptors − 1, that is 41 in
        // korvex-app and 31 in korvex-boot.
        for (int fd; (fd = dup(first)) >= 0;)
            last = fd;
        beyond = dup(first);
    });
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, WANT.descriptors - 1);
    EXPECT_EQ(beyond, -1);
}

TEST_F(image_config, the_record_lock_table_has_its_slots_and_no_more) {
    static int taken, beyond;
    vfs_run([] {
        // Clears the table first so that every slot is free; distinct owners 100, 101, … take one
        // slot each.
        vfs_lock_init();
        taken = 0;
        while (vfs_lock_alloc(100 + taken) >= 0)
            taken++;
        beyond = vfs_lock_alloc(1);
    });
    EXPECT_EQ(taken, WANT.locks);
    EXPECT_EQ(beyond, -1);
}

TEST_F(image_config, a_ram_root_directory_counts_entries_of_its_size_and_positions_by_entry) {
    static uint32_t new_size, full_size;
    static int created, refused_error;
    static std::vector<long> positions;
    static std::vector<std::string> names;
    vfs_run([] {
        ASSERT_EQ(mkdir("/d", 0), 0);
        stat_record st{};
        ASSERT_EQ(stat("/d", &st), 0);
        new_size = st.size;  // "." and ".."
        DIR *d = opendir("/d");
        positions.clear();
        names.clear();
        // A failed opendir gives nullptr, which skips the loop; the positions then stay empty and
        // the check below fails.
        while (vfs_dirent *de = d ? readdir(d) : nullptr) {
            names.push_back(de->name);
            positions.push_back(telldir(d));
        }
        closedir(d);
        created = 0;
        // Only two entries are taken by "." and "..", so korvex-boot expects 83 files and
        // korvex-app 100, both under the bound of 200.
        for (; created < 200; created++) {  // bounded: a directory that never fills fails below
            char name[16];
            snprintf(name, sizeof name, "/d/f%d", created);
            int fd = creat(name, 0);
            if (fd < 0)
                break;
            close(fd);
        }
        refused_error = err();
        ASSERT_EQ(stat("/d", &st), 0);
        full_size = st.size;
    });
    EXPECT_EQ(new_size, 2 * WANT.dirent);
    EXPECT_EQ(names, (std::vector<std::string>{".", ".."}));
    EXPECT_EQ(positions, (std::vector<long>{1, 2})) << "an entry index, whatever its size";
    EXPECT_EQ(created + 2, WANT.dir_entries) << "1024 bytes of entries";
    EXPECT_EQ(refused_error, ERR_NOSPC);
    // Full sizes: 85 × 12 = 1020 and 102 × 10 = 1020 bytes.
    EXPECT_EQ(full_size, WANT.dir_entries * WANT.dirent);
}

TEST_F(image_config, the_device_table_is_korvex_apps_with_ttys2_only_in_korvex_app) {
    std::vector<std::string> names;
    for (int n = 0; n < DEVICE_COUNT; n++)
        names.push_back(device_table[n] ? device_table[n]->name : "-");
    std::vector<std::string> want = {
        "null", "proc", "hda", "fifo", "tty0", "fb/fb", "head", "mqueue", "cpu", "rtt0", "board", "lcd0",
        "ttys0", "ttys1", "ttys2", "r8c", "ttydbgu", "i2c0", "hde", "hde", "hde", "hd", "hde", "mci", "sd",
        "mem", "net/slip", "kb0", "gpio", "pwr0", "ram"};
    if (IMAGE_BOOT)
        want.erase(want.begin() + 14);
    EXPECT_EQ(DEVICE_COUNT, WANT.devices);
    EXPECT_EQ(names, want);
    EXPECT_EQ(device_get(DEV_TTYS2), IMAGE_BOOT ? nullptr : device_table[14]);
    EXPECT_STREQ(device_get(DEV_R8C)->name, "r8c");
    EXPECT_STREQ(device_get(DEV_RAM)->name, "ram");
}

TEST_F(image_config, proc_holds_eight_process_records_of_the_images_size_and_a_record_per_device) {
    static int32_t process_read, syscalls_at, devices_at;
    static int device_records;
    vfs_run([] {
        int fd = open("/dev/proc", OPEN_READ);
        ASSERT_GE(fd, 0);
        static char buf[300];
        // A buffer of 300 bytes is larger than either record, so the read returns exactly one
        // process record.
        process_read = read(fd, buf, sizeof buf);  // slot 1: this process
        ASSERT_EQ(ioctl(fd, PROC_SECTION_SYSCALLS), 0);
        // lseek by 0 from the current position reports where the section ioctl placed the file.
        syscalls_at = lseek(fd, 0, 1);
        ASSERT_EQ(ioctl(fd, PROC_SECTION_DEVICES), 0);
        devices_at = lseek(fd, 0, 1);
        device_records = 0;
        // Fixed-size device records are read until a short read; their number must equal the
        // device count.
        while (read(fd, buf, PROC_DEVICE_RECORD) == PROC_DEVICE_RECORD)
            device_records++;
        close(fd);
    });
    EXPECT_EQ(process_read, WANT.process_record);
    EXPECT_EQ(syscalls_at, 8 * WANT.process_record + 1);
    // korvex-app: syscalls at 8 × 284 + 1 = 2273 and devices at 2273 + 536 + 1 = 2810.
    // korvex-boot: 2113 and 2650.
    EXPECT_EQ(devices_at, 8 * WANT.process_record + 1 + 67 * 8 + 1);
    EXPECT_EQ(device_records, WANT.devices);
}

// ---------------------------------------------------------------- the ram disk

TEST_F(image_config, ram_has_its_images_size_from_the_start_and_request_2_resizes_it_only_in_korvex_boot) {
    static uint32_t at_start, after;
    static int resize, seek_end, seek_last;
    vfs_run([] {
        int fd = open("/dev/ram", OPEN_READ | OPEN_WRITE);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ioctl(fd, RAM_GET_SIZE, &at_start), 0);
        // Request 2 is passed as a raw number. It returns 0 in both images, but only korvex-boot's
        // size changes.
        resize = ioctl(fd, 2, (intptr_t)1048576);
        ASSERT_EQ(ioctl(fd, RAM_GET_SIZE, &after), 0);
        // After the resize, 1048576 is korvex-boot's end and is refused. korvex-app still has 8
        // MiB, so the seek succeeds there.
        seek_end = lseek(fd, 1048576, 0);
        seek_last = lseek(fd, 1048575, 0);
        close(fd);
    });
    EXPECT_EQ(at_start, WANT.ram);
    EXPECT_EQ(resize, 0);
    EXPECT_EQ(after, IMAGE_BOOT ? 1048576u : WANT.ram);
    EXPECT_EQ(seek_end, IMAGE_BOOT ? -1 : 1048576) << "the end of the device is refused";
    EXPECT_EQ(seek_last, 1048575);
}

TEST_F(image_config, ram_takes_its_buffer_when_it_loads_in_korvex_boot_and_at_its_first_open_in_korvex_app) {
    static size_t loaded, opened;
    vfs_run([] {
        // Measured after start-up has loaded the drivers, before any open of /dev/ram.
        loaded = cyg_heap_free_bytes();  // the start-up has loaded every driver
        int fd = open("/dev/ram", OPEN_READ);
        opened = cyg_heap_free_bytes();
        close(fd);
    });
    // Matches the arena set by cpu_heap_configure at the top of the file.
    size_t heap = 32u << 20;
    if (IMAGE_BOOT) {
        // korvex-boot took its 12 MiB when loading, so less than 20 MiB is free and the open takes
        // nothing more.
        EXPECT_LT(loaded, heap - WANT.ram);
        EXPECT_EQ(opened, loaded);
    } else {
        EXPECT_GT(loaded, heap - WANT.ram);
        // korvex-app still has more than 24 MiB free after start-up, and the first open takes at
        // least its 8 MiB.
        EXPECT_LE(opened + WANT.ram, loaded);
    }
}

}  // namespace
}  // namespace korvex
