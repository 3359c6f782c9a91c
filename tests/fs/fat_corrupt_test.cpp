// Damaged FAT16 volumes: a boot sector that does not describe a FAT16 volume inside its device
// is refused; damage past the boot sector (loops, links out of the data area, shared clusters,
// runs no listing can hold) ends the operation that meets it, never the system. The seeded
// run scrambles the metadata of a filled volume many times over and uses what mounts.
#include <cstring>
#include <random>
#include "fat_test_util.h"
#include "fs/fat/fat.h"
#include "kernel/errors.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

struct fat_corrupt_test : fat_fixture {};

constexpr uint32_t SIZE = 8u << 20, FAT1 = 512, FAT2 = 512 + 64 * 512, ROOT = 66048,
                   DATA = ROOT + 16384, CLUSTERS = 16223;

uint8_t *at(uint32_t off) { return (uint8_t *)&tdisk.bytes[off]; }
void set_fat(uint32_t n, uint32_t v) {
    fat_put16(at(FAT1 + 2 * n), v);
    fat_put16(at(FAT2 + 2 * n), v);
}
uint16_t get_fat(uint32_t n) { return fat_get16(at(FAT1 + 2 * n)); }
fat16_dirent *root_entry(uint32_t slot) { return (fat16_dirent *)at(ROOT + 32 * slot); }

