// sim_run_test.cpp - korvex-sim driven as a user drives it: a fresh state folder, the control
// socket, the console line, with stand-in images (sim_test_image.cpp) that say on the console
// which image they are and end with the reason they are told.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include "battery_record.h"
#include "board_link.h"
#include "sim_test_util.h"

namespace {

class sim_run : public ::testing::Test {
protected:
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;

    void start(std::vector<std::string> more) {
        std::vector<std::string> args{"--state", state, "--app", SIM_TEST_APP,
                                      "--boot", SIM_TEST_BOOT};
        args.insert(args.end(), more.begin(), more.end());
        sim.start(args);
        ASSERT_TRUE(sim.wait_said("(try: socat")) << sim.said;
    }
    void set_prod_flag(uint32_t word) {
        sim_file_write(state + "/eeprom.bin", sim_le32(word), 0x7FC0);
    }
    std::string mailbox() { return sim_file_read(state + "/sram.bin"); }
};

// korvex-sim's child processes (the image runs) and their command lines.
std::vector<std::pair<pid_t, std::string>> children(pid_t pid) {
    std::vector<std::pair<pid_t, std::string>> kids;
    std::string list = sim_file_read("/proc/" + std::to_string(pid) + "/task/" +
                                     std::to_string(pid) + "/children");
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find(' ', at);
        pid_t kid = (pid_t)atoi(list.substr(at, end - at).c_str());
        std::string cmd = sim_file_read("/proc/" + std::to_string(kid) + "/cmdline");
        for (char &c : cmd)
            c = c ? c : ' ';
        if (kid > 0)
            kids.push_back({kid, cmd});
        at = end == std::string::npos ? list.size() : end + 1;
    }
    return kids;
}

// The run korvex-sim holds started while the instrument is off, once there is one within the
// bound: its process id and command line; {0, ""} when none came.
std::pair<pid_t, std::string> held_run(pid_t sim) {
    for (int waited = 0; waited < SIM_WAIT_MS; waited += 10) {
        for (auto &kid : children(sim))
            if (kid.second.find(" --hold") != std::string::npos)
                return kid;
        usleep(10000);
    }
    return {0, ""};
}

bool gone(pid_t pid) { return kill(pid, 0) != 0; }

std::string real(const std::string &path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? buf : path;
}

TEST_F(sim_run, in_a_fresh_folder_makes_the_state_says_where_console_and_socket_are_and_answers) {
    ASSERT_NO_FATAL_FAILURE(start({"--off"}));
    std::string abs = real(state);
    char pty[PATH_MAX] = {};
    ASSERT_GT(readlink((state + "/console").c_str(), pty, sizeof pty - 1), 0);
    EXPECT_NE(sim.said.find("console serial port " + std::string(pty)), std::string::npos)
        << sim.said;
    EXPECT_NE(sim.said.find("control socket " + abs + "/control"), std::string::npos) << sim.said;
    int tty = open((state + "/console").c_str(), O_RDWR | O_NOCTTY);
    EXPECT_TRUE(tty >= 0 && isatty(tty)) << pty;
    close(tty);

    struct { const char *name; uint64_t size; } files[] = {
        {"flash0.bin", 32 << 20},         {"flash1.bin", 32 << 20}, {"eeprom.bin", 32768},
        {"card.img", 256 << 20},          {"rtt.bin", STATE_RTT_SIZE},
        {"battery.bin", STATE_BATTERY_SIZE}, {"sram.bin", 8}};
    for (auto &f : files) {
        struct stat st{};
        ASSERT_EQ(stat((state + "/" + f.name).c_str(), &st), 0) << f.name;
        EXPECT_EQ((uint64_t)st.st_size, f.size) << f.name;
        if (f.size >= (1 << 20)) {
            // the second chip holds the data image, programmed as far as its volume goes
            long long held = f.name == std::string("flash1.bin")
                                 ? (long long)sim_file_read(sim_data_image()).size()
                                 : 0;
            EXPECT_LT((long long)st.st_blocks * 512, held + (1 << 20))
                << f.name << " is not sparse";
        }
    }
    EXPECT_EQ(sim_file_read(state + "/eeprom.bin").substr(0, 7), "ufs 1.5") << "the factory's /etc";
    EXPECT_EQ(mailbox(), std::string(8, '\0'));

    sim_control_conn ctl(state);
    EXPECT_EQ(ctl.ask("status"), "ok off: not switched on yet");

    sim.stop();
    struct stat st;
    EXPECT_NE(lstat((state + "/control").c_str(), &st), 0) << "socket left behind";
    EXPECT_NE(lstat((state + "/console").c_str(), &st), 0) << "console link left behind";
}

