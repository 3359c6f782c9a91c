// Help pages: the page set of the screen HELP was pressed on, paging with the arrows within
// the set, a missing page, a screen without a set, and closing with monitoring restarted.
#include "mgr/msg_pages.h"
#include "pages_test_util.h"

namespace korvex {
namespace {

using pages_help_test = pages_fixture;

// The last assert reads screen times ten plus modal mode, so 13 is screen 1 in modal mode 3: the
// help page taking keys only.
void open_help(int32_t from) {
    ASSERT_EQ(gui_switch_screen(&p_ctx, from), 0);
    ASSERT_EQ(gui_open_popup(&p_ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS), 0);  // as HELP does
    ASSERT_EQ(gui_state.screen * 10 + p_ctx.modal_mode, 13) << "the help page, keys only";
}

// Sends kb as a key release, the event the help page answers.
void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }

// Language 1 puts the pages in the l1 folder; the loop's set has five pages, numbered 0 to 4.
TEST_F(pages_help_test, the_loop_help_pages_five_pages_and_stops_at_either_end) {
    pages_run(*this, [] {
        p_state.setup_values.language = 1;
        // Only the first page's picture exists, so every later page is a missing file.
        pages_picture("/mnt/share/locale/l1/loop_prm.bmp", 320, 240, 0xFF0000);
        open_help(21);
        EXPECT_STREQ(msg_folder_path, "/mnt/share/locale/l1/loop_prm.bmp");
        EXPECT_STREQ(help_image.path, "/mnt/share/locale/l1/loop_prm.bmp");
        EXPECT_EQ(pages_pixel(160, 120), 0xFF0000u);
        // Five DOWN presses over five pages: the fifth finds the last page already shown, so
        // loop_prm5 repeats.
        const char *after_down[] = {"loop_prm2.bmp", "loop_prm3.bmp", "loop_prm4.bmp",
                                    "loop_prm5.bmp", "loop_prm5.bmp"};
        for (const char *name : after_down) {
            key(KB_DOWN);
            EXPECT_EQ(std::string(msg_folder_path), std::string("/mnt/share/locale/l1/") + name);
        }
        EXPECT_EQ(help_page, 4);
        // The last page has no picture, and the help image's path is emptied rather than left on
        // the first page's.
        EXPECT_STREQ(help_image.path, "") << "a missing page leaves no stale picture";
        key(KB_UP);
        EXPECT_STREQ(msg_folder_path, "/mnt/share/locale/l1/loop_prm4.bmp");
        // Left and right arrows leave the page unchanged, as the path check after them shows.
        key(KB_LEFT);
        key(KB_RIGHT);
        EXPECT_STREQ(msg_folder_path, "/mnt/share/locale/l1/loop_prm4.bmp");
        // Five UP presses from page 4 would pass below 0; the count stops at the first page.
        for (int i = 0; i < 5; i++)
            key(KB_UP);
        EXPECT_EQ(help_page, 0);
    });
}

TEST_F(pages_help_test, each_screen_opens_its_own_set_and_a_screen_without_one_the_last) {
    pages_run(*this, [] {
        // No language is set here, so every path falls in the l2 folder.
        struct { int32_t from; const char *first; int32_t count; } cases[] = {
            {3, "cont_prm.bmp", 1},   {23, "hlprdelta.bmp", 2}, {12, "mohm_prm.bmp", 1},
            {104, "rearthprm.bmp", 5}, {117, "line_prm.bmp", 6}, {138, "rcddt_prm.bmp", 6},
            {52, "clamp_prm.bmp", 1}, {54, "phrot_prm.bmp", 1}, {58, "pwr_prm.bmp", 2},
            {61, "fft_prm.bmp", 2},   {66, "setup_mnu.bmp", 5}, {100, "memory_h.bmp", 5},
            {135, "dv_prm.bmp", 6},   {21, "loop_prm.bmp", 5}};
        for (auto &c : cases) {
            open_help(c.from);
            EXPECT_EQ(std::string(msg_folder_path), std::string("/mnt/share/locale/l2/") + c.first);
            EXPECT_EQ(help_page_count, c.count) << c.from;
            // OK closes the help and returns to the screen it was opened from, checked before the
            // next case switches away.
            key(KB_OK);
            EXPECT_EQ(gui_state.screen, c.from);
        }
        // Two DOWN presses leave the loop's set on page 2, its third picture loop_prm3.
        open_help(21);
        key(KB_DOWN);
        key(KB_DOWN);
        key(KB_OK);
        // Screen 72 has no set, so the help keeps the path and count of the set shown last.
        open_help(72);  // no set: the page last shown, with its count
        EXPECT_STREQ(msg_folder_path, "/mnt/share/locale/l2/loop_prm3.bmp");
        EXPECT_EQ(help_page_count, 5);
        key(KB_DOWN);
        EXPECT_STREQ(msg_folder_path, "/mnt/share/locale/l2/loop_prm3.bmp")
            << "the page number starts again at 0 but the set stays";
    });
}

// Opened over the empty screen, whose opening leaves the sequencing alone (a main screen such
// as the loop's restarts monitoring itself when the help returns to it).
TEST_F(pages_help_test, closing_restarts_monitoring_except_at_setup_and_off) {
    pages_run(*this, [] {
        struct { int32_t rotary; seq after; } cases[] = {
            {31, seq::start_monitor}, {39, seq::idle}, {27, seq::idle}, {29, seq::start_monitor}};
        for (auto &c : cases) {
            // Monitoring is set before each opening so the stop on opening can be seen in every
            // case.
            p_state.rotary_code = c.rotary;
            p_state.seq_state = seq::monitoring;
            open_help(0);
            EXPECT_EQ(p_state.seq_state, seq::idle) << "opening stops monitoring";
            // HELP on the help page closes it; 0 is screen 0 with no modal mode.
            key(KB_HELP);
            EXPECT_EQ(gui_state.screen * 10 + p_ctx.modal_mode, 0);
            EXPECT_NE(p_state.seq_state, seq::monitoring);
            // Only idle is compared: codes 39 and 27 must stay idle, while 31 and 29 may be in any
            // state but idle or monitoring.
            EXPECT_EQ(p_state.seq_state == seq::idle, c.after == seq::idle) << c.rotary;
        }
    });
}

}  // namespace
}  // namespace korvex
