// The program's screen table as it stands: screen 0 with the status areas, and over a screen
// the help pop-up on HELP and the error page as an overlay, both from the program's table.
#include <cstring>
#include "drivers/lcd/dev_lcd.h"
#include "gui/sbar_areas.h"
#include "mgr/mgr_state.h"
#include "storage/records/test_record.h"
#include "toolkit_test_util.h"
#include "ulib/syscalls.h"

namespace korvex {

using toolkit_screens_test = gui_fixture;

// A screen of the test's own in row 108 of a copy of the program's table: a line of text under
// the status areas; opened, it leaves the modal mode (its own return screen); HELP opens the
// program's help pop-up.
static char note_text[] = "a screen of the test";
static gui_label note_label = {{200, gui_widget_type::label, 60, 110}, note_text, sizeof note_text,
                               "Arial_6x12", nullptr, 0};
static gui_widget *const note_list[] = {&sbar_area_top.head, &sbar_area_bottom.head,
                                        &note_label.head};
static int note_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    if (code == GUI_OPEN && ctx->modal_mode == GUI_MODAL_NONE)
        gui_set_modal(ctx, GUI_MODAL_NONE);
    return code == GUI_KEY_HELP ? gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS) : 0;
}
static struct gui_screen table_with_note[GUI_SCREEN_COUNT];

static bool bars_shown() {
    gui_screen();
    uint32_t top = gui_screen_pixel(5, 10), bottom = gui_screen_pixel(5, 225);
    return top != 0xFFFFFF && top == bottom && gui_screen_pixel(5, 100) == 0xFFFFFF;
}

TEST_F(toolkit_screens_test, screen_0_shows_the_status_areas_and_help_and_error_pages_open_over_a_screen) {
    gui_run(*this, [] {
        tk_open_display();
        static gui_ctx ctx;
        static mgr_state state;    // the help and error pages work on the manager's state
        static test_record record;
        state.cur_record = &record;
        state.mem_fd = state.r8c_rd_fd = state.r8c_wr_fd = state.log_fd = -1;
        ctx.state = &state;
        ctx.board_fd = -1;
        ASSERT_EQ(gui_screens, gui_screen_table) << "the program's table is in use from the start";
        ASSERT_EQ(gui_start(&ctx), 0);
        ioctl(1, (int)LCD_REFRESH);
        EXPECT_TRUE(bars_shown()) << "screen 0: the status areas only";
        int x, y;
        EXPECT_FALSE(gui_probe_find(tk_shot(), "Arial", "screen", 0, &x, &y));

        memcpy(table_with_note, gui_screen_table, sizeof table_with_note);
        table_with_note[108] = {3, note_list, note_screen};
        ASSERT_EQ(gui_install_screens(table_with_note), 0);
        ASSERT_EQ(gui_switch_screen(&ctx, 108), 0);
        EXPECT_TRUE(gui_probe_text(tk_shot(), "Arial", note_text, 60, 110)) << gui_probe_why();
        EXPECT_TRUE(bars_shown());
        EXPECT_EQ(ctx.return_screen, 108) << "its own return screen";
        gui_set_status_item(SBAR_AREA_BOTTOM, SBAR_TITLE, nullptr, "   ZLOOP Zs   ", 1);
        EXPECT_TRUE(gui_probe_text(tk_shot(), "Terminal", "   ZLOOP Zs   ", 1, 224, 0xFFFFFF)) << gui_probe_why();

        gui_dispatch(&ctx, KB_HELP, GUI_EV_RELEASE, 3);
        EXPECT_EQ(gui_state.screen * 10 + ctx.modal_mode, 13) << "the help pop-up, keys only";
        EXPECT_EQ(ctx.return_screen, 108);
        gui_dispatch(&ctx, KB_DOWN, GUI_EV_RELEASE, 3);
        EXPECT_EQ(gui_state.screen, 1) << "an arrow does not close it";
        gui_dispatch(&ctx, KB_OK, GUI_EV_RELEASE, 3);
        EXPECT_EQ(gui_state.screen * 10 + ctx.modal_mode, 1080);
        EXPECT_TRUE(gui_probe_text(tk_shot(), "Arial", note_text, 60, 110)) << gui_probe_why();

        ASSERT_EQ(gui_open_popup(&ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY), 0);
        EXPECT_EQ(gui_state.screen * 10 + ctx.modal_mode, 22) << "the error page over it";
        gui_dispatch(&ctx, KB_LEFT, GUI_EV_RELEASE, 3);
        EXPECT_EQ(gui_state.screen * 10 + ctx.modal_mode, 1080) << "an arrow returns";
        gui_install_screens(gui_screen_table);
    });
}

}  // namespace korvex