TEST_F(sim_run, the_loader_chooses_the_image_by_prod_flag_word_read_little_endian) {
    ASSERT_NO_FATAL_FAILURE(start({"--off"}));
    sim_control_conn ctl(state);
    sim_console_conn con(state);
    struct { uint32_t word; std::string image; } cases[] = {
        {0xABCDEF01, "korvex-boot"}, {0xABCDEF00, "korvex-app"}, {0xFFFFFFFF, "korvex-app"},
        {0x01EFCDAB, "korvex-app"},  {0x00000000, "korvex-app"}};
    for (auto &c : cases) {
        set_prod_flag(c.word);
        char why[64];
        snprintf(why, sizeof why, "prod_flag_word 0x%08X", (unsigned)c.word);
        EXPECT_EQ(ctl.ask("power on"), "ok on: " + c.image + " (" + why + ")");
        EXPECT_EQ(con.line(), c.image + " up") << why;
        EXPECT_EQ(ctl.ask("who"), "ok " + c.image) << why;
        // "power off" lets the image save and end; the console stays the same line
        EXPECT_EQ(ctl.ask("power off"), "ok off");
        EXPECT_EQ(con.line(), c.image + " saving") << why;
    }
}

TEST_F(sim_run, the_boot_mailbox_chooses_the_next_start_once_and_a_power_loss_clears_it) {
    ASSERT_NO_FATAL_FAILURE(start({"--off"}));
    sim_control_conn ctl(state);
    sim_console_conn con(state);
    set_prod_flag(0xABCDEF00);
    EXPECT_EQ(ctl.ask("power on"), "ok on: korvex-app (prod_flag_word 0xABCDEF00)");
    EXPECT_EQ(con.line(), "korvex-app up");

    // The boot program's restart into the boot firmware's partition.
    EXPECT_EQ(ctl.ask("mailbox 0x10100000"), "ok");
    EXPECT_EQ(ctl.ask("exit 66"), "ok");
    EXPECT_EQ(con.line(), "korvex-boot up");
    EXPECT_EQ(ctl.ask("status"), "ok on: korvex-boot (boot mailbox 0x10100000)");
    EXPECT_EQ(mailbox(), std::string(8, '\0')) << "the loader takes the mailbox";
    // Taken once: the next restart goes by prod_flag_word again.
    EXPECT_EQ(ctl.ask("exit 66"), "ok");
    EXPECT_EQ(con.line(), "korvex-app up");

    // A watchdog reset keeps the internal SRAM as a restart does.
    EXPECT_EQ(ctl.ask("mailbox 0x10100000"), "ok");
    EXPECT_EQ(ctl.ask("exit 67"), "ok");
    EXPECT_EQ(con.line(), "korvex-boot up");

    // The mailbox wins over prod_flag_word; a value naming no image is ignored.
    set_prod_flag(0xABCDEF01);
    EXPECT_EQ(ctl.ask("mailbox 0x10500000"), "ok");
    EXPECT_EQ(ctl.ask("exit 66"), "ok");
    EXPECT_EQ(con.line(), "korvex-app up");
    EXPECT_EQ(ctl.ask("mailbox 0x30000000"), "ok");
    EXPECT_EQ(ctl.ask("exit 66"), "ok");
    EXPECT_EQ(con.line(), "korvex-boot up");
    EXPECT_EQ(ctl.ask("status"), "ok on: korvex-boot (prod_flag_word 0xABCDEF01; boot mailbox "
                                 "0x30000000 names no image, ignored)");

    // A power loss clears the internal SRAM.
    EXPECT_EQ(ctl.ask("mailbox 0x10500000"), "ok");
    EXPECT_EQ(ctl.ask("power cut"), "ok off");
    EXPECT_EQ(mailbox(), std::string(8, '\0'));
    EXPECT_EQ(ctl.ask("power on"), "ok on: korvex-boot (prod_flag_word 0xABCDEF01)");
    EXPECT_EQ(con.line(), "korvex-boot up");
}

