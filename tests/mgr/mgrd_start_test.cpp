// mgrd's rules without the whole program: the start screen's version text, the luminosity and
// contrast steps, the identification file of the controller's firmware, the resume's checks of
// the standby files, and the PC link's hold on the keys.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "drivers/board/dev_board.h"
#include "fs/vfs.h"
#include "gui/gui_screen.h"
#include "gui_test_util.h"
#include "mgr/mgr_blocks.h"
#include "mgr/mgr_callbacks.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_start.h"
#include "mgrd_test_util.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using mgrd_start = gui_fixture;

// The build text's v and r numbers give the text's first two fields and b its third; only v 99
// with r 90 or more adds "DEBUG" and returns 1, so v99r89 and v98r95 stay plain, and an empty
// build text gives " Ver: 0.02.0 ".
TEST(mgrd_rules, the_version_text_marks_a_debug_build_from_version_99_release_90) {
    struct {
        const char *build;
        const char *text;
        int debug;
    } cases[] = {
        {"Ma9347v02r00b20_2026-349-12_01h02m03s", " Ver: 2.00.20 ", 0},
        {"Ma9347v02r00b17_x", " Ver: 2.00.17 ", 0},
        {"Ma9347v99r95b3_x", "DEBUG Ver:99.95.3 ", 1},
        {"Ma9347v99r90b0_x", "DEBUG Ver:99.90.0 ", 1},
        {"Ma9347v99r89b0_x", " Ver:99.89.0 ", 0},
        {"Ma9347v98r95b0_x", " Ver:98.95.0 ", 0},
        {"", " Ver: 0.02.0 ", 0},  // no build text
    };
    for (auto &c : cases) {
        char text[40];
        EXPECT_EQ(mgr_version_text(c.build, text, sizeof text), c.debug) << c.build;
        EXPECT_STREQ(text, c.text) << c.build;
    }
}

// Luminosity wraps between 1 and 99: 95 up gives 104, which wraps to 1, while 90 up gives 99
// exactly. Contrast stays in 60 to 80: 80 up wraps to 60, 60 down wraps to 80, and 50, below the
// range, gives 80 either way.
TEST(mgrd_rules, luminosity_steps_by_9_and_contrast_by_1_wrapping_at_their_ends) {
    struct {
        int32_t value;
        int up;
        int32_t lum, contrast;
    } cases[] = {{95, 1, 1, 60}, {5, 0, 99, 80}, {50, 1, 59, 80}, {50, 0, 41, 80},
                 {80, 1, 89, 60}, {60, 0, 51, 80}, {99, 1, 1, 60}, {1, 0, 99, 80},
                 {90, 1, 99, 60}, {70, 0, 61, 69}};
    for (auto &c : cases) {
        EXPECT_EQ(mgr_lum_step(c.value, c.up), c.lum) << c.value << (c.up ? " up" : " down");
        EXPECT_EQ(mgr_contrast_step(c.value, c.up), c.contrast) << c.value << (c.up ? " up" : " down");
    }
}

std::string file_text(const char *path) {
    int fd = open(path, OPEN_READ);
    if (fd < 0)
        return "<none>";
    char buf[200];
    int n = read(fd, buf, sizeof buf);
    close(fd);
    return std::string(buf, n > 0 ? (size_t)n : 0);
}

TEST_F(mgrd_start, idarm7_holds_the_board_and_the_last_chunk_of_the_build_text) {
    gui_run(*this, [] {
        vfs_mkdir("/usr", 0);
        vfs_mkdir("/usr/etc", 0);
        vfs_mkdir("/var", 0);
        // Without /usr/etc/.build the call fails before creating /var/.idarm7.
        EXPECT_EQ(mgr_write_idarm7(), -1) << "no build text";
        EXPECT_EQ(file_text("/var/.idarm7"), "<none>") << "nothing written";

        gui_put_file("/usr/etc/.build", "Ma9347v02r00b20_x\r\n");
        ASSERT_EQ(mgr_write_idarm7(), 0);
        std::string id = file_text("/var/.idarm7");
        // Always 42 bytes: a 4-byte header and 38 bytes of build text, even for the 19-byte text
        // here.
        ASSERT_EQ(id.size(), 42u);
        EXPECT_EQ(id[0], 0);
        EXPECT_EQ((uint8_t)id[1], (uint8_t)dev_board_read_id());
        EXPECT_EQ(id[2], 0);
        EXPECT_EQ(id.substr(4, 19), "Ma9347v02r00b20_x\r\n");

        // 50 bytes: the second read of 12 lies over the start of the first 38
        std::string text = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
        gui_put_file("/usr/etc/.build", text);
        ASSERT_EQ(mgr_write_idarm7(), 0);
        id = file_text("/var/.idarm7");
        ASSERT_EQ(id.size(), 42u);
        // Traced: the first read fills the 38 bytes with text[0..37]; the second read brings
        // text[38..49] and lays it over the start. The result is text[38..49] followed by
        // text[12..37].
        EXPECT_EQ(id.substr(4), text.substr(38, 12) + text.substr(12, 26));
    });
}

