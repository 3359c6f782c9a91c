// Message pages and the error page: the path of each message by code, range and language, the
// sound, the memory key, the fallback pictures, the displayed numbers, the error page's bitmap
// by return screen and bits, HELP's explanation, and the error record.
#include <cstring>
#include "mgr/mgr_helpers.h"
#include "mgr/msg_pages.h"
#include "outside.h"
#include "mgr/mgr_start.h"
#include "pages_test_util.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using pages_msg_test = pages_fixture;

// Each picture gets its own colour, so a pixel read back tells which picture was drawn.
constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF;
// The pixel is sampled at the centre of the message box.
constexpr int BOX_CENTRE_X = MSG_BOX_X + MSG_BOX_WIDTH / 2, BOX_CENTRE_Y = MSG_BOX_Y + MSG_BOX_HEIGHT / 2;

// Languages 1 to 6 choose l1 to l5 or usr; others fall back to l2. A code outside every range sets
// the bare language folder, and one inside a range but past its table sets only the range's
// folder.
TEST_F(pages_msg_test, each_message_code_names_its_bitmap_in_the_language_folder) {
    pages_run(*this, [] {
        struct {
            int32_t language;
            int16_t error, info;
            int info_only;
            int16_t code;
            const char *path;
        } cases[] = {
            {2, 3, 0, 0, 3, "/mnt/share/locale/l2/r/E46.bmp"},
            {2, 56, 0, 0, 56, "/mnt/share/locale/l2/p/E03.bmp"},
            {2, 129, 0, 0, 129, "/mnt/share/locale/l2/m/E90.bmp"},
            {2, 0, 206, 0, 206, "/mnt/share/locale/l2/m/E69.bmp"},
            {2, 5, 206, 1, 206, "/mnt/share/locale/l2/m/E69.bmp"},
            {6, 5, 0, 0, 5, "/mnt/share/locale/usr/r/E13.bmp"},
            {1, 76, 0, 0, 76, "/mnt/share/locale/l1/p/E06.bmp"},
            {9, 5, 0, 0, 5, "/mnt/share/locale/l2/r/E13.bmp"},    // outside 1-6: l2
            {-3, 5, 0, 0, 5, "/mnt/share/locale/l2/r/E13.bmp"},
            {2, 40, 0, 0, 40, "/mnt/share/locale/l2/"},           // between the ranges
            {2, 300, 0, 0, 300, "/mnt/share/locale/l2/"},
            {2, -7, 0, 0, -7, "/mnt/share/locale/l2/"},
            {2, 150, 0, 0, 150, "/mnt/share/locale/l2/m/"},       // past the range's table
            {2, 30, 0, 0, 30, "/mnt/share/locale/l2/r/"},
            {2, 0, 215, 0, 215, "/mnt/share/locale/l2/m/"},
        };
        for (auto &c : cases) {
            p_state.setup_values.language = c.language;
            p_state.error_msg = c.error;
            p_state.info_msg = c.info;
            // The marker shows whether the call writes the path at all.
            strcpy(msg_folder_path, "untouched");
            EXPECT_EQ(msg_bitmap_path(&p_ctx, c.info_only), c.code) << c.path;
            EXPECT_STREQ(msg_folder_path, c.path) << c.error << " " << c.info;
        }
        p_state.error_msg = p_state.info_msg = 0;
        strcpy(msg_folder_path, "untouched");
        // With neither message set the call returns 0 and leaves the path as it was.
        EXPECT_EQ(msg_bitmap_path(&p_ctx, 0), 0);
        EXPECT_STREQ(msg_folder_path, "untouched") << "no message leaves the path alone";
    });
}

TEST_F(pages_msg_test, a_stored_record_shows_its_own_message_and_keeps_its_displayed_number) {
    pages_run(*this, [] {
        // A nonzero label marks a stored record, whose own info message 202 wins over the live
        // error 56.
        mgr_record.label = 3;
        mgr_record.info_message = 202;
        p_state.error_msg = 56;  // the live message does not count for a stored record
        EXPECT_EQ(msg_bitmap_path(&p_ctx, 0), 202);
        EXPECT_STREQ(msg_folder_path, "/mnt/share/locale/l2/m/E63.bmp");
        msg_store_display_number(&p_ctx);
        // The displayed number 63 follows the E63 picture chosen for message 202.
        EXPECT_EQ(mgr_record.message_number, 63);

        // Error 3 shows as 1046 although its picture is E46. Info 210 and error 400 leave the
        // preset 555, so they store no number; info 201 stores 0.
        struct { int16_t error, info, number; } numbers[] = {
            {3, 0, 1046}, {70, 0, 77}, {116, 0, 35}, {0, 201, 0}, {0, 210, 555}, {400, 0, 555}};
        for (auto &n : numbers) {
            mgr_record.error_message = n.error;
            mgr_record.info_message = n.info;
            // The number is preset to 555 each time so a case that writes nothing still shows.
            mgr_record.message_number = 555;
            msg_store_display_number(&p_ctx);
            EXPECT_EQ(mgr_record.message_number, n.number) << n.error << " " << n.info;
        }
    });
}

