// btb, wrapr and the service programs on the simulated instrument, as the PC updater and a
// service technician meet them on the console line: korvex-sim runs the real images from a
// fresh state folder. korvex-app's /etc volume is made here with the files the updater reads
// (the setup record and the serial number), so their values are known.
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>
#include "sim_test_util.h"
#include "ufs_host.h"

namespace {

const std::string APP_PROMPT = "mireth#3$ ";
const std::string BOOT_PROMPT = "mireth#2$ ";
constexpr uint16_t SETUP_MODEL = 0x6116;   // four decimal digits held as hexadecimal ones
constexpr uint32_t SERIAL = 1234567;
constexpr int SETUP_SIZE = 324, SETUP_LANGU = 9;

void host_write(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The setup record of the test: its model, language 1, every other byte its offset's low
// bits.
std::string setup_record() {
    std::string r(SETUP_SIZE, '\0');
    for (int i = 0; i < SETUP_SIZE; i++)
        r[i] = (char)(i * 7);
    r[0] = (char)(SETUP_MODEL & 0xFF);
    r[1] = (char)(SETUP_MODEL >> 8);
    r[SETUP_LANGU] = 1;
    return r;
}

// The tones of one frequency in korvex-sim's buzzer log ("buzzer: F Hz, duty D %, L ms from
// S ms"), pieces less than 300 ms apart joined.
struct tone_span {
    long long start, end;
    int duty;
};
std::vector<tone_span> buzzer_tones_of(const std::string &log, int hz) {
    std::vector<tone_span> out;
    std::regex line("buzzer: ([0-9]+) Hz, duty ([0-9]+) %, ([0-9]+) ms from ([0-9]+) ms");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
        if (std::stoi((*it)[1]) != hz)
            continue;
        long long start = std::stoll((*it)[4]), stop = start + std::stoll((*it)[3]);
        if (!out.empty() && start < out.back().end + 300)
            out.back().end = stop;
        else
            out.push_back({start, stop, std::stoi((*it)[2])});
    }
    return out;
}

struct params_sim : ::testing::Test {
    void TearDown() override { unsetenv("KORVEX_TIME_SCALE"); }
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    std::unique_ptr<sim_console_conn> con;

    // An /etc volume of the EEPROM's geometry holding .setup and .s_num.
    std::string make_etc() {
        std::string folder = tmp.path + "/etc", volume = tmp.path + "/etc.ufs";
        EXPECT_EQ(system(("mkdir -p " + folder).c_str()), 0);
        host_write(folder + "/.setup", setup_record());
        host_write(folder + "/.s_num", std::string((const char *)&SERIAL, 4));
        host_write(folder + "/.no_mdbfsd", "");  // the console stays the shell
        ufs_host::format f{100, 499, 64, 32768};
        std::string error;
        EXPECT_TRUE(ufs_host::build_volume(volume, &f, folder, {}, &error)) << error;
        return volume;
    }

    void start(const std::vector<std::string> &args, const std::string &starts, const std::string &prompt) {
        sim.start(args);
        ASSERT_TRUE(sim.wait_said(starts)) << sim.said;
        con.reset(new sim_console_conn(state));
        ASSERT_GE(con->fd, 0);
        ASSERT_TRUE(con->shell_ready(prompt)) << con->transcript << sim.said;
    }

