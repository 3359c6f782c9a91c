// Restore default (70) and the language page (66) on the emulated board, and the two helpers
// beside them. The programs that remake the /etc volume are not in this test's board (they
// are run through korvex-sim in tests/system): here their failure shows that a restore that
// did not happen is never reported as done and changes nothing.
#include <cstring>
#include <string>
#include "mgr/mgr_state.h"
#include "storage/setup/setup_screens.h"
#include "setup_screens_util.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

using setup_restore_test = setup_screens_fixture;

// Fixed contents for /etc/.s_num and /etc/.cal, compared byte for byte after the failed restore;
// each string is built with an explicit length so its embedded zero bytes are kept.
const std::string SERIAL("\x39\x30\x00\x00", 4), CAL("calibr8\x01", 8);

}  // namespace

TEST_F(setup_restore_test, the_first_ok_only_asks_and_soft_key_4_takes_the_question_back) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start());
        gui_switch_screen(&ms_ctx, 70);
        // The first OK only raises message 201 in an overlay; nothing is restored yet.
        ms_key(KB_OK);
        EXPECT_EQ(ms_state.info_msg, 201);
        EXPECT_EQ(ms_ctx.modal_mode, GUI_MODAL_OVERLAY);
        EXPECT_STREQ(msg_folder_path, "/mnt/share/locale/l2/m/E78.bmp");
        // The first soft key 4 closes the question and stays on 70; the second leaves for the menu
        // on icon 9, the icon that opens 70 in the menu test.
        ms_key(KB_SOFT4);
        EXPECT_EQ(ms_state.info_msg, 0);
        EXPECT_EQ(ms_ctx.modal_mode, GUI_MODAL_NONE);
        EXPECT_EQ(gui_state.screen, 70);
        ms_key(KB_SOFT4);
        EXPECT_EQ(gui_state.screen, 62);
        EXPECT_EQ(gui_focused_index(), 9) << "back on the restore icon";
    });
}

TEST_F(setup_restore_test, a_restore_whose_programs_fail_says_so_and_changes_nothing) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start());
        // The serial and calibration files are written first, so the checks after can show they
        // were left as they were.
        ms_file_put("/etc/.s_num", SERIAL);
        ms_file_put("/etc/.cal", CAL);
        ms_state.setup_values.autooff_delay = 1800;
        // The setup file as saved before, for a byte-for-byte comparison after.
        std::string setup_before = ms_file(SETUP_PATH);
        gui_switch_screen(&ms_ctx, 70);
        ms_key(KB_OK);
        // This second OK confirms the question the first raised, starting the restore that fails
        // here.
        ms_key(KB_OK);
        EXPECT_EQ(gui_state.screen, 70) << "not back to the menu as after a restore";
        EXPECT_EQ(ms_ctx.modal_mode, GUI_MODAL_OVERLAY) << "the failure is shown";
        EXPECT_EQ(ms_state.setup_values.autooff_delay, 1800) << "no factory setup taken";
        // The state's pc_speed still matches setup_live, so neither took a factory value.
        EXPECT_EQ(ms_state.setup_values.pc_speed, setup_live.pcSpeed);
        EXPECT_EQ(ms_file(SETUP_PATH), setup_before);
        EXPECT_EQ(ms_file("/etc/.s_num"), SERIAL);
        EXPECT_EQ(ms_file("/etc/.cal"), CAL);
        // A third OK dismisses the failure overlay and leaves the page on 70.
        ms_key(KB_OK);
        EXPECT_EQ(ms_ctx.modal_mode, GUI_MODAL_NONE);
        EXPECT_EQ(gui_state.screen, 70);
    });
}

