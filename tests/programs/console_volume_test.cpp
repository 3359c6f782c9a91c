// The file-system programs on korvex-app's console: the PC updater's card lines with their
// exact output, the start-up script's card stack, formatting the EEPROM, and the bad command
// lines with their statuses.
#include <sys/wait.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include "console_test_util.h"
#include "test_temp_dir.h"

namespace korvex {
namespace {

struct volume_console : console_fixture {};

std::string answer(const std::string &out) { return out.substr(out.find('\n') + 1); }

// The job number of a report differs from run to run: "error: [N] done(S)" becomes
// "error: [] done(S)".
std::string unnumbered(std::string s) {
    for (size_t at = 0; (at = s.find("error: [", at)) != std::string::npos; at += 8)
        s.erase(at + 8, s.find(']', at) - at - 8);
    return s;
}

TEST_F(volume_console, the_updaters_card_lines_give_their_exact_output) {
    static std::vector<std::string> out;
    static std::string boot;
    run([] {
        boot = console_text();
        for (const char *line : {"mount -t ufsx /dev/hd/sd0 /mem",
                                 "mkfs -t ufsx -n 13000 -b 32768 -s 256 -d /dev/hd/sd0",
                                 "mount -t ufsx /dev/hd/sd0 /mem", "echo a > /mem/f", "df /mem",
                                 "df -i /mem", "umount /mem", "df /mem", "mount -t ufsx /dev/hd/sd0 /mem",
                                 "cat /mem/f"})
            out.push_back(unnumbered(answer(console_command(line))));
    });
    // the start-up script stacks the card driver over the card controller without a word, and
    // a new card has no volume
    EXPECT_EQ(boot.find("error: cannot"), std::string::npos) << boot;
    EXPECT_EQ(boot.find("is not device"), std::string::npos) << boot;
    EXPECT_NE(boot.find("error:mount /dev/hd/sd0 on /mem failed!\nerror: ["), std::string::npos) << boot;
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[0], "error:mount /dev/hd/sd0 on /mem failed!\r\nerror: [] done(255)\r\n");
    EXPECT_EQ(out[1], "");
    EXPECT_EQ(out[2], "");
    // mkfs takes the size the card answers, its capacity: the volume gets the 32768 blocks asked
    // for. ufs counts every clear bit of its bitmaps, so df shows more than the 8300000 bytes
    // below which the PC updater warns of the card.
    EXPECT_EQ(out[4], "free block\t\tfree size(bytes)\r\n     32774\t\t         8390144\r\n");
    EXPECT_EQ(out[5], "free block\t\tfree size(bytes)\r\n     32774\t\t         8390144\r\n"
                      "free inode\t\t       max inode\r\n     13006\t\t           13000\r\n");
    EXPECT_EQ(out[6], "");
    EXPECT_NE(out[7], out[4]) << "/mem is no longer the card";
    EXPECT_EQ(out[8], "");
    EXPECT_EQ(out[9].substr(0, 3), "a\r\n") << "the volume kept its file";
    // The header as the card holds it: 32768 blocks of 256 bytes, laid out past the 8 MiB
    // window (only the blocks inside it are ever handed out).
    std::string h = console_state_read(state(STATE_CARD), 0, 29);
    ASSERT_EQ(h.substr(0, 7), "ufs 1.5");
    auto u32 = [&](size_t at) {
        return (uint32_t)(uint8_t)h[at] | (uint32_t)(uint8_t)h[at + 1] << 8 |
               (uint32_t)(uint8_t)h[at + 2] << 16 | (uint32_t)(uint8_t)h[at + 3] << 24;
    };
    EXPECT_EQ(u32(25), 32768u * 256) << "bitmaps " << u32(9) << ", inodes " << u32(21);
}

#define MKFS_USAGE "error: usage: mkfs -t TYPE -d DEVICE -n INODES -b BLOCKS [-s BLOCKSIZE]\r\n"

TEST_F(volume_console, bad_command_lines_end_with_their_status_and_their_message_if_any) {
    static std::vector<std::string> out;
    static const struct {
        const char *line, *answer;
    } cases[] = {
        {"mount", "error: [] done(255)\r\n"},
        {"mount -t kofs /dev/x /y", "error: [] done(255)\r\n"},
        {"mount -t ufs /dev/hd/hdd", "error: [] done(255)\r\n"},
        {"mount -t ufs /dev/hd/hdd /nosuch", "error:mount /dev/hd/hdd on /nosuch failed!\r\nerror: [] done(255)\r\n"},
        {"mount /etc /dev/mci /x", "error: /etc is not device\r\nerror: [] done(255)\r\n"},
        {"mount /dev/sd /nosuch /x", "error: /nosuch is not device\r\nerror: [] done(255)\r\n"},
        {"mount /dev/sd /dev/mci", "error: [] done(255)\r\n"},
        {"mount /dev/ttydbgu /dev/null /x", "error: cannot link /dev/ttydbgu with /dev/null\r\nerror: [] done(255)\r\n"},
        {"mount /dev/null /dev/mci /no/x", "error: cannot attach device /no/x\r\nerror: [] done(255)\r\n"},
        {"umount", "error: [] done(255)\r\n"},
        {"umount /nosuch", "error: [] done(255)\r\n"},
        {"mkfs -t ufs -n 100 -b 499 -d", MKFS_USAGE "error: [] done(255)\r\n"},
        {"mkfs -t nofs -n 1 -b 1 -d /dev/hd/hde", "error: unknown file system type nofs\r\nerror: [] done(255)\r\n"},
        {"mkfs -t ufs -n 1 -d /dev/hd/hde", MKFS_USAGE "error: [] done(255)\r\n"},
        {"mkfs -t vfat", MKFS_USAGE "error: [] done(255)\r\n"},
        {"mkfs -t ufs -n 1 -b 1 -d /dev/nosuch", "error: cannot open device /dev/nosuch\r\nerror: [] done(255)\r\n"},

        {"df", ""},
        {"df -t /mem", ""},
        {"df -t", "error: [] done(255)\r\n"},
        {"df /nosuch/x", "error: [] done(255)\r\n"},
    };
    run([] {
        for (auto &c : cases)
            out.push_back(unnumbered(answer(console_command(c.line))));
    });
    ASSERT_EQ(out.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < out.size(); i++)
        EXPECT_EQ(out[i], cases[i].answer) << cases[i].line;
}

// The status and output of a host command.
int host_command(const std::string &command, std::string *out) {
    FILE *p = ::popen(command.c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out->append(buf, n);
    int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The FAT commands as the README gives them: a FAT16 volume in the card's 8 MiB window that
// fsck.fat and mtools read; while /mem holds the card, mkfs says why it does not format it.
TEST_F(volume_console, fat_volumes_made_on_the_card_by_type_and_device_alone_read_on_a_pc) {
    static std::vector<std::string> out;
    run([] {
        for (const char *line : {"mkfs -t ufsx -n 13000 -b 32768 -s 256 -d /dev/hd/sd0",
                                 "mount -t ufsx /dev/hd/sd0 /mem", "mkfs -t vfat /dev/hd/sd0",
                                 "umount /mem", "mkfs -t msdos /dev/hd/sd0", "mkdir /fattst",
                                 "mount -t msdos /dev/hd/sd0 /fattst", "umount /fattst",
                                 "mkfs -t vfat /dev/hd/sd0", "mount -t vfat /dev/hd/sd0 /fattst",
                                 "echo tested > /fattst/readme.txt", "umount /fattst"})
            out.push_back(unnumbered(answer(console_command(line))));
    });
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[2], "error: cannot make a vfat file system on /dev/hd/sd0: a mounted volume uses "
                      "the device\r\nerror: [] done(255)\r\n");
    for (size_t i : {3, 4, 5, 6, 7, 8, 9, 10, 11})
        EXPECT_EQ(out[i], "") << i;
    test_temp_dir dir;
    ASSERT_NE(dir.path, "");
    std::string image = dir.path + "/window.img";
    std::ofstream(image, std::ios::binary) << console_state_read(state(STATE_CARD), 0, 8 << 20);
    std::string fsck, listing, text;
    EXPECT_EQ(host_command("fsck.fat -n " + image + " 2>&1", &fsck), 0) << fsck;
    EXPECT_EQ(host_command("mtype -i " + image + " ::/readme.txt 2>&1", &text), 0) << text;
    EXPECT_EQ(text.substr(0, 6), "tested");
}

// A volume formatted under its mount would be lost and its mount left stale: while /mem holds
// the card (and /etc the EEPROM, from start-up), mkfs of any type refuses the device and says
// why, and the mounted volume keeps its file, its free space and its place on the card.
TEST_F(volume_console, no_type_formats_a_mounted_device_and_the_volume_stays_whole) {
    static std::vector<std::string> out;
    static std::string df_before, df_after, kept, kept_remounted;
    static const struct {
        const char *line, *type, *device;
    } cases[] = {
        {"mkfs -t ufsx -n 13000 -b 32768 -s 256 -d /dev/hd/sd0", "ufsx", "/dev/hd/sd0"},
        {"mkfs -t ufs -n 120 -b 1000 -d /dev/hd/sd0", "ufs", "/dev/hd/sd0"},
        {"mkfs -t msdos /dev/hd/sd0", "msdos", "/dev/hd/sd0"},
        {"mkfs -t vfat -d /dev/hd/sd0", "vfat", "/dev/hd/sd0"},
        {"mkfs -t ufs -n 100 -b 499 -s 64 -d /dev/hd/hde", "ufs", "/dev/hd/hde"},
    };
    run([] {
        for (const char *line : {"mkfs -t ufsx -n 13000 -b 32768 -s 256 -d /dev/hd/sd0",
                                 "mount -t ufsx /dev/hd/sd0 /mem", "echo a > /mem/f"})
            console_command(line);
        df_before = answer(console_command("df -i /mem"));
        for (auto &c : cases)
            out.push_back(unnumbered(answer(console_command(c.line))));
        kept = answer(console_command("cat /mem/f"));
        df_after = answer(console_command("df -i /mem"));
        console_command("umount /mem");
        console_command("mount -t ufsx /dev/hd/sd0 /mem");
        kept_remounted = answer(console_command("cat /mem/f"));
    });
    ASSERT_EQ(out.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < out.size(); i++)
        EXPECT_EQ(out[i], std::string("error: cannot make a ") + cases[i].type + " file system on " +
                              cases[i].device + ": a mounted volume uses the device\r\n"
                              "error: [] done(255)\r\n")
            << cases[i].line;
    EXPECT_EQ(kept.substr(0, 3), "a\r\n");
    EXPECT_EQ(df_after, df_before);
    EXPECT_NE(df_before.find("free inode"), std::string::npos) << df_before;
    EXPECT_EQ(kept_remounted.substr(0, 3), "a\r\n") << "the card still holds the volume";
}

// The EEPROM answers no size request: mkfs takes it as 32768 bytes, and without -s the file
// system's block size of 32. The status is the format call's: a format that fails is not 0, and
// says so.
TEST_F(volume_console, the_eeprom_formats_as_32768_bytes_and_a_failed_format_is_not_success) {
    static std::vector<std::string> out;
    run([] {
        for (const char *line : {"umount /etc", "mkfs -tdnb ufs /dev/hd/hde 120 1000", "mount -t ufs /dev/hd/hde /etc",
                                 "df -i /etc", "umount /etc", "mkfs -t ufs -n 100000 -b 10 -d /dev/hd/hde"})
            out.push_back(unnumbered(answer(console_command(line))));
    });
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0], "");
    EXPECT_EQ(out[1], "");
    EXPECT_EQ(out[2], "");
    // (32768 - 18 x 120 - 16) / 32 - 5 = 951 blocks
    EXPECT_EQ(out[3], "free block\t\tfree size(bytes)\r\n       952\t\t           30464\r\n"
                      "free inode\t\t       max inode\r\n       127\t\t             120\r\n");
    EXPECT_EQ(out[4], "");
    EXPECT_EQ(out[5], "error: cannot make a ufs file system on /dev/hd/hde: the file system refused "
                      "it\r\nerror: [] done(255)\r\n");
}

}  // namespace
}  // namespace korvex
