// FAT16 volumes against the PC's own tools: what the firmware formats and writes passes
// fsck.fat and reads the same through mtools; what mkfs.fat and mcopy make the firmware lists,
// reads, writes, and the PC's check still passes. A power cut at every write of a sequence
// never costs a file that was closed before it.
#include <cstdio>
#include <cstring>
#include "drivers/ramdisk/dev_ramdisk.h"
#include "fat_test_util.h"
#include "fs/fat/fat.h"
#include "test_temp_dir.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

struct fat_peer_test : fat_fixture {};

using tree = std::map<std::string, std::string>;  // "dir/" -> "", "dir/file" -> bytes

tree s_want, s_got;

// The differences between two trees by path, "" when they agree (contents are not printed).
std::string tree_diff(const tree &got, const tree &want) {
    std::string d;
    for (auto &w : want) {
        auto g = got.find(w.first);
        if (g == got.end())
            d += "  missing: " + w.first + "\n";
        else if (g->second != w.second)
            d += "  differs: " + w.first + " (" + std::to_string(g->second.size()) + " bytes, want " +
                 std::to_string(w.second.size()) + ")\n";
    }
    for (auto &g : got)
        if (!want.count(g.first))
            d += "  extra: " + g.first + "\n";
    return d;
}

// Appends through a descriptor opened for appending, as often as each write needs.
void append(const std::string &path, const std::string &data) {
    int fd = open(path.c_str(), OPEN_WRITE | OPEN_APPEND);
    ASSERT_GE(fd, 0) << path;
    for (size_t at = 0; at < data.size();) {
        int n = write(fd, data.data() + at, (int)(data.size() - at));
        ASSERT_GT(n, 0) << path;
        at += (size_t)n;
    }
    close(fd);
}
std::string s_image, s_long32;
int s_type;

// Writes a file and notes it in the tree that a PC must see.
void put(const std::string &path, const std::string &data) {
    ASSERT_EQ(file_write("/v/" + path, data), (long)data.size()) << path;
    s_want[path] = data;
}

void put_dir(const std::string &path) {
    ASSERT_EQ(mkdir(("/v/" + path).c_str(), 0), 0) << path;
    s_want[path + "/"] = "";
}

// Everything below /v as the firmware reads it, in the tree's form.
void firmware_tree(const std::string &rel, tree *out) {
    for (const std::string &name : dir_names("/v/" + rel)) {
        std::string path = rel + name;
        stat_record st;
        ASSERT_EQ(stat(("/v/" + path).c_str(), &st), 0) << path;
        if (st.kind & NODE_DIR) {
            (*out)[path + "/"] = "";
            firmware_tree(path + "/", out);
        } else {
            (*out)[path] = file_read("/v/" + path);
        }
    }
}

// The firmware's side of a volume it formats: files across clusters, folders, names of every
// length the type allows, removals, renames, a truncation and an append.
void firmware_fills_a_volume() {
    ASSERT_EQ(fat_make(s_type, "/dev/ram", "/v", RAM_SIZE), 0);
    bool vfat = s_type == FS_VFAT;
    int seed = 0;
    for (uint32_t size : {0u, 1u, 511u, 512u, 513u, 5000u, 70000u})
        put("s" + std::to_string(size) + ".bin", fat_pattern(size, seed++));
    put_dir("sub");
    put_dir("sub/deep");
    put("sub/deep/x.dat", fat_pattern(3000, seed++));
    put("sub/UPPER.TXT", "upper");
    if (vfat) {
        const std::string base = "Abcdefghijklmnopqrstuvwxyz012345";
        put_dir("names");
        for (size_t k = 1; k <= 32; k++)
            put("names/" + base.substr(0, k), fat_pattern(k * 100, (int)k));
        put("My Report 2024.txt", "report");
        put("sub/deep/a file with spaces", fat_pattern(1300, seed++));
    } else {
        put("lower.txt", "lower");
        put("MIXED.Dat", "mixed");
    }
    put("gone.tmp", "to be removed");
    ASSERT_EQ(remove("/v/gone.tmp"), 0);
    s_want.erase("gone.tmp");
    put("old.txt", fat_pattern(900, seed++));
    std::string renamed = vfat ? "a name given later.text" : "new.txt";
    ASSERT_EQ(rename("/v/old.txt", ("/v/" + renamed).c_str()), 0);
    s_want[renamed] = s_want["old.txt"];
    s_want.erase("old.txt");
    ASSERT_EQ(rename("/v/sub/deep", "/v/sub/moved"), 0);
    for (auto it = s_want.begin(); it != s_want.end();)
        if (it->first.rfind("sub/deep/", 0) == 0) {
            s_want["sub/moved/" + it->first.substr(9)] = it->second;
            it = s_want.erase(it);
        } else {
            ++it;
        }
    ASSERT_EQ(sys_truncate("/v/s70000.bin", 20000), 0);
    s_want["s70000.bin"].resize(20000);
    std::string more = fat_pattern(777, 99);
    append("/v/s5000.bin", more);
    s_want["s5000.bin"] += more;
    firmware_tree("", &s_got);
    if (vfat)
        s_long32 = file_read("/v/names/" + std::string("Abcdefghijklmnopqrstuvwxyz012345"));
    ASSERT_EQ(umount("/v"), 0);
    s_image = ram_save();
}

