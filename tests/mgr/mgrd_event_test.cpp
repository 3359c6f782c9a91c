// The event callback's own keys and deadlines, on the board's LCD: a luminosity or contrast
// key steps once at the first tick after its press and wraps at its ends, the backlight dims
// at its deadline, and in the dark a key only lights it again.
#include <gtest/gtest.h>
#include <cstring>
#include "drivers/kb/dev_kb.h"
#include "drivers/lcd/dev_lcd.h"
#include "fs/vfs.h"
#include "gui/gui_screen.h"
#include "gui_test_util.h"
#include "mgr/mgr_blocks.h"
#include "mgr/mgr_callbacks.h"
#include "mgr/mgr_start.h"
#include "mgrd_test_util.h"
#include "storage/setup/setup.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using mgrd_event = gui_fixture;

gui_ctx g_ctx;
mgr_state g_st;

// mgrd's descriptors (keys 0, LCD 1) and its records, the toolkit's table on its empty screen.
void open_mgrd() {
    ASSERT_NO_FATAL_FAILURE(mgrd_open_display());
    mgrd_open_state(&g_ctx, &g_st);
    g_ctx.board_fd = open("/dev/board", OPEN_WRITE);
    g_st.setup_values.luminosity = 70;
    g_st.setup_values.contrast = 72;
    g_st.setup_values.backlight_delay = 120;
    mgrd_start_screens(&g_ctx);
    key_skip = 0;
}

int lcd_get(uint32_t request) {
    int v = -1;
    EXPECT_EQ(ioctl(1, request, &v), 0);
    return v;
}

uint32_t now() { return (uint32_t)time(nullptr); }

TEST_F(mgrd_event, luminosity_and_contrast_keys_step_once_a_press_and_wrap) {
    gui_run(*this, [] {
        open_mgrd();
        struct {
            uint8_t key;
            uint32_t get, set;
            int from, to;
        } cases[] = {{KB_LUM_UP, LCD_GET_LUMINOSITY, LCD_SET_LUMINOSITY, 95, 1},
                     {KB_LUM_DOWN, LCD_GET_LUMINOSITY, LCD_SET_LUMINOSITY, 5, 99},
                     {KB_CONTRAST_UP, LCD_GET_CONTRAST, LCD_SET_CONTRAST, 80, 60},
                     {KB_CONTRAST_DOWN, LCD_GET_CONTRAST, LCD_SET_CONTRAST, 60, 80}};
        for (auto &c : cases) {
            ASSERT_EQ(ioctl(1, c.set, c.from), 0);
            EXPECT_EQ(mgr_event(&g_ctx, c.key, GUI_EV_PRESS, 0), 0);
            EXPECT_EQ(lcd_get(c.get), c.from) << "not at the press itself";
            // held: the press ticks 1 to 49, then the repeats
            for (uint32_t count = 1; count < 50; count++)
                EXPECT_EQ(mgr_event(&g_ctx, c.key, GUI_EV_PRESS, count), 0);
            for (uint32_t count = 50; count < 120; count++)
                EXPECT_EQ(mgr_event(&g_ctx, c.key, GUI_EV_REPEAT, count), 0);
            EXPECT_EQ(lcd_get(c.get), c.to) << (int)c.key << ": one step for the whole hold";
            EXPECT_EQ(key_skip, 1);
            EXPECT_EQ(mgr_event(&g_ctx, c.key, GUI_EV_RELEASE, 120), 0);
            EXPECT_EQ(key_skip, 0) << "its release clears the skip";
        }
        EXPECT_EQ(g_st.setup_values.luminosity, 99) << "the luminosity goes into the setup";
        EXPECT_EQ(g_st.setup_values.contrast, 72) << "the contrast does not";
    });
}