TEST_F(pages_msg_test, a_pending_error_sounds_and_draws_and_a_missing_picture_shows_the_fallback) {
    pages_run(*this, [] {
        pages_picture("/mnt/share/locale/l2/r/E46.bmp", 64, 32, RED);
        // The fallback picture sits in the locale root, outside any language folder.
        pages_picture("/mnt/share/locale/fnotfound.bmp", 64, 32, GREEN);
        p_state.error_msg = 3;
        ASSERT_EQ(msg_show_pending(&p_ctx), 1);
        EXPECT_EQ(pages_pixel(BOX_CENTRE_X, BOX_CENTRE_Y), RED);
        // Waits past the 1500 ms tone before the buzzer log is read.
        tk_wait(1600);
        buzzer_tone tones[BUZZER_LOG_MAX];
        ASSERT_EQ(buzzer_tones(tones, BUZZER_LOG_MAX), 1) << "the alarm sound";
        EXPECT_EQ(tones[0].hz, 2000u);
        EXPECT_NEAR((double)tones[0].length_ms, 1500, 5);

        // With E13 missing, the fallback's green is drawn in the box, yet this error still sounds.
        p_state.error_msg = 5;  // r/E13.bmp is missing
        ASSERT_EQ(msg_show_pending(&p_ctx), 1);
        EXPECT_EQ(pages_pixel(BOX_CENTRE_X, BOX_CENTRE_Y), GREEN);

        p_state.error_msg = 0;
        p_state.info_msg = 206;
        pages_picture("/mnt/share/locale/l2/m/E69.bmp", 64, 32, BLUE);
        tk_wait(1600);
        ASSERT_EQ(msg_show_info(&p_ctx), 1);
        EXPECT_EQ(pages_pixel(BOX_CENTRE_X, BOX_CENTRE_Y), BLUE);
        tk_wait(1600);
        // Two tones in all: one for error 3 and one for error 5, none for info 206.
        EXPECT_EQ(buzzer_tones(tones, BUZZER_LOG_MAX), 2) << "information is silent";
        p_state.info_msg = 0;
        // With both messages cleared, neither call shows anything and both return 0.
        EXPECT_EQ(msg_show_info(&p_ctx), 0);
        EXPECT_EQ(msg_show_pending(&p_ctx), 0);
    });
}

// The exact match proves the first call, with debug off, wrote nothing and the second wrote the
// missing path once, framed by CR LF.
TEST_F(pages_msg_test, the_missing_path_goes_to_the_debug_log_only_in_debug_mode) {
    pages_run(*this, [] {
        p_state.log_fd = open("/mnt/log", OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC);
        p_state.error_msg = 5;
        msg_show_pending(&p_ctx);
        p_state.setup_values.debug = 1;
        msg_show_pending(&p_ctx);
        close(p_state.log_fd);
        char text[128] = {};
        int fd = open("/mnt/log", OPEN_READ);
        read(fd, text, sizeof text - 1);
        close(fd);
        EXPECT_STREQ(text, "\r\nError file :/mnt/share/locale/l2/r/E13.bmp\r\n");
    });
}

// The error page opened over a screen as the families open it.
// The error and warning words the page shows are those of the moment it opens: a screen that
// clears them as it opens (the loop screen's record fill) does not count.
void open_error_page(int32_t from) {
    // The words are saved before the switch and written back after it, so a screen that clears
    // them as it opens does not change what the page shows.
    uint32_t error = p_state.msr_error, warning = p_state.msr_warning;
    ASSERT_EQ(gui_switch_screen(&p_ctx, from), 0);
    p_state.msr_error = error;
    p_state.msr_warning = warning;
    ASSERT_EQ(gui_open_popup(&p_ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY), 0);
}