TEST_F(fat_peer_test, volumes_the_firmware_formats_and_writes_read_the_same_on_a_pc) {
    test_temp_dir dir("korvex-fat");
    for (int type : {FS_MSDOS, FS_VFAT}) {
        s_type = type;
        s_want.clear();
        s_got.clear();
        fat_run(firmware_fills_a_volume);
        tree listed = s_want;  // a 32-character name is listed by its alias
        const std::string long32 = "names/Abcdefghijklmnopqrstuvwxyz012345";
        if (type == FS_VFAT) {
            listed["names/ABCDE~24"] = listed[long32];
            listed.erase(long32);
        }
        EXPECT_EQ(tree_diff(s_got, listed), "") << type << ": read back by the firmware";
        if (type == FS_VFAT) {
            EXPECT_TRUE(s_long32 == s_want[long32]) << "and opens by its long name";
        }
        std::string image = dir.path + "/fw" + std::to_string(type) + ".img";
        host_write(image, s_image);
        std::string out;
        EXPECT_EQ(host_run("fsck.fat -n " + image + " 2>&1", &out), 0) << type << "\n" << out;
        EXPECT_EQ(tree_diff(mtools_tree(image), s_want), "") << type << ": as mtools reads it";
    }
}

// ---------------------------------------------------------------- the other way
std::string s_pc_image;
tree s_pc_written;  // what the firmware adds or changes

void firmware_reads_and_writes_a_pc_volume() {
    ram_load(s_pc_image);
    mkdir("/v", 0);
    ASSERT_EQ(mount(FS_VFAT, "/dev/ram", "/v"), 0);
    firmware_tree("", &s_got);
    s_pc_written.clear();
    auto write_new = [](const std::string &path, const std::string &data) {
        ASSERT_EQ(file_write("/v/" + path, data), (long)data.size()) << path;
        s_pc_written[path] = data;
    };
    write_new("Written by the instrument.txt", fat_pattern(4000, 7));
    write_new("Sub Dir/new in sub", "fresh");
    append("/v/lower.txt", " and more");
    ASSERT_EQ(rename("/v/UPPER.TXT", "/v/upper renamed.txt"), 0);
    ASSERT_EQ(remove("/v/DOCS/README"), 0);
    ASSERT_EQ(mkdir("/v/Sub Dir/made here", 0), 0);
    ASSERT_EQ(umount("/v"), 0);
    s_image = ram_save();
}

