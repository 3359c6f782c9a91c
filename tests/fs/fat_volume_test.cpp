// FAT16 volumes as a whole: the geometry a format gives, the boot sector, mounting one volume
// at a time in the wide inode range, the free space, and the date words.
#include <cstring>
#include "drivers/ramdisk/dev_ramdisk.h"
#include "fat_test_util.h"
#include "fs/fat/fat.h"
#include "fs/ufs/ufs.h"
#include "kernel/errors.h"
#include "kernel/ktime.h"
#include "test_temp_dir.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

struct fat_volume_test : fat_fixture {};

constexpr uint32_t MiB = 1u << 20;

// A FAT16 sector holds 256 two-byte entries, which must cover the clusters plus the 2 reserved
// entries. Data clusters are (sectors - 1 boot - 32 root - 2*fat)/spc. For 16 MiB: (32768 - 33 -
// 254)/1 = 32481 and 127*256 = 32512 ≥ 32483. With 126 FAT sectors there would be 32483 clusters
// and 32256 entries, leaving 229 clusters uncovered.
TEST(fat_geometry, a_format_takes_the_least_fat_that_covers_its_data_clusters) {
    struct {
        uint32_t size;
        int want;
        uint32_t spc, fat_sectors, clusters;
    } cases[] = {
        {16 * MiB, 0, 1, 127, 32481},          // 126 sectors would leave 229 clusters out
        {8 * MiB, 0, 1, 64, 16223},
        {64 * MiB, 0, 4, 128, 32695},          // 65536 sectors a cluster apart is above 65525
        {32 * MiB - 12 * 512, 0, 1, 254, 64983},
        {32 * MiB, 0, 2, 128, 32623},          // 65536 sectors: two a cluster
        {2047 * MiB, 0, 64, 256, 65495},       // a FAT of 256 sectors, all held in RAM
        {4150 * 512, 0, 1, 16, 4085},          // the least FAT16 volume
        {4149 * 512, -1, 0, 0, 0},             // 4084 clusters: FAT12 for a PC
        {4085 * 512, -1, 0, 0, 0},
        {0, -1, 0, 0, 0},
        {0xFFFFFFFFu, -1, 0, 0, 0},            // more than 128 sectors a cluster
    };
    for (auto &c : cases) {
        fat_geometry g{};
        EXPECT_EQ(fat_geometry_for(c.size, &g), c.want) << c.size;
        if (c.want < 0)
            continue;
        EXPECT_EQ(g.sectors, c.size / 512) << c.size;
        EXPECT_EQ(g.sectors_per_cluster, c.spc) << c.size;
        EXPECT_EQ(g.fat_sectors, c.fat_sectors) << c.size;
        EXPECT_EQ(g.clusters, c.clusters) << c.size;
        EXPECT_GE(g.fat_sectors * 256, g.clusters + 2) << c.size;
        EXPECT_EQ((g.sectors - 1 - 32 - 2 * g.fat_sectors) / g.sectors_per_cluster, g.clusters);
    }
    // Sizes grow by half plus 7. The bound of 8388608 sectors keeps sectors*512 below 2^32.
    for (uint32_t sectors = 4150; sectors < 8388608; sectors = sectors * 3 / 2 + 7) {
        fat_geometry g{};
        if (fat_geometry_for(sectors * 512, &g) < 0)
            continue;
        EXPECT_GE(g.fat_sectors * 256, g.clusters + 2) << sectors;
        // Minimality: with one FAT sector fewer, the clusters that space would give plus 2 exceed
        // what that FAT holds.
        EXPECT_LT((g.fat_sectors - 1) * 256, (g.sectors - 33 - 2 * (g.fat_sectors - 1)) / g.sectors_per_cluster + 2)
            << sectors << ": one sector less would not do";
        EXPECT_GE(g.clusters, FAT_CLUSTERS_MIN);
        EXPECT_LE(g.clusters, FAT_CLUSTERS_MAX);
    }
}