TEST_F(setup_restore_test, one_parm_write_writes_lines_of_1_to_79_characters_only) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start());
        std::string long79(79, 'x'), long80(80, 'y');
        const std::string crash = "oneParmWrite strlen crash\r\n";
        // By the expected output: an int argument is formatted, a 79-character text is written
        // whole, and both an 80-character and an empty text give the fixed crash line instead.
        struct {
            const char *format;
            const char *text;
            std::string want;
        } cases[] = {{"Read /etc/.cal %d bytes\r\n", nullptr, "Read /etc/.cal 8 bytes\r\n"},
                     {"Umount %s\r\n", "/dev/hd/hde", "Umount /dev/hd/hde\r\n"},
                     {"%s", long79.c_str(), long79},
                     {"%s", long80.c_str(), crash},
                     {"%s", "", crash}};
        for (auto &c : cases) {
            // Truncated for each case so the file holds that case's output alone.
            int fd = open("/etc/log", OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC, 0);
            ASSERT_GE(fd, 0);
            // A null text selects the integer call, which formats 8 into the %d.
            if (c.text)
                oneParmWrite(fd, c.format, c.text);
            else
                oneParmWrite(fd, c.format, 8);
            close(fd);
            EXPECT_EQ(ms_file("/etc/log"), c.want) << c.format;
        }
        // With no port open (fd -1), setup_pc_port_init is expected to replace a pc_speed of 7
        // with 4098.
        ms_state.pc_port_fd = -1;
        ms_state.setup_values.pc_speed = 7;
        setup_pc_port_init(&ms_state);
        EXPECT_EQ(ms_state.setup_values.pc_speed, 4098);
    });
}

TEST_F(setup_restore_test, the_language_page_takes_the_language_and_installs_its_folder_tree) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start(false));
        // Only l1 and l4 get a folder and a tree file, so languages 1 and 4 have a tree and
        // language 3 has none.
        for (const char *d : {"/mnt/share", "/mnt/share/locale", "/mnt/share/locale/l1",
                              "/mnt/share/locale/l4"})
            mkdir(d, 0);
        ms_file_put("/mnt/share/locale/l1/dflt_tree.rc", "Wurzel Anlage Raum Objekt\r\n");
        ms_file_put("/mnt/share/locale/l4/dflt_tree.rc", "Racine Site Salle Objet\r\n");
        struct {
            // From the rows, entry i stands for language i + 1: a stored 2 opens at 1 and two
            // downs take 4, and a stored 1 with two downs takes 3.
            int32_t stored, opens, downs, chosen;
            const char *tree;  // null: none installed
        } cases[] = {{2, 1, 2, 4, "Racine Site Salle Objet\r\n"},
                     {4, 3, 0, 4, "Racine Site Salle Objet\r\n"},
                     {6, 0, 0, 1, "Wurzel Anlage Raum Objekt\r\n"},
                     {1, 0, 2, 3, nullptr}};
        for (auto &c : cases) {
            // A stale copy is put back before each case, so the check shows it either replaced or,
            // for language 3 with no source, removed.
            ms_file_put("/etc/dflt_tree.rc", "stale");
            ms_state.setup_values.language = c.stored;
            gui_switch_screen(&ms_ctx, 66);
            EXPECT_EQ(setup_choice, c.opens) << "language " << c.stored;
            for (int i = 0; i < c.downs; i++)
                ms_key(KB_DOWN);
            ms_key(KB_OK);
            EXPECT_EQ(ms_state.setup_values.language, c.chosen);
            EXPECT_EQ(gui_state.screen, 62);
            EXPECT_EQ(gui_focused_index(), 10) << "back on the language icon";
            if (c.tree)
                EXPECT_EQ(ms_file("/etc/dflt_tree.rc"), c.tree) << "language " << c.chosen;
            else
                EXPECT_FALSE(ms_exists("/etc/dflt_tree.rc")) << "no source: the old copy is gone";
        }
        ms_state.setup_values.language = 3;
        gui_switch_screen(&ms_ctx, 66);
        // One down first makes the shown entry differ from language 3.
        ms_key(KB_DOWN);
        ms_key(KB_SOFT4);
        EXPECT_EQ(ms_state.setup_values.language, 3) << "soft key 4 changes nothing";
    });
}

}  // namespace korvex