TEST_F(sim_run, power_on_boot_starts_the_boot_image_with_the_keys_held_for_that_start_only) {
    ASSERT_NO_FATAL_FAILURE(start({"--off"}));
    sim_control_conn ctl(state);
    sim_console_conn con(state);
    set_prod_flag(0xABCDEF00);
    EXPECT_EQ(ctl.ask("power on boot"), "ok on: korvex-boot (boot-mode keys held)");
    EXPECT_EQ(con.line(), "korvex-boot boot-key up");
    EXPECT_EQ(ctl.ask("power on"), "error: the instrument is already on");
    EXPECT_EQ(ctl.ask("exit 66"), "ok");
    EXPECT_EQ(con.line(), "korvex-app up");
}

TEST_F(sim_run, while_off_the_next_run_waits_started_and_power_on_lets_it_go_only_if_it_fits) {
    ASSERT_NO_FATAL_FAILURE(start({"--off"}));
    sim_control_conn ctl(state);
    sim_console_conn con(state);
    // Started ahead for the loader's present choice, silent until "power on".
    auto held = held_run(sim.pid);
    ASSERT_NE(held.first, 0) << sim.said;
    EXPECT_NE(held.second.find(SIM_TEST_APP), std::string::npos) << held.second;
    ASSERT_EQ(ctl.ask("power on"), "ok on: korvex-app (prod_flag_word 0xFFFFFFFF)");
    EXPECT_EQ(con.line(), "korvex-app up");
    auto kids = children(sim.pid);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(kids[0].first, held.first) << "the held run is the one that goes";
    EXPECT_EQ(ctl.ask("power off"), "ok off");
    con.line();   // "korvex-app saving"

    // Another choice at the power-on: the held run ends and the chosen image starts.
    held = held_run(sim.pid);
    ASSERT_NE(held.first, 0);
    set_prod_flag(0xABCDEF01);
    ASSERT_EQ(ctl.ask("power on"), "ok on: korvex-boot (prod_flag_word 0xABCDEF01)");
    EXPECT_EQ(con.line(), "korvex-boot up");
    EXPECT_TRUE(gone(held.first));
    EXPECT_EQ(ctl.ask("power off"), "ok off");
    con.line();

    // The same choice, with the boot-mode keys: they go with the byte that lets it run.
    held = held_run(sim.pid);
    ASSERT_NE(held.first, 0);
    EXPECT_NE(held.second.find(SIM_TEST_BOOT), std::string::npos) << held.second;
    ASSERT_EQ(ctl.ask("power on boot"), "ok on: korvex-boot (boot-mode keys held)");
    EXPECT_EQ(con.line(), "korvex-boot boot-key up");
    kids = children(sim.pid);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(kids[0].first, held.first);
    EXPECT_EQ(ctl.ask("power off"), "ok off");
    con.line();

    // A pulled cable takes the console from the held run too; a plug gives the next one it.
    held = held_run(sim.pid);
    ASSERT_NE(held.first, 0);
    EXPECT_EQ(ctl.ask("cable pull"), "ok");
    EXPECT_TRUE(gone(held.first)) << "a held run kept the pulled port's master";
    EXPECT_EQ(ctl.ask("cable plug"), "ok");
    sim_console_conn plugged(state);
    ASSERT_EQ(ctl.ask("power on"), "ok on: korvex-boot (prod_flag_word 0xABCDEF01)");
    EXPECT_EQ(plugged.line(), "korvex-boot up");
}

