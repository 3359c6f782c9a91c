// The setup position through korvex-sim, as a user meets it: the setup menu, restore default
// (the identity records keep their bytes, every other file of /etc is gone, the factory setup
// is saved), the language page that installs its folder tree every time, the date and time
// page on the LCD, and a change saved at OFF on an /etc the user has filled up.
#include <gtest/gtest.h>
#include <string>
#include "gui_probe.h"
#include "sim_screen.h"
#include "ufs_host.h"

namespace {

using korvex::gui_probe_find;

const std::string APP_PROMPT = "mireth#3$ ";
constexpr uint32_t BLACK = 0x000000, WHITE = 0xFFFFFF;

// Runs of blanks as one blank.
std::string collapsed(const std::string &text) {
    std::string out;
    for (char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ')
            out += c == '\t' ? ' ' : c;
    return out;
}

struct setup_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    sim_screen screen{tmp.path};

    // Screenshots until the text shows in the Terminal font, black or white (a selected entry
    // is drawn inverted); false at the bound.
    bool wait_text(sim_control_conn &ctl, const char *text) {
        return screen.until(ctl, [text](const png_image &p) {
            int x, y;
            return p.error.empty() && (gui_probe_find(p, "Terminal", text, BLACK, &x, &y) ||
                                       gui_probe_find(p, "Terminal", text, WHITE, &x, &y));
        });
    }

    // One key on the setup menu, pressed once the key before has had its effect (the caller
    // waited for it), then its own effect waited for: the menu's icon it selects, whose
    // caption shows white on black. A key pressed while the one before is still held
    // (korvex-sim holds a press 150 ms of the instrument's time) would be seen as a change of
    // keys, not as a press of its own.
    void select(sim_control_conn &ctl, const char *key, const char *icon) {
        ASSERT_EQ(ctl.ask(std::string("key ") + key + " press"), "ok") << key;
        ASSERT_TRUE(screen.until(ctl, [icon](const png_image &p) {
            int x, y;
            return p.error.empty() && gui_probe_find(p, "Terminal", icon, WHITE, &x, &y);
        })) << key << " to the icon " << icon;
    }

    // A key that opens a page, then the page's text.
    void open(sim_control_conn &ctl, const char *key, const char *text) {
        ASSERT_EQ(ctl.ask(std::string("key ") + key + " press"), "ok") << key;
        ASSERT_TRUE(wait_text(ctl, text)) << key << " to " << text;
    }

    void start(sim_console_conn &con) {
        ASSERT_TRUE(con.shell_ready(APP_PROMPT)) << con.transcript << sim.said;
    }

    // Byte `at` of "/etc/.setup" as the EEPROM holds it (-1 when it cannot be read), with the
    // volume check's result on a copy of the EEPROM (0: sound) in *check.
    int etc_setup_byte(size_t at, int *check) {
        std::string copy = tmp.path + "/eeprom-copy.bin", error, data;
        sim_file_write(copy, sim_file_read(state + "/eeprom.bin"));
        ufs_host::volume_file vf;
        korvex::ufs_volume vol{};
        *check = -100;
        if (!ufs_host::open_file(&vf, copy, true, &error) || korvex::ufs_mount(&vol, &vf.dev, 0) < 0)
            return -1;
        *check = korvex::ufs_check(&vol);
        bool read = ufs_host::read_node(&vol, "/.setup", &data, &error);
        korvex::ufs_umount(&vol);
        return read && data.size() > at ? (uint8_t)data[at] : -1;
    }

    // Runs a shell command; one that writes much to /etc gives about how many EEPROM write
    // transactions it makes, which sizes its wait.
    std::string run(sim_console_conn &con, const std::string &line, int eeprom_writes = 0) {
        std::string out;
        EXPECT_TRUE(con.command(line, APP_PROMPT, &out, sim_eeprom_wait_ms(eeprom_writes)))
            << line << con.transcript;
        return out;
    }
};

TEST_F(setup_sim, restore_default_keeps_the_identity_records_and_saves_the_factory_setup) {
    sim.start({"--state", state});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    sim_console_conn con(state);
    sim_control_conn ctl(state);
    ASSERT_NO_FATAL_FAILURE(start(con));
    run(con, "echo 567 > /etc/.s_num");
    run(con, "echo calibrat > /etc/.cal");
    run(con, "echo 4321 > /etc/.sno");
    run(con, "echo 7 > /etc/.fabid");
    run(con, "echo junk > /etc/junk");
    // The records as the restore keeps them: the serial number's 4 bytes, the calibration's 8,
    // the PC link's identity files whole.
    const char *kept[] = {"/etc/.s_num", "/etc/.cal", "/etc/.sno", "/etc/.fabid"};
    std::string want[4] = {"\n0000000 3635 0a37\r\n0000004\r\n",
                           "\n0000000 6163 696c 7262 7461\r\n0000010\r\n", "", ""};
    for (int i = 2; i < 4; i++) {
        want[i] = run(con, std::string("od -x ") + kept[i]);
        want[i] = want[i].substr(want[i].find('\n'));
    }
    ASSERT_EQ(ctl.ask("switch 13"), "ok");
    ASSERT_TRUE(wait_text(ctl, "Default")) << "the setup menu";
    select(ctl, "down", "Backlight");
    select(ctl, "down", "Default");  // the restore icon
    open(ctl, "ok", "Factory setup");  // screen 70
    // OK only asks: the question is on the LCD, and nothing is done yet
    ASSERT_EQ(ctl.ask("key ok press"), "ok");
    ASSERT_TRUE(screen.until(ctl, [](const png_image &p) {
        int x, y;
        return p.error.empty() && gui_probe_find(p, "Arial", "Information 201", BLACK, &x, &y);
    })) << "the question";
    std::string ls = run(con, "ls -a /etc");
    EXPECT_NE(ls.find("junk"), std::string::npos) << "nothing done yet\n" << ls;
    open(ctl, "ok", "Default");  // restores: back in the menu

    ls = run(con, "ls -a /etc");
    EXPECT_EQ(ls.find("junk"), std::string::npos) << ls;
    for (int i = 0; i < 4; i++) {
        std::string after = run(con, std::string("od -x ") + kept[i]);
        EXPECT_EQ(after.substr(after.find('\n')), want[i]) << kept[i];
    }
    // pcSpeed 4098 (0x1002) at bytes 11 and 12 of the record: its first line's 12th and 13th
    // bytes
    std::string dump = collapsed(run(con, "od -b /etc/.setup"));
    size_t line = dump.find("0000000 ");
    ASSERT_NE(line, std::string::npos) << dump;
    EXPECT_EQ(dump.substr(line + 8 + 11 * 4, 8), "002 020 ") << dump;
}

TEST_F(setup_sim, the_language_page_installs_the_folder_tree_every_time) {
    sim.start({"--state", state});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    sim_console_conn con(state);
    sim_control_conn ctl(state);
    ASSERT_NO_FATAL_FAILURE(start(con));
    ASSERT_EQ(ctl.ask("switch 13"), "ok");
    ASSERT_TRUE(wait_text(ctl, "Default")) << "the setup menu";
    for (int round = 0; round < 2; round++) {
        run(con, "echo stale > /etc/dflt_tree.rc");
        select(ctl, "down", "Backlight");
        select(ctl, "down", "Default");
        select(ctl, "right", "Language");
        open(ctl, "ok", "English");  // screen 66
        open(ctl, "ok", "Default");  // the same language again: back in the menu
        std::string tree = run(con, "cat /etc/dflt_tree.rc");
        EXPECT_NE(tree.find("Root Site Room Object"), std::string::npos) << round << tree;
        // back to the first icon: the menu comes back with the language icon selected
        select(ctl, "up", "Auto off");
        select(ctl, "up", "Date/Time");
        select(ctl, "left", "Info");
    }
}

// A setup change at OFF on an /etc the user has filled up is kept: first with every block
// taken by a copy that did not fit, then with every inode taken by empty files. Each round
// changes the backlight delay on its page and switches off at OFF; the EEPROM, read by the
// host, holds the new delay (byte 6 of the record), and its volume passes the check.
TEST_F(setup_sim, a_setup_change_at_off_on_a_full_etc_is_kept) {
    sim.start({"--state", state});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    sim_console_conn con(state);
    sim_control_conn ctl(state);
    struct {
        const char *shown, *chosen;
        int minutes;
    } rounds[] = {{"2 min", "5 min", 5}, {"5 min", "10 min", 10}};
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round == 0 ? "/etc without a free block" : "/etc without a free inode");
        ASSERT_NO_FATAL_FAILURE(start(con));
        if (round == 0) {
            // fails part way, once it has written every free block: with the bitmap, node and
            // indirect blocks written along, about 2,700 write transactions (KORVEX_TRACE=eeprom
            // counts them), some 30 s of the EEPROM's own time
            run(con, "cp /usr/share/bmp/splsh.bmp /etc/fill", 3000);
            // every one of the 478 blocks taken: df counts as free only the 2 bits that fill up
            // the bitmap's last byte
            std::string df = run(con, "df /etc");
            EXPECT_NE(df.find("\n         2\t"), std::string::npos) << "no block left\n" << df;
        } else {
            run(con, "rm /etc/fill", 500);  // the blocks freed: about 400 writes
            run(con, "cd /etc");  // the shell's line takes 60 characters
            for (int n = 0; n < 100; n += 12) {
                std::string line = "touch";
                for (int k = n; k < n + 12; k++)
                    line += " " + std::to_string(100 + k);
                run(con, line, 300);  // a node, its entry and the bitmaps: under 20 writes a file
            }
            // every one of the 100 inodes taken: df counts as free only the 4 bits that fill up
            // the bitmap's last byte
            std::string df = run(con, "df -i /etc");
            EXPECT_NE(df.find("\n         4\t"), std::string::npos) << "no inode left\n" << df;
        }
        ASSERT_EQ(ctl.ask("switch 13"), "ok");
        ASSERT_TRUE(wait_text(ctl, "Default")) << "the setup menu";
        select(ctl, "down", "Backlight");
        open(ctl, "ok", rounds[round].shown);  // screen 68, the delay in use selected
        select(ctl, "down", rounds[round].chosen);
        select(ctl, "ok", "Backlight");  // back in the menu
        sim.said.clear();
        ASSERT_EQ(ctl.ask("switch 1"), "ok");
        ASSERT_TRUE(sim.wait_said("korvex-app switched off")) << sim.said;
        int check;
        EXPECT_EQ(etc_setup_byte(6, &check), rounds[round].minutes) << "the change kept";
        EXPECT_EQ(check, 0) << "the EEPROM's volume";
        ASSERT_EQ(ctl.ask("switch 2").rfind("ok on: korvex-app", 0), 0u);  // on again
    }
}

TEST_F(setup_sim, the_date_and_time_page_shows_the_clock_fields) {
    sim.start({"--state", state});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    sim_console_conn con(state);
    sim_control_conn ctl(state);
    ASSERT_NO_FATAL_FAILURE(start(con));
    ASSERT_EQ(ctl.ask("switch 13"), "ok");
    ASSERT_TRUE(wait_text(ctl, "Default")) << "the setup menu";
    select(ctl, "right", "Date/Time");
    open(ctl, "ok", "YY.MM.DD");  // screen 65
    png_image p = screen.shot(ctl, SETUP_SCREEN65_PNG);  // kept beside the test for a person to see
    int x, y;
    EXPECT_TRUE(gui_probe_find(p, "Terminal", "hh:mm", BLACK, &x, &y));
    EXPECT_TRUE(gui_probe_find(p, "Terminal", "YYYY-MM-DD", BLACK, &x, &y)) << "the format list";
    open(ctl, "soft4", "Default");
}

}  // namespace
