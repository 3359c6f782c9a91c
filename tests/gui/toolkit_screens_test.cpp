// The program's screen table as it stands: screen 0 with the status areas, a screen not built
// yet as its placeholder, the help pop-up on HELP and the error page as an overlay.
#include "drivers/lcd/dev_lcd.h"
#include "gui/sbar_areas.h"
#include "mgr/mgr_state.h"
#include "storage/records/test_record.h"
#include "toolkit_test_util.h"
#include "ulib/syscalls.h"

namespace korvex {

using toolkit_screens_test = gui_fixture;

static bool bars_shown() {
    gui_screen();
    uint32_t top = gui_screen_pixel(5, 10), bottom = gui_screen_pixel(5, 225);
    return top != 0xFFFFFF && top == bottom && gui_screen_pixel(5, 100) == 0xFFFFFF;
}

TEST_F(toolkit_screens_test, every_screen_not_built_yet_says_so_under_the_status_areas_and_help_opens_over_it) {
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

        ASSERT_EQ(gui_switch_screen(&ctx, 125), 0);
        EXPECT_TRUE(gui_probe_text(tk_shot(), "Arial", "screen 125 not available", 60, 110)) << gui_probe_why();
        EXPECT_TRUE(bars_shown());
        EXPECT_EQ(ctx.return_screen, 125) << "its own return screen";
        gui_set_status_item(SBAR_AREA_BOTTOM, SBAR_TITLE, nullptr, "   ZLOOP Zs   ", 1);
        EXPECT_TRUE(gui_probe_text(tk_shot(), "Terminal", "   ZLOOP Zs   ", 1, 224, 0xFFFFFF)) << gui_probe_why();

        gui_dispatch(&ctx, KB_HELP, GUI_EV_RELEASE, 3);
        EXPECT_EQ(gui_state.screen * 10 + ctx.modal_mode, 13) << "the help pop-up, keys only";
        EXPECT_EQ(ctx.return_screen, 125);
        gui_dispatch(&ctx, KB_DOWN, GUI_EV_RELEASE, 3);
        EXPECT_EQ(gui_state.screen, 1) << "an arrow does not close it";
        gui_dispatch(&ctx, KB_OK, GUI_EV_RELEASE, 3);
        EXPECT_EQ(gui_state.screen * 10 + ctx.modal_mode, 1250);
        EXPECT_TRUE(gui_probe_text(tk_shot(), "Arial", "screen 125 not available", 60, 110)) << gui_probe_why();

        ASSERT_EQ(gui_open_popup(&ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY), 0);
        EXPECT_EQ(gui_state.screen * 10 + ctx.modal_mode, 22) << "the error page over it";
        gui_dispatch(&ctx, KB_LEFT, GUI_EV_RELEASE, 3);
        EXPECT_EQ(gui_state.screen * 10 + ctx.modal_mode, 1250) << "an arrow returns";
    });
}

}  // namespace korvex