    // The command's output after its echo (the prompt left out).
    std::string answer(const std::string &line, const std::string &prompt) {
        std::string out;
        EXPECT_TRUE(con->command(line, prompt, &out)) << line << ":\n" << out << sim.said;
        std::string echo = line + "\r\n";
        return out.compare(0, echo.size(), echo) == 0 ? out.substr(echo.size()) : out;
    }
};

TEST_F(params_sim, korvex_boot_answers_the_updaters_version_question) {
    sim.start({"--state", state, "--off"});
    ASSERT_TRUE(sim.wait_said("control socket")) << sim.said;
    sim_control_conn ctl(state);
    ASSERT_EQ(ctl.ask("power on boot"), "ok on: korvex-boot (boot-mode keys held)") << sim.said;
    con.reset(new sim_console_conn(state));
    ASSERT_TRUE(con->wait_for("mireth shell\r\n")) << con->transcript << sim.said;
    ASSERT_TRUE(con->wait_for(BOOT_PROMPT)) << con->transcript;
    // the first eight bytes of /usr/etc/.build: the version and its line feed, then CR LF
    std::string out = answer("btb -f /usr/share/btb/.boot boot.version", BOOT_PROMPT);
    EXPECT_NE(out.find("boot.version= V3.00.0\n\r\n"), std::string::npos) << out;
    // korvex-boot carries no .btb: without -f btb says so
    out = answer("btb boot.version", BOOT_PROMPT);
    EXPECT_NE(out.find("cannot open filter file\r\n"), std::string::npos) << out;
    // its own card node, which its start-up script does not make; no gpio node either
    out = answer("sd_info", BOOT_PROMPT);
    EXPECT_NE(out.find("(EE) Can't open /dev/hd/sdhd0\r\n"), std::string::npos) << out;
    out = answer("tstport -t a -v 1", BOOT_PROMPT);
    EXPECT_NE(out.find("error: cannot open gpio device\r\n"), std::string::npos) << out;
}

TEST_F(params_sim, korvex_app_reads_and_writes_the_setup_and_serial_number_by_name) {
    ASSERT_NO_FATAL_FAILURE(start({"--state", state, "--etc", make_etc()}, "korvex-app starts", APP_PROMPT));
    EXPECT_EQ(answer("btb -f /usr/share/btb/.fsetup setup.model", APP_PROMPT), "setup.model= 24854\r\n");
    EXPECT_EQ(answer("btb -f /usr/share/btb/.fsetup snum.val", APP_PROMPT), "snum.val= 1234567\r\n");
    EXPECT_EQ(answer("btb -f /usr/share/btb/.fsetup setup.langu=2", APP_PROMPT), "setup.langu=2\r\n");
    EXPECT_EQ(answer("btb -f /usr/share/btb/.fsetup setup.langu", APP_PROMPT), "setup.langu= 2\r\n");
    // od's first line: the offset, then sixteen columns of four characters
    std::string od = answer("od -c /etc/.setup", APP_PROMPT);
    ASSERT_EQ(od.substr(0, 7), "0000000") << od;
    EXPECT_EQ(od.substr(7 + 4 * SETUP_LANGU, 4), " 002") << od;
    EXPECT_EQ(answer("btb -f /usr/share/btb/.fsetup setup.nope", APP_PROMPT),
              "setup.nope\r\nerror: parameter not found\r\n");
    // the identifier through wrapr, from a template file typed in with cat
    ASSERT_TRUE(con->type("cat > /etc/t\r"));
    ASSERT_TRUE(con->wait_for("cat > /etc/t\r\n"));
    ASSERT_TRUE(con->type("['/usr/etc/.build'%s#6]-[`6 7 * $x =`][$x]\\r\\n\n\x18"));
    ASSERT_TRUE(con->wait_for(APP_PROMPT));
    EXPECT_EQ(answer("wrapr -f /etc/t", APP_PROMPT), "Ma9347-42\r\n");
    answer("sync", APP_PROMPT);
    sim_control_conn ctl(state);
    ASSERT_EQ(ctl.ask("power off"), "ok off");  // the image has ended: its files are ours

    // The EEPROM read by the host: byte 9 of the record is 2, every other byte as it was.
    ufs_host::volume_file vf;
    std::string error, data;
    ASSERT_TRUE(ufs_host::open_file(&vf, state + "/eeprom.bin", false, &error)) << error;
    korvex::ufs_volume vol{};
    ASSERT_EQ(korvex::ufs_mount(&vol, &vf.dev, 0), 0);
    ASSERT_TRUE(ufs_host::read_node(&vol, "/.setup", &data, &error)) << error;
    korvex::ufs_umount(&vol);
    std::string want = setup_record();
    want[SETUP_LANGU] = 2;
    EXPECT_EQ(data, want);
}

TEST_F(params_sim, the_key_buzzer_and_child_programs_answer_the_hands_and_the_console) {
    // The tones are measured on the instrument's clock, which follows the wall clock in
    // korvex-sim: a host that holds the emulated CPU for longer than it may fall behind makes
    // that clock jump, and a tone then reads longer than it sounded. At half the wall clock's
    // speed a loaded host's stalls of up to 200 ms are gone through at the instrument's own
    // time, and longer ones count only by half.
    setenv("KORVEX_TIME_SCALE", "2", 1);  // inherited by korvex-sim and its images
    ASSERT_NO_FATAL_FAILURE(start({"--state", state}, "korvex-app starts", APP_PROMPT));
    sim_control_conn ctl(state);
    ASSERT_EQ(ctl.ask("switch 3"), "ok");
    // tstkb shows the switch at its start, then each key event and switch move
    ASSERT_TRUE(con->type("tstkb\r"));
    ASSERT_TRUE(con->wait_for("rotary position:0x32 (50)\r\n")) << con->transcript;
    ASSERT_EQ(ctl.ask("key test press"), "ok");
    ASSERT_TRUE(con->wait_for("kb:0xe4 (228)\r\nkb:0x64 (100)\r\n")) << con->transcript;
    ASSERT_EQ(ctl.ask("switch 5"), "ok");
    ASSERT_TRUE(con->wait_for("kb:0x34 (52)\r\n")) << con->transcript;
    ASSERT_TRUE(con->type("\x18"));
    ASSERT_TRUE(con->wait_for(APP_PROMPT)) << con->transcript;

    // Three tones of 1000 Hz at level 3 (a quarter duty), 500 ms each, one second apart, in
    // korvex-sim's buzzer log (a short 2000 Hz tone after them marks the end). In real time an
    // emulated interrupt may come late enough for the buzzer to fall quiet inside a tone: the
    // pieces of one tone are taken together.
    EXPECT_EQ(answer("tstsound -n 3 -f 1000", APP_PROMPT), "tstsound: bye !\r\n");
    EXPECT_EQ(answer("tstsound -f 2000 -d 50", APP_PROMPT), "tstsound: bye !\r\n");
    ASSERT_TRUE(sim.wait_said("buzzer: 2000 Hz")) << sim.said;
    std::vector<tone_span> tones = buzzer_tones_of(sim.said, 1000);
    ASSERT_EQ(tones.size(), 3u) << sim.said;
    for (size_t i = 0; i < tones.size(); i++) {
        EXPECT_NEAR((double)(tones[i].end - tones[i].start), 500, 100) << sim.said;
        EXPECT_TRUE(tones[i].duty == 24 || tones[i].duty == 25) << tones[i].duty;
        if (i > 0) {
            EXPECT_NEAR((double)(tones[i].start - tones[i - 1].start), 1000, 150) << sim.said;
        }
    }

    // test starts a child that cannot run its program, and reaps it
    std::string out = answer("user/test", APP_PROMPT);
    EXPECT_NE(out.find("Son before execl\r\n(D) in waitpid _pid:"), std::string::npos) << out;
    EXPECT_NE(out.find(" status:0\r\n(D) After waitpid\r\n"), std::string::npos) << out;
}

TEST_F(params_sim, tstport_writes_the_shared_memory_that_btb_reads_by_name) {
    ASSERT_NO_FATAL_FAILURE(start({"--state", state}, "korvex-app starts", APP_PROMPT));
    EXPECT_EQ(answer("mount /dev/gpio /dev/mem /dev/gpio0", APP_PROMPT), "");
    EXPECT_EQ(answer("tstport -t a -n 3 -b 1 -v 1", APP_PROMPT), "setport t:a,p:3,b:1\r\n");
    // a filter of the port command's zone, typed in with cat
    ASSERT_TRUE(con->type("cat > /etc/g\r"));
    ASSERT_TRUE(con->wait_for("cat > /etc/g\r\n"));
    ASSERT_TRUE(con->type("/gpio|/dev/mem@3072;\nport:%c#1@0;\npin:%d#1@1;\nbit:%d#1@2;\nset:%d#1@3;\n\x18"));
    ASSERT_TRUE(con->wait_for(APP_PROMPT));
    EXPECT_EQ(answer("btb -f /etc/g gpio.port", APP_PROMPT), "gpio.port= a\r\n");
    EXPECT_EQ(answer("btb -f /etc/g gpio.pin", APP_PROMPT), "gpio.pin= 3\r\n");
    EXPECT_EQ(answer("btb -f /etc/g gpio.set", APP_PROMPT), "gpio.set= 1\r\n");
}

TEST_F(params_sim, the_format_programs_make_the_volumes_again_and_format_flash2_spoils_the_application) {
    ASSERT_NO_FATAL_FAILURE(start({"--state", state}, "korvex-app starts", APP_PROMPT));
    answer("echo x > /etc/old", APP_PROMPT);
    std::string out = answer("format_eep", APP_PROMPT);
    EXPECT_EQ(out, "umount \ndestroy \nmkfs \nmount \nEnd \n");
    EXPECT_EQ(answer("ls /etc", APP_PROMPT), "ls /etc\r\n\r\ntotal 0\r\n");
    out = answer("df /etc", APP_PROMPT);
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    out = answer("format_sdc", APP_PROMPT);
    EXPECT_EQ(out, "umount sdcard \ndestroy sdcard \nmkfs \nmount sdcard \nmkfs done\n") << sim.said;
    out = answer("df /mem", APP_PROMPT);
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_EQ(answer("ls /mem", APP_PROMPT), "ls /mem\r\n\r\ntotal 0\r\n");

    // the application's partition is no volume's device: its programmed bits stay, mkfs says
    // so, the mount fails, and the partition no longer holds the sealed image
    out = answer("format_flash2", APP_PROMPT);
    EXPECT_EQ(out, "umount flash2\ndestroy flash2 \nmkfs \n"
                   "error: cannot make a ufs file system on /dev/hd/hdc: the device cannot be written\r\n"
                   "mount flash2 \nerror:mount /dev/hd/hdc on /mnt failed!\r\nmkfs done\n");
    sim_control_conn ctl(state);
    ASSERT_EQ(ctl.ask("power off"), "ok off");
    std::string on = ctl.ask("power on");
    EXPECT_NE(on.find("the image in /dev/hd/hdc is damaged"), std::string::npos) << on;
    ASSERT_EQ(ctl.ask("power on boot"), "ok on: korvex-boot (boot-mode keys held)") << sim.said;
    ASSERT_TRUE(con->wait_for("mireth shell\r\n")) << con->transcript << sim.said;
    ASSERT_TRUE(con->wait_for(BOOT_PROMPT)) << con->transcript;
}

}  // namespace