gui_ctx g_ctx;
mgr_state g_st;

// The stamp gives the state the build and layout words that the resume compares.
void fresh_state() {
    mgrd_open_state(&g_ctx, &g_st);
    mgr_state_stamp(&g_st);
}

// A standby of this build at position 31 with a stored result: its files.
void write_standby(const mgr_state &image, size_t size) {
    gui_put_file(MGR_XGUI_PATH, std::string((const char *)&image, size));
    test_record r{};
    r.label = 7;  // stored
    r.info_message = 201;
    gui_put_file(MGR_MEM_PATH, std::string((const char *)&r, sizeof r));
}

TEST_F(mgrd_start, the_resume_takes_only_a_whole_image_of_this_build_and_keeps_this_runs_handles) {
    gui_run(*this, [] {
        // the standby image outgrows the RAM root's files: /etc on the fixture's ufs volume
        ASSERT_EQ(umount("/mnt"), 0);
        vfs_mkdir("/etc", 0);
        ASSERT_EQ(mount(FS_UFS, "/dev/ram", "/etc"), 0);
        mgr_state saved;
        fresh_state();
        // The saved image carries handles of its own (17, 18, 19 and a pointer), so that a resume
        // that copied them would show.
        saved = g_st;
        saved.rotary_code = 31;
        saved.error_msg = 42;
        saved.msr_done = 1;
        saved.mem_fd = 17, saved.r8c_rd_fd = 18, saved.log_fd = 19;
        saved.clock_shown = 1;
        saved.cur_record = (test_record *)0x1234;

        struct {
            const char *why;
            void (*spoil)(mgr_state &);
            size_t size;
            uint8_t key;
        } foreign[] = {
            {"the switch moved", [](mgr_state &) {}, sizeof(mgr_state), 32},
            {"another build", [](mgr_state &m) { m.build_word ^= 1; }, sizeof(mgr_state), 31},
            {"another layout", [](mgr_state &m) { m.layout_word ^= 0x100; }, sizeof(mgr_state), 31},
            {"cut short", [](mgr_state &) {}, sizeof(mgr_state) - 4, 31},
            {"too long", [](mgr_state &) {}, sizeof(mgr_state) + 4, 31},
        };
        // Each case spoils exactly one thing: the switch position passed in, a stamp word, or the
        // image's length. A resume must then reject the image and leave the key, the message and
        // this run's descriptor as they were.
        for (auto &f : foreign) {
            mgr_state image = saved;
            f.spoil(image);
            std::string bytes((const char *)&image, sizeof image);
            bytes.resize(f.size, '\0');
            write_standby(image, sizeof image);
            // write_standby leaves a good image and a stored record. The spoiled and resized bytes
            // then replace the image alone, so only it can cause the rejection.
            gui_put_file(MGR_XGUI_PATH, bytes);
            fresh_state();
            g_st.mem_fd = 3;
            uint8_t key = f.key;
            mgr_resume(&g_ctx, &key);
            EXPECT_EQ(key, f.key) << f.why;
            EXPECT_EQ(g_st.error_msg, 0) << f.why << ": a normal start";
            EXPECT_EQ(g_st.mem_fd, 3) << f.why;
        }

        write_standby(saved, sizeof saved);
        fresh_state();
        // These values differ from the saved 17, 18, 19 and 1, so each check below tells whether
        // this run's value survived the resume.
        g_st.mem_fd = 3, g_st.r8c_rd_fd = 4, g_st.log_fd = -1, g_st.clock_shown = 5000;
        uint8_t key = 31;
        mgr_resume(&g_ctx, &key);
        EXPECT_EQ(g_st.error_msg, 42) << "the saved state";
        EXPECT_EQ(g_st.rotary_code, 31);
        EXPECT_EQ(mgr_record.label, 7) << "the saved record";
        EXPECT_EQ(mgr_record.info_message, 201);
        // Key 31 matches the saved position, and the record has a stored label, so the key passes
        // through unchanged.
        EXPECT_EQ(key, 31) << "a stored result: the position's main screen opens";
        EXPECT_EQ(g_st.mem_fd, 3) << "this run's descriptors";
        EXPECT_EQ(g_st.r8c_rd_fd, 4);
        EXPECT_EQ(g_st.log_fd, -1);
        EXPECT_EQ(g_st.clock_shown, 5000u);
        // The resumed state points at this run's record, not at the address 0x1234 written into
        // the image.
        EXPECT_EQ(g_st.cur_record, &mgr_record) << "never the saved pointer";
    });
}

}  // namespace
}  // namespace korvex
