// Screens and the dispatch: what a handler gets for keys held and released through the loop,
// soft keys painted pressed and released, the keys-only mode, periodic widgets, the focus of
// an opening, the results memory written back on screen changes, and the refusals.
#include "gui/gui_pictures.h"
#include "storage/records/rec_image.h"
#include "fs/vfs.h"
#include "toolkit_test_util.h"
#include "ulib/syscalls.h"

namespace korvex {

using toolkit_dispatch_test = gui_fixture;

// Raw key numbers for key_press and key_set; the handler sees them as KB_TEST, KB_OK and KB_DOWN.
constexpr int KEY_TEST = 6, KEY_OK = 8, KEY_DOWN = 9;

// The handler calls with a key code (not the ticks, not the openings).
static std::vector<tk_call> key_calls() {
    // Keeps the calls in the order the handler received them.
    std::vector<tk_call> out;
    for (const tk_call &c : tk_calls)
        if (c.code != GUI_NO_KEY && c.code != GUI_OPEN)
            out.push_back(c);
    return out;
}

// The phase that both periodic bitmaps flip; the hook and the tick tests read it.
static int32_t s_phase;
// Bitmap widget 30 at (200, 100) with period 100, flipping s_phase. The tick test shows it
// flipping on tick counts that are multiples of 10.
static gui_bitmap s_blinker = {{30, gui_widget_type::bitmap, 200, 100}, &gui_scroll_up, &s_phase, 100, nullptr};
static const gui_image *const s_three_icons[] = {&gui_radio_empty, &gui_radio_selected, &gui_tree_plus};
static const gui_image_items s_three = {3, s_three_icons};
static int32_t s_selection;
// Icon list 40 at (100, 60) over three images, with its selected item in s_selection. The selected
// item is drawn inverted, which the repaint test reads at (106, 66).
static gui_icon_list s_icons = {{40, gui_widget_type::icon_list, 100, 60}, &s_three, &s_selection};
static gui_widget *const s_loop_list[] = {&s_icons.head, &s_blinker.head};

TEST_F(toolkit_dispatch_test, ok_pressed_and_released_gives_the_handler_one_109_on_the_release) {
    gui_run(*this, [] {
        // Registers screen 5 with the icon list and the blinker, then starts the dispatching loop
        // on it. tk_wait lets the loop run.
        tk_screen(5, s_loop_list, 2);
        tk_loop_options o;
        o.dispatch = true;
        o.screen = 5;
        tk_start_loop(o);
        tk_wait(100);
        key_press(KEY_OK);
        tk_wait(400);
        std::vector<tk_call> keys = key_calls();
        ASSERT_EQ(keys.size(), 1u);
        // Screen and code are checked as one number: screen 5 and code 109 for OK.
        EXPECT_EQ(keys[0].screen * 1000 + keys[0].code, 5109);
        EXPECT_EQ(keys[0].kb, KB_OK);
        EXPECT_EQ(keys[0].flags, GUI_EV_RELEASE);
        // The count is in ticks.
        EXPECT_NEAR(keys[0].count, 15, 2) << "the ticks it was held";
        // The handler's first call is the opening of screen 5.
        EXPECT_EQ(tk_calls[0], (tk_call{5, GUI_OPEN, 0, GUI_EV_INIT, 0}));
    });
}

TEST_F(toolkit_dispatch_test, test_held_gives_117_from_0_to_49_then_114_and_no_tick_while_held) {
    gui_run(*this, [] {
        static int flips_held;
        // The hook counts phase changes seen between press and repeat events. This shows the
        // blinker is still serviced while TEST is held, even though the handler hears no ticks
        // then.
        tk_hook = [](gui_ctx *, const tk_event &e) {
            static int32_t last;
            if ((e.flags == GUI_EV_PRESS || e.flags == GUI_EV_REPEAT) && s_phase != last)
                flips_held++;
            last = s_phase;
        };
        tk_screen(5, s_loop_list, 2);
        tk_loop_options o;
        o.dispatch = true;
        o.screen = 5;
        tk_start_loop(o);
        tk_wait(100);
        // The calls from here on belong to the hold.
        size_t from = tk_calls.size();
        key_set(KEY_TEST, true);
        tk_wait(1000);
        key_set(KEY_TEST, false);
        tk_wait(100);
        std::vector<tk_call> held(tk_calls.begin() + (long)from, tk_calls.end());
        size_t i = 0;
        while (i < held.size() && held[i].code == GUI_NO_KEY)
            i++;  // ticks before the press byte came
        // The press events must come one after another, with counts 0 to 49, 50 in all, and no
        // tick between them.
        for (uint32_t n = 0; n < 50; n++, i++) {
            ASSERT_LT(i, held.size());
            ASSERT_EQ(held[i], (tk_call{5, GUI_KEY_TEST_PRESSED, KB_TEST, GUI_EV_PRESS, n})) << n;
        }
        ASSERT_LT(i, held.size());
        EXPECT_EQ(held[i].code * 100 + (int)held[i].flags, GUI_KEY_TEST * 100 + (int)GUI_EV_RELEASE)
            << "nothing from the repeat point to the release, then 114";
        // A count above 90 means the key was held for about the second waited.
        EXPECT_GT(held[i].count, 90u);
        EXPECT_GE(flips_held, 8) << "periodic widgets go on while the key is held";
    });
}

TEST_F(toolkit_dispatch_test, an_arrow_held_repeats_to_the_widget_and_handler_from_half_a_second) {
    gui_run(*this, [] {
        s_selection = 0;
        tk_screen(5, s_loop_list, 2);
        tk_loop_options o;
        o.dispatch = true;
        o.screen = 5;
        tk_start_loop(o);
        tk_wait(100);
        key_set(KEY_DOWN, true);
        tk_wait(1000);
        key_set(KEY_DOWN, false);
        tk_wait(100);
        std::vector<tk_call> keys = key_calls();
        ASSERT_GT(keys.size(), 40u);
        // Flags and count are checked as one number. The first key call is a repeat with count 50,
        // so no press event came before it.
        EXPECT_EQ(keys[0].flags * 1000 + keys[0].count, GUI_EV_REPEAT * 1000 + 50) << "nothing before";
        for (size_t i = 0; i + 1 < keys.size(); i++)
            EXPECT_EQ(keys[i].code * 100 + (int)keys[i].flags, GUI_KEY_DOWN * 100 + (int)GUI_EV_REPEAT);
        EXPECT_EQ(keys.back().flags, GUI_EV_RELEASE);
        // Every key call, the release included, steps the three-item list down once and wraps.
        // Example: 52 calls leave it on item 1.
        EXPECT_EQ(s_selection, (int32_t)(keys.size() % 3)) << "the icon list took every one";
    });
}

// The soft key draws its frame through this pointer.
static const gui_image *s_softkey_holder = &gui_gauge_track;  // a frame of two lines
static char s_caption[8] = "S1";
// Soft key 1 sits at (10, 200), with its caption at (20, 203). The caption buffer's size is passed
// along with it.
static gui_softkey s_soft1 = {{1, gui_widget_type::softkey, 10, 200}, s_caption, sizeof s_caption,
                              &s_softkey_holder, 20, 203, "Terminal_6x8"};
static gui_widget *const s_soft_list[] = {&s_soft1.head};

TEST_F(toolkit_dispatch_test, a_soft_key_paints_pressed_at_once_then_released_and_delivered) {
    gui_run(*this, [] {
        tk_open_display();
        tk_screen(5, s_soft_list, 1);
        gui_ctx ctx{};
        ASSERT_EQ(gui_switch_screen(&ctx, 5), 0);
        EXPECT_EQ(tk_pixel(10, 200), 0) << "the button's frame, released";
        tk_calls.clear();
        // A press inverts the button at once and draws the caption in white.
        gui_dispatch(&ctx, KB_SOFT1, GUI_EV_PRESS, 0);
        EXPECT_NE(tk_pixel(10, 200), 0) << "pressed: inverted";
        EXPECT_TRUE(gui_probe_text(tk_shot(), "Terminal", "S1", 20, 203, 0xFFFFFF)) << gui_probe_why();
        // Further presses and repeats while the key is held are painted but not delivered.
        gui_dispatch(&ctx, KB_SOFT1, GUI_EV_PRESS, 7);
        gui_dispatch(&ctx, KB_SOFT1, GUI_EV_REPEAT, 60);
        EXPECT_TRUE(tk_calls.empty()) << "nothing for the handler while it is held";
        gui_dispatch(&ctx, KB_SOFT1, GUI_EV_RELEASE, 61);
        EXPECT_EQ(tk_pixel(10, 200), 0) << "released";
        EXPECT_TRUE(gui_probe_text(tk_shot(), "Terminal", "S1", 20, 203, 0)) << gui_probe_why();
        ASSERT_EQ(tk_calls.size(), 1u);
        // The release reaches the handler as code 101, with the release's count.
        EXPECT_EQ(tk_calls[0], (tk_call{5, 101, KB_SOFT1, GUI_EV_RELEASE, 61}));
        gui_dispatch(&ctx, KB_SOFT3, GUI_EV_RELEASE, 3);  // no widget of its own on this screen
        // Soft key 3 has no widget on this screen but still reaches the handler, as code 103.
        ASSERT_EQ(tk_calls.size(), 2u);
        EXPECT_EQ(tk_calls[1].code, 103);
    });
}

static char s_five[] = "five", s_six[] = "six";
// Labels 50 and 60, at (40, 40) and (40, 100), in Arial 6x12.
static gui_label s_label5 = {{50, gui_widget_type::label, 40, 40}, s_five, sizeof s_five, "Arial_6x12", nullptr, 0};
static gui_label s_label6 = {{60, gui_widget_type::label, 40, 100}, s_six, sizeof s_six, "Arial_6x12", nullptr, 0};
static gui_widget *const s_list5[] = {&s_label5.head};
// Screen 6's list carries soft key 1, so the test can check that keys-only mode leaves it
// unpainted.
static gui_widget *const s_list6[] = {&s_label6.head, &s_soft1.head};

TEST_F(toolkit_dispatch_test, the_keys_only_mode_passes_released_hard_keys_and_paints_nothing_on_opening) {
    gui_run(*this, [] {
        tk_open_display();
        tk_screen(5, s_list5, 1);
        tk_screen(6, s_list6, 2);
        gui_ctx ctx{};
        gui_switch_screen(&ctx, 5);
        ASSERT_TRUE(gui_probe_text(tk_shot(), "Arial", "five", 40, 40)) << gui_probe_why();
        tk_calls.clear();
        // Opens screen 6 in keys-only mode over screen 5, which becomes the return screen.
        ASSERT_EQ(gui_open_popup(&ctx, 6, GUI_MODAL_KEYS), 0);
        EXPECT_EQ(ctx.return_screen, 5);
        gui_probe_picture shot = tk_shot();
        EXPECT_TRUE(gui_probe_text(shot, "Arial", "five", 40, 40)) << "the display as it was";
        int x, y;
        EXPECT_FALSE(gui_probe_find(shot, "Arial", "six", 0, &x, &y));
        EXPECT_EQ(gui_state.focused_id, -1);
        // Of these events, only the OK and HELP releases should reach the handler. The soft-key
        // events, the tick, the descriptor event, the presses and the repeat are all dropped.
        struct {
            uint8_t kb;
            uint32_t flags, count;
        } events[] = {{KB_SOFT1, GUI_EV_PRESS, 0}, {KB_SOFT1, GUI_EV_RELEASE, 3}, {0, GUI_EV_TICK, 4},
                      {0, GUI_EV_FD, 0},          {KB_OK, GUI_EV_PRESS, 0},    {KB_UP, GUI_EV_REPEAT, 50},
                      {KB_TEST, GUI_EV_PRESS, 0}, {KB_OK, GUI_EV_RELEASE, 9},  {KB_HELP, GUI_EV_RELEASE, 2}};
        for (auto &e : events)
            gui_dispatch(&ctx, e.kb, e.flags, e.count);
        std::vector<tk_call> want = {{6, GUI_OPEN, 0, GUI_EV_INIT, 0},
                                     {6, GUI_KEY_OK, KB_OK, GUI_EV_RELEASE, 9},
                                     {6, GUI_KEY_HELP, KB_HELP, GUI_EV_RELEASE, 2}};
        EXPECT_EQ(tk_calls, want);
        EXPECT_EQ(tk_pixel(10, 200), 255) << "the soft key was not painted";
        ASSERT_EQ(gui_return(&ctx), 0);
        // After the return, screen 5 and modal mode 0 are checked together as 50.
        EXPECT_EQ(gui_state.screen * 10 + ctx.modal_mode, 50);
    });
}

static bool s_change_on_tick;
// Records the call, then opens screen 6 from inside a tick while the flag is set.
static int change_screen_handler(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count) {
    tk_handler(ctx, code, kb, flags, count);
    if (code == GUI_NO_KEY && s_change_on_tick)
        gui_open_screen(ctx, 6);
    return 0;
}

static int32_t s_area_phase;
// Status area 513 of type status_top at (0, 3), flipping s_area_phase with period 10.
static gui_status_area s_area = {{513, gui_widget_type::status_top, 0, 3}, &s_area_phase, 10, {nullptr}};
// A second bitmap, 31, also flipping s_phase, with period 10.
static gui_bitmap s_every_tick = {{31, gui_widget_type::bitmap, 200, 100}, &gui_scroll_up, &s_phase, 10, nullptr};
// The same two widgets in both orders, to show that the status area flips only when it comes last.
static gui_widget *const s_area_first[] = {&s_area.head, &s_every_tick.head};
static gui_widget *const s_area_last[] = {&s_every_tick.head, &s_area.head};

TEST_F(toolkit_dispatch_test, periodic_widgets_wait_for_their_period_and_skip_a_tick_that_changed_the_screen) {
    gui_run(*this, [] {
        tk_open_display();
        tk_screen(5, s_loop_list, 2, change_screen_handler);
        tk_screen(6, s_list5, 1);
        gui_ctx ctx{};
        gui_switch_screen(&ctx, 5);
        s_phase = 0;
        // The counts are fed in order. 9 leaves the phase at 0, 10 flips it, 11 keeps it, 20 flips
        // it back, and 0 after 20 changes nothing.
        struct {
            uint32_t count;
            int32_t phase;  // after the tick: the 100 ms bitmap flips on multiples of 10
        } ticks[] = {{9, 0}, {10, 1}, {11, 1}, {20, 0}, {0, 0}};
        for (auto &t : ticks) {
            gui_dispatch(&ctx, 0, GUI_EV_TICK, t.count);
            EXPECT_EQ(s_phase, t.phase) << t.count;
        }
        s_change_on_tick = true;
        // Count 30 would flip the blinker, but the handler moves to screen 6 during this tick.
        gui_dispatch(&ctx, 0, GUI_EV_TICK, 30);
        s_change_on_tick = false;
        EXPECT_EQ(gui_state.screen, 6);
        EXPECT_EQ(s_phase, 0) << "the old list's widget was not serviced";

        tk_screen(7, s_area_first, 2);
        tk_screen(8, s_area_last, 2);
        gui_switch_screen(&ctx, 7);
        s_area_phase = 0;
        gui_dispatch(&ctx, 0, GUI_EV_TICK, 1);
        EXPECT_EQ(s_area_phase, 0) << "a status area flips only as the list's last widget";
        gui_switch_screen(&ctx, 8);
        gui_dispatch(&ctx, 0, GUI_EV_TICK, 1);
        EXPECT_EQ(s_area_phase, 1);
    });
}

TEST_F(toolkit_dispatch_test, the_tick_callback_runs_once_a_second_and_on_every_descriptor_event) {
    gui_run(*this, [] {
        tk_open_display();
        tk_screen(5, s_list5, 1);
        gui_ctx ctx{};
        static std::vector<uint32_t> ticks;
        // The callback records the flags of the event it ran for.
        ctx.tick = [](gui_ctx *c) {
            ticks.push_back(c->cur_flags);
            return 0;
        };
        gui_switch_screen(&ctx, 5);
        tk_calls.clear();
        // Only three of these seven tick counts are expected to run the callback.
        uint32_t counts[] = {0, 1, 2, 99, 100, 101, 201};
        for (uint32_t c : counts)
            gui_dispatch(&ctx, 0, GUI_EV_TICK, c);
        gui_dispatch(&ctx, 0, GUI_EV_FD, 0);
        // The descriptor event and the OK press each run the callback too.
        gui_dispatch(&ctx, KB_OK, GUI_EV_PRESS, 1);
        EXPECT_EQ(ticks, (std::vector<uint32_t>{GUI_EV_TICK, GUI_EV_TICK, GUI_EV_TICK, GUI_EV_FD, GUI_EV_PRESS}));
        // The opening call was cleared, so these are the seven ticks plus the descriptor event.
        // The OK press alone gives the handler nothing.
        ASSERT_EQ(tk_calls.size(), 8u) << "every tick and the descriptor event reach the handler";
        EXPECT_EQ(tk_calls[7], (tk_call{5, GUI_NO_KEY, 0, GUI_EV_FD, 0}));
    });
}

// Makes icon button `id` at (x, 60) with the empty radio image.
static gui_icon_button button(int32_t id, int x) {
    return gui_icon_button{{id, gui_widget_type::icon_button, x, 60}, &gui_radio_empty, 0, 0, nullptr, nullptr};
}
static gui_icon_button s_b11 = button(11, 20), s_b12 = button(12, 60), s_b13 = button(13, 100);
// The labels cannot take focus, so the focusable buttons sit at list indices 1, 3 and 4.
static gui_widget *const s_three_focusable[] = {&s_label5.head, &s_b11.head, &s_label6.head, &s_b12.head, &s_b13.head};

TEST_F(toolkit_dispatch_test, two_extra_focus_steps_focus_the_third_focusable_widget_once) {
    gui_run(*this, [] {
        tk_open_display();
        tk_screen(7, s_three_focusable, 5);
        gui_ctx ctx{};
        // Asks for two extra steps past the first focusable widget.
        gui_set_initial_focus(2);
        gui_switch_screen(&ctx, 7);
        EXPECT_EQ(gui_state.focused_id, 13);
        // current is the focused widget's index in the list.
        EXPECT_EQ(gui_state.current, 4);
        EXPECT_EQ(gui_state.extra_steps, 0);
        EXPECT_EQ(tk_pixel(106, 66), 0) << "the focused button drawn inverted";
        EXPECT_EQ(tk_pixel(26, 66), 255) << "the first one no longer";
        // A second switch, with no steps left, focuses the first focusable widget again.
        gui_switch_screen(&ctx, 7);
        EXPECT_EQ(gui_state.focused_id, 11) << "the steps were used up";
        tk_screen(5, s_list5, 1);
        gui_switch_screen(&ctx, 5);
        // A focused id of -1 and a current of -1 give -11.
        EXPECT_EQ(gui_state.focused_id * 10 + gui_state.current, -11) << "nothing focusable";
    });
}

static int returns_one(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count) {
    tk_handler(ctx, code, kb, flags, count);
    // Returns 1 only for the DOWN key, so only the DOWN release asks for a repaint.
    return code == GUI_KEY_DOWN ? 1 : 0;
}

TEST_F(toolkit_dispatch_test, on_screens_35_and_40_the_handler_asks_for_the_widget_repaint) {
    gui_run(*this, [] {
        tk_open_display();
        gui_ctx ctx{};
        // The same list is put on three screens. Only on 35 and 40 does the handler's 1 repaint
        // the widgets.
        for (int32_t screen : {35, 40, 5}) {
            tk_screen(screen, s_loop_list, 2, returns_one);
            s_selection = 0;
            gui_switch_screen(&ctx, screen);
            ASSERT_EQ(tk_pixel(106, 66), 0) << screen << ": item 0 selected (inverted)";
            uint8_t repainted = screen == 5 ? 0 : 255;  // a key code itself repaints no icon
            gui_dispatch(&ctx, KB_DOWN, GUI_EV_RELEASE, 1);  // the handler returns 1
            EXPECT_EQ(s_selection, 1);
            EXPECT_EQ(tk_pixel(106, 66), repainted) << screen << ": the items again (353)";
            gui_dispatch(&ctx, KB_UP, GUI_EV_RELEASE, 1);  // 0: left as it is
            EXPECT_EQ(s_selection, 0);
            EXPECT_EQ(tk_pixel(106, 66), repainted) << screen;
        }
    });
}

TEST_F(toolkit_dispatch_test, a_screen_outside_the_table_is_refused_and_nothing_changes) {
    gui_run(*this, [] {
        tk_open_display();
        tk_screen(5, s_list5, 1);
        gui_ctx ctx{};
        gui_switch_screen(&ctx, 5);
        ctx.modal_mode = GUI_MODAL_OVERLAY;
        tk_calls.clear();
        // Screen numbers outside the table, on both sides.
        for (int32_t n : {-1, 143, 1000}) {
            EXPECT_EQ(gui_open_screen(&ctx, n), -1) << n;
            EXPECT_EQ(gui_switch_screen(&ctx, n), -1) << n;
            EXPECT_EQ(gui_open_popup(&ctx, n, GUI_MODAL_KEYS), -1) << n;
            EXPECT_EQ(gui_set_widget_list(n, s_list6, 2), -1) << n;
        }
        // A return screen outside the table is refused as well.
        ctx.return_screen = 143;
        EXPECT_EQ(gui_return(&ctx), -1);
        EXPECT_EQ(gui_state.screen, 5);
        EXPECT_EQ(ctx.modal_mode, GUI_MODAL_OVERLAY);
        EXPECT_TRUE(tk_calls.empty());
        EXPECT_EQ(gui_install_screens(nullptr), -1);
        EXPECT_EQ(gui_screens, tk_screens) << "the old table stays";
    });
}

// The card window the start-up script stacks ("mount /dev/sd /dev/mci /dev/hd/sd0").
static void stack_card() {
    // Makes the directory where the card is attached.
    mkdir("/dev/hd", 0);
    int sd = open("/dev/sd", (int)(OPEN_READ | OPEN_WRITE));
    int host = open("/dev/mci", (int)(OPEN_READ | OPEN_WRITE));
    ASSERT_GE(sd, 0);
    ASSERT_GE(host, 0);
    // Links the host device to the card device through an ioctl.
    ASSERT_EQ(ioctl(sd, (int)DEV_LINK, host), 0);
    // Attaches the card at /dev/hd/sd0. A failed ASSERT only returns from this function, so the
    // caller wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(fattach(sd, "/dev/hd/sd0"), 0);
}

TEST_F(toolkit_dispatch_test, moving_between_screens_90_and_91_keeps_the_results_memory_other_changes_write_it_back) {
    gui_run(*this, [] {
        tk_open_display();
        ASSERT_NO_FATAL_FAILURE(stack_card());
        gui_install_screens(gui_screen_table);
        gui_ctx ctx{};
        // Moving from no screen to 90 writes the memory back, so the flag is 0. The moves 90 to 91
        // and 91 to 90 keep it at 1, and 90 to 92 writes it back again.
        struct {
            int32_t to;
            uint8_t dirty_after;
        } moves[] = {{90, 0}, {91, 1}, {90, 1}, {92, 0}};
        for (auto &m : moves) {
            // Setting the flag to 1 before each switch shows each move's own effect.
            rec_image_dirty = 1;
            gui_switch_screen(&ctx, m.to);
            EXPECT_EQ(rec_image_dirty, m.dirty_after) << "to " << m.to;
        }
    });
}

}  // namespace korvex
