// The file-system programs of korvex-app's console through korvex-sim: the card lines of the PC
// updater against their golden transcript, and a FAT16 volume made and filled from the shell
// that the PC's tools read from the card window of the state folder (fsck.fat, mdir, mtype),
// also after a power cut in the middle of a copy (fsck.fat -a repairs it, the earlier files
// intact).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include "sim_test_util.h"

namespace {

// A failed command's report names its process, which depends on what else ran before:
// "error: [7] done(255)" is compared as "error: [N] done(255)".
std::string jobs_masked(const std::string &text) {
    return std::regex_replace(text, std::regex("\\[[0-9]+\\] done\\("), "[N] done(");
}

const std::string APP_PROMPT = "mireth#3$ ";
constexpr size_t CARD_WINDOW = 8u << 20;  // bank 0 of a new card: its first 8 MiB

struct volume_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    std::unique_ptr<sim_console_conn> con;

    void boot_app() {
        sim.start({"--state", state});
        ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
        con.reset(new sim_console_conn(state));
        ASSERT_GE(con->fd, 0);
        ASSERT_TRUE(con->shell_ready(APP_PROMPT)) << con->transcript << sim.said;
    }

    std::string cmd(const std::string &line) {
        std::string out;
        EXPECT_TRUE(con->command(line, APP_PROMPT, &out)) << line << ":\n" << out << sim.said;
        return out;
    }

    // The card window as a file of its own, for the PC's tools.
    std::string window() {
        std::string card = sim_file_read(state + "/card.img").substr(0, CARD_WINDOW), path = tmp.path + "/window.img";
        std::ofstream(path, std::ios::binary).write(card.data(), (std::streamsize)card.size());
        return path;
    }

    // A command of the PC's tools: its exit status, its output into *out.
    int tool(const std::string &line, std::string *out) {
        std::string log = tmp.path + "/tool.txt";
        int rc = system(("MTOOLS_SKIP_CHECK=1 " + line + " > " + log + " 2>&1").c_str());
        *out = sim_file_read(log);
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
};

TEST_F(volume_sim, the_updaters_card_lines_match_their_transcript) {
    ASSERT_NO_FATAL_FAILURE(boot_app());
    size_t from = con->at;
    for (const char *line : {"mount -t ufsx /dev/hd/sd0 /mem", "mkfs -t ufsx -n 13000 -b 32768 -s 256 -d /dev/hd/sd0",
                             "mount -t ufsx /dev/hd/sd0 /mem", "df /mem", "umount /mem", "df -t ufsx /mem"})
        cmd(line);
    EXPECT_EQ(jobs_masked(sim_transcript_text(con->transcript.substr(from))), sim_golden("volumes_card.txt"))
        << sim.said;
}

// Writes the long-named files of the FAT tests from the shell; the volume made as the README
// gives the command, by type and device alone.
void fill_fat(volume_sim &t) {
    for (const char *line : {"umount /mem", "mkfs -t vfat /dev/hd/sd0",
                             "mkdir /fattst", "mount -t vfat /dev/hd/sd0 /fattst",
                             "echo hello from the instrument > /fattst/a_long_file_name.txt",
                             "cp /usr/etc/.init /fattst/StartupScriptCopy.txt",
                             "mkdir /fattst/LongDirectoryName",
                             "cp /usr/etc/.mount /fattst/LongDirectoryName/mount_table.txt"}) {
        std::string out = t.cmd(line);
        EXPECT_EQ(out.find("error"), line[0] == 'u' ? out.find("error") : std::string::npos) << out;
    }
}

std::string rootfs_file(const char *name) {
    return sim_file_read(std::string(KORVEX_ROOTFS_SOURCE) + "/app/etc/" + name);
}

TEST_F(volume_sim, a_vfat_volume_made_and_filled_from_the_shell_reads_on_the_pc) {
    ASSERT_NO_FATAL_FAILURE(boot_app());
    ASSERT_NO_FATAL_FAILURE(fill_fat(*this));
    cmd("umount /fattst");
    std::string img = window(), out;
    EXPECT_EQ(tool("fsck.fat -n " + img, &out), 0) << out;
    EXPECT_EQ(tool("mdir -/ -i " + img + " ::", &out), 0) << out;
    for (const char *name : {"a_long_file_name.txt", "StartupScriptCopy.txt", "LongDirectoryName", "mount_table.txt"})
        EXPECT_NE(out.find(name), std::string::npos) << name << " in\n" << out;
    EXPECT_EQ(tool("mtype -i " + img + " ::/StartupScriptCopy.txt", &out), 0);
    EXPECT_EQ(out, rootfs_file(".init"));
    EXPECT_EQ(tool("mtype -i " + img + " ::/LongDirectoryName/mount_table.txt", &out), 0);
    EXPECT_EQ(out, rootfs_file(".mount"));
}

TEST_F(volume_sim, a_power_cut_during_a_copy_leaves_a_volume_fsck_repairs_with_the_earlier_files) {
    ASSERT_NO_FATAL_FAILURE(boot_app());
    ASSERT_NO_FATAL_FAILURE(fill_fat(*this));
    cmd("sync");
    // the copy of 4 MiB takes thousands of card writes: the cut comes in its stride, at the
    // same write however busy the host is
    sim_control_conn ctl(state);
    ASSERT_EQ(ctl.ask("power cut at card-write 400"), "ok");
    ASSERT_TRUE(con->type("cp /dev/hd/hdb /fattst/BootPartitionCopy.bin\r"));
    ASSERT_TRUE(sim.wait_said("korvex-app lost its supply")) << sim.said;
    std::string img = window(), out;
    int repaired = tool("fsck.fat -a " + img, &out);
    std::cerr << "fsck.fat -a after the cut (" << repaired << "):\n" << out;
    EXPECT_TRUE(repaired == 0 || repaired == 1) << repaired << ": " << out;
    EXPECT_EQ(tool("fsck.fat -n " + img, &out), 0) << "clean once repaired: " << out;
    EXPECT_EQ(tool("mtype -i " + img + " ::/StartupScriptCopy.txt", &out), 0);
    EXPECT_EQ(out, rootfs_file(".init"));
    EXPECT_EQ(tool("mtype -i " + img + " ::/LongDirectoryName/mount_table.txt", &out), 0);
    EXPECT_EQ(out, rootfs_file(".mount"));
}

}  // namespace