// The highest set bit of the error word chooses the picture, then that of the warning word, else
// msg/31. For example error bits 5 and 2 with warning bit 30 give error/05.bmp.
TEST_F(pages_msg_test, the_error_page_takes_the_highest_bit_in_its_familys_folder) {
    pages_run(*this, [] {
        struct {
            int32_t from;
            uint32_t error, warning;
            const char *path;
            int32_t index;
        } cases[] = {
            {36, 1u << 5, 0, "/mnt/share/locale/l2/l/error/05.bmp", 26 + 64},
            {36, 1u << 5 | 1u << 2, 1u << 30, "/mnt/share/locale/l2/l/error/05.bmp", 26 + 64},
            {21, 0, 1u << 17, "/mnt/share/locale/l2/v/warn/17.bmp", 46},
            {21, 1u << 16, 0, "/mnt/share/locale/l2/v/error/16.bmp", 15},
            {10, 0, 0, "/mnt/share/locale/l2/c/msg/31.bmp", 128},
            {14, 1u << 31, 0, "/mnt/share/locale/l2/M/error/31.bmp", 64},
            {86, 0, 1, "/mnt/share/locale/l2/d/warn/00.bmp", 63 + 64},
            {17, 0, 0, "/mnt/share/locale/l2/v/msg/31.bmp", 128},
        };
        for (auto &c : cases) {
            p_state.msr_error = c.error;
            p_state.msr_warning = c.warning;
            open_error_page(c.from);
            EXPECT_STREQ(msg_folder_path, c.path) << c.from;
            EXPECT_EQ(errpage_index, c.index) << c.path;
            // Every opening leaves page_value at -1, whatever the bits.
            EXPECT_EQ(p_state.page_value, -1);
        }
    });
}

TEST_F(pages_msg_test, help_on_the_error_page_toggles_the_explanation_and_an_arrow_leaves) {
    pages_run(*this, [] {
        p_state.msr_error = 1u << 5;
        open_error_page(36);
        // HELP swaps the picture's bmp ending for bmh, and pressing it again swaps it back.
        gui_dispatch(&p_ctx, KB_HELP, GUI_EV_RELEASE, 3);
        EXPECT_STREQ(msg_folder_path, "/mnt/share/locale/l2/l/error/05.bmh");
        gui_dispatch(&p_ctx, KB_HELP, GUI_EV_RELEASE, 3);
        EXPECT_STREQ(msg_folder_path, "/mnt/share/locale/l2/l/error/05.bmp");
        gui_dispatch(&p_ctx, KB_LEFT, GUI_EV_RELEASE, 3);
        // 360 is screen 36 with no modal mode: the page closed back onto the screen it was opened
        // over, with monitoring asked to restart.
        EXPECT_EQ(gui_state.screen * 10 + p_ctx.modal_mode, 360) << "back on the screen it came from";
        EXPECT_EQ(p_state.restart_monitor, 1);
    });
}

TEST_F(pages_msg_test, a_pre_test_warning_is_stored_as_an_error_record_of_the_loop) {
    pages_run(*this, [] {
        p_state.msr_warning = 1u << 17;
        p_state.info_msg = 0;
        p_state.error_msg = 0;
        p_state.res_volt.vln_rms = 231.5f;
        p_state.prm_loop.iv_current = 1;
        // Filling the results with 0x5A shows that the copy clears them all, first byte and last.
        memset(mgr_record.results, 0x5A, sizeof mgr_record.results);
        mgr_record.test_type = 1;
        open_error_page(21);
        ASSERT_EQ(errpage_index, 46);
        msg_copy_error_to_record(&p_ctx);
        // With iv_current set the record becomes type 6, replacing the type 1 set above, and its
        // label becomes -1.
        EXPECT_EQ(mgr_record.test_type, 6) << "high current: type 6";
        EXPECT_EQ(mgr_record.label, -1);
        EXPECT_EQ(mgr_record.warning_word, 1 << 17);
        EXPECT_EQ(mgr_record.voltages.vln_rms, 231.5f);
        EXPECT_EQ(mgr_record.results[0], 0);
        EXPECT_EQ(mgr_record.results[REC_RESULTS_SIZE - 1], 0);
        EXPECT_EQ(gui_state.screen, 21) << "the page closed";

        open_error_page(21);   // the loop screen starts a new record as it opens
        // Label 4 marks a stored record, and the copy leaves its type and label as they are.
        mgr_record.label = 4;  // a stored record is never changed
        mgr_record.test_type = 11;
        msg_copy_error_to_record(&p_ctx);
        EXPECT_EQ(mgr_record.test_type, 11);
        EXPECT_EQ(mgr_record.label, 4);

        // Label 0 with page index 60 and error 120 also leaves the record's label at 0.
        mgr_record.label = 0;  // a page that offers no storing, with a message of 100 or more
        errpage_index = 60;
        p_state.error_msg = 120;
        msg_copy_error_to_record(&p_ctx);
        EXPECT_EQ(mgr_record.label, 0);
    });
}

}  // namespace
}  // namespace korvex
