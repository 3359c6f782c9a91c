// The memory screens driven by keys through the toolkit's dispatch on the emulated board, with
// a prepared result (label -1) or a stored one: the first entry, naming a folder, deleting
// folders, saving records under their names, labels and index characters, and the write-back
// that makes a record "stored"; the soft keys each memory screen shows whatever screen came
// before it.
#include <cstring>
#include <string>
#include "drivers/sd/dev_sd.h"
#include "fs/vfs.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_state.h"
#include "storage/records/rec_image.h"
#include "storage/records/rec_labels.h"
#include "storage/records/test_record.h"
#include "storage/screens/mem_screens.h"
#include "storage/setup/setup.h"
#include "mem_screens_util.h"
#include "setup_screens_util.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

using mem_screens_test = gui_fixture;

const char *selected() {
    auto *n = (const mem_node *)mem_tree_view.current;
    return n ? n->name : "(none)";
}

// First entry into an empty memory: the default folders, "Site" selected.
void enter_tree() {
    ASSERT_EQ(gui_switch_screen(&ms_ctx, 90), 0);
    ms_tick();
    ASSERT_EQ(gui_state.screen, 90);
}

}  // namespace

TEST_F(mem_screens_test, the_first_entry_makes_site_room_and_object_and_naming_a_folder_writes_nothing_back) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ms_start());
        ASSERT_NO_FATAL_FAILURE(enter_tree());
        EXPECT_TRUE(ms_exists("/mem1/Site/Room/Object"));
        EXPECT_STREQ(selected(), "Site");
        EXPECT_TRUE(ms_card_exists("/mem/Site/Room/Object")) << "written back as screen 90 reopened";
        uint32_t writes = ms_card_writes();
        // Naming a folder: screens 90 and 91 go back and forth without writing the image.
        ms_key(KB_SOFT2);  // a new folder inside "Site"
        ASSERT_EQ(gui_state.screen, 91);
        EXPECT_STREQ(name_text, "Room") << "the level's default name is proposed";
        EXPECT_STREQ(mem_parent_line1, "Site");
        ms_key(KB_SOFT1);  // "Roo"
        ms_key(KB_SOFT3);  // accept
        ASSERT_EQ(gui_state.screen, 90);
        EXPECT_TRUE(ms_exists("/mem1/Site/Roo"));
        ms_tick();
        EXPECT_EQ(rec_image_dirty, 1) << "the new folder waits for the next screen change";
        EXPECT_EQ(ms_card_writes(), writes) << "no write-back between screens 90 and 91";
    });
}

TEST_F(mem_screens_test, the_name_keyboard_erases_switches_case_stops_at_twenty_characters_and_refuses_an_existing_name) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ms_start());
        ASSERT_NO_FATAL_FAILURE(enter_tree());
        ms_key(KB_SOFT1);  // a new folder beside "Site"
        ASSERT_EQ(gui_state.screen, 91);
        EXPECT_STREQ(name_text, "Site");
        for (int i = 0; i < 5; i++)
            ms_key(KB_SOFT1);  // erase: the fifth finds the text empty
        EXPECT_STREQ(name_text, "");
        ms_key(KB_DOWN);  // row 1: "abcdefghij"
        ms_key(KB_OK);
        ms_key(KB_SOFT2);  // upper case
        ms_key(KB_RIGHT);
        ms_key(KB_OK);
        ms_key(KB_SOFT2);  // back to lower case
        ms_key(KB_RIGHT);
        ms_key(KB_OK);
        EXPECT_STREQ(name_text, "aBc");
        // The two blank cells of the last row enter nothing.
        ms_key(KB_UP);     // row 0 wraps up to row 3
        ms_key(KB_UP);
        ms_key(KB_UP);     // row 3... (from 1: 0, 3, 2)
        ms_key(KB_DOWN);   // row 3
        for (int i = 0; i < 6; i++)
            ms_key(KB_RIGHT);  // column 8
        ms_key(KB_OK);
        ms_key(KB_RIGHT);      // column 9
        ms_key(KB_OK);
        EXPECT_STREQ(name_text, "aBc");
        ms_key(KB_LEFT);
        ms_key(KB_LEFT);       // column 7: '_'
        for (int i = 0; i < 20; i++)
            ms_key(KB_OK);
        EXPECT_EQ(std::string(name_text), "aBc" + std::string(17, '_')) << "no 21st character";
        // An existing name: 204, then the name entry again with the same text.
        for (int i = 0; i < 20; i++)
            ms_key(KB_SOFT1);
        strcpy(name_text, "Site");
        name_keyboard.length = 4;
        ms_key(KB_SOFT3);  // accept
        EXPECT_EQ(gui_state.screen, 90);
        EXPECT_EQ(ms_state.info_msg, 0) << "204 was shown for a second, then closed";
        EXPECT_TRUE(ms_shown(204));
        ms_tick();
        EXPECT_EQ(gui_state.screen, 91) << "back to the name entry";
        EXPECT_STREQ(name_text, "Site");
        strcpy(name_text, "Site2");
        name_keyboard.length = 5;
        ms_key(KB_SOFT3);
        EXPECT_TRUE(ms_exists("/mem1/Site2"));
        EXPECT_STREQ(selected(), "Site");
        EXPECT_STREQ(((const mem_node *)mem_tree_view.current)->next->name, "Site2");
    });
}