// The battery and the supply are the board's: while no image runs korvex-sim keeps them in
// battery.bin, where the next image's battery monitor finds them (a charge change waiting for
// its counters); while one runs the lines are the image's.
TEST_F(sim_run, battery_and_supply_change_while_off_in_the_state_and_go_to_a_running_image) {
    ASSERT_NO_FATAL_FAILURE(start({"--off"}));
    sim_control_conn ctl(state);
    auto record = [&] {
        battery_record b{};
        std::string bytes = sim_file_read(state + "/battery.bin");
        memcpy(&b, bytes.data(), std::min(bytes.size(), sizeof b));
        return b;
    };
    // a new state folder: a new battery, full, once korvex-sim writes it
    ASSERT_EQ(ctl.ask("battery 40"), "ok");
    battery_record b = record();
    EXPECT_EQ(b.magic, BATTERY_MAGIC);
    EXPECT_EQ(b.charge, 30246u);   // the middle of 40 %
    EXPECT_EQ(b.pending, 30246 - 74681);
    EXPECT_EQ(b.supply, 0);
    ASSERT_EQ(ctl.ask("supply on"), "ok");
    ASSERT_EQ(ctl.ask("battery 0"), "ok");
    b = record();
    EXPECT_EQ(b.charge, 0u);
    EXPECT_EQ(b.pending, -74681);
    EXPECT_EQ(b.supply, 1);
    ASSERT_EQ(ctl.ask("supply off"), "ok");
    EXPECT_EQ(record().supply, 0);
    // refused as the image refuses them, nothing changed
    for (const char *bad : {"battery 101", "battery x", "battery", "supply up", "supply"})
        EXPECT_EQ(ctl.ask(bad).rfind("error: usage: ", 0), 0u) << bad;
    std::string before = sim_file_read(state + "/battery.bin");
    EXPECT_EQ(ctl.ask("status"), "ok off: not switched on yet");
    // with an image running they are its lines (the stand-in knows neither)
    ASSERT_EQ(ctl.ask("power on"), "ok on: korvex-app (prod_flag_word 0xFFFFFFFF)");
    EXPECT_EQ(ctl.ask("battery 80"), "error: unknown command");
    EXPECT_EQ(ctl.ask("supply on"), "error: unknown command");
    EXPECT_EQ(sim_file_read(state + "/battery.bin"), before);
}

TEST_F(sim_run, how_an_image_ends_decides_between_a_new_start_and_waiting_for_power_on) {
    ASSERT_NO_FATAL_FAILURE(start({"--off"}));
    sim_control_conn ctl(state);
    sim_console_conn con(state);
    struct { const char *command, *after; bool starts_again; } cases[] = {
        {"exit 64", "ok off: korvex-app switched off", false},
        {"exit 65", "ok off: korvex-app went to standby", false},
        {"exit 68", "ok off: korvex-app lost its supply", false},
        {"exit 3", "ok off: korvex-app crashed (exit code 3)", false},
        {"abort", "ok off: korvex-app killed by signal 6", false},
        {"exit 66", "ok on: korvex-app (boot mailbox 0x10500000)", true},
        {"exit 67", "ok on: korvex-app (boot mailbox 0x10500000)", true},
    };
    for (auto &c : cases) {
        if (ctl.ask("status").rfind("ok off", 0) == 0) {
            EXPECT_EQ(ctl.ask("power on"), "ok on: korvex-app (prod_flag_word 0xFFFFFFFF)");
            EXPECT_EQ(con.line(), "korvex-app up");
        }
        EXPECT_EQ(ctl.ask("mailbox 0x10500000"), "ok");
        EXPECT_EQ(ctl.ask(c.command), "ok");
        if (c.starts_again) {
            EXPECT_EQ(con.line(), "korvex-app up") << c.command;
        } else {
            EXPECT_TRUE(sim.wait_said(std::string("off: ") + (c.after + 8))) << c.command;
            EXPECT_EQ(mailbox(), std::string(8, '\0')) << c.command << ": power lost";
        }
        EXPECT_EQ(ctl.ask("status").rfind(c.after, 0), 0u) << c.command;
    }
}

