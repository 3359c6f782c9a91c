// The PC-link screen (116) on the emulated board: the PC link's side of "/dev/mem" raises and
// clears session_active as the PC link program does. Opening saves the setup and writes the
// results memory back; the end of the session validates what the PC left in "/etc/.setup" and
// restarts the board; a card past 99.75 % ends the session with message 206; the power-off
// delay the screen clears for the session is never saved.
#include <cstring>
#include "mgr/mgr_blocks.h"
#include "mgr/mgr_power.h"
#include "storage/records/rec_image.h"
#include "storage/setup/setup_screens.h"
#include "setup_screens_util.h"
#include "storage_driver_util.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

using setup_pclink_test = setup_screens_fixture;

// What the runs leave for the checks after the board has ended them.
setup s_pc_setup;
int s_pc_fd;

// The session opened on a setup with a 10 min power-off and a 2 min backlight, with a record
// file waiting in the RAM copy of the card.
void open_session() {
    ASSERT_NO_FATAL_FAILURE(ss_start());
    ms_state.setup_values.autooff_delay = 600;
    ms_state.setup_values.backlight_delay = 120;
    ms_state.autooff_deadline = ss_now() + 600;
    ms_file_put("/mem1/waiting", "record");
    rec_image_dirty = 1;
    s_pc_fd = ss_pc_open();
    ASSERT_GE(s_pc_fd, 0);
    ASSERT_NO_FATAL_FAILURE(ss_pc_flags(s_pc_fd, 1, 1));
    gui_switch_screen(&ms_ctx, 116);
    ASSERT_EQ(gui_state.screen, 116);
}

// The setup file a PC writes: the one the session saved, with other values.
void pc_writes_setup(uint8_t luminosity, uint8_t shutoff) {
    ASSERT_TRUE(ss_setup_file(SETUP_PATH, &s_pc_setup));
    s_pc_setup.lumLvl = luminosity;
    s_pc_setup.shutoff = shutoff;
    ms_file_put(SETUP_PATH, std::string((const char *)&s_pc_setup, sizeof s_pc_setup));
}

}  // namespace

TEST_F(setup_pclink_test, opening_saves_the_setup_writes_the_card_back_and_stops_the_power_off_for_the_session) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(open_session());
        EXPECT_EQ(ms_ctx.return_screen, 116) << "a power-off now validates the setup";
        setup saved;
        ASSERT_TRUE(ss_setup_file(SETUP_PATH, &saved)) << "the PC finds the settings in use";
        EXPECT_EQ(saved.shutoff, 10) << "saved before the session's own delay";
        EXPECT_EQ(saved.bklitdelay, 2);
        EXPECT_EQ(ms_state.setup_values.autooff_delay, 0);
        EXPECT_EQ(ms_state.autooff_deadline, 0u);
        EXPECT_EQ(rec_image_dirty, 0);
        EXPECT_EQ(ms_file("/mem/waiting"), "record") << "the card is current for the PC";

        usleep(30 * 1000000);
        ms_tick();
        EXPECT_EQ(ms_state.backlight_deadline, ss_now() + 120) << "the backlight stays lit";
        ss_mem_event();
        EXPECT_EQ(gui_state.screen, 116) << "the session goes on while session_active is set";
        EXPECT_TRUE(display_ends.empty());
    });
    EXPECT_TRUE(display_ends.empty());
}

// The session follows a standby and its resume: the standby files are still on /etc. The restart
// starts afresh, so that the setup in force is the PC's, not the one the standby image holds.
TEST_F(setup_pclink_test, the_end_of_the_session_takes_a_valid_setup_of_the_pc_and_restarts_the_board_afresh) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(open_session());
        ms_file_put(MGR_XGUI_PATH, std::string((const char *)&ms_state, sizeof ms_state));
        ms_file_put(MGR_MEM_PATH, std::string((const char *)&ms_record, sizeof ms_record));
        ASSERT_NO_FATAL_FAILURE(pc_writes_setup(42, 30));
        ASSERT_NO_FATAL_FAILURE(ss_pc_flags(s_pc_fd, 0, 1));
        ss_mem_event();
        ADD_FAILURE() << "the board did not restart";
    });
    ASSERT_EQ(display_ends.size(), 1u);
    EXPECT_EQ(display_ends[0], board_exit_reason::restart);
    EXPECT_EQ(setup_live.lumLvl, 42) << "the PC's setup is in use";
    EXPECT_EQ(ms_state.setup_values.autooff_delay, 1800);
    std::string eeprom = gui_host_file(path(::STATE_EEPROM));
    std::set<std::string> etc = ufs_root_names(eeprom);
    ASSERT_TRUE(etc.count(".setup")) << "the EEPROM's /etc read on the host";
    EXPECT_FALSE(etc.count(".xgui") || etc.count(".mem")) << "no standby image to resume";
}

TEST_F(setup_pclink_test, a_refused_setup_of_the_pc_leaves_the_users_settings_and_power_off_delay) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(open_session());
        uint8_t luminosity = setup_live.lumLvl;
        ASSERT_NO_FATAL_FAILURE(pc_writes_setup(42, 30));
        ms_file_put(SETUP_PATH, ms_file(SETUP_PATH) + "x");  // 325 bytes
        ASSERT_NO_FATAL_FAILURE(ss_pc_flags(s_pc_fd, 0, 1));
        s_pc_setup.lumLvl = luminosity;
        ss_mem_event();
    });
    ASSERT_EQ(display_ends.size(), 1u);
    EXPECT_EQ(display_ends[0], board_exit_reason::restart);
    EXPECT_EQ(setup_live.lumLvl, s_pc_setup.lumLvl) << "nothing of the refused file is used";
    EXPECT_EQ(ms_state.setup_values.autooff_delay, 600) << "the user's delay, not the session's 0";
}

TEST_F(setup_pclink_test, a_power_off_during_the_session_validates_and_saves_the_users_own_delay) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(open_session());
        ms_file_put(SETUP_PATH, "short");  // refused: the settings in use are saved
        mgr_power_off(&ms_ctx, POWER_OFF_BATTERY);
    });
    ASSERT_EQ(display_ends.size(), 1u);
    EXPECT_EQ(display_ends[0], board_exit_reason::power_off);
    EXPECT_EQ(setup_live.shutoff, 10) << "the saved setup keeps the user's power-off";
}

TEST_F(setup_pclink_test, a_card_past_99_75_percent_ends_the_session_with_message_206) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start());
        ASSERT_NO_FATAL_FAILURE(ms_fill_memory());
        rec_image_dirty = 1;  // the opening writes the full memory onto the card
        s_pc_fd = ss_pc_open();
        ASSERT_NO_FATAL_FAILURE(ss_pc_flags(s_pc_fd, 1, 1));
        gui_switch_screen(&ms_ctx, 116);
        uint8_t active, inhibit;
        ms_tick();
        ss_pc_read(s_pc_fd, &active, &inhibit);
        EXPECT_EQ(active, 1) << "checked only every 4 s";
        usleep(5 * 1000000);
        ms_tick();
        ss_pc_read(s_pc_fd, &active, &inhibit);
        EXPECT_EQ(active, 0) << "the session is ended";
        EXPECT_EQ(inhibit, 1) << "the PC link's byte is left as it is";
        EXPECT_TRUE(ms_shown(206));
        EXPECT_EQ(ms_ctx.modal_mode, GUI_MODAL_OVERLAY);
    });
}

}  // namespace korvex