TEST_F(mem_screens_test, a_deletion_asks_first_and_then_selects_the_neighbour_the_case_calls_for) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ms_start());
        for (const char *d : {"/mem1/A", "/mem1/B", "/mem1/A/R1", "/mem1/C", "/mem1/C/Only"})
            ASSERT_EQ(mkdir(d, 0), 0) << d;
        ASSERT_NO_FATAL_FAILURE(enter_tree());
        ASSERT_STREQ(selected(), "A");
        ms_key(KB_SOFT3);  // delete "A"?
        EXPECT_EQ(ms_state.info_msg, 205);
        ms_key(KB_SOFT4);  // no
        EXPECT_EQ(ms_ctx.modal_mode, GUI_MODAL_NONE);
        ms_tick();
        EXPECT_TRUE(ms_exists("/mem1/A/R1")) << "cancelled";
        uint32_t writes = ms_card_writes();
        // Confirmed: the first of several siblings gives way to the next one.
        ms_key(KB_SOFT3);
        ms_key(KB_OK);
        ms_tick();
        EXPECT_FALSE(ms_exists("/mem1/A"));
        EXPECT_STREQ(selected(), "B");
        EXPECT_GT(ms_card_writes(), writes) << "written back to the card at once";
        EXPECT_TRUE(ms_card_exists("/mem/B")) << "the card's own mount is back, on the new bank";
        EXPECT_FALSE(ms_card_exists("/mem/A"));
        // The only folder of a room: its room is selected.
        ms_key(KB_DOWN);  // "C"
        ms_key(KB_RIGHT); // "Only"
        ASSERT_STREQ(selected(), "Only");
        ms_key(KB_SOFT3);
        ms_key(KB_OK);
        ms_tick();
        EXPECT_STREQ(selected(), "C");
    });
}

TEST_F(mem_screens_test, a_continuity_result_is_saved_as_its_name_with_its_folders_and_stored_on_the_card) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ms_start());
        ASSERT_NO_FATAL_FAILURE(enter_tree());
        ms_result(1, MARK_PASS, MARK_NOT_JUDGED);
        ms_key(KB_RIGHT);  // Room
        ms_key(KB_RIGHT);  // Object
        ASSERT_STREQ(selected(), "Object");
        ms_key(KB_OK);     // store here
        ms_tick();         // the save flow: no labels for continuity
        ASSERT_EQ(gui_state.screen, 100);
        EXPECT_EQ(ms_record.label, 1);
        // What one write-back of the image costs the card, to compare the save with.
        uint32_t before = ms_card_writes();
        rec_image_dirty = 1;
        ASSERT_EQ(rec_ramdisk_flush(), 0);
        uint32_t one_transfer = ms_card_writes() - before;
        ASSERT_GT(one_transfer, 0u);
        before = ms_card_writes();
        ms_tick();         // the save
        EXPECT_TRUE(ms_shown(207));
        EXPECT_EQ(gui_state.screen, 3) << "back to the continuity main screen";
        EXPECT_EQ(ms_card_writes() - before, one_transfer)
            << "the save and the screen change write the image once";
        EXPECT_EQ(rec_image_dirty, 0);
        std::string rec = ms_file("/mem1/Site/Room/Object/-C001O1");
        ASSERT_EQ(rec.size(), 740u);
        EXPECT_EQ(rec.substr(616, 5), std::string("Site\0", 5));
        EXPECT_EQ(rec.substr(639, 5), std::string("Room\0", 5));
        EXPECT_EQ(rec.substr(662, 7), std::string("Object\0", 7));
        EXPECT_EQ(rec.substr(685, 8), std::string("-C001O1\0", 8));
        EXPECT_EQ(rec.substr(708, 14), std::string("*End_Of_File*\0", 14));
        EXPECT_TRUE(ms_card_exists("/mem/Site/Room/Object/-C001O1")) << "on the card before 207";
        EXPECT_EQ(((const mem_node *)mem_tree_view.current)->icon, &mem_icon_pass);
    });
}

