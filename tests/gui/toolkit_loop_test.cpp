// The screen loop over kb0, the board and lcd0: key bytes from the keypad model turned into
// callbacks with their flags and counts, each followed by an LCD refresh; ticks, repeats,
// readable descriptors, the alternative-input mode, and the start's refusals.
#include "board.h"
#include "drivers/mem/dev_mem.h"
#include "fs/vfs.h"
#include "toolkit_test_util.h"
#include "ulib/syscalls.h"

namespace korvex {

using toolkit_loop_test = gui_fixture;

// Positions on the keypad model, as key_press and key_set take them; the callbacks report the
// matching KB_ codes instead, so KEY_OK comes back as KB_OK.
constexpr int KEY_SOFT1 = 1, KEY_TEST = 6, KEY_OK = 8;

// The index of the first recorded event from `from` on with these flags; -1 when none.
static int first_of(uint32_t flags, size_t from = 0) {
    // Flags are matched exactly rather than as a mask, unlike tk_events_of, so a combined flag
    // word would not match a single flag.
    for (size_t i = from; i < tk_events.size(); i++)
        if (tk_events[i].flags == flags)
            return (int)i;
    // Returning -1 lets callers use ASSERT_GT or ASSERT_GE on the index, depending on whether
    // index 0 may count.
    return -1;
}

TEST_F(toolkit_loop_test, a_press_and_its_release_in_one_read_give_two_callbacks_each_refreshed) {
    gui_run(*this, [] {
        tk_hook = [](gui_ctx *, const tk_event &e) {
            if (e.flags == GUI_EV_INIT) {
                key_press(KEY_OK);  // held 150 ms: both bytes are queued while the loop sleeps here
                // The callback holds the loop for 400 ms, longer than the 150 ms hold, so the
                // press and release bytes are both waiting when the loop next reads.
                tk_wait(400);
            }
        };
        // Default options: no dispatch, no input pipe, no screen opened, no watched zone.
        tk_start_loop({});
        tk_wait(600);
        ASSERT_EQ(tk_events[0].flags, GUI_EV_INIT);
        EXPECT_EQ(tk_events[0].count, 0u);
        int press = first_of(GUI_EV_PRESS);
        // Greater than 0 because index 0 is the init callback.
        ASSERT_GT(press, 0);
        // The event after the release is needed too, for the second refresh check.
        ASSERT_LT((size_t)press + 2, tk_events.size());
        const tk_event &p = tk_events[press], &r = tk_events[press + 1];
        // Key and count are packed as key*1000+count so that one comparison shows both on failure.
        EXPECT_EQ(p.key * 1000 + p.count, KB_OK * 1000 + 0);
        EXPECT_EQ(r.flags, GUI_EV_RELEASE) << "the release straight after the press";
        EXPECT_EQ(r.key * 1000 + r.count, KB_OK * 1000 + 0);
        // Equal timestamps mean the two callbacks came from a single read, because virtual time
        // did not move between them.
        EXPECT_EQ(p.at_ms, r.at_ms) << "one read";
        // Each callback draws its number into the frame: the next one sees it on the panel.
        EXPECT_EQ(tk_events[press + 1].shown, press + 1) << "refreshed after the press";
        EXPECT_EQ(tk_events[press + 2].shown, press + 2) << "refreshed after the release";
        buzzer_tone tones[4];
        // Two callbacks but one tone.
        ASSERT_EQ(buzzer_tones(tones, 4), 1) << "one key click";
        EXPECT_EQ(tones[0].hz, 2000u);
        // The 1 ms tolerance covers the edge-to-edge measurement.
        EXPECT_NEAR((double)tones[0].length_ms, 50, 1) << "50 ms (from its first to its last edge)";
    });
}

TEST_F(toolkit_loop_test, test_held_2_s_is_pressed_to_count_49_repeated_from_50_and_released_with_its_count) {
    gui_run(*this, [] {
        tk_start_loop({});
        tk_wait(100);
        // key_set holds the key down until it is set false, unlike the timed key_press.
        key_set(KEY_TEST, true);
        tk_wait(2000);
        key_set(KEY_TEST, false);
        tk_wait(200);
        int press = first_of(GUI_EV_PRESS);
        ASSERT_GE(press, 0);
        uint32_t expect = 0;
        size_t i = (size_t)press;
        // Walks from the press up to the first release, and expects the counts to rise by one per
        // event from 0.
        for (; i < tk_events.size() && tk_events[i].flags != GUI_EV_RELEASE; i++, expect++) {
            const tk_event &e = tk_events[i];
            // Counts 0 to 49 arrive as presses and counts from 50 on arrive as repeats, all for
            // the same held key.
            uint32_t flags = expect < 50 ? GUI_EV_PRESS : GUI_EV_REPEAT;
            ASSERT_EQ(e.flags * 100000 + e.count, flags * 100000 + expect) << "event " << i;
            ASSERT_EQ(e.key, KB_TEST);
        }
        ASSERT_LT(i, tk_events.size());
        // More than 190 events over 2000 ms means a callback at least about every 10.5 ms.
        EXPECT_GT(expect, 190u) << "about 2 s of ticks";
        EXPECT_EQ(tk_events[i].key, KB_TEST);
        // expect has already moved one past the last press or repeat, so the release's count is
        // expect - 1.
        EXPECT_EQ(tk_events[i].count, expect - 1) << "the release carries the final count";
        ASSERT_LT(i + 1, tk_events.size());
        // The tick straight after the release starts again at 1, not from the key's count.
        EXPECT_EQ(tk_events[i + 1].flags * 1000 + tk_events[i + 1].count, GUI_EV_TICK * 1000 + 1)
            << "idle ticks count from 1 again";
    });
}

TEST_F(toolkit_loop_test, a_release_without_its_press_has_count_0) {
    gui_run(*this, [] {
        key_set(KEY_OK, true);  // held before the key device is opened: no press byte comes
        tk_start_loop({});
        tk_wait(300);
        key_set(KEY_OK, false);
        tk_wait(100);
        int release = first_of(GUI_EV_RELEASE);
        // Greater than 0: the ticks recorded while the key was held come before it.
        ASSERT_GT(release, 0);
        // The key was already down when kb0 opened, so no press is ever recorded.
        EXPECT_EQ(first_of(GUI_EV_PRESS), -1);
        // The tick count climbs during the 300 ms wait.
        EXPECT_GT(tk_events[release - 1].count, 20u) << "ticks ran before it";
        // With no press before it, the release carries count 0 rather than the tick count.
        EXPECT_EQ(tk_events[release].key * 1000 + tk_events[release].count, KB_OK * 1000 + 0);
    });
}

TEST_F(toolkit_loop_test, the_count_after_0xffffffff_is_1) {
    gui_run(*this, [] {
        tk_hook = [](gui_ctx *ctx, const tk_event &e) {
            // Only the first press (count 0) sets the context's count, so the hook fires once.
            if (e.flags == GUI_EV_PRESS && e.count == 0)
                ctx->cur_count = 0xFFFFFFFE;  // the loop goes on from the count its context carries
        };
        tk_start_loop({});
        key_set(KEY_SOFT1, true);
        tk_wait(200);
        int press = first_of(GUI_EV_PRESS);
        ASSERT_GE(press, 0);
        ASSERT_LT((size_t)press + 3, tk_events.size());
        // Traced: the hook sets 0xFFFFFFFE, the next event increments it to 0xFFFFFFFF, and the
        // one after skips 0 and gives 1.
        EXPECT_EQ(tk_events[press + 1].count, 0xFFFFFFFFu);
        EXPECT_EQ(tk_events[press + 2].count, 1u);
        EXPECT_EQ(tk_events[press + 3].count, 2u);
        // A count of 1 is below the repeat point, so the event after the wrap is still a press.
        EXPECT_EQ(tk_events[press + 2].flags, GUI_EV_PRESS);
    });
}

TEST_F(toolkit_loop_test, a_readable_descriptor_gives_code_0_count_0_and_the_count_runs_on) {
    gui_run(*this, [] {
        tk_hook = [](gui_ctx *, const tk_event &e) {
            if (e.flags != GUI_EV_FD)
                return;
            uint8_t zone[16];
            lseek(tk_mem_fd, TK_MEM_ZONE, 0);
            // Without this read, the zone would stay readable and the single FD event checked
            // below would not be the only one.
            read(tk_mem_fd, zone, sizeof zone);  // taken: no longer readable
        };
        tk_loop_options o;
        o.watch_mem = true;
        tk_start_loop(o);
        // Waiting before the write lets ticks run first, so the FD event has a tick before it.
        tk_wait(105);
        // The test process writes the zone through its own descriptor; the loop learns of the
        // write through the watch set on tk_mem_fd.
        int mem = open("/dev/mem", (int)(OPEN_READ | OPEN_WRITE));
        ASSERT_GE(mem, 0);
        ASSERT_EQ(lseek(mem, TK_MEM_ZONE, 0), TK_MEM_ZONE);
        ASSERT_EQ(write(mem, "abcd", 4), 4);
        tk_wait(50);
        std::vector<tk_event> fd = tk_events_of(GUI_EV_FD);
        // Exactly one FD callback, because the hook's read consumed the data.
        ASSERT_EQ(fd.size(), 1u);
        // Both key and count of the FD event are 0.
        EXPECT_EQ(fd[0].key * 1000 + fd[0].count, 0);
        int at = first_of(GUI_EV_FD);
        ASSERT_GT(at, 0);
        ASSERT_LT((size_t)at + 1, tk_events.size());
        // The FD event neither resets nor consumes the tick count: the tick after it is one past
        // the tick before it.
        EXPECT_EQ(tk_events[at + 1].count, tk_events[at - 1].count + 1) << "the tick count runs on";
    });
}

TEST_F(toolkit_loop_test, with_an_input_descriptor_only_time_outs_call_back_and_ctrl_x_ends_the_loop) {
    gui_run(*this, [] {
        tk_hook = [](gui_ctx *, const tk_event &e) {
            if (e.flags == GUI_EV_INIT)
                write(tk_pipe_write, "ab", 2);  // readable input: read and dropped
            if (e.flags == GUI_EV_TICK && e.count == 20)
                key_press(KEY_OK);              // key bytes: read and dropped
            if (e.flags == GUI_EV_TICK && e.count == 60)
                write(tk_pipe_write, "c\x18", 2);
        };
        tk_loop_options o;
        o.input_pipe = true;
        tk_start_loop(o);
        tk_wait(1000);
        EXPECT_EQ(tk_loop_result, 0) << "ctrl-x ended it";
        // 61 events: the init callback and ticks 1 to 60; the piped bytes and the key press added
        // none.
        ASSERT_EQ(tk_events.size(), 61u);
        EXPECT_EQ(tk_events[0].flags, GUI_EV_INIT);
        // Tick i carries count i, so the dropped input never broke the numbering.
        for (size_t i = 1; i < tk_events.size(); i++)
            EXPECT_EQ(tk_events[i].flags * 1000 + tk_events[i].count, GUI_EV_TICK * 1000 + i);
    });
}

TEST_F(toolkit_loop_test, an_unreadable_switch_ends_the_start_with_minus_1_before_any_callback) {
    gui_run(*this, [] {
        gui_streams_open();  // descriptor 0 is a file: no switch to read
        gui_init_graphics();
        // Cleared after the graphics set-up, so any event seen later could only come from gui_run.
        tk_events.clear();
        gui_ctx ctx{};
        // This callback only records an empty event; the test expects it never to run.
        gui_start_params p{[](gui_ctx *, uint8_t, uint32_t, uint32_t) {
                               tk_events.push_back({});
                               return 0;
                           },
                           mgr_key_table, -1};
        // gui_init succeeds here; the refusal comes only from gui_run.
        ASSERT_EQ(gui_init(&ctx, &p), 0);
        EXPECT_EQ(gui_run(&ctx), -1);
        EXPECT_TRUE(tk_events.empty());
        EXPECT_EQ(ctx.board_fd, -1) << "the board descriptor is given back";
    });
}

TEST(toolkit_loop_unit, the_start_sets_the_sounds_repeat_and_watched_descriptors) {
    gui_ctx ctx{};
    // Input descriptor 7, which shows up below in watched and max_fd.
    gui_start_params p{nullptr, mgr_key_table, 7};
    ASSERT_EQ(gui_init(&ctx, &p), 0);
    EXPECT_EQ(ctx.options, GUI_OPT_CLICK | GUI_OPT_INIT_PENDING);
    EXPECT_EQ(ctx.click_hz * 1000 + ctx.click_ms, 2000u * 1000 + 50);
    EXPECT_EQ(ctx.alarm_hz * 10000 + ctx.alarm_ms, 2000u * 10000 + 1500);
    EXPECT_EQ(ctx.click_level + ctx.alarm_level, 4u);
    EXPECT_EQ(ctx.repeat_delay, 100);
    // Bit 0 for descriptor 0 and bit 7 for the input descriptor.
    EXPECT_EQ(ctx.watched, (1ull << 0) | (1ull << 7));
    EXPECT_EQ(ctx.max_fd, 7);
    struct {
        int fd, result, max;
    } cases[] = {{-1, -1, 7}, {64, -1, 7}, {200, -1, 7}, {63, 0, 63}, {5, 0, 63}};
    for (auto &c : cases) {
        EXPECT_EQ(gui_watch_fd(&ctx, c.fd), c.result) << c.fd;
        EXPECT_EQ(ctx.max_fd, c.max) << c.fd;
    }
    EXPECT_EQ(ctx.watched, (1ull << 0) | (1ull << 5) | (1ull << 7) | (1ull << 63));
    EXPECT_EQ(gui_set_key_beep(&ctx, 2380, 40, 3), 0);
    // Packed: 2380*100 + 40 + 3*10000000 = 238000 + 40 + 30000000.
    EXPECT_EQ(ctx.click_hz * 100 + ctx.click_ms + ctx.click_level * 10000000, 238000u + 40 + 30000000);
}

TEST(toolkit_loop_unit, the_managers_key_table_names_the_keys_and_positions_and_nothing_else) {
    struct {
        char byte;
        uint8_t code;
    } cases[] = {{'0', 27}, {'9', 36}, {'/', 37}, {'*', 38}, {'-', 39}, {'h', 13}, {'j', 42},
                 {'g', 43}, {'k', 44}, {'i', 45}, {'a', 112}, {'b', 113}, {'e', 114}, {'c', 115},
                 {'d', 46}, {'f', 47}, {'l', 48}, {'p', 49}, {'q', 50}, {'r', 51}, {'s', 52},
                 {'m', 0}, {'n', 0}, {'o', 0}, {'t', 0}, {'+', 0}, {'.', 0}, {'<', 0}, {'>', 0},
                 {'@', 0}, {'\0', 0}};
    // The byte is cast to uint8_t before indexing, and '\0' maps to entry 0.
    for (auto &c : cases)
        EXPECT_EQ(mgr_key_table[(uint8_t)c.byte], c.code) << c.byte;
    int named = 0;
    // Counts every nonzero entry in the whole table, so an entry outside the listed cases would
    // show up here.
    for (int b = 0; b < GUI_KEY_TABLE_SIZE; b++)
        named += mgr_key_table[b] != 0;
    EXPECT_EQ(named, 13 + 16) << "13 positions, 16 keys";
}

}  // namespace korvex
