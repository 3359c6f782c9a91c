// FAT16 file data: clusters as writes reach them, reads and writes across cluster ends,
// seeking, truncation, directory positions, a full volume and a device that moves nothing.
#include <cstring>
#include "fat_test_util.h"
#include "fs/fat/fat.h"
#include "kernel/errors.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

// Adds nothing to fat_fixture; it gives these tests their suite name.
struct fat_file_test : fat_fixture {};

// An 8 MiB volume as formatted here: one sector a cluster, FATs of 64 sectors.
constexpr uint32_t SIZE = 8u << 20, FAT1 = 512, FAT2 = 512 + 64 * 512, ROOT = 66048,
                   DATA = ROOT + 16384;

// Reads the 16-bit entry of cluster n from the FAT that starts at byte offset fat, two bytes per
// entry. The default is the first FAT; pass FAT2 to read the copy.
uint16_t fat_entry(uint32_t n, uint32_t fat = FAT1) {
    return fat_get16((const uint8_t *)tdisk.bytes.data() + fat + 2 * n);
}
// Data-area clusters are numbered from 2, so cluster c begins (c - 2) * 512 bytes after DATA. For
// example, cluster 3 begins at DATA + 512.
std::string cluster_bytes(uint32_t c, uint32_t n = 512) { return tdisk.bytes.substr(DATA + (c - 2) * 512, n); }
// The root is a fixed table of 16384 / 32 = 512 slots of 32 bytes at ROOT, and slot k is read
// straight from the device image.
const fat16_dirent &root_slot(uint32_t k) {
    return *(const fat16_dirent *)(tdisk.bytes.data() + ROOT + 32 * k);
}

// The chain from cluster c, as the FAT on the device holds it.
std::vector<uint32_t> chain(uint32_t c) {
    std::vector<uint32_t> out;
    // Stops at a free or reserved value below 2, at an end marker of 0xFFF8 or above, or after 100
    // clusters, so a chain that loops cannot hang the test.
    while (c >= 2 && c < 0xFFF8 && out.size() < 100) {
        out.push_back(c);
        c = fat_entry(c);
    }
    return out;
}

// Formats the 8 MiB device as msdos and mounts it at /f; a failed assertion here ends only this
// helper.
void msdos_volume() { ASSERT_EQ(fat_make(FS_MSDOS, "/dev/tdisk", "/f", SIZE), 0); }

// The open-file entry of a file opened by the kernel's own call, for the type's operations.
int16_t entry_open(const char *path) { return vfs_open(path, OPEN_READ | OPEN_WRITE, 0); }