TEST_F(mem_screens_test, an_insulation_result_takes_its_third_label_and_a_full_name_asks_before_replacing) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ms_start());
        ASSERT_NO_FATAL_FAILURE(enter_tree());
        ms_key(KB_RIGHT);
        ms_key(KB_RIGHT);
        ms_result(3, MARK_PASS_2, MARK_NOT_JUDGED);
        ms_key(KB_OK);
        ms_tick();
        ASSERT_EQ(gui_state.screen, 100);
        EXPECT_EQ(rec_label_count, 13) << "the built-in insulation labels";
        ms_key(KB_DOWN);
        ms_key(KB_DOWN);  // index 2
        ms_key(KB_OK);
        EXPECT_EQ(ms_record.label, 18);
        ms_tick();
        EXPECT_TRUE(ms_exists("/mem1/Site/Room/Object/-M018O1"));
        // Every index taken ('1' and '2' with rec_index_max '2'): 210, then OK again replaces
        // the record at the last index.
        rec_index_max = '2';
        ms_file_put("/mem1/Site/Room/Object/-M018K2", "old");
        ASSERT_EQ(gui_switch_screen(&ms_ctx, 90), 0);
        ms_tick();
        ms_result(3, MARK_PASS_2, MARK_NOT_JUDGED);
        ms_key(KB_OK);
        ms_tick();
        ms_key(KB_DOWN);
        ms_key(KB_DOWN);
        ms_key(KB_OK);
        EXPECT_EQ(rec_save_state, 1);
        ms_tick();
        EXPECT_EQ(ms_state.info_msg, 210);
        EXPECT_TRUE(ms_shown(210));
        ms_key(KB_OK);
        ms_tick();
        EXPECT_EQ(ms_file("/mem1/Site/Room/Object/-M018O2").size(), 740u) << "the last index";
        EXPECT_FALSE(ms_exists("/mem1/Site/Room/Object/-M018K2")) << "its other mark replaced";
        rec_index_max = '9';
    });
}

TEST_F(mem_screens_test, a_full_memory_refuses_the_save_with_206_and_writes_nothing) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ms_start());
        ASSERT_NO_FATAL_FAILURE(enter_tree());
        ms_key(KB_RIGHT);
        ms_key(KB_RIGHT);
        ms_fill_memory();
        ms_result(1, MARK_PASS, MARK_NOT_JUDGED);
        ms_key(KB_OK);
        ms_tick();  // the save flow: screen 100
        uint32_t writes = ms_card_writes();
        for (int i = 0; i < 3; i++) {
            ms_tick();  // refused (206 for a second), the label screen back, tried again
            EXPECT_EQ(gui_state.screen, 100) << "no \"stored\", no leaving";
        }
        EXPECT_FALSE(ms_exists("/mem1/Site/Room/Object/-C001O1"));
        EXPECT_EQ(ms_card_writes(), writes);
        EXPECT_EQ(ms_state.info_msg, 0);
    });
}

