// The screen helpers: the memory key's caption and fill, the memory-full output, the main
// screen of each rotary position, the touch-voltage limit, the debug log's guard and the
// record view of a record whose type has none.
#include <cstring>
#include "fs/vfs.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_start.h"
#include "mgr/msg_pages.h"
#include "pages_test_util.h"
#include "storage/setup/setup.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using pages_helpers_test = pages_fixture;

TEST_F(pages_helpers_test, the_memory_caption_rounds_down_and_shows_100_from_99_75) {
    struct { float percent; const char *caption; } cases[] = {
        {0.0f, " 0 %"}, {9.9f, " 9 %"}, {10.0f, "10 %"}, {55.5f, "55 %"}, {99.74f, "99 %"},
        {99.75f, "100%"}, {100.0f, "100%"}};
    for (auto &c : cases) {
        char text[8];
        mgr_memory_caption(c.percent, text, sizeof text);
        EXPECT_STREQ(text, c.caption) << c.percent;
    }
}

TEST_F(pages_helpers_test, the_fill_takes_the_larger_use_in_a_tree_and_counts_zero_totals_full) {
    // Where the blocks tell no more free than can be given, available equals free. The nodes
    // are taken as counted.
    struct {
        uint8_t copy, setup;
        uint32_t blocks, free_blocks, available_blocks, nodes, free_nodes;
        float percent;
    } cases[] = {
        {0, 0, 1000, 900, 900, 100, 20, 80.005f},        // few blocks, many nodes: the nodes
        {0, 0, 1000, 100, 100, 100, 90, 90.0005f},       // the blocks
        {1, 0, 1000, 100, 100, 100, 0, 90.0005f},        // numbered: the blocks only
        {1, 1, 2134, 100, 100, 100, 0, 90.0005f},        // numbered setup: 1134 blocks kept aside
        {2, 0, 1000, 100, 100, 100, 0, 0.0f},            // an unknown organisation
        {0, 0, 0, 0, 0, 100, 100, 100.0f},               // zero blocks: full
        {1, 1, 1000, 0, 0, 100, 100, 100.0f},            // fewer blocks than kept aside: full
        {0, 0, 1000, 1000, 1000, 0, 0, 100.0f},          // zero nodes: full
        {0, 0, 1000, 1200, 1200, 100, 150, 0.005f},      // free beyond the totals: half a unit
        // A ufs volume made with more blocks than its device holds: 2008 bits in the map, 2000
        // blocks, the 8 others always free; then 937 of 32776 blocks past the device's end.
        {0, 0, 2008, 8, 0, 96, 80, 100.0f},              // full, 8 bits free
        {0, 0, 2008, 18, 10, 96, 80, 99.50025f},         // 10 blocks left
        {0, 0, 32776, 945, 0, 12992, 2000, 100.0f},      // the update's card volume, full
        {0, 0, 32776, 32775, 31830, 12992, 12999, 0.00316f},  // and empty but its root
        {1, 1, 34000, 945, 0, 12992, 2000, 100.0f},      // numbered, full
    };
    for (auto &c : cases) {
        mem_mode_active = c.copy;
        statvfs_record st{};
        st.blocks = c.blocks;
        st.free_blocks = c.free_blocks;
        st.available_blocks = c.available_blocks;
        st.nodes = c.nodes;
        st.free_nodes = c.free_nodes;
        EXPECT_NEAR(mgr_fill_percent(&st, c.setup), c.percent, 1e-3) << c.blocks << " " << c.nodes;
    }
    mem_mode_active = 0;
}

TEST_F(pages_helpers_test, the_memory_full_output_rises_only_above_99_75) {
    pages_run(*this, [] {
        struct { float percent; bool high; } cases[] = {
            {99.76f, true}, {99.75f, false}, {100.0f, true}, {0.0f, false}};
        for (auto &c : cases) {
            mgr_memory_full_output(c.percent);
            EXPECT_EQ(pages_pa27(), c.high) << c.percent;
        }
    });
}

