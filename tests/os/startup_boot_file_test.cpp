// The boot file and the mount file: key masks and alternatives, skipped entries, line ends,
// limits, the default initd, and mount lines with any number of blanks.
#include <cstring>
#include <string>
#include <vector>
#include "drivers/device.h"
#include "drivers/ramdisk/dev_ramdisk.h"
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/process.h"
#include "kernel/startup.h"
#include "kernel/sync.h"
#include "kernel/syscall.h"
#include "startup_test_util.h"

namespace korvex {
namespace {

// ---------------------------------------------------------------- a key device
uint32_t s_key;  // what the key device answers to the key-state request

int key_open(int16_t, uint32_t) { return 0; }
int key_close(int16_t) { return 0; }
// Answers only the key-state request, writing s_key through the pointer in args[0]; any other
// request returns -1.
int key_ioctl(int16_t, uint32_t request, intptr_t *args) {
    if (request != DEV_KEY_STATE)
        return -1;
    *(uint32_t *)args[0] = s_key;
    return 0;
}
// Built at compile time by an immediately called lambda; only name, kind, open, close and ioctl
// are set, and every other field stays zeroed.
constexpr device_desc key_desc = [] {
    device_desc d{};
    d.name = "kb0\0";
    d.kind = NODE_CHAR;
    d.open = key_open;
    d.close = key_close;
    d.ioctl = key_ioctl;
    return d;
}();

// ---------------------------------------------------------------- the kernel around the files
std::string s_boot_file, s_mount_file;
// Read by boot_kernel_with_files: whether /usr/etc/.boot is written, and whether /dev/hd/hda is
// made.
bool s_with_boot_file, s_with_image;
std::vector<std::string> s_spawned;  // command lines of the processes the run started, by pid
// The volume bytes stay here for the whole run, since dev_hda_image_set is given a pointer into
// this string.
std::string s_volume;

// The start-up's tables, the root with /usr/etc and the programs' links in /usr/sbin, the key
// device as /dev/kb0, and the boot files written; then the step under test.
void boot_kernel_with_files() {
    // Set while the start-up steps run; every caller here puts it back to 0 once its own checks
    // are done.
    kernel_booting = 1;
    kernel_program_table_use(&startup_program_table);
    kernel_process_table_init();
    vfs_init();
    vfs_lock_init();
    kernel_trap_install();
    kernel_mutex_init(&kernel_lock, nullptr);
    kernel_stats_init();
    vfs_mount_root();
    // Each directory follows its parent in the list (/dev before /dev/hd, /usr before /usr/etc),
    // so every vfs_mkdir finds its parent already made.
    for (const char *dir : {"/dev", "/dev/hd", "/usr", "/usr/etc", "/usr/sbin", "/mnt", "/etc"})
        vfs_mkdir(dir, 0);
    for (int i = 0; i < startup_program_table.count; i++) {
        std::string path = std::string("/usr/sbin/") + startup_program_table.rows[i].name;
        EXPECT_EQ(kernel_program_link_write(path.c_str(), startup_program_table.rows[i].name), 0);
    }
    vfs_mknod("/dev/kb0", NODE_CHAR, DEV_KB0);
    // Only the mount test sets an image; the boot tests run without /dev/hd/hda.
    if (s_with_image)
        vfs_mknod("/dev/hd/hda", NODE_BLOCK, DEV_HDA);
    // When it is left out, the boot step falls back to its default initd line, as the test without
    // a boot file checks.
    if (s_with_boot_file)
        startup_write_file("/usr/etc/.boot", s_boot_file);
    // The mount file is always written; when it is empty it mounts nothing.
    startup_write_file("/usr/etc/.mount", s_mount_file);
}

void capture_spawned() {
    s_spawned.clear();
    // Pids are scanned from 1 and empty slots are skipped, so the command lines come out in pid
    // order.
    for (int pid = 1; pid <= PROCESS_MAX; pid++)
        if (kernel_process_get(pid))
            s_spawned.push_back(startup_cmdline(pid));
}

struct startup_files : ::testing::Test {
    // Read when the fixture is built, before SetUp replaces the row, so TearDown can put the
    // previous key device back.
    const device_desc *saved_key = device_table[DEV_KB0];
    void SetUp() override {
        device_table[DEV_KB0] = &key_desc;
        s_with_boot_file = true;
        s_with_image = false;
        s_mount_file.clear();
    }
    void TearDown() override {
        device_table[DEV_KB0] = saved_key;
        kernel_program_table_use(nullptr);
        // Drops the pointer into s_volume so no later test reads a stale image.
        dev_hda_image_set(nullptr, 0);
    }
    // Runs the boot file `text` with the key state `key`: the command lines started, in order.
    std::vector<std::string> boot(const std::string &text, uint32_t key) {
        s_boot_file = text;
        s_key = key;
        // The step runs as a captureless lambda, so the text and the key reach it only through
        // s_boot_file and s_key.
        startup_run(nullptr, [] {
            boot_kernel_with_files();
            EXPECT_EQ(kernel_boot_run(), 0);
            capture_spawned();
            kernel_booting = 0;
        });
        // Every process found in a slot must also have run its program, as the harness's
        // startup_started records.
        EXPECT_EQ(startup_started, s_spawned) << "every process started ran its program";
        return s_spawned;
    }
};

using lines = std::vector<std::string>;
// The key device's path comes first; the entries follow the second line.
const std::string HEAD = "/dev/kb0;\n0;\n";

TEST_F(startup_files, a_mask_runs_its_command_when_it_equals_the_key_state_else_its_alternative) {
    const struct {
        std::string entries;
        uint32_t key;
        lines want;
    } cases[] = {
        {"0x10:A one!B two;\n", 0, {"B two"}},
        {"0x10:A one!B two;\n", 0x10, {"A one"}},
        {"0x10:A one;\n", 0, {}},
        {"0X1f:A;\n", 0x1F, {"A"}},  // either case, 'X' too
        {"0X1f:A;\n", 0x10, {}},
        {"0x1g:A;\n", 0x7, {"A"}},   // a character that is no hex digit: mask 0, always runs
        {"5:A;\n", 0x7, {"A"}},      // one digit without 0x: 0
        {"0x00:A!B;\n", 0x7, {"A"}}, // mask 0 runs its command and skips the alternative
        {"0x123456789:A;\n", 0x23456789, {"A"}},  // at most 8 digits, from the end
        {"0x10:A;0x00:B;\n0x00:C;\n", 0, {"C"}},  // after a skipped entry its line is not read
        {"0x10:A!B;0x00:C;\n0x00:D;\n", 0x10, {"A", "D"}},  // nor after a skipped alternative
        {"0x00:A;0x00:B;\n", 0, {"A", "B"}},      // entries that run do not end their line
    };
    // Worked through the cases: mask 0x10 equals key 0x10, so "A one" runs, while key 0 picks "B
    // two"; a mask of 0 runs its command whatever the key. Once an entry or its alternative is
    // skipped, the rest of that line is not read: with key 0x10, "0x10:A!B;0x00:C;" runs A and
    // drops C, and the next line's D still runs.
    for (const auto &c : cases)
        EXPECT_EQ(boot(HEAD + c.entries, c.key), c.want) << c.entries << " key " << c.key;
}

TEST_F(startup_files, line_ends_may_be_cr_lf_and_the_last_entry_needs_none) {
    // Entries end at ';', so CR LF, LF or no line end at all between them reads the same, and the
    // last entry needs no line end.
    EXPECT_EQ(boot("/dev/kb0;\r\n0;\r\n0x00:A -i x;\r\n0x00:B;", 0), (lines{"A -i x", "B"}));
    EXPECT_EQ(boot("/dev/kb0;0;0x00:A;", 0), lines{"A"});
}

TEST_F(startup_files, a_key_device_that_does_not_open_leaves_the_key_state_0) {
    // /dev/none cannot be opened, so the key state is 0 although s_key is 0x10: the mask misses
    // and B runs.
    EXPECT_EQ(boot("/dev/none;\n0;\n0x10:A!B;\n", 0x10), lines{"B"});
}

TEST_F(startup_files, commands_that_name_no_program_or_overrun_a_limit_start_nothing) {
    std::string words19 = "A", words20 = "A";
    for (int i = 1; i < 19; i++)
        words19 += " " + std::to_string(i);
    words20 = words19 + " 19";
    std::string long_field = "A " + std::string(62, 'x');  // 64 characters
    std::string at_limit = "A " + std::string(61, 'x');    // 63
    EXPECT_EQ(boot(HEAD + "0x00:nothing;\n0x00:B;\n", 0), lines{"B"});
    // words19 is "A 1 ... 18", 19 words, and is started; words20 adds "19", is refused, and the
    // entry on the next line still runs.
    EXPECT_EQ(boot(HEAD + "0x00:" + words20 + ";\n0x00:" + words19 + ";\n", 0), lines{words19});
    // A 64-character field is refused and the next line is read; at 63 characters the command
    // starts as written.
    EXPECT_EQ(boot(HEAD + "0x00:" + long_field + ";\n0x00:C;\n", 0), lines{"C"});
    EXPECT_EQ(boot(HEAD + "0x00:" + at_limit + ";\n", 0), lines{at_limit});
    // With a mask field of "0x" and 70 zeros, A does not run and its alternative B does.
    EXPECT_EQ(boot(HEAD + "0x" + std::string(70, '0') + ":A!B;\n", 0), lines{"B"});
}

TEST_F(startup_files, without_a_boot_file_initd_starts_on_the_console) {
    s_with_boot_file = false;
    // With no /usr/etc/.boot, the start-up runs initd from /usr/sbin with the console as its input
    // and output.
    EXPECT_EQ(boot("", 0), lines{"/usr/sbin/initd -i /dev/ttys0 -o /dev/ttys0"});
}

TEST_F(startup_files, the_built_in_boot_files_start_initd_and_memd_in_that_order) {
    // the text of korvex-app's file, with this test's programs in place of initd and memd
    EXPECT_EQ(boot("/dev/kb0;\n0;\n0x00:initd -i /dev/ttys0 -o /dev/ttys0;\n0x00:D -i /dev/ttys1 "
                   "-o /dev/ttys1;\n",
                   0),
              (lines{"initd -i /dev/ttys0 -o /dev/ttys0", "D -i /dev/ttys1 -o /dev/ttys1"}));
}

// ---------------------------------------------------------------- the mount file
int s_mounted_slots;
bool s_mnt_has_image, s_etc_has_image;

// Boots with the mount file and mounts its lines, then counts the mount slots that hold a
// superblock, the root's included, and checks whether the image's /etc/.boot shows up under /mnt
// or under /etc.
void mount_kernel() {
    boot_kernel_with_files();
    EXPECT_EQ(kernel_mount_list(), 0);
    s_mounted_slots = 0;
    for (const mount_entry &m : mount_table)
        s_mounted_slots += m.super != nullptr;
    stat_record st;
    s_mnt_has_image = vfs_stat("/mnt/etc/.boot", &st) == 0;
    s_etc_has_image = vfs_stat("/etc/etc/.boot", &st) == 0;
    kernel_booting = 0;
}

TEST_F(startup_files, mount_lines_mount_with_any_blanks_and_line_ends_and_ignore_what_they_cannot_name) {
    s_volume = startup_volume("app");
    // Every case mounts this same image, and s_volume keeps its bytes alive meanwhile.
    dev_hda_image_set((const uint8_t *)s_volume.data(), (uint32_t)s_volume.size());
    s_with_image = true;
    const struct {
        std::string text;
        int slots;  // the root's included
        bool mnt, etc;
    } cases[] = {
        {"ufs   /dev/hd/hda      /mnt\n", 2, true, false},
        {"\n\n  ufs\t/dev/hd/hda /mnt", 2, true, false},
        {"ufs /dev/hd/hda /mnt\r\nufsx /dev/hd/hda /etc\r\n", 3, true, true},
        {"nofs /dev/hd/hda /mnt\nufs /dev/hd/hda /etc\n", 2, false, true},
        {"ufs /dev/hd/hda\nufs\n", 1, false, false},
        {"ufs /dev/hd/hda /mnt" + std::string(44, ' ') + "\n", 1, false, false},  // 64 characters
        {"ufs /dev/hd/hda /mnt" + std::string(43, ' ') + "\n", 2, true, false},  // 63
        {"ufs /dev/none /mnt\n", 1, false, false},
    };
    // Each case runs a fresh start-up, so an earlier case's mounts add nothing to the count. "ufs
    // /dev/hd/hda /mnt" is 20 characters, so 44 blanks make 64 and the line is refused, while 43
    // make 63 and it mounts.
    for (const auto &c : cases) {
        s_mount_file = c.text;
        startup_run(nullptr, mount_kernel);
        EXPECT_EQ(s_mounted_slots, c.slots) << c.text;
        EXPECT_EQ(s_mnt_has_image, c.mnt) << c.text;
        EXPECT_EQ(s_etc_has_image, c.etc) << c.text;
    }
}

TEST_F(startup_files, a_mount_line_needs_a_type_of_the_table_and_a_device_word) {
    static int results[3];
    startup_run(nullptr, [] {
        boot_kernel_with_files();
        char ufs[] = "ufs", kofs[] = "nofs", dev[] = "/dev/hd/hda";
        char *one[] = {ufs}, *unknown[] = {kofs, dev, dev}, *no_dir[] = {ufs, dev};
        // One word, an unknown type, or no directory word: each such line is refused with -1.
        results[0] = kernel_mount_line(one, 1);
        results[1] = kernel_mount_line(unknown, 3);
        results[2] = kernel_mount_line(no_dir, 2);
        kernel_booting = 0;
    });
    EXPECT_EQ(results[0], -1);
    EXPECT_EQ(results[1], -1);
    EXPECT_EQ(results[2], -1);
}

TEST(startup_words, runs_of_blanks_count_once_and_too_many_words_are_refused) {
    char text[] = "  ufs \t /dev/hd/hdd   /mnt  ";
    char *w[3];
    // Runs of spaces and tabs, leading and trailing ones too, separate words only once, so the
    // three words fill w exactly.
    ASSERT_EQ(kernel_split_words(text, w, 3), 3);
    EXPECT_STREQ(w[0], "ufs");
    EXPECT_STREQ(w[1], "/dev/hd/hdd");
    EXPECT_STREQ(w[2], "/mnt");
    char four[] = "a b c d";
    // A fourth word finds no room in w, so the whole split is refused with -1; a line of blanks
    // alone gives 0 words.
    EXPECT_EQ(kernel_split_words(four, w, 3), -1);
    char blank[] = "   ";
    EXPECT_EQ(kernel_split_words(blank, w, 3), 0);
}

TEST(startup_mask, is_read_from_its_end_up_to_the_x_at_most_8_digits_never_its_first_character) {
    const struct {
        const char *field;
        uint32_t want;
    } cases[] = {
        {"0x00", 0},         {"0x10", 0x10},       {"0X1f", 0x1F},     {"0x1F", 0x1F},
        {"0x1g", 0},         {"g", 0},             {"5", 0},           {"12", 2},
        {"0xFFFFFFFF", 0xFFFFFFFF}, {"0x123456789", 0x23456789}, {"", 0}, {"0x", 0},
    };
    // The mask is read backwards from the last character, stopping at the x or before the first
    // character, which is never read, and keeping at most 8 digits: "12" gives 2, "5" gives 0, and
    // "0x123456789" keeps 0x23456789; a character that is no hex digit, such as 'g', makes the
    // whole mask 0.
    for (const auto &c : cases)
        EXPECT_EQ(kernel_boot_mask(c.field), c.want) << c.field;
}

}  // namespace
}  // namespace korvex