// A save that finds no room is refused with "memory full" (206) and leaves nothing behind: on
// a small full volume; on the volume the PC updater makes on the card, whose data area runs past
// the card's 8 MiB window (so that bits never handed out stay free when it is full); and where a
// record would be written only in part. The memory key's gauge shows a full memory full, the
// record saved before stays as it was, the volume passes the check, and once room is made the
// waiting result is saved.
namespace {

struct full_case {
    const char *what;
    mkfs_params volume;
    int blocks_left;
    bool gauge_full;
};
const full_case s_full_cases[] = {
    {"a 2000-block volume, full", {500, 2000, 256, REC_IMAGE_SIZE}, 0, true},
    {"the update's card volume, full", {13000, 32768, 256, 64u << 20}, 0, true},
    {"a 500-block volume, two blocks left", {100, 500, 256, REC_IMAGE_SIZE}, 2, false},
};
const full_case *s_full;

void save_into_a_full_memory() {
    ASSERT_NO_FATAL_FAILURE(ms_start_volume(s_full->volume));
    ASSERT_NO_FATAL_FAILURE(enter_tree());
    const char *kept = "/mem1/Site/Room/Object/-C001O1";
    ms_store(kept, 1, 1);
    const std::string before = ms_file(kept);
    ms_key(KB_RIGHT);
    ms_key(KB_RIGHT);
    ASSERT_NO_FATAL_FAILURE(ms_fill_memory_leaving(s_full->blocks_left));
    float fill = mgr_memory_fill(&ms_state, "/mem1");
    EXPECT_EQ(fill > 99.75f, s_full->gauge_full) << fill;
    ms_result(1, MARK_FAIL, MARK_NOT_JUDGED);
    ms_key(KB_OK);
    ms_tick();  // the save flow: screen 100
    ASSERT_EQ(gui_state.screen, 100);
    uint32_t writes = ms_card_writes();
    ms_tick();  // the save, refused
    EXPECT_FALSE(ms_shown(207));
    EXPECT_EQ(gui_state.screen, 100) << "refused: the label screen is back";
    EXPECT_EQ(ms_record.label, 1);
    EXPECT_FALSE(ms_exists("/mem1/Site/Room/Object/-C001K2")) << "no part of the record";
    EXPECT_EQ(ms_file(kept), before) << "the record saved before";
    EXPECT_EQ(ms_card_writes(), writes) << "nothing written back";
    EXPECT_EQ(ms_check_memory(), 0) << "the volume check";
    ms_free_memory();
    ms_tick();  // tried again, with room
    EXPECT_TRUE(ms_shown(207));
    EXPECT_EQ(ms_file("/mem1/Site/Room/Object/-C001K2").size(), 740u);
    EXPECT_EQ(ms_file(kept), before);
    EXPECT_EQ(ms_check_memory(), 0);
}

}  // namespace

TEST_F(mem_screens_test, a_save_without_room_shows_206_writes_nothing_and_goes_ahead_once_room_is_made) {
    for (const full_case &c : s_full_cases) {
        SCOPED_TRACE(c.what);
        s_full = &c;
        gui_run(*this, save_into_a_full_memory);
    }
}

TEST_F(mem_screens_test, a_record_list_groups_by_measurement_and_the_previous_record_key_wraps) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ms_start());
        for (const char *d : {"/mem1/S", "/mem1/S/R", "/mem1/S/R/O"})
            ASSERT_EQ(mkdir(d, 0), 0);
        ms_store("/mem1/S/R/O/-C001O1", 1, 1);
        ms_store("/mem1/S/R/O/-C002K1", 1, 2);
        ms_store("/mem1/S/R/O/-M016U1", 3, 16);
        ms_file_put("/mem1/S/R/O/-X001O1", std::string(100, 'x'));  // not a record
        ASSERT_NO_FATAL_FAILURE(enter_tree());
        ms_record.label = 0;  // recall mode
        ms_key(KB_RIGHT);
        ms_key(KB_RIGHT);
        ASSERT_STREQ(selected(), "O");
        ms_key(KB_OK);
        ASSERT_EQ(gui_state.screen, 92);
        ms_tick();
        const mem_node *g = mem_top->first_child;
        ASSERT_NE(g, nullptr);
        EXPECT_STREQ(g->name, "  CONTINUITY  ");
        EXPECT_EQ(g->icon, &mem_icon_fail) << "its second record failed";
        EXPECT_EQ(g->next->icon, &mem_icon_empty);
        EXPECT_STREQ(g->next->name, "  INSULATION  ");
        EXPECT_STREQ(g->next->next->name, "  UNKNOWN     ");
        EXPECT_STREQ(g->next->first_child->name, "-M016U1INSULAT. LN-PE") << "label 16: slot 0";
        EXPECT_EQ(mem_top->caption, std::string("/mem1/S/R/O"));
        // Open the first continuity record, then go back through the list.
        ms_key(KB_RIGHT);
        ASSERT_STREQ(selected(), "-C001O1  CONTINUITY  ") << "label 1: the function's title";
        ms_key(KB_OK);
        EXPECT_EQ(gui_state.screen, 85) << "its record view";
        EXPECT_EQ(ms_record.label, 1);
        rec_view_previous(&ms_ctx, 85);  // wraps to the last record of the last group
        EXPECT_STREQ(selected(), "-X001O1  CONTINUITY  ") << "an unknown type takes the first list";
        EXPECT_EQ(ms_record.label, 1) << "a file that is not a record leaves the current one";
        rec_view_previous(&ms_ctx, 85);
        EXPECT_STREQ(selected(), "-M016U1INSULAT. LN-PE");
        EXPECT_EQ(ms_record.label, 16);
    });
}

}  // namespace korvex