TEST_F(fat_peer_test, volumes_a_pc_makes_are_listed_read_written_and_still_pass_its_check) {
    test_temp_dir dir("korvex-fat");
    for (bool label : {true, false}) {
        std::string img = dir.path + (label ? "/pc-label.img" : "/pc.img"), src = dir.path + "/src";
        std::string out;
        ASSERT_EQ(host_run("rm -f " + img + " && mkfs.fat -F 16 -s 1 " +
                               std::string(label ? "-n PCVOLUME " : "") + "-C " + img + " " +
                               std::to_string(RAM_SIZE / 1024) + " 2>&1",
                           &out),
                  0)
            << out;
        tree pc = {
            {"UPPER.TXT", "upper case 8.3"},
            {"lower.txt", "lower case 8.3"},
            {"Mixed Case Name.data", fat_pattern(2500, 1)},
            {"a long file name of 30 chars.x", fat_pattern(513, 2)},
            {"Sub Dir/", ""},
            {"Sub Dir/inner.bin", fat_pattern(7000, 3)},
            {"Sub Dir/deeper/", ""},
            {"Sub Dir/deeper/LEAF", "leaf"},
            {"DOCS/", ""},
            {"DOCS/README", fat_pattern(1024, 4)},
        };
        for (auto &f : pc) {
            const std::string &p = f.first;
            if (p.back() == '/') {
                ASSERT_EQ(host_run("mmd -i " + img + " '::/" + p.substr(0, p.size() - 1) + "' 2>&1", &out), 0) << out;
                continue;
            }
            host_write(src, f.second);
            ASSERT_EQ(host_run("mcopy -i " + img + " " + src + " '::/" + p + "' 2>&1", &out), 0) << out;
        }
        s_pc_image = host_read(img);
        s_got.clear();
        fat_run(firmware_reads_and_writes_a_pc_volume);
        EXPECT_EQ(tree_diff(s_got, pc), "") << (label ? "with a label" : "without: a file in root slot 0");
        host_write(img, s_image);
        EXPECT_EQ(host_run("fsck.fat -n " + img + " 2>&1", &out), 0) << out;
        tree want = pc;
        for (auto &w : s_pc_written)
            want[w.first] = w.second;
        want["lower.txt"] += " and more";
        want["upper renamed.txt"] = want["UPPER.TXT"];
        want.erase("UPPER.TXT");
        want.erase("DOCS/README");
        want["Sub Dir/made here/"] = "";
        EXPECT_EQ(tree_diff(mtools_tree(img), want), "") << (label ? "with a label" : "without");
    }
}

// ---------------------------------------------------------------- power cuts
const std::string A = fat_pattern(5000, 42);
long s_budget;

// Makes B, C and D, writes and closes A, then lets the device take `budget` more writes (all,
// with -1) while it appends to B, renames C, removes D, writes E, makes F and F/G and cuts B.
void power_cut_sequence() {
    ASSERT_EQ(fat_make(FS_VFAT, "/dev/tdisk", "/v", (uint32_t)tdisk.bytes.size()), 0);
    ASSERT_EQ(file_write("/v/b.log", fat_pattern(3000, 1)), 3000);
    ASSERT_EQ(file_write("/v/c", "see"), 3);
    ASSERT_EQ(file_write("/v/d.tmp", fat_pattern(1000, 2)), 1000);
    ASSERT_EQ(file_write("/v/a closed file.bin", A), (long)A.size());
    tdisk.writes = 0;
    tdisk.budget = s_budget;  // the cut
    int fd = open("/v/b.log", OPEN_WRITE | OPEN_APPEND);
    std::string more = fat_pattern(2000, 3);
    for (size_t at = 0; fd >= 0 && at < more.size(); at += 500)
        write(fd, more.data() + at, 500);
    close(fd);
    rename("/v/c", "/v/c renamed to something longer");
    remove("/v/d.tmp");
    file_write("/v/e.dat", fat_pattern(1500, 4));
    mkdir("/v/F", 0);
    file_write("/v/F/g", "g");
    sys_truncate("/v/b.log", 100);
}

TEST_F(fat_peer_test, a_power_cut_at_any_write_leaves_a_closed_file_whole_after_the_pcs_repair) {
    test_temp_dir dir("korvex-fat");
    std::string img = dir.path + "/cut.img", log = dir.path + "/fsck.log";
    tdisk.bytes.assign(4u << 20, '\0');
    s_budget = -1;
    fat_run(power_cut_sequence);
    long writes = tdisk.writes;
    ASSERT_GT(writes, 30);
    for (long k = 0; k <= writes; k++) {
        tdisk = tdisk_state{};
        tdisk.bytes.assign(4u << 20, '\0');
        s_budget = k;
        fat_run(power_cut_sequence);
        host_write(img, tdisk.bytes);
        // one shell for the PC's side: repair, check again, copy A out
        std::string out, a = dir.path + "/a.bin";
        host_run("rm -f " + a + "; fsck.fat -a " + img + " >" + log + " 2>&1; echo $?; fsck.fat -n " +
                     img + " >>" + log + " 2>&1; echo $?; mcopy -n -i " + img +
                     " '::/a closed file.bin' " + a + " 2>>" + log,
                 &out);
        int repaired = -1, checked = -1;
        sscanf(out.c_str(), "%d %d", &repaired, &checked);
        EXPECT_TRUE(repaired == 0 || repaired == 1) << "cut after write " << k << ": " << host_read(log);
        EXPECT_EQ(checked, 0) << "cut after write " << k << ": " << host_read(log);
        std::string a_bytes = host_read(a);
        EXPECT_TRUE(a_bytes == A) << "cut after write " << k << ": A has " << a_bytes.size() << " bytes";
    }
}

}  // namespace
}  // namespace korvex