TEST_F(pages_helpers_test, a_memory_too_small_to_use_shows_x_on_the_memory_key) {
    pages_run(*this, [] {
        mkdir("/mem1", 0);  // the RAM root: no usable volume
        ASSERT_EQ(gui_open_popup(&p_ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY), 0);
        p_state.memory_present = 1;
        mgr_show_memory_key(&p_state, MEMORY_KEY_RECALL);
        int count;
        gui_widget *key = gui_list_of(&gui_state, &count)[gui_widget_index(MEMORY_KEY)];
        EXPECT_STREQ(gui_widget_as<gui_softkey>(key)->caption, "--X--");
        EXPECT_EQ(p_state.memory_present, 0);
        EXPECT_EQ(*gui_widget_as<gui_softkey>(key)->holder, &mgr_key_recall_tree);
        EXPECT_EQ(display_source, DISPLAY_LIVE);
        mgr_record.label = 5;
        mgr_show_memory_key(&p_state, MEMORY_KEY_STORE);
        EXPECT_EQ(*gui_widget_as<gui_softkey>(key)->holder, &mgr_key_exit);
        EXPECT_STREQ(gui_widget_as<gui_softkey>(key)->caption, "");
        EXPECT_EQ(display_source, DISPLAY_STORED);
    });
}

TEST_F(pages_helpers_test, each_rotary_position_has_its_main_screen) {
    pages_run(*this, [] {
        int32_t screens[] = {73, 3, 11, 15, 21, 32, 83, 37, 51, 53, 55, 59, 62};
        for (int32_t code = 27; code <= 39; code++) {
            p_state.rotary_code = code;
            EXPECT_EQ(mgr_main_screen(&p_ctx), screens[code - 27]) << code;
        }
        p_state.rotary_code = 32;
        p_state.drop_option = 1;
        EXPECT_EQ(mgr_main_screen(&p_ctx), 32) << "the drop option without zidvToggle";
        p_state.setup_values.zidv_toggle = 1;
        EXPECT_EQ(mgr_main_screen(&p_ctx), 128);
        p_state.rotary_code = 200;
        EXPECT_EQ(mgr_main_screen(&p_ctx), 62);
        EXPECT_EQ(gui_state.extra_steps, 6);
    });
}

TEST_F(pages_helpers_test, the_touch_voltage_limit_is_50_for_unknown_codes) {
    mgr_state s{};
    struct { int16_t code; float volts; } cases[] = {{0, 25}, {1, 50}, {2, 65}, {3, 50}, {-1, 50}};
    for (auto &c : cases) {
        s.UlCode = c.code;
        EXPECT_EQ(mgr_ul_limit(&s), c.volts) << c.code;
    }
}

TEST_F(pages_helpers_test, the_debug_log_closes_past_65000_bytes) {
    pages_run(*this, [] {
        static char block[1000];
        p_state.log_fd = open("/mnt/log", OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC);
        for (int i = 0; i < 65; i++)
            write(p_state.log_fd, block, sizeof block);
        mgr_log_guard(&p_state);
        EXPECT_GE(p_state.log_fd, 0) << "65000 bytes: kept";
        write(p_state.log_fd, block, 1);
        mgr_log_guard(&p_state);
        EXPECT_EQ(p_state.log_fd, -1);
        mgr_log_guard(&p_state);
        EXPECT_EQ(p_state.log_fd, -1);
    });
}

TEST_F(pages_helpers_test, a_stored_record_without_a_view_changes_nothing) {
    pages_run(*this, [] {
        ASSERT_EQ(gui_switch_screen(&p_ctx, 21), 0);
        mgr_record.label = 3;
        mgr_record.test_type = 99;
        uint32_t openings = gui_open_count;
        mgr_goto_record_view(&p_ctx);
        EXPECT_EQ(gui_open_count, openings);
        EXPECT_EQ(gui_state.screen, 21);
    });
}

}  // namespace
}  // namespace korvex