namespace korvex {

namespace {

// The names in /mem1 (without "." and "..").
std::string mem1_names() {
    DIR *d = opendir("/mem1");
    std::string s;
    vfs_dirent e;
    while (d && readdir(d, &e))
        if (strcmp(e.name, ".") && strcmp(e.name, ".."))
            s += std::string(s.empty() ? "" : ",") + e.name;
    if (d)
        closedir(d);
    return s;
}

// Screen 141 or 71: OK asks, OK again erases.
void erase_memory(int32_t screen) {
    ASSERT_EQ(gui_switch_screen(&ms_ctx, screen), 0);
    ms_key(KB_OK);
    EXPECT_TRUE(ms_shown(208)) << "the confirmation";
    ms_key(KB_OK);
    EXPECT_EQ(gui_state.screen, 62) << "back to the setup menu";
}

}  // namespace

TEST_F(mem_screens_test, a_tree_erase_leaves_only_the_sort_order_file_on_the_card) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ms_start());
        ASSERT_NO_FATAL_FAILURE(enter_tree());
        ASSERT_TRUE(ms_exists("/mem1/Site"));
        ms_state.setup_values.sort_order = 1;
        uint32_t writes = ms_card_writes();
        ASSERT_NO_FATAL_FAILURE(erase_memory(71));
        EXPECT_EQ(mem1_names(), ".testSort");
        EXPECT_EQ(ms_file("/mem1/.testSort"), std::string(1, '\1'));
        EXPECT_GT(ms_card_writes(), writes) << "written to the card at once";
        EXPECT_TRUE(ms_card_exists("/mem/.testSort"));
        EXPECT_FALSE(ms_card_exists("/mem/Site"));
        EXPECT_EQ(mem_root, nullptr) << "the tree is built again at the next visit";
    });
}

TEST_F(mem_screens_test, object_mode_after_a_tabular_erase_jumps_by_100_and_steps_to_the_next_empty_object) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ms_start());
        mem_mode_active = 1;
        ASSERT_NO_FATAL_FAILURE(erase_memory(141));
        EXPECT_EQ(ms_state.setup_values.mem_mode, 1);
        EXPECT_EQ(ms_file("/mem1/.objectState"), std::string(1002, '\0'));
        for (const char *d : {"/mem1/Site/Room/000", "/mem1/Site/Room/999"})
            EXPECT_TRUE(ms_exists(d)) << d;
        EXPECT_TRUE(ms_card_exists("/mem/Site/Room/500"));
        ASSERT_EQ(gui_switch_screen(&ms_ctx, 139), 0);
        ms_tick();
        EXPECT_STREQ(selected(), "000") << "a new object memory opens on object 000";
        ms_key(KB_SOFT1);
        EXPECT_STREQ(selected(), "000") << "no object below 000";
        for (int i = 0; i < 50; i++)
            ms_key(KB_DOWN);
        ASSERT_STREQ(selected(), "050");
        ms_key(KB_SOFT1);
        EXPECT_STREQ(selected(), "000");
        for (int i = 0; i < 9; i++)
            ms_key(KB_SOFT2);
        ASSERT_STREQ(selected(), "900");
        for (int i = 0; i < 50; i++)
            ms_key(KB_DOWN);
        ASSERT_STREQ(selected(), "950");
        ms_key(KB_SOFT2);
        EXPECT_STREQ(selected(), "999");
        ms_key(KB_LEFT);  // up to the room: the next tick puts the selection on 000
        ms_tick();
        EXPECT_STREQ(selected(), "000");
        // Store a continuity result in object 007; the next one steps on to 008.
        for (int i = 0; i < 7; i++)
            ms_key(KB_DOWN);
        ms_result(1, MARK_PASS, MARK_NOT_JUDGED);
        ms_key(KB_OK);
        ms_tick();
        ASSERT_EQ(gui_state.screen, 100);
        ms_tick();
        EXPECT_TRUE(ms_shown(207));
        EXPECT_TRUE(ms_card_exists("/mem/Site/Room/007/-C001O1"));
        std::string st = ms_file("/mem1/.objectState");
        ASSERT_EQ(st.size(), 1002u);
        EXPECT_EQ(st[7], 1) << "object 7 passed";
        EXPECT_EQ(st[1000], 7) << "the current object";
        ms_result(1, MARK_PASS, MARK_NOT_JUDGED);
        ASSERT_EQ(gui_switch_screen(&ms_ctx, 139), 0);
        EXPECT_STREQ(selected(), "008") << "007 holds a continuity record, 008 is empty";
        ms_result(3, MARK_PASS_2, MARK_NOT_JUDGED);
        ms_key(KB_UP);
        ASSERT_EQ(gui_switch_screen(&ms_ctx, 139), 0);
        EXPECT_STREQ(selected(), "007") << "no insulation record in 007 yet";
    });
}

}  // namespace korvex