// File-level statics carry results out of the captureless task lambda.
std::string s_image;
statvfs_record s_stats;
uint32_t s_first, s_count;
int s_made;

TEST_F(fat_volume_test, a_16_mib_device_is_laid_out_as_a_pc_reads_it_and_mounts_at_65535) {
    // Filled with 0x5A so any byte the format does not write stands out.
    tdisk.bytes.assign(16 * MiB, '\x5A');
    fat_run([] {
        s_made = fat_make(FS_VFAT, "/dev/tdisk", "/f", 16 * MiB);
        ASSERT_EQ(s_made, 0);
        ASSERT_EQ(statvfs("/f", &s_stats), 0);
        const mount_entry *m = fat_mount_entry();
        ASSERT_NE(m, nullptr);
        s_first = m->first;
        s_count = m->count;
        EXPECT_EQ(inode_of("/f"), 65535u) << "the mount point's 16-bit record names the root";
        EXPECT_EQ(umount("/f"), 0);
    });
    const std::string &d = tdisk.bytes;
    const uint8_t *b = (const uint8_t *)d.data();
    EXPECT_EQ(std::string(d, 0, 11), std::string("\xEB\x3C\x90PJTSOVAK"));
    // Standard boot-sector fields at 11, 13, 14, 16, 17, 19 and 21: bytes per sector, sectors per
    // cluster, reserved sectors, FAT count, root entries, total sectors and media byte. 22 holds
    // FAT sectors, 32 the 32-bit count, 38 the extended signature, 39 the serial, 43 the label and
    // 54 the type.
    EXPECT_EQ(fat_get16(b + 11), 512);
    EXPECT_EQ(b[13], 1);
    EXPECT_EQ(fat_get16(b + 14), 1);
    EXPECT_EQ(b[16], 2);
    EXPECT_EQ(fat_get16(b + 17), 512);
    EXPECT_EQ(fat_get16(b + 19), 32768);
    EXPECT_EQ(b[21], 0xF8);
    EXPECT_EQ(fat_get16(b + 22), 127);
    EXPECT_EQ(fat_get32(b + 32), 0u);
    EXPECT_EQ(b[38], 0x29);
    EXPECT_EQ(std::string(d, 39, 4), "0000");
    EXPECT_EQ(std::string(d, 43, 11), "SOVAKVOLUME");
    EXPECT_EQ(std::string(d, 54, 8), "FAT16   ");
    EXPECT_EQ(std::string(d, 62, 450), std::string(450, '\0'));
    EXPECT_EQ(std::string(d, 512, 4), "\xF8\xFF\xFF\xFF");
    // The second FAT starts at 512 + 127*512 = 65536.
    EXPECT_EQ(std::string(d, 65536, 4), "\xF8\xFF\xFF\xFF") << "FAT 2 at 65,536";
    // The root starts after both FATs at 512 + 2*127*512 = 130560.
    EXPECT_EQ(std::string(d, 130560, 12), "SOVAKVOLUME\x08") << "the same label in root slot 0";
    EXPECT_EQ(std::string(d, 130560 + 32, 16384 - 32), std::string(16384 - 32, '\0'));
    // The data area starts after the 16384-byte root, at 146944; a format does not clear it.
    EXPECT_EQ(d[146944], '\x5A') << "the data area starts at 146,944, untouched";
    EXPECT_EQ(d[146943], '\0');
    EXPECT_EQ(s_stats.block_size, 512u);
    EXPECT_EQ(s_stats.blocks, 32481u);
    EXPECT_EQ(s_stats.free_blocks, 32481u);
    EXPECT_EQ(s_stats.name_max, 32u);
    EXPECT_EQ(s_first, 65535u);
    // 512 root slots, 16 slots per 512-byte cluster times 32481 clusters, plus 1.
    EXPECT_EQ(s_count, 512u + 32481u * 16 + 1) << "root slots, data slots, and root slot 0's node";
    test_temp_dir dir("korvex-fat");
    host_write(dir.path + "/v.img", d);
    std::string out;
    // The image is checked without changes, then listed to find the label.
    EXPECT_EQ(host_run("fsck.fat -n " + dir.path + "/v.img 2>&1", &out), 0) << out;
    EXPECT_EQ(host_run("mdir -i " + dir.path + "/v.img :: 2>&1", &out), 0) << out;
    EXPECT_NE(out.find("SOVAKVOLUME"), std::string::npos) << out;
}