TEST_F(sim_run, a_power_cut_ends_a_stuck_image_and_every_waiting_line_gets_its_answer) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    sim_control_conn waiting(state);   // connected first: served first in the loop's round
    sim_control_conn cutter(state);
    sim_console_conn con(state);
    EXPECT_EQ(con.line(), "korvex-app up");
    EXPECT_EQ(waiting.ask("status"), "ok on: korvex-app (prod_flag_word 0xFFFFFFFF)");
    EXPECT_EQ(cutter.ask("status"), "ok on: korvex-app (prod_flag_word 0xFFFFFFFF)");
    // The image never answers "hang"; the line behind it waits its turn.
    waiting.send("hang\nstatus\n");
    EXPECT_EQ(cutter.ask("status"), "ok on: korvex-app (prod_flag_word 0xFFFFFFFF)");
    EXPECT_EQ(cutter.ask("power cut"), "ok off");
    EXPECT_EQ(waiting.answer(), "error: the image ended before it answered");
    EXPECT_EQ(waiting.answer(), "ok off: power cut");
    EXPECT_EQ(cutter.ask("power on"), "ok on: korvex-app (prod_flag_word 0xFFFFFFFF)");
    EXPECT_EQ(con.line(), "korvex-app up");
}

TEST_F(sim_run, a_control_line_that_is_not_a_command_gets_an_error_line_and_changes_nothing) {
    ASSERT_NO_FATAL_FAILURE(start({}));   // switched on at start
    sim_control_conn ctl(state);
    sim_console_conn con(state);
    EXPECT_EQ(con.line(), "korvex-app up");
    std::string before = ctl.ask("status");
    EXPECT_EQ(before, "ok on: korvex-app (prod_flag_word 0xFFFFFFFF)");
    std::string lines[] = {"", "   ", "power", "power up", "power on now", "power off cut",
                           "power on  boot  now", "status please", "stat\x01us",
                           "power on\x7f", std::string("status\0", 7), "\xff\xfe",
                           std::string(300, 'x'), std::string(1000, 'y')};
    for (auto &l : lines)
        EXPECT_EQ(ctl.ask(l).rfind("error: ", 0), 0u) << "line: " << l;
    EXPECT_EQ(ctl.ask("status"), before);
    EXPECT_EQ(ctl.ask("who"), "ok korvex-app");
    EXPECT_EQ(sim.said.find("korvex-app starts"), sim.said.rfind("korvex-app starts"))
        << "started again:\n" << sim.said;
    // A line korvex-sim does not own goes to the image, which refuses it and runs on.
    EXPECT_EQ(ctl.ask("launch the rockets"), "error: unknown command");
    EXPECT_EQ(ctl.ask("who"), "ok korvex-app");
    // Lines sent together are answered in order, a refused long one taking only itself.
    ctl.send(std::string(2000, 'z') + "\nwho\nstatus\n\r\nwho\n");
    EXPECT_EQ(ctl.answer(), "error: line too long");
    EXPECT_EQ(ctl.answer(), "ok korvex-app");
    EXPECT_EQ(ctl.answer(), before);
    EXPECT_EQ(ctl.answer(), "error: empty line");
    EXPECT_EQ(ctl.answer(), "ok korvex-app");
    // With no image running, a command for the image is refused by korvex-sim.
    EXPECT_EQ(ctl.ask("power cut"), "ok off");
    EXPECT_EQ(ctl.ask("who"), "error: no image is running");
}