namespace korvex {

TEST_F(mem_screens_test, a_new_sort_order_is_stored_and_rebuilds_the_tree_the_same_one_changes_nothing) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ms_start());
        for (const char *d : {"/mem1/b", "/mem1/a"})
            ASSERT_EQ(mkdir(d, 0), 0);
        ASSERT_EQ(gui_switch_screen(&ms_ctx, 90), 0);
        ms_tick();
        ASSERT_STREQ(((const mem_node *)mem_tree_view.current)->name, "b") << "directory order";
        ASSERT_EQ(gui_switch_screen(&ms_ctx, 142), 0);
        ms_key(KB_OK);  // the same order again
        EXPECT_FALSE(ms_exists("/mem1/.testSort"));
        EXPECT_NE(mem_root, nullptr) << "not reset";
        ASSERT_EQ(gui_switch_screen(&ms_ctx, 142), 0);
        ms_key(KB_DOWN);
        ms_key(KB_OK);
        EXPECT_EQ(ms_file("/mem1/.testSort"), std::string(1, '\1'));
        EXPECT_EQ(ms_state.setup_values.sort_order, 1);
        EXPECT_EQ(gui_state.screen, 90) << "the memory screens again";
        ms_tick();
        EXPECT_STREQ(((const mem_node *)mem_tree_view.current)->name, "a") << "name order";
    });
}

TEST_F(mem_screens_test, the_alert_page_stores_nothing_and_help_flips_between_the_picture_and_its_help) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ms_start());
        ms_result(1, MARK_PASS, MARK_NOT_JUDGED);
        ms_record.label = 5;
        ASSERT_EQ(gui_switch_screen(&ms_ctx, 72), 0);
        EXPECT_EQ(ms_state.error_msg, 4) << "the low battery";
        EXPECT_EQ(ms_record.label, -1);
        std::string shown = msg_folder_path;
        ASSERT_GE(shown.size(), 4u);
        EXPECT_EQ(shown.substr(shown.size() - 4), ".bmp");
        ms_key(KB_HELP);
        EXPECT_EQ(std::string(msg_folder_path), shown.substr(0, shown.size() - 1) + "h");
        ms_key(KB_HELP);
        EXPECT_EQ(std::string(msg_folder_path), shown);
        ms_key(KB_OK);
        EXPECT_EQ(gui_state.screen, 3) << "the main screen of the switch position";
    });
}

}  // namespace korvex