TEST_F(fat_volume_test, a_64_mib_volume_has_4_sectors_a_cluster_and_small_devices_are_refused) {
    static int made64, made_small, err_small;
    static statvfs_record sv;
    tdisk.bytes.assign(64 * MiB, '\0');
    fat_run([] {
        // At 64 MiB a cluster is 4 sectors, so a block is 2048 bytes; an msdos name is at most 11
        // characters.
        made64 = fat_make(FS_MSDOS, "/dev/tdisk", "/f", 64 * MiB);
        statvfs("/f", &sv);
        umount("/f");
        // Filled with 0x11 so any write by the refused format would show.
        tdisk.bytes.assign(4149 * 512, '\x11');
        mkfs_params p{0, 0, 0, 4149 * 512};
        err_clear();
        made_small = mkfs(FS_MSDOS, "/dev/tdisk", &p);
        err_small = err();
    });
    EXPECT_EQ(made64, 0);
    EXPECT_EQ(sv.block_size, 2048u);
    EXPECT_EQ(sv.blocks, 32695u);
    EXPECT_EQ(sv.name_max, 11u);
    EXPECT_EQ(made_small, -1);
    EXPECT_EQ(err_small, ERR_INVAL);
    EXPECT_EQ(tdisk.bytes, std::string(4149 * 512, '\x11')) << "nothing written";
}

TEST_F(fat_volume_test, a_format_asked_for_more_than_the_device_holds_stays_inside_it) {
    static int made, mounted;
    static statvfs_record sv;
    tdisk.bytes.assign(8 * MiB, '\0');
    fat_run([] {
        mkfs_params p{0, 0, 0, 16 * MiB};
        made = mkfs(FS_VFAT, "/dev/tdisk", &p);
        mkdir("/f", 0);
        mounted = mount(FS_VFAT, "/dev/tdisk", "/f");
        statvfs("/f", &sv);
    });
    EXPECT_EQ(made, 0);
    EXPECT_EQ(tdisk.bytes.size(), 8 * MiB);
    // Offset 19 holds the total sectors: the format takes the device's 16384 sectors, not the
    // 32768 asked for.
    EXPECT_EQ(fat_get16((const uint8_t *)tdisk.bytes.data() + 19), 16384) << "8 MiB of sectors";
    EXPECT_EQ(mounted, 0);
    EXPECT_EQ(sv.blocks, 16223u);
}

TEST_F(fat_volume_test, the_type_text_must_read_fat16_or_plain_fat) {
    static std::string image;
    static int results[5];
    const char *texts[] = {"FAT16   ", "FAT     ", "FAT12   ", "NTFS    ", "FAT1    "};
    tdisk.bytes.assign(8 * MiB, '\0');
    fat_run([] {
        mkfs_params p{0, 0, 0, 8 * MiB};
        ASSERT_EQ(mkfs(FS_VFAT, "/dev/tdisk", &p), 0);
        mkdir("/f", 0);
        const char *texts[] = {"FAT16   ", "FAT     ", "FAT12   ", "NTFS    ", "FAT1    "};
        for (int i = 0; i < 5; i++) {
            // Offset 54 is the type text; each mount that succeeds is unmounted before the next
            // try.
            memcpy(&tdisk.bytes[54], texts[i], 8);
            results[i] = mount(FS_VFAT, "/dev/tdisk", "/f");
            if (results[i] == 0)
                umount("/f");
        }
    });
    // Only "FAT16   " and "FAT     " are accepted.
    int want[] = {0, 0, -1, -1, -1};  // a "1" after FAT must be followed by "6"
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(results[i], want[i]) << texts[i];
}