// --console chooses a new EEPROM's /etc: on a folder that has its EEPROM it changes nothing,
// and korvex-sim says so with the steps that make the change on the instrument.
TEST_F(sim_run, console_on_a_folder_that_has_its_eeprom_says_it_changes_nothing_and_how_to) {
    const std::string kept = "applies only to a new state folder";
    ASSERT_NO_FATAL_FAILURE(start({"--off", "--console", "pclink"}));
    EXPECT_EQ(sim.said.find(kept), std::string::npos) << "a new folder gets it:\n" << sim.said;
    std::string eeprom = sim_file_read(state + "/eeprom.bin");
    sim.stop();
    struct { const char *console, *told; } cases[] = {
        {"shell", "--console shell applies only to a new state folder: this one keeps its /etc "
                  "as it is (for the shell on it: \"power on boot\", then at its prompt \"touch "
                  "/etc/.no_mdbfsd; shutdown -r\")"},
        {"pclink", "--console pclink applies only to a new state folder: this one keeps its "
                   "/etc as it is (for the PC link on it: at the shell's prompt \"rm "
                   "/etc/.no_mdbfsd; shutdown -r\")"}};
    for (auto &c : cases) {
        sim.said.clear();
        ASSERT_NO_FATAL_FAILURE(start({"--off", "--console", c.console}));
        EXPECT_NE(sim.said.find(c.told), std::string::npos) << sim.said;
        sim.stop();
        EXPECT_EQ(sim_file_read(state + "/eeprom.bin"), eeprom) << c.console;
    }
}

// The images named at start gone while korvex-sim runs (a rebuild under way, a folder
// cleaned): each power-on says which is missing, and the control socket keeps answering.
TEST_F(sim_run, images_gone_since_the_start_are_said_missing_and_it_keeps_serving) {
    std::string app = tmp.path + "/app", boot = tmp.path + "/boot";
    for (auto &copy : {std::make_pair(app, SIM_TEST_APP), std::make_pair(boot, SIM_TEST_BOOT)}) {
        sim_file_write(copy.first, sim_file_read(copy.second));
        ASSERT_EQ(chmod(copy.first.c_str(), 0755), 0);
    }
    sim_process bare;
    bare.start({"--state", state, "--app", app, "--boot", boot, "--off"});
    ASSERT_TRUE(bare.wait_said("(try: socat")) << bare.said;
    ASSERT_EQ(unlink(app.c_str()), 0);
    ASSERT_EQ(unlink(boot.c_str()), 0);
    sim_control_conn ctl(state);
    EXPECT_EQ(ctl.ask("power on").rfind("error: no image installed: korvex-app (" + app +
                                        " not found", 0), 0u) << bare.said;
    EXPECT_EQ(ctl.ask("status").rfind("ok off: no image installed: korvex-app", 0), 0u);
    EXPECT_EQ(ctl.ask("power on boot").rfind("error: no image installed: korvex-boot", 0), 0u);
    EXPECT_EQ(ctl.ask("who"), "error: no image is running");
}

// Every entry of a folder, one a line, with its kind, size and change times to the nanosecond
// (a write, a truncation or a chmod moves them), and for each file up to 1 MiB a hash of its
// bytes.
std::string folder_snapshot(const std::string &dir) {
    DIR *d = opendir(dir.c_str());
    if (!d)
        return "no folder";
    std::vector<std::string> lines;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name, path = dir + "/" + name;
        struct stat st;
        if (name == ".." || lstat(path.c_str(), &st) != 0)
            continue;
        std::string line = name + " " + std::to_string(st.st_mode) + " " +
                           std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) +
                           "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                           std::to_string(st.st_ctim.tv_sec) + "." +
                           std::to_string(st.st_ctim.tv_nsec);
        if (S_ISREG(st.st_mode) && st.st_size <= (1 << 20)) {
            uint64_t h = 14695981039346656037ull;   // FNV-1a
            for (unsigned char c : sim_file_read(path))
                h = (h ^ c) * 1099511628211ull;
            line += " " + std::to_string(h);
        }
        lines.push_back(line);
    }
    closedir(d);
    std::sort(lines.begin(), lines.end());
    std::string snap;
    for (const std::string &l : lines)
        snap += l + "\n";
    return snap;
}