// ---------------------------------------------------------------- whatever screen came before
// The memory screens show their own soft keys (captions, pictures and frames) and busy icon
// whatever screen opened them. Their widgets are records of their own that outlive a visit: a
// screen change that draws into the screen it leaves (the memory key of the manager, drawn as
// soft key 4) would show on every later visit. Each road below starts after a visit to the
// memory left through its own exit, as a user leaves it, and ends on a memory screen whose soft
// keys and busy icon must be those it showed when opened alone, first thing after the start.
namespace korvex {

namespace {

using mem_screens_road_test = setup_screens_fixture;

constexpr int32_t SCREEN_MAIN = 3, SCREEN_RESULT = 10, SCREEN_VIEW = 85;  // continuity's
constexpr int16_t MSG_ALARM_LPE = 60;

// What a memory screen shows of its own once built (two ticks: the build and the idle
// repaint): each soft key's caption and picture (the key's frame), and the busy icon.
struct own_widgets {
    std::string captions[4];
    const gui_image *pictures[4];
    const gui_image *busy;
};

own_widgets shown() {
    ms_tick();
    ms_tick();
    own_widgets w{};
    int count;
    gui_widget *const *list = gui_list_of(&gui_state, &count);
    for (int i = 0; list && i < count; i++) {
        if (list[i]->type != gui_widget_type::softkey || list[i]->id < 1 || list[i]->id > 4)
            continue;
        const gui_softkey *k = gui_widget_as<gui_softkey>(list[i]);
        w.captions[list[i]->id - 1] = k->caption ? k->caption : "";
        w.pictures[list[i]->id - 1] = k->holder ? *k->holder : nullptr;
    }
    w.busy = mem_busy_holder;
    return w;
}

own_widgets s_alone[141];  // by screen number: each memory screen opened alone

void expect_alone(const char *what) {
    int32_t screen = gui_state.screen;
    own_widgets now = shown();
    const own_widgets &alone = s_alone[screen];
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(now.captions[k], alone.captions[k])
            << what << ": soft key " << k + 1 << " of screen " << screen;
        EXPECT_EQ(now.pictures[k], alone.pictures[k])
            << what << ": the picture of soft key " << k + 1 << " of screen " << screen;
    }
    EXPECT_EQ(now.busy, alone.busy) << what << ": the busy icon of screen " << screen;
}

// The continuity main screen and its MEM; the record a result to store (label -1) or none.
void main_mem(int16_t label) {
    ms_result(1, MARK_PASS, MARK_NOT_JUDGED);
    ms_record.label = label;
    ms_state.error_msg = 0;
    ASSERT_EQ(gui_switch_screen(&ms_ctx, SCREEN_MAIN), 0);
    ms_key(KB_SOFT4);
    ms_tick();
}

// A visit before: MEM on the main screen, the tree's (or object list's) own exit back.
void visit_and_exit() {
    ASSERT_NO_FATAL_FAILURE(main_mem(0));
    ASSERT_TRUE(gui_state.screen == 90 || gui_state.screen == 139) << gui_state.screen;
    ms_key(KB_SOFT4);
    ASSERT_EQ(gui_state.screen, SCREEN_MAIN) << "the tree's exit";
}

// From the tree on the way to the default object folder (or on it), right until its record
// list opens: the second right on an object folder opens it.
void tree_to_list() {
    for (int i = 0; i < 4 && gui_state.screen == 90; i++)
        ms_key(KB_RIGHT);
    ASSERT_EQ(gui_state.screen, 92);
}

// From a record list (92, 140) the first record opened in its view.
void list_to_view() {
    ms_tick();
    ms_key(KB_RIGHT);
    ms_key(KB_OK);
    ASSERT_EQ(gui_state.screen, SCREEN_VIEW);
    ASSERT_GT(ms_record.label, 0);
}

// The R8C's alarm over the memory screen, as the manager's tick opens the error page.
void alarm_page() {
    ms_state.error_msg = MSG_ALARM_LPE;
    ASSERT_EQ(gui_open_popup(&ms_ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY), 0);
    ASSERT_EQ(gui_state.screen, GUI_SCREEN_ERROR);
}

struct road {
    const char *what;
    void (*go)();
    int32_t screen;
};

const road s_tree_roads[] = {
    {"the main screen's MEM", [] { main_mem(0); }, 90},
    {"the main screen's MEM with a result", [] { main_mem(-1); }, 90},
    {"a result page's MEM",
     [] {
         ms_result(1, MARK_PASS, MARK_NOT_JUDGED);
         ASSERT_EQ(gui_switch_screen(&ms_ctx, SCREEN_RESULT), 0);
         ms_state.msr_done = 1;  // its result taken
         ms_key(KB_SOFT4);
     },
     90},
    {"a record view's exit",
     [] {
         ASSERT_NO_FATAL_FAILURE(main_mem(0));
         ASSERT_NO_FATAL_FAILURE(tree_to_list());
         ASSERT_NO_FATAL_FAILURE(list_to_view());
         ms_key(KB_SOFT4);
     },
     92},
    {"the error page's return",
     [] {
         ASSERT_NO_FATAL_FAILURE(main_mem(0));
         ASSERT_NO_FATAL_FAILURE(alarm_page());
         ms_key(KB_OK);
     },
     90},
    {"the error page's MEM",
     [] {
         ASSERT_NO_FATAL_FAILURE(main_mem(-1));
         ASSERT_NO_FATAL_FAILURE(alarm_page());
         ms_key(KB_SOFT4);
     },
     90},
    {"the tree's new folder",
     [] {
         main_mem(0);
         ms_key(KB_SOFT1);
     },
     91},
    {"the name entry's exit",
     [] {
         main_mem(0);
         ms_key(KB_SOFT1);
         ms_key(KB_SOFT4);
     },
     90},
    {"the name entry's accept",
     [] {
         main_mem(0);
         ms_key(KB_SOFT1);
         ms_key(KB_SOFT1);  // the proposed name less its last letter: a new name
         ms_key(KB_SOFT3);
     },
     90},
};

const road s_object_roads[] = {
    {"the main screen's MEM", [] { main_mem(0); }, 139},
    {"a record view's exit",
     [] {
         ASSERT_NO_FATAL_FAILURE(main_mem(0));
         ms_key(KB_OK);  // object 000 opened
         ASSERT_NO_FATAL_FAILURE(list_to_view());
         ms_key(KB_SOFT4);
     },
     140},
    {"the error page's return",
     [] {
         ASSERT_NO_FATAL_FAILURE(main_mem(0));
         ASSERT_NO_FATAL_FAILURE(alarm_page());
         ms_key(KB_OK);
     },
     139},
    // last: a result to store steps the list on from object 000, which holds a continuity
    // record, to the empty 001
    {"a result page's MEM",
     [] {
         ms_result(1, MARK_PASS, MARK_NOT_JUDGED);
         ASSERT_EQ(gui_switch_screen(&ms_ctx, SCREEN_RESULT), 0);
         ms_state.msr_done = 1;
         ms_key(KB_SOFT4);
     },
     139},
};

void take_roads(const road *roads, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const road &r = roads[i];
        ASSERT_NO_FATAL_FAILURE(visit_and_exit()) << r.what;
        ASSERT_NO_FATAL_FAILURE(r.go()) << r.what;
        ASSERT_EQ(gui_state.screen, r.screen) << r.what;
        expect_alone(r.what);
    }
}