TEST_F(mgrd_event, the_backlight_dims_at_its_deadline_and_a_key_in_the_dark_only_lights_it) {
    gui_run(*this, [] {
        open_mgrd();
        ASSERT_EQ(ioctl(1, LCD_SET_LUMINOSITY, 70), 0);
        g_st.backlight_deadline = now() + 2;
        EXPECT_EQ(mgr_event(&g_ctx, 0, GUI_EV_TICK, 5), 0);
        EXPECT_EQ(lcd_get(LCD_GET_LUMINOSITY), 70) << "before its deadline";
        usleep(3000000);
        EXPECT_EQ(mgr_event(&g_ctx, 0, GUI_EV_TICK, 6), 0);
        EXPECT_EQ(lcd_get(LCD_GET_LUMINOSITY), LUM_DARK);
        EXPECT_EQ(backlight_on, 0);
        EXPECT_EQ(g_st.backlight_deadline, 0u);

        // TEST in the dark: no screen sees it, its release lights the backlight
        uint32_t opens = gui_open_count;
        EXPECT_EQ(mgr_event(&g_ctx, KB_TEST, GUI_EV_PRESS, 0), 0);
        EXPECT_EQ(lcd_get(LCD_GET_LUMINOSITY), LUM_DARK);
        EXPECT_EQ(mgr_event(&g_ctx, KB_TEST, GUI_EV_RELEASE, 3), 0);
        EXPECT_EQ(lcd_get(LCD_GET_LUMINOSITY), 70);
        EXPECT_EQ(lcd_get(LCD_GET_CONTRAST), 72);
        EXPECT_EQ(backlight_on, 1);
        EXPECT_EQ(g_st.backlight_deadline, now() + 120);
        EXPECT_EQ(gui_open_count, opens);

        // the backlight key toggles it on its release
        EXPECT_EQ(mgr_event(&g_ctx, KB_LIGHT, GUI_EV_RELEASE, 3), 0);
        EXPECT_EQ(lcd_get(LCD_GET_LUMINOSITY), LUM_DARK);
        EXPECT_EQ(mgr_event(&g_ctx, KB_LIGHT, GUI_EV_RELEASE, 3), 0);
        EXPECT_EQ(lcd_get(LCD_GET_LUMINOSITY), 70);
    });
}

// The tick on a readable shared memory (keys-only mode: the periodic part stays out).
void tick_on_mem() {
    g_ctx.modal_mode = GUI_MODAL_KEYS;
    g_ctx.cur_flags = GUI_EV_FD;
    g_ctx.working = 1ull << g_st.mem_fd;
    mgr_tick(&g_ctx);
}

TEST_F(mgrd_event, a_pc_session_stops_the_keys_and_shows_the_pc_link_screen) {
    gui_run(*this, [] {
        struct {
            uint8_t mem_mode, inhibit_before, inhibit_after;
        } cases[] = {{1, 0, 1}, {0, 1, 0}, {7, 1, 1}};
        for (auto &c : cases) {
            open_mgrd();
            g_ctx.key_table = mgr_key_table;
            g_st.mem_fd = open("/dev/mem", OPEN_READ | OPEN_WRITE | OPEN_NONBLOCK);
            mgr_register_blocks(g_st.mem_fd);
            mem_mode_active = c.mem_mode;
            int pc = open("/dev/mem", OPEN_READ | OPEN_WRITE);  // the PC link's side
            pclink_flags none{0, c.inhibit_before};
            ASSERT_EQ(mgr_block_write(pc, MGR_ADDR_PCLINK_FLAGS, &none, 2), 2);
            tick_on_mem();
            EXPECT_EQ(gui_state.screen, GUI_SCREEN_EMPTY) << "no session yet";

            pclink_flags session{1, c.inhibit_before};
            ASSERT_EQ(mgr_block_write(pc, MGR_ADDR_PCLINK_FLAGS, &session, 2), 2);
            tick_on_mem();
            pclink_flags seen{};
            lseek(pc, MGR_ADDR_PCLINK_FLAGS, 0);
            ASSERT_EQ(read(pc, &seen, 2), 2);
            EXPECT_EQ(seen.session_active, 1);
            EXPECT_EQ(seen.write_inhibit, c.inhibit_after) << "memory mode " << (int)c.mem_mode;
            EXPECT_EQ(gui_state.screen, 116);
            EXPECT_EQ(g_ctx.key_table, nullptr) << "no key means anything any more";
            char sw;
            EXPECT_EQ(ioctl(0, KB_GET_SWITCH, &sw), -1) << "the key device is closed";
            close(pc);
            close(g_st.mem_fd);
        }
    });
}

}  // namespace
}  // namespace korvex