TEST_F(fat_file_test, writes_take_the_lowest_free_clusters_and_cross_cluster_ends_whole) {
    // These are static because the lambda given to fat_run captures nothing, and they are checked
    // after fat_run returns.
    static int32_t one, straddle, big, second_file;
    // A fresh all-zero image, so allocation starts from an empty FAT.
    tdisk.bytes.assign(SIZE, '\0');
    fat_run([] {
        msdos_volume();
        int16_t e = entry_open("/f/a");
        EXPECT_EQ(e, -1) << "no such file yet";
        // The file is created empty, so the first vfs_write below is what gives it cluster 2.
        ASSERT_EQ(file_write("/f/a", ""), 0);
        e = entry_open("/f/a");
        ASSERT_GE(e, 0);
        one = vfs_write(e, "x", 1);                          // the first cluster: 2
        // The position is now 400, which is 112 bytes short of the end of cluster 2.
        ASSERT_EQ(vfs_write(e, std::string(399, 'y').data(), 399), 399);
        std::string across = fat_pattern(300, 1);
        straddle = vfs_write(e, across.data(), 300);         // 112 in cluster 2, 188 in a new one
        std::string more = fat_pattern(2000, 2);
        big = vfs_write(e, more.data(), 2000);               // one cluster's worth at most
        vfs_close(e);
        ASSERT_EQ(file_write("/f/b", "second"), 6);
        // Read inside the run, right after the second file took its first cluster.
        second_file = root_slot(2).cluster;
    });
    EXPECT_EQ(one, 1);
    EXPECT_EQ(root_slot(1).cluster, 2) << "the entry records its first cluster";
    EXPECT_EQ(straddle, 300);
    // Cluster 2 holds 1 + 399 + 112 = 512 bytes: the straddling write fills it before moving into
    // cluster 3.
    EXPECT_EQ(cluster_bytes(2), "x" + std::string(399, 'y') + fat_pattern(300, 1).substr(0, 112));
    EXPECT_EQ(cluster_bytes(3, 188), fat_pattern(300, 1).substr(112));
    // From position 700, 324 bytes finish cluster 3 and 188 go into cluster 4, so 512 of the 2000
    // bytes are taken.
    EXPECT_EQ(big, 512);
    EXPECT_EQ(chain(2), (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_EQ(fat_entry(4), 0xFFFF);
    EXPECT_EQ(fat_entry(4, FAT2), 0xFFFF) << "both FATs";
    // That is 700 bytes before the large write plus the 512 it took.
    EXPECT_EQ(root_slot(1).size, 700u + 512);
    EXPECT_EQ(second_file, 5) << "the second file's clusters follow the first's";
}

TEST_F(fat_file_test, a_read_moves_at_most_a_cluster_in_two_pieces) {
    static int32_t n, at_end;
    static std::string got;
    tdisk.bytes.assign(SIZE, '\0');
    fat_run([] {
        msdos_volume();
        ASSERT_EQ(file_write("/f/r", fat_pattern(1500, 3)), 1500);
        int16_t e = entry_open("/f/r");
        char buf[2000];
        // Position 480 is 32 bytes before the end of cluster 2.
        EXPECT_EQ(vfs_lseek(e, 480, 0), 480);
        n = vfs_read(e, buf, 100);
        // Guards against a negative return so the string is never given a huge length.
        got.assign(buf, n > 0 ? (size_t)n : 0);
        // From 580, 444 bytes remain in cluster 3 and 68 come from cluster 4, which makes 512 of
        // the 2000 asked for.
        EXPECT_EQ(vfs_read(e, buf, 2000), 512);
        // Whence 2 seeks from the end, here to 1500, where a read returns 0.
        vfs_lseek(e, 0, 2);
        at_end = vfs_read(e, buf, 10);
        vfs_close(e);
    });
    EXPECT_EQ(n, 100);
    EXPECT_EQ(got, fat_pattern(1500, 3).substr(480, 100)) << "32 bytes of one cluster, 68 of the next";
    EXPECT_EQ(at_end, 0);
}

TEST_F(fat_file_test, a_seek_past_the_end_writes_zeros_but_a_directory_seek_writes_nothing) {
    static int32_t target, dir_seek;
    static std::string got, root_before, root_after;
    tdisk.bytes.assign(SIZE, '\0');
    fat_run([] {
        msdos_volume();
        ASSERT_EQ(file_write("/f/s", std::string(100, 'a')), 100);
        int16_t e = entry_open("/f/s");
        // Seeking 1000 past the end of the 100-byte file gives position 1100.
        target = vfs_lseek(e, 1000, 2);
        // Writing at 1100 makes the gap from 100 to 1099 read back as zeros and leaves the file
        // 1101 bytes long.
        vfs_write(e, "z", 1);
        vfs_close(e);
        got = file_read("/f/s");
        ASSERT_EQ(mkdir("/f/d", 0), 0);
        // The whole device image is copied, so any byte written by the directory seek or its close
        // would show up.
        root_before = tdisk.bytes;
        int16_t d = vfs_open("/f/d", OPEN_READ, 0);
        dir_seek = vfs_lseek(d, 1000, 0);
        vfs_close(d);
        root_after = tdisk.bytes;
    });
    EXPECT_EQ(target, 1100);
    EXPECT_EQ(got, std::string(100, 'a') + std::string(1000, '\0') + "z");
    EXPECT_EQ(dir_seek, 1000);
    EXPECT_TRUE(root_before == root_after) << "nothing written into the directory";
}

TEST_F(fat_file_test, truncation_keeps_the_clusters_its_length_needs_and_frees_the_rest) {
    // One truncation case: the file's starting size, the length asked for, the expected return of
    // fat_truncate, and the chain left behind.
    struct row {
        uint32_t size, length;
        int want;
        std::vector<uint32_t> chain;
    };
    static const row rows[] = {
        {1000, 1000, -1, {2, 3}},   // its own size: nothing changes
        {1000, 512, 0, {2}},
        {1000, 513, 0, {2, 3}},
        {1500, 1, 0, {2}},
        {1000, 0, 0, {}},           // the whole chain, cluster 2 included
        {100, 700, 0, {2, 3}},      // longer: zeros
    };
    // Per-row results are filled one run at a time and checked only after all six runs.
    static int results[6];
    static std::vector<uint32_t> chains[6];
    static std::string contents[6];
    static uint32_t sizes[6], freed_again[6];
    for (int i = 0; i < 6; i++) {
        tdisk.bytes.assign(SIZE, '\0');
        // The capture-less lambda reads the row index through this static.
        static int k;
        k = i;
        fat_run([] {
            msdos_volume();
            // Each row starts on a fresh volume, so the chain begins at cluster 2: 1000 bytes take
            // clusters 2 and 3, and 1500 bytes take clusters 2 to 4.
            ASSERT_EQ(file_write("/f/t", fat_pattern(rows[k].size, 4)), (long)rows[k].size);
            int16_t e = entry_open("/f/t");
            results[k] = fat_truncate(e, rows[k].length);
            vfs_close(e);
            contents[k] = file_read("/f/t");
            // The lowest free cluster shows whether truncation freed the tail. For example, after
            // 1500 bytes are cut to 1, this file gets cluster 3.
            ASSERT_EQ(file_write("/f/u", "u"), 1);  // takes the lowest free cluster
        });
        // A first cluster of 0 marks a file left with no clusters, as after truncating to 0.
        chains[i] = root_slot(1).cluster ? chain(root_slot(1).cluster) : std::vector<uint32_t>{};
        sizes[i] = root_slot(1).size;
        freed_again[i] = root_slot(2).cluster;
    }
    for (int i = 0; i < 6; i++) {
        const row &r = rows[i];
        EXPECT_EQ(results[i], r.want) << i;
        EXPECT_EQ(chains[i], r.chain) << i;
        EXPECT_EQ(sizes[i], r.length == r.size ? r.size : r.length) << i;
        std::string want = fat_pattern(r.size, 4).substr(0, r.length);
        // For the lengthened row, 100 pattern bytes are padded with 600 zeros up to the 700 asked
        // for.
        want.resize(r.length, '\0');
        EXPECT_EQ(contents[i], want) << i;
        // Expects the cluster just past the kept chain, or 2 when the whole chain was freed.
        EXPECT_EQ(freed_again[i], r.chain.empty() ? 2u : r.chain.back() + 1) << i;
    }
}

TEST_F(fat_file_test, directory_positions_count_slots_and_stop_at_the_last_used_one) {
    static int32_t empty_seek, at510, at511, at512, tell;
    static int created, last, last_err;
    tdisk.bytes.assign(SIZE, '\0');
    fat_run([] {
        msdos_volume();
        int16_t d = vfs_open("/f", OPEN_READ, 0);
        // Only slot 0 of the fresh root is in use, so position 5 lies past the last used slot.
        empty_seek = fat_seekdir(d, 5);
        vfs_close(d);
        // Slot 0 is taken before any file, so these 511 creations use up the rest of the 512-slot
        // table.
        for (int i = 1; i < 512; i++) {
            std::string name = "/f/n" + std::to_string(i);
            int fd = creat(name.c_str(), 0);
            created += fd >= 0;
            close(fd);
        }
        // Clears the error first so last_err reflects only the failing creat.
        err_clear();
        last = creat("/f/n512", 0);
        last_err = err();
        d = vfs_open("/f", OPEN_READ, 0);
        // Positions count slots from 0, so both 510 and 511 land on used slots.
        at510 = fat_seekdir(d, 510);
        at511 = fat_seekdir(d, 511);
        tell = fat_telldir(d);
        // Position 512 is past the table's last slot.
        at512 = fat_seekdir(d, 512);
        vfs_close(d);
    });
    EXPECT_EQ(empty_seek, -1);
    EXPECT_EQ(created, 511) << "root slots 1 to 511";
    EXPECT_EQ(last, -1) << "the 512th entry: the root is full";
    EXPECT_EQ(last_err, ERR_NOSPC);
    EXPECT_EQ(at510, 0);
    EXPECT_EQ(at511, 0);
    EXPECT_EQ(tell, 511);
    EXPECT_EQ(at512, -1);
}

TEST_F(fat_file_test, a_directory_with_a_file_in_its_second_cluster_is_not_empty) {
    static int rmdir_full, emptied, rmdir_empty;
    static std::vector<uint32_t> dir_chain;
    tdisk.bytes.assign(SIZE, '\0');
    fat_run([] {
        msdos_volume();
        // On a fresh volume the new directory gets cluster 2. Its files are empty and take no
        // clusters.
        ASSERT_EQ(mkdir("/f/d", 0), 0);
        for (int i = 0; i < 15; i++)  // 14 fill the first cluster after the dots, 1 the second
            ASSERT_EQ(file_write("/f/d/f" + std::to_string(i), ""), 0) << i;
        // Removing f0 to f13 empties the first cluster and leaves f14 alone in cluster 3.
        for (int i = 0; i < 14; i++)
            ASSERT_EQ(remove(("/f/d/f" + std::to_string(i)).c_str()), 0) << i;
        // The emptiness check has to look past the first cluster to find f14.
        rmdir_full = rmdir("/f/d");
        emptied = remove("/f/d/f14");
        rmdir_empty = rmdir("/f/d");
    });
    EXPECT_EQ(rmdir_full, -1);
    EXPECT_EQ(emptied, 0);
    EXPECT_EQ(rmdir_empty, 0);
    // Entries of 0 mark clusters 2 and 3 as free.
    EXPECT_EQ(fat_entry(2), 0) << "the directory's clusters are free again";
    EXPECT_EQ(fat_entry(3), 0);
}

TEST_F(fat_file_test, a_full_volume_keeps_what_was_written_and_says_so) {
    static long filled;
    static int32_t short_write, none;
    static int short_err, none_err;
    static std::string kept;
    tdisk.bytes.assign(SIZE, '\0');
    fat_run([] {
        msdos_volume();
        statvfs_record sv;
        statvfs("/f", &sv);
        // (free - 1) * 512 + 100 bytes use every free cluster, and the last one holds only 100
        // bytes, leaving 412 unused.
        filled = file_write("/f/big", std::string((sv.free_blocks - 1) * 512 + 100, 'b'), 512);
        int fd = open("/f/big", OPEN_WRITE | OPEN_APPEND);
        err_clear();
        std::string tail(512, 't');
        short_write = write(fd, tail.data(), 512);  // 412 fit in the last cluster
        // The short write returns its count and also sets ERR_NOSPC.
        short_err = err();
        err_clear();
        // No cluster is left, so nothing is written and the call returns -1.
        none = write(fd, "more", 4);
        none_err = err();
        close(fd);
        kept = file_read("/f/big");
        // The last 413 bytes are the final 'b' of the fill followed by the 412 bytes that fit.
        kept = kept.substr(kept.size() - 413);
    });
    EXPECT_GT(filled, 0);
    EXPECT_EQ(short_write, 412);
    EXPECT_EQ(short_err, ERR_NOSPC);
    EXPECT_EQ(none, -1);
    EXPECT_EQ(none_err, ERR_NOSPC);
    EXPECT_EQ(kept, "b" + std::string(412, 't'));
}

TEST_F(fat_file_test, a_device_that_moves_nothing_fails_the_call_instead_of_holding_it) {
    static int mounted, opened;
    static std::string got;
    static long wrote;
    tdisk.bytes.assign(SIZE, '\0');
    fat_run([] {
        msdos_volume();
        ASSERT_EQ(file_write("/f/x", "data"), 4);
        // From here the device transfers nothing, and each call below has to return for the run to
        // finish.
        tdisk.stuck = true;
        got = file_read("/f/x");
        wrote = file_write("/f/y", "new");
        // Unmounts so the next mount has to read the device while it is stuck.
        umount("/f");
        mounted = mount(FS_MSDOS, "/dev/tdisk", "/f");
        tdisk.stuck = false;
        // The same device mounts again once it moves data.
        opened = mount(FS_MSDOS, "/dev/tdisk", "/f");
    });
    EXPECT_NE(got, "data");
    EXPECT_EQ(wrote, -1);
    EXPECT_EQ(mounted, -1);
    EXPECT_EQ(opened, 0);
}

}  // namespace
}  // namespace korvex