// The tree mode's screens opened alone, then their roads; then the same in object mode.
void tree_and_object_roads() {
    ASSERT_NO_FATAL_FAILURE(ss_start());
    ASSERT_EQ(gui_switch_screen(&ms_ctx, 90), 0);
    s_alone[90] = shown();
    ms_store("/mem1/Site/Room/Object/-C001O1", 1, 1);  // in the folders the first entry made
    ms_key(KB_SOFT1);
    ASSERT_EQ(gui_state.screen, 91);
    s_alone[91] = shown();
    ms_key(KB_SOFT4);
    ASSERT_NO_FATAL_FAILURE(tree_to_list());
    s_alone[92] = shown();
    ASSERT_NO_FATAL_FAILURE(take_roads(s_tree_roads, sizeof s_tree_roads / sizeof s_tree_roads[0]));

    mem_mode_active = 1;
    ASSERT_EQ(gui_switch_screen(&ms_ctx, 141), 0);  // the erase in object mode: OK, OK
    ms_key(KB_OK);
    ms_key(KB_OK);
    ASSERT_EQ(ms_state.setup_values.mem_mode, 1);
    ms_store("/mem1/Site/Room/000/-C001O1", 1, 1);
    ms_record.label = 0;
    ASSERT_EQ(gui_switch_screen(&ms_ctx, 139), 0);
    s_alone[139] = shown();
    ms_key(KB_OK);
    ASSERT_EQ(gui_state.screen, 140);
    s_alone[140] = shown();
    ASSERT_NO_FATAL_FAILURE(
        take_roads(s_object_roads, sizeof s_object_roads / sizeof s_object_roads[0]));
}

}  // namespace

TEST_F(mem_screens_road_test, a_memory_screen_shows_its_own_soft_keys_whatever_screen_opened_it) {
    gui_run(*this, tree_and_object_roads);
}

}  // namespace korvex