// A mistyped image or file is refused before the state folder is looked at: a new folder
// programmed without it would keep an erased partition, a blank EEPROM or a blank card for
// good. Each option with a path that is missing or is no readable file, on a folder that
// exists (left as it was) and on a new one (not made).
TEST_F(sim_run, a_named_image_or_file_that_cannot_be_read_is_refused_and_the_state_left_alone) {
    ASSERT_NO_FATAL_FAILURE(start({"--off"}));
    sim.stop();
    const std::string kept = folder_snapshot(state), fresh = tmp.path + "/fresh";
    ASSERT_EQ(mkdir((tmp.path + "/a-folder").c_str(), 0755), 0);
    struct { std::string path, why; } paths[] = {
        {"no-such-image", "No such file or directory"},   // relative, named as typed
        {tmp.path + "/a-folder", "it is a folder, not a file"},
        {tmp.path + "/locked", "Permission denied"}};
    sim_file_write(paths[2].path, "x");
    ASSERT_EQ(chmod(paths[2].path.c_str(), 0), 0);
    for (const char *option : {"--app", "--boot", "--data", "--etc", "--mem"})
        for (auto &p : paths) {
            if (p.why == "Permission denied" && geteuid() == 0)
                continue;   // root reads it anyway
            for (const std::string &folder : {state, fresh}) {
                std::string what = std::string(option) + " " + p.path + " on " + folder;
                sim_process refused;
                refused.dir = tmp.path;
                refused.start({"--state", folder, option, p.path, "--off"});
                int status = refused.wait_exit();
                EXPECT_NE(refused.said.find(std::string(option) + " \"" + p.path +
                                            "\": cannot read it: " + p.why +
                                            " (nothing started; the state folder left as it was)"),
                          std::string::npos) << what << "\n" << refused.said;
                EXPECT_EQ(folder_snapshot(state), kept) << what;
                struct stat st;
                EXPECT_NE(lstat(fresh.c_str(), &st), 0) << what << ": the new folder was made";
                // one that was not refused runs on until the wait's bound: stop at the first
                ASSERT_EQ(status, 2) << what << "\n" << refused.said;
            }
        }
}

TEST_F(sim_run, short_state_files_are_extended_with_a_blank_part_before_use) {
    ASSERT_EQ(mkdir(state.c_str(), 0777), 0);
    sim_file_write(state + "/eeprom.bin", std::string(100, 'E'));
    sim_file_write(state + "/sram.bin", "\xdd\xcc");
    ASSERT_NO_FATAL_FAILURE(start({"--off"}));
    EXPECT_NE(sim.said.find("eeprom.bin was 100 bytes: a blank part makes it 32768"),
              std::string::npos)
        << sim.said;
    EXPECT_EQ(sim_file_read(state + "/eeprom.bin"),
              std::string(100, 'E') + std::string(32768 - 100, '\xff'));
    EXPECT_EQ(mailbox(), std::string("\xdd\xcc\0\0\0\0\0\0", 8));
}

TEST_F(sim_run, a_second_simulator_a_file_as_folder_and_a_bad_time_scale_are_refused) {
    ASSERT_NO_FATAL_FAILURE(start({"--off"}));
    sim_process second;
    second.start({"--state", state, "--off"});
    EXPECT_EQ(second.wait_exit(), 1);
    EXPECT_NE(second.said.find("another korvex-sim is running on"), std::string::npos)
        << second.said;

    sim_file_write(tmp.path + "/plain", "x");
    sim_process on_file;
    on_file.start({"--state", tmp.path + "/plain", "--off"});
    EXPECT_EQ(on_file.wait_exit(), 1);
    EXPECT_NE(on_file.said.find("cannot use"), std::string::npos) << on_file.said;

    setenv("KORVEX_TIME_SCALE", "fast", 1);   // inherited by the program started next
    sim_process bad_scale;
    bad_scale.start({"--state", tmp.path + "/other", "--off"});
    unsetenv("KORVEX_TIME_SCALE");
    EXPECT_EQ(bad_scale.wait_exit(), 1);
    EXPECT_NE(bad_scale.said.find("KORVEX_TIME_SCALE must be a positive number"),
              std::string::npos)
        << bad_scale.said;
}

}  // namespace