// Reads at most `cap` bytes of a file: what came, "<error N>" when it does not open, and
// "<read failed>" appended when a read fails.
std::string read_capped(const std::string &path, size_t cap) {
    int fd = open(path.c_str(), OPEN_READ);
    if (fd < 0)
        return "<error " + std::to_string(err()) + ">";
    std::string out;
    char buf[512];
    int n = 0;
    while (out.size() < cap && (n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, (size_t)n);
    close(fd);
    return n < 0 ? out + "<read failed>" : out;
}

// The base volume: a.txt (clusters 2-5, root slots 1-2), b.txt (6-7, slots 3-4), d (cluster
// 8, slots 5-6) holding inner (9-10) and 20 more names (d grows by clusters 11 and 12).
const std::string A = fat_pattern(2000, 1), B = fat_pattern(1000, 2), INNER = fat_pattern(600, 3);

void make_base() {
    ASSERT_EQ(fat_make(FS_VFAT, "/dev/tdisk", "/v", SIZE), 0);
    ASSERT_EQ(file_write("/v/a.txt", A), 2000);
    ASSERT_EQ(file_write("/v/b.txt", B), 1000);
    ASSERT_EQ(mkdir("/v/d", 0), 0);
    ASSERT_EQ(file_write("/v/d/inner", INNER), 600);
    for (int i = 0; i < 20; i++)
        ASSERT_EQ(file_write("/v/d/e" + std::to_string(i), ""), 0);
    ASSERT_EQ(umount("/v"), 0);
}

struct probe {
    int mounted = -2;
    std::set<std::string> root, d;
    std::string a, b, inner, long_name;
    long wrote = -2;
    int removed = -2;
};
probe s_probe;

// Everything a user might do on the volume, once it mounts.
void probe_volume() {
    s_probe = probe{};
    mkdir("/v", 0);
    s_probe.mounted = mount(FS_VFAT, "/dev/tdisk", "/v");
    if (s_probe.mounted < 0)
        return;
    s_probe.root = dir_names("/v");
    s_probe.d = dir_names("/v/d");
    s_probe.a = read_capped("/v/a.txt", 200000);
    s_probe.b = read_capped("/v/b.txt", 200000);
    s_probe.inner = read_capped("/v/d/inner", 200000);
    s_probe.long_name = read_capped("/v/" + std::string(45, 'q') + ".txt", 100);
    s_probe.wrote = file_write("/v/new.bin", fat_pattern(3000, 9));
    s_probe.removed = remove("/v/b.txt");
    rename("/v/d/inner", "/v/d/renamed");
    umount("/v");
}

// A run of four long-name slots in root slots 7 to 10 (a name of 49 characters), its short
// entry in slot 11, and a plain entry after it.
void four_slot_run() {
    uint8_t alias[11];
    memcpy(alias, "QQQQQQ~1TXT", 11);
    vfat_slot slots[4];
    std::string name = std::string(45, 'q') + ".txt";
    for (int k = 4; k >= 1; k--) {
        vfat_slot &s = slots[4 - k];
        s = vfat_slot{};
        s.sequence = uint8_t(k | (k == 4 ? 0x40 : 0));
        s.attr = 0x0F;
        s.checksum = vfat_checksum(alias);
        uint8_t *p = (uint8_t *)&s;
        const uint8_t pos[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (int i = 0; i < 13; i++) {
            size_t c = (size_t)(k - 1) * 13 + (size_t)i;
            fat_put16(p + pos[i], c < name.size() ? (uint8_t)name[c] : c == name.size() ? 0 : 0xFFFF);
        }
    }
    memcpy(at(ROOT + 7 * 32), slots, sizeof slots);
    fat16_dirent e{};
    memcpy(e.name, alias, 11);
    e.attr = FAT_ATTR_FILE;
    memcpy(at(ROOT + 11 * 32), &e, sizeof e);
    fat16_dirent after{};
    memcpy(after.name, "AFTER   TXT", 11);
    after.attr = FAT_ATTR_FILE;
    memcpy(at(ROOT + 12 * 32), &after, sizeof after);
}

TEST_F(fat_corrupt_test, a_damaged_volume_is_refused_or_its_damage_ends_the_operation_that_meets_it) {
    struct {
        const char *what;
        void (*damage)();
        int mounted;
        void (*check)(const char *what);
    } cases[] = {
        {"bytes per sector 1024", [] { fat_put16(at(11), 1024); }, -1, nullptr},
        {"3 sectors per cluster", [] { *at(13) = 3; }, -1, nullptr},
        {"one FAT", [] { *at(16) = 1; }, -1, nullptr},
        {"no root entries", [] { fat_put16(at(17), 0); }, -1, nullptr},
        {"no reserved sector", [] { fat_put16(at(14), 0); }, -1, nullptr},
        {"a FAT too short for the data clusters", [] { fat_put16(at(22), 60); }, -1, nullptr},
        {"fewer than 4085 clusters", [] { *at(13) = 4; }, -1, nullptr},
        {"a layout past the device's end",
         [] {
             fat_put16(at(19), 0);
             fat_put32(at(32), 2 * SIZE / 512);
         },
         -1, nullptr},
        {"a device shorter than its volume", [] { tdisk.bytes.resize(SIZE / 2); }, -1, nullptr},
        {"a looping file chain",
         [] {
             set_fat(5, 3);
             root_entry(2)->size = 100000;
         },
         0,
         [](const char *what) {
             EXPECT_NE(s_probe.a.find("<read failed>"), std::string::npos) << what;
             EXPECT_EQ(s_probe.a.substr(0, 2000), A) << what;
         }},
        {"a looping directory chain",
         [] {
             uint32_t c = root_entry(6)->cluster;
             set_fat(get_fat(c), c);  // d's second cluster leads back to its first
         },
         0,
         [](const char *what) {
             EXPECT_EQ(s_probe.d.count("inner"), 1u) << what;
             EXPECT_EQ(s_probe.inner, INNER) << what;
         }},
        {"a cluster past the data area", [] { set_fat(3, CLUSTERS + 10); }, 0,
         [](const char *what) {
             EXPECT_EQ(s_probe.a, A.substr(0, 1024) + "<read failed>") << what;
             EXPECT_EQ(s_probe.b, B) << what;
         }},
        {"two files sharing clusters", [] { root_entry(4)->cluster = 3; }, 0,
         [](const char *what) {
             EXPECT_EQ(s_probe.b, A.substr(512, 1000)) << what;
             EXPECT_EQ(s_probe.removed, 0) << what;
         }},
        {"a first cluster of 1", [] { root_entry(4)->cluster = 1; }, 0,
         [](const char *what) { EXPECT_EQ(s_probe.b, "<read failed>") << what; }},
        {"a subdirectory without a cluster", [] { root_entry(6)->cluster = 0; }, 0,
         [](const char *what) {
             EXPECT_TRUE(s_probe.d.empty()) << what;
             EXPECT_EQ(s_probe.inner, "<error 44>") << what;
         }},
        {"a 4-slot long-name run", four_slot_run, 0,
         [](const char *what) {
             EXPECT_EQ(s_probe.root.count("QQQQQQ~1.TXT"), 1u) << what << ": listed by its alias";
             EXPECT_EQ(s_probe.root.count("AFTER.TXT"), 1u) << what << ": the listing goes on";
             EXPECT_EQ(s_probe.long_name, "<error 44>") << what;
         }},
    };
    static std::string base;
    tdisk.bytes.assign(SIZE, '\0');
    fat_run(make_base);
    base = tdisk.bytes;
    for (auto &c : cases) {
        tdisk = tdisk_state{};
        tdisk.bytes = base;
        c.damage();
        fat_run(probe_volume);
        EXPECT_EQ(s_probe.mounted, c.mounted) << c.what;
        if (c.check && s_probe.mounted == 0)
            c.check(c.what);
    }
}

// ---------------------------------------------------------------- seeded corruption
int s_type;
int s_seen, s_mounts;

// Lists and reads below dir, at most 6 levels and 300 names deep in all.
void walk(const std::string &dir, int depth) {
    if (depth > 6)
        return;
    for (const std::string &name : dir_names(dir)) {
        if (++s_seen > 300)
            return;
        std::string path = dir + "/" + name;
        stat_record st;
        if (stat(path.c_str(), &st) < 0)
            continue;
        if (st.kind & NODE_DIR)
            walk(path, depth + 1);
        else
            read_capped(path, 20000);
    }
}

void use_damaged_volume() {
    mkdir("/v", 0);
    if (mount(s_type, "/dev/tdisk", "/v") < 0)
        return;
    s_mounts++;
    s_seen = 0;
    walk("/v", 0);
    file_write("/v/new.bin", fat_pattern(5000, 5));
    mkdir("/v/newdir", 0);
    file_write("/v/newdir/x", "x");
    rename("/v/a.txt", "/v/a renamed.txt");
    remove("/v/b.txt");
    sys_truncate("/v/d/inner", 100);
    for (const std::string &name : dir_names("/v/d"))
        remove(("/v/d/" + name).c_str());
    rmdir("/v/d");
    umount("/v");
}

TEST_F(fat_corrupt_test, scrambled_metadata_never_takes_the_system_down) {
    static std::string base;
    tdisk.bytes.assign(SIZE, '\0');
    fat_run(make_base);
    base = tdisk.bytes;
    s_mounts = 0;
    for (uint32_t seed = 1; seed <= 200; seed++) {
        std::mt19937 rng(seed);
        tdisk = tdisk_state{};
        tdisk.bytes = base;
        // bytes anywhere in the boot sector, both FATs' used part, the root and the first
        // data clusters; then links to anywhere
        int flips = 1 + (int)(rng() % 40);
        for (int i = 0; i < flips; i++) {
            uint32_t region = rng() % 4;
            uint32_t off = region == 0 ? rng() % 62 : region == 1 ? FAT1 + rng() % 64 :
                           region == 2 ? ROOT + rng() % 1024 : DATA + rng() % (16 * 512);
            tdisk.bytes[off] = (char)rng();
        }
        for (int i = 0; i < 3; i++)
            set_fat(2 + rng() % 16, rng() % 8 == 0 ? 0xFFF7 : 2 + rng() % 20);
        s_type = seed % 2 ? FS_VFAT : FS_MSDOS;
        fat_run(use_damaged_volume);
    }
    EXPECT_GT(s_mounts, 50) << "enough of them mount to be used";
}

}  // namespace
}  // namespace korvex