TEST_F(fat_volume_test, one_fat_volume_is_mounted_at_a_time_and_a_mounted_device_is_not_formatted) {
    static int second, second_err, format_mounted, format_err, format_other, after, remount;
    static std::string kept;
    tdisk.bytes.assign(8 * MiB, '\0');
    fat_run([] {
        ASSERT_EQ(fat_make(FS_VFAT, "/dev/tdisk", "/f", 8 * MiB), 0);
        ASSERT_EQ(file_write("/f/keep.txt", "kept"), 4);
        mkfs_params p{0, 0, 0, RAM_SIZE};
        // Formatting another device is allowed while the volume stays mounted.
        format_other = mkfs(FS_MSDOS, "/dev/ram", &p);  // another device: the volume stays
        mkdir("/g", 0);
        err_clear();
        second = mount(FS_MSDOS, "/dev/ram", "/g");
        second_err = err();
        std::string before = tdisk.bytes;
        err_clear();
        mkfs_params q{0, 0, 0, 8 * MiB};
        // The device is mounted, so the format is refused and its bytes must stay as before.
        format_mounted = mkfs(FS_VFAT, "/dev/tdisk", &q);
        format_err = err();
        EXPECT_TRUE(tdisk.bytes == before) << "the mounted volume is untouched";
        kept = file_read("/f/keep.txt");
        ASSERT_EQ(umount("/f"), 0);
        after = mount(FS_MSDOS, "/dev/ram", "/g");
        // /dev/ram is now the mounted FAT volume, so tdisk is refused.
        remount = mount(FS_VFAT, "/dev/tdisk", "/f");
    });
    EXPECT_EQ(format_other, 0);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(second_err, ERR_IO);
    EXPECT_EQ(format_mounted, -1);
    EXPECT_EQ(format_err, ERR_BUSY);
    EXPECT_EQ(kept, "kept");
    EXPECT_EQ(after, 0) << "once the first is gone";
    EXPECT_EQ(remount, -1);
}

TEST_F(fat_volume_test, the_wide_range_pushes_no_later_mount_up_and_ufs_mount_points_name_it) {
    static uint32_t fat_root, later, ufs_point, fat_file, under_ufs;
    static std::string through_ufs;
    tdisk.bytes.assign(8 * MiB, '\0');
    tfs_install tfs;
    fat_run([] {
        ASSERT_EQ(fat_make(FS_VFAT, "/dev/tdisk", "/f", 8 * MiB), 0);
        fat_root = inode_of("/f");
        ASSERT_EQ(file_write("/f/a.txt", "A"), 1);
        fat_file = inode_of("/f/a.txt");
        mkdir("/t", 0);
        tfs_count = 10;
        ASSERT_EQ(mount(FS_KOFS, nullptr, "/t"), 0);
        later = inode_of("/t");
        ASSERT_EQ(umount("/f"), 0);
        // a ufs volume on the RAM disk holding the FAT volume's mount point
        mkfs_params p{64, 1000, 256, RAM_SIZE};
        ASSERT_EQ(mkfs(FS_UFS, "/dev/ram", &p), 0);
        mkdir("/u", 0);
        ASSERT_EQ(mount(FS_UFS, "/dev/ram", "/u"), 0);
        ufs_point = inode_of("/u");
        mkdir("/u/fat", 0);
        // The FAT root keeps 65535 even when mounted below a ufs directory.
        ASSERT_EQ(mount(FS_VFAT, "/dev/tdisk", "/u/fat"), 0);
        under_ufs = inode_of("/u/fat");
        through_ufs = file_read("/u/fat/a.txt");
        EXPECT_EQ(umount("/u/fat"), 0);
        EXPECT_EQ(umount("/u"), 0);
    });
    EXPECT_EQ(fat_root, 65535u);
    EXPECT_EQ(fat_file, 65535u + 1) << "root slot 1, after the label";
    EXPECT_EQ(later, 128u) << "directly after the root's range";
    EXPECT_LT(ufs_point, 65535u);
    EXPECT_EQ(under_ufs, 65535u);
    EXPECT_EQ(through_ufs, "A");
}

TEST_F(fat_volume_test, a_sync_keeps_the_volume_and_its_open_files) {
    static std::string got;
    static int synced_write;
    tdisk.bytes.assign(8 * MiB, '\0');
    fat_run([] {
        ASSERT_EQ(fat_make(FS_MSDOS, "/dev/tdisk", "/f", 8 * MiB), 0);
        int fd = open("/f/log", OPEN_WRITE | OPEN_CREATE);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "before ", 7), 7);
        // The descriptor opened before sync keeps writing after it.
        sync();
        synced_write = write(fd, "after", 5);
        close(fd);
        got = file_read("/f/log");
    });
    EXPECT_EQ(synced_write, 5);
    EXPECT_EQ(got, "before after");
}

TEST(fat_dates, date_and_time_words_hold_what_a_pc_shows) {
    struct {
        uint32_t seconds;
        uint16_t date, time;
        uint32_t back;  // what the words read back as
    } cases[] = {
        {1709634658u, (44 << 9) | (3 << 5) | 5, (10 << 11) | (30 << 5) | 29, 1709634658u},  // 2024-03-05 10:30:58
        {1709634659u, (44 << 9) | (3 << 5) | 5, (10 << 11) | (30 << 5) | 29, 1709634658u},  // odd seconds: 2 s steps
        {645451200u, (10 << 9) | (6 << 5) | 15, (12 << 11), 645451200u},                    // 1990-06-15 12:00
        {946684800u, (20 << 9) | (1 << 5) | 1, 0, 946684800u},                               // 2000-01-01
        {2147483647u, (58 << 9) | (1 << 5) | 19, (3 << 11) | (14 << 5) | 3, 2147483646u},   // 2038-01-19 03:14:07
        {0u, (0 << 9) | (1 << 5) | 1, 0, 315532800u},                                        // 1970: first of 1980
        {300000000u, (0 << 9) | (1 << 5) | 1, 0, 315532800u},                                // 1979-07-05
    };
    // The date word is (year-1980)<<9 | month<<5 | day, and the time word is hour<<11 | minute<<5
    // | seconds/2. An odd second rounds down (59 reads back as 58), and anything before 1980
    // becomes 1980-01-01, which is 315532800.
    for (auto &c : cases) {
        uint16_t d, t;
        fat_unix_to_words(c.seconds, &d, &t);
        EXPECT_EQ(d, c.date) << c.seconds;
        EXPECT_EQ(t, c.time) << c.seconds;
        EXPECT_EQ(fat_time_to_unix(d, t), c.back) << c.seconds;
    }
}

TEST_F(fat_volume_test, files_carry_the_time_of_their_last_write) {
    static stat_record st;
    static uint16_t wdate, wtime;
    tdisk.bytes.assign(8 * MiB, '\0');
    fat_run([] {
        // Set before the format so the file's write time derives from this boot time.
        kernel_boot_time.tv_sec = 1709634658;  // 2024-03-05 10:30:58 at tick 0
        ASSERT_EQ(fat_make(FS_VFAT, "/dev/tdisk", "/f", 8 * MiB), 0);
        ASSERT_EQ(file_write("/f/t.txt", "x"), 1);
        ASSERT_EQ(stat("/f/t.txt", &st), 0);
    });
    // notes: one long-name slot in root slot 1, the short entry in slot 2
    const uint8_t *e = (const uint8_t *)tdisk.bytes.data() + 512 + 2 * 64 * 512 + 2 * 32;
    wtime = fat_get16(e + 22);
    wdate = fat_get16(e + 24);
    // 44 is 2024 - 1980; 29 is 58 seconds in 2-second steps.
    EXPECT_EQ(wdate >> 9, 44) << "2024";
    EXPECT_EQ(wtime & 0x1F, 29) << "58 seconds";
    EXPECT_EQ(st.mtime, 1709634658u);
}

}  // namespace
}  // namespace korvex
